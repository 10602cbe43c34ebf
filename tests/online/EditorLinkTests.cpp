#include "online/CheckerTestSupport.h"
#include "online/EditorLink.h"

using namespace ivra::online;

namespace
{
// Records an editor's hook calls in order: "state", "alert <version>" or "message <text>".
struct RecordingLink
{
    explicit RecordingLink (UpdateChecker& checker) : link (checker)
    {
        link.updateState = [this] { calls.add ("state"); };
        link.showAlert = [this] (const UpdateInfo& info) { calls.add ("alert " + info.latest); };
        link.checkMessage = [this] (const juce::String& text) { calls.add ("message " + text); };
    }

    EditorLink link;
    juce::StringArray calls;
};

struct Link : krobtest::CheckerFixture
{
    void SetUp() override
    {
        CheckerFixture::SetUp();
        for (const auto* v : { "1.2.0", "1.3.0" })
            krobtest::removeSetting (juce::String ("criticalShown_") + v);
    }

    // Waits for the check under way to be announced.
    void finishCheck()
    {
        ASSERT_TRUE (changes.waitForMore (seen));
        seen = changes.count;
        krobtest::pumpMessages (50); // every listener has had its turn
    }

    krobtest::ChangeCounter changes { checker };
    int seen = 0;
    const juce::String upToDate = "message You're up to date: KROB 1.1.4 is the latest version.";
};
} // namespace

TEST_F (Link, AutomaticNonCriticalOnlyRefreshes)
{
    serveFeed (feed ("1.2.0"));
    RecordingLink editor (checker);
    editor.link.opened();
    finishCheck();
    EXPECT_EQ (editor.calls, krobtest::strings ("state"));
    EXPECT_EQ (checker.getStatus(), UpdateChecker::newerAvailable);
}

TEST_F (Link, CriticalIsAnnouncedOnceAcrossEditors)
{
    serveFeed (feed ("1.2.0", true));
    RecordingLink first (checker), second (checker);
    first.link.opened();
    finishCheck();

    // The first link to hear of it announces it; the other only refreshes.
    const int alerts = first.calls.contains ("alert 1.2.0") + second.calls.contains ("alert 1.2.0");
    EXPECT_EQ (alerts, 1);
    EXPECT_TRUE (first.calls.contains ("state") && second.calls.contains ("state"));

    // Later automatic results do not announce it again; a manual check always does.
    first.calls.clear();
    second.calls.clear();
    checker.checkNow(); // a check nobody asked for from an editor
    finishCheck();
    EXPECT_EQ (first.calls, krobtest::strings ("state"));
    EXPECT_EQ (second.calls, krobtest::strings ("state"));

    second.link.checkNowFromEditor();
    finishCheck();
    EXPECT_EQ (second.calls, krobtest::strings ("state", "state", "alert 1.2.0"));
    EXPECT_EQ (first.calls, krobtest::strings ("state", "state"));
}

TEST_F (Link, ManualChecksAlwaysGetAnAnswer)
{
    RecordingLink editor (checker);

    struct Step { std::function<void()> serve; juce::StringArray expected; };
    const Step steps[] = {
        { [&] { serveFeed (feed ("1.1.4")); }, krobtest::strings ("state", upToDate) },
        { [&] { serveFeed (feed ("1.2.0")); }, krobtest::strings ("state", "alert 1.2.0") },
        { [&] { serveFeed (feed ("1.2.0")); }, krobtest::strings ("state", "alert 1.2.0") },
        { [&] { server.route (feedPath, { 500, "" }); },
          krobtest::strings ("state", "message Could not check for updates. Check the connection and try again later.") },
        { [&] { serveFeed (feed ("1.1.4")); }, krobtest::strings ("state", upToDate) },
        { [&] { server.route (feedPath, { 404, "" }); },
          krobtest::strings ("state", "message Could not check for updates. Check the connection and try again later.") },
    };

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        steps[i].serve();
        editor.calls.clear();
        editor.link.checkNowFromEditor();
        finishCheck();
        EXPECT_EQ (editor.calls, steps[i].expected) << "step " << i;
    }
}

// The manual request is dropped while the automatic check runs; the end of the automatic check
// is answered as the manual one.
TEST_F (Link, ManualAskedDuringAutomaticIsAnsweredByIt)
{
    serveFeed (feed ("1.1.4"), 400);
    RecordingLink editor (checker);
    editor.link.opened();
    ASSERT_TRUE (krobtest::pumpUntil ([&] { return requestCount() == 1; }, 5000));
    editor.link.checkNowFromEditor();
    finishCheck();

    EXPECT_EQ (requestCount(), 1u);
    EXPECT_EQ (editor.calls, krobtest::strings ("state", upToDate));

    krobtest::pumpMessages (200);
    EXPECT_EQ (changes.count, 1) << "the dropped request made no second check";
}

// A change message already pending belongs to the editors that were open before.
TEST_F (Link, NewLinkDoesNotHearAPendingMessage)
{
    checker.sendChangeMessage();
    RecordingLink editor (checker);
    krobtest::pumpMessages (100);
    EXPECT_TRUE (editor.calls.isEmpty());
    EXPECT_EQ (changes.count, 1);
}

TEST_F (Link, EmptyHooksAreSkipped)
{
    serveFeed (feed ("1.2.0", true));
    EditorLink bare (checker);
    bare.checkNowFromEditor();
    finishCheck();
    EXPECT_EQ (checker.getStatus(), UpdateChecker::newerAvailable);
}
