#include "online/CheckerTestSupport.h"
#include "online/UpdateDialogs.h"

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace ivra::online;
using krobtest::LoopbackServer;

namespace
{
// The real transport with a short time-out, so that the answers that would hold it take seconds.
constexpr int timeoutMs = 1000;
// Only an answer read whole at the drip's pace, or one that hangs, comes near it.
constexpr double generousMs = 10000.0;

constexpr size_t hugeBytes = 300u << 20;

std::string signedFeed (const juce::String& json) { return krobtest::signFeed (json).toStdString(); }

// A valid signed feed with every shown text far beyond its bound, with control characters.
std::string overlongFeed()
{
    const auto quoted = [] (const juce::String& s) { return "\"" + s + "\""; };
    juce::StringArray notes;
    for (int i = 0; i < 60; ++i)
        notes.add (quoted (juce::String::repeatedString ("n", 300)));
    notes.set (0, quoted ("\\u0007bell\\u001b[31m\\u0085" + juce::String::repeatedString ("x", 20000)));

    return signedFeed ("{\"product\": \"KROB\", \"latest\": \"1.2." + juce::String::repeatedString ("9", 5000)
                       + "\\n\", \"released\": " + quoted (juce::String::repeatedString ("r", 3000))
                       + ", \"download\": {\"linux\": \"https://example.invalid/" + juce::String::repeatedString ("d", 3000)
                       + "\"}, \"notes\": [" + notes.joinIntoString (", ") + "]}");
}

struct Hostile
{
    const char* name;
    // Points the checker at the answer: a route on the server or a "file:" address in the folder.
    std::function<void (LoopbackServer&, const std::string& path, const juce::File& folder)> serve;
    int status;
};

void PrintTo (const Hostile& hostile, std::ostream* out) { *out << hostile.name; }

struct HostileAnswer : krobtest::CheckerFixture, ::testing::WithParamInterface<Hostile>
{
    void SetUp() override
    {
        CheckerFixture::SetUp();
        folder = juce::File::createTempFile ("krob-hostile");
        ASSERT_TRUE (folder.createDirectory());
        checker.setFetch ([] (const juce::URL& address, const juce::String& body, int)
                          { return fetchUrlText (address, body, timeoutMs); });
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder;
};

void route (LoopbackServer& server, const std::string& path, LoopbackServer::Reply reply) { server.route (path, std::move (reply)); }

void useFile (const juce::File& file) { krobtest::setSetting ("updateUrl", juce::URL (file).toString (false)); }

const Hostile hostileAnswers[] = {
    // The nesting guard took the quote after a minus for a string's start, and the framework's
    // parser took it for a digit: every bracket after it was parsed, recursively.
    { "NestingBypass", [] (auto& server, auto& path, auto&)
      { route (server, path, { 200, "[-\"," + std::string (1000000, '[') }); }, UpdateChecker::checkFailed },
    { "NestingBypassWithinTheAnswerCap", [] (auto& server, auto& path, auto&)
      { route (server, path, { 200, "{\"product\": \"KROB\", \"a\": [-\"," + std::string (60000, '[') }); }, UpdateChecker::checkFailed },
    { "NestingBypassSingleQuote", [] (auto& server, auto& path, auto&)
      { route (server, path, { 200, "{\"a\": [-'," + std::string (60000, '[') }); }, UpdateChecker::checkFailed },
    { "DeepArrays", [] (auto& server, auto& path, auto&)
      { route (server, path, { 200, std::string (60000, '[') }); }, UpdateChecker::checkFailed },
    { "DeepObjects", [] (auto& server, auto& path, auto&)
      { route (server, path, { 200, juce::String::repeatedString ("{\"a\": ", 10000).toStdString() }); }, UpdateChecker::checkFailed },
    { "HugeAnswer", [] (auto& server, auto& path, auto&)
      { LoopbackServer::Reply r { 200, signedFeed (krobtest::CheckerFixture::feed ("1.3.0")) };
        r.padTo = hugeBytes;
        route (server, path, r); }, UpdateChecker::checkFailed },
    { "HugeAnswerWithoutLength", [] (auto& server, auto& path, auto&)
      { LoopbackServer::Reply r { 200, signedFeed (krobtest::CheckerFixture::feed ("1.3.0")) };
        r.padTo = hugeBytes;
        r.sendLength = false;
        route (server, path, r); }, UpdateChecker::checkFailed },
    // A valid feed that would be read whole, at 200 bytes a second: fast enough for the stream's
    // own low-speed limit, far too slow for the time-out.
    { "DrippingAnswer", [] (auto& server, auto& path, auto&)
      { LoopbackServer::Reply r { 200, signedFeed (krobtest::CheckerFixture::feed ("1.3.0")) };
        r.padTo = 4000;
        r.dripBytes = 20;
        r.dripEveryMs = 100;
        route (server, path, r); }, UpdateChecker::checkFailed },
    // A valid feed, then the server stops in the middle of the spaces it announced: what arrived
    // reads as a whole feed, but the answer was cut short.
    { "StallMidBody", [] (auto& server, auto& path, auto&)
      { const auto feed = signedFeed (krobtest::CheckerFixture::feed ("1.3.0"));
        LoopbackServer::Reply r { 200, feed };
        r.padTo = feed.size() + 1000;
        r.stallAfter = feed.size() + 10;
        route (server, path, r); }, UpdateChecker::checkFailed },
    { "OversizedFile", [] (auto&, auto&, auto& folder)
      { const auto file = folder.getChildFile ("huge.json");
        ASSERT_TRUE (file.replaceWithText (krobtest::signFeed (krobtest::CheckerFixture::feed ("1.3.0"))));
        ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) hugeBytes), 0); // sparse: no disk used
        useFile (file); }, UpdateChecker::checkFailed },
    { "FileLinkedToDevZero", [] (auto&, auto&, auto& folder)
      { const auto link = folder.getChildFile ("zero.json");
        ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (link, true));
        useFile (link); }, UpdateChecker::checkFailed },
    { "FileIsAPipe", [] (auto&, auto&, auto& folder)
      { const auto pipe = folder.getChildFile ("pipe.json");
        ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
        useFile (pipe); }, UpdateChecker::checkFailed },
    // Read, not refused: each version field is compared whole.
    { "VersionBeyond32Bits", [] (auto& server, auto& path, auto&)
      { route (server, path, { 200, signedFeed (krobtest::CheckerFixture::feed ("2147483648.0")) }); }, UpdateChecker::newerAvailable },
    { "OverlongStrings", [] (auto& server, auto& path, auto&)
      { route (server, path, { 200, overlongFeed() }); }, UpdateChecker::newerAvailable },
};
} // namespace

// Each answer is refused or read within its bounds, in bounded time and without a crash; a
// refused one changes nothing that an earlier check found.
TEST_P (HostileAnswer, IsRefusedOrReadWithinBounds)
{
    serveFeed (feed ("1.2.0"));
    ASSERT_TRUE (checker.check (true));

    GetParam().serve (server, feedPath, folder);
    ASSERT_FALSE (HasFatalFailure());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const bool newer = checker.check (true);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, generousMs);

    EXPECT_EQ (checker.getStatus(), GetParam().status);
    EXPECT_TRUE (newer);
    const auto info = checker.getInfo();

    if (GetParam().status == UpdateChecker::checkFailed)
    {
        EXPECT_EQ (info.latest, juce::String ("1.2.0"));
        EXPECT_EQ (info.notes, krobtest::strings ("One", "Two"));
        return;
    }

    // What the badge, the dialog and the About card show, and the settings key a critical
    // version makes, stay within the bounds, free of control characters.
    const auto shown = info.latest + info.released + info.notes.joinIntoString ("") + info.download;
    EXPECT_FALSE (shown.containsAnyOf (juce::String::charToString (0x7f) + juce::String::charToString (0x85) + "\x01\x07\x0a\x0d\x1b"));
    EXPECT_LE (info.latest.length(), maxVersionLength);
    EXPECT_LE (info.released.length(), maxReleasedLength);
    EXPECT_LE (info.notes.size(), maxNotes);
    for (const auto& note : info.notes)
        EXPECT_LE (note.length(), maxNoteLength);
    EXPECT_LE (info.download.length(), maxLinkLength);
    EXPECT_LE (updateBadgeText (true, info.latest).length(), 7 + maxVersionLength);
    EXPECT_LE (ivra::updateAlertText (info).length(), 200 + maxVersionLength + maxReleasedLength + maxNotes * (maxNoteLength + 3));
}

INSTANTIATE_TEST_SUITE_P (Feed, HostileAnswer, ::testing::ValuesIn (hostileAnswers),
                          [] (const auto& test) { return std::string (test.param.name); });
