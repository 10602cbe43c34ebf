/*
 * Tests the online layer's transport and worker against a LoopbackServer on 127.0.0.1.
 * fetchUrlText sends a GET, or a POST when given a body, and returns only a 200 answer's body.
 * Every other outcome is empty text: error statuses, too many redirects, refused or stalled
 * connections and non-web schemes. The Online fixture reopens requests before each test, because
 * finishOnlineWork leaves them refused until the next job. Later tests drive UpdateChecker and
 * EditorLink through runOnlineJob's single slot. They time the caller to show the request runs on
 * a thread of its own, and show that finishing aborts a stalled request and posts nothing
 * afterwards.
 */
#include "online/EditorLink.h"
#include "online/HttpTransport.h"
#include "online/LoopbackServer.h"
#include "online/OnlineTestSupport.h"
#include "online/OnlineWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using namespace ivra::online;
using krobtest::LoopbackServer;

namespace
{
// Each test gets its own server, so each test's routes and request log are its own.
struct Online : ::testing::Test
{
    void SetUp() override
    {
        // FinishingAbortsTheRequestAndPostsNothing ends with requests refused; this opens them
        // again before anything is fetched.
        allowRequests();
        ASSERT_TRUE (server.isRunning());
    }

    // A non-empty body makes the fetch a POST and an empty one a GET, as the two header tests
    // show; any failure comes back as empty text.
    juce::String fetch (const std::string& path, const juce::String& body = {}, int timeoutMs = 3000)
    {
        return fetchUrlText (juce::URL (server.url (path)), body, timeoutMs);
    }

    LoopbackServer server;
};

// Elapsed milliseconds on the high-resolution counter, for the timing bounds below.
double millisSince (double start) { return juce::Time::getMillisecondCounterHiRes() - start; }
} // namespace

// Without a network the check must neither block the caller nor say anything but "failed".
TEST_F (Online, NoNetworkFailsQuietlyWithoutBlockingTheMessageThread)
{
    // closedPort is a port the tests expect to refuse connections, so the check fails without any
    // server answering.
    krobtest::setSetting ("updateUrl", "http://127.0.0.1:" + juce::String (LoopbackServer::closedPort()) + "/updates/krob.json");

    UpdateChecker checker;
    EditorLink link (checker);
    juce::StringArray messages;
    int alerts = 0;
    link.checkMessage = [&] (const juce::String& m) { messages.add (m); };
    link.showAlert = [&] (const UpdateInfo&) { ++alerts; };
    krobtest::ChangeCounter changes (checker);

    // Timing starts just before the call; the whole failure path runs later and is seen only
    // through the change counter and the two callbacks.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    link.checkNowFromEditor();
    EXPECT_LT (millisSince (start), 100.0) << "the request must run on the worker thread";

    // The single change message arrives once the worker's result is posted back; waitForMore pumps
    // the message loop until then.
    ASSERT_TRUE (changes.waitForMore (0));
    EXPECT_EQ (checker.getStatus(), UpdateChecker::checkFailed);
    EXPECT_FALSE (checker.isUpdateAvailable());
    // A failed check gives exactly this one message and no alert, since an alert needs an update
    // to show.
    EXPECT_EQ (messages, juce::StringArray ("Could not check for updates. Check the connection and try again later."));
    EXPECT_EQ (alerts, 0);
}

TEST_F (Online, GetCarriesOnlyTheUserAgent)
{
    server.route ("/feed", { 200, "{\"ok\": 1}" });

    EXPECT_EQ (fetch ("/feed"), "{\"ok\": 1}");

    // requests() logs what reached the server; one entry means the fetch sent a single request.
    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ (r.method, "GET");
    EXPECT_EQ (r.path, "/feed");
    EXPECT_EQ (r.headerCount ("user-agent"), 1) << "ours replaces the transport's own";
    EXPECT_EQ (r.header ("user-agent"), "KROB/1.1.4 (" + juce::SystemStats::getOperatingSystemName().toStdString() + ")");
    EXPECT_EQ (r.headerCount ("content-type"), 0);
    EXPECT_TRUE (r.body.empty());
}

TEST_F (Online, PostSendsTheBodyAsJson)
{
    server.route ("/report", { 200, "thanks" });
    // The body holds non-ASCII characters written as UTF-8 bytes, so the byte comparison below
    // shows they go out unchanged.
    const juce::String body (juce::CharPointer_UTF8 ("{\"note\": \"Gr\xc3\xbc\xc3\x9f" "e\"}"));

    EXPECT_EQ (fetch ("/report", body), "thanks");

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].header ("content-type"), "application/json");
    EXPECT_EQ (requests[0].headerCount ("content-type"), 1);
    // rfind at position 0 is a prefix test; the operating-system part is checked exactly in the
    // GET test.
    EXPECT_EQ (requests[0].header ("user-agent").rfind ("KROB/1.1.4 (", 0), 0u);
    EXPECT_EQ (requests[0].body, std::string (body.toRawUTF8()));
}

// Only a 200 answer's body counts; anything else is "no answer", whatever body it carries.
TEST_F (Online, AnswersByStatusAndRedirect)
{
    server.route ("/ok", { 200, "fine" });
    server.route ("/missing", { 404, "{\"not\": \"this\"}" });
    server.route ("/broken", { 500, "{\"nor\": \"this\"}" });
    // The 302 and the 301 both point at /ok, so a followed redirect yields "fine".
    server.route ("/moved", { 302, "", server.url ("/ok") });
    server.route ("/moved-for-good", { 301, "", server.url ("/ok") });
    // A chain of five redirects is followed; a sixth is one too many.
    for (int i = 1; i <= 6; ++i)
        server.route ("/hop" + std::to_string (i), { 302, "", server.url (i == 6 ? "/ok" : "/hop" + std::to_string (i + 1)) });

    struct Case { const char* path; const char* expected; };
    // /nowhere has no route, so it gets no 200 and yields empty text. From /hop2 the chain hop2 to
    // hop6 is five redirects before /ok, so it arrives; from /hop1 it is six, so it yields empty
    // text.
    const Case cases[] = {
        { "/ok", "fine" },
        { "/missing", "" },
        { "/broken", "" },
        { "/nowhere", "" },
        { "/moved", "fine" },
        { "/moved-for-good", "fine" },
        { "/hop2", "fine" },
        { "/hop1", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (fetch (c.path), juce::String (c.expected)) << c.path;
}

// Only a web address reaches the network: the transfer library would otherwise send what another
// protocol's address spells, here a whole HTTP request, to any port.
TEST_F (Online, OnlyWebAddressesReachTheNetwork)
{
    server.route ("/ok", { 200, "fine" });
    const auto host = "127.0.0.1:" + std::to_string (server.port());
    // Each address targets the loopback server's own port, and the gopher path spells out a
    // complete GET /ok request.
    const std::string others[] = {
        "gopher://" + host + "/_GET%20/ok%20HTTP/1.0%0D%0A%0D%0A",
        "dict://" + host + "/d:ok",
        "telnet://" + host + "/",
        "ftp://" + host + "/ok",
    };
    for (const auto& address : others)
        EXPECT_TRUE (fetchUrlText (juce::URL (address), {}, 1000).isEmpty()) << address;
    // No request reached the server at all, so the other schemes are refused before any connection
    // is made.
    EXPECT_TRUE (server.requests().empty());
    // The scheme test ignores case: an upper-case HTTP address still fetches.
    EXPECT_EQ (fetchUrlText (juce::URL ("HTTP://" + host + "/ok"), {}, 1000), "fine");
}

TEST_F (Online, RefusedConnectionGivesEmptyText)
{
    const juce::URL refused ("http://127.0.0.1:" + juce::String (LoopbackServer::closedPort()) + "/feed");
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (fetchUrlText (refused, {}, 3000).isEmpty());
    // A refusal must end the fetch well before the 3 s time-out.
    EXPECT_LT (millisSince (start), 3000.0);
}

TEST_F (Online, StalledServerEndsWithinTheTimeOut)
{
    // The trailing true makes this route stall, so only the client's time-out can end the fetch.
    server.route ("/stall", { 200, "never", {}, true });

    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (fetch ("/stall", {}, 1000).isEmpty());
    const auto took = millisSince (start);
    // At least 900 ms shows the one-second time-out ended it, not an early error.
    EXPECT_GE (took, 900.0);
    EXPECT_LT (took, 4000.0) << "a one-second time-out must not wait for the server";
}

TEST_F (Online, FileAddressesReadTheFile)
{
    const auto folder = juce::File::createTempFile ("krob-online");
    ASSERT_TRUE (folder.createDirectory());
    const auto existing = folder.getChildFile ("feed.json");
    ASSERT_TRUE (existing.replaceWithText ("{\"from\": \"disk\"}"));

    // File addresses are read from disk: an existing file gives its text and a missing one gives
    // empty text.
    EXPECT_EQ (fetchUrlText (juce::URL (existing), {}, 1000), "{\"from\": \"disk\"}");
    EXPECT_TRUE (fetchUrlText (juce::URL (folder.getChildFile ("missing.json")), {}, 1000).isEmpty());
    folder.deleteRecursively();
}

// One job at a time: a second one asked for while the first runs is dropped uncalled.
TEST_F (Online, BusySlotDropsTheSecondJob)
{
    std::promise<void> release;
    // The first job blocks on this shared future, so the slot stays busy while the second is
    // offered; wait_for's 10 s bounds the block if the test fails before set_value.
    auto released = release.get_future().share();
    std::atomic<int> firstRan { 0 }, secondRan { 0 };
    std::atomic<bool> namedRight { false };

    // runOnlineJob returns true when the slot accepted the job.
    ASSERT_TRUE (runOnlineJob (updateJobSlot, [&, released]
    {
        namedRight = juce::Thread::getCurrentThread() != nullptr
                     && juce::Thread::getCurrentThread()->getThreadName() == "KROB online";
        ++firstRan;
        released.wait_for (std::chrono::seconds (10));
    }));

    // Offered while the first job still waits, the second is refused and its lambda never runs.
    EXPECT_FALSE (runOnlineJob (updateJobSlot, [&] { ++secondRan; }));

    release.set_value();

    // Once the first has ended, the next job is accepted and gets a thread of its own.
    std::atomic<int> thirdRan { 0 };
    // The slot frees only when the first job's thread ends, which can lag set_value, so submission
    // is retried while the loop pumps.
    ASSERT_TRUE (krobtest::pumpUntil ([&] { return runOnlineJob (updateJobSlot, [&] { ++thirdRan; }); }, 5000));
    ASSERT_TRUE (krobtest::pumpUntil ([&] { return thirdRan == 1; }, 5000));
    EXPECT_EQ (firstRan, 1);

    EXPECT_EQ (secondRan, 0);
    EXPECT_TRUE (namedRight);
}

// The last instance going while a request hangs: the request is aborted, the thread has ended
// when finishOnlineWork returns, and nothing reaches the message thread afterwards.
TEST_F (Online, FinishingAbortsTheRequestAndPostsNothing)
{
    server.route ("/stall", { 200, "never", {}, true });
    // The checker's feed points at the stalling route, so its request hangs.
    krobtest::setSetting ("updateUrl", juce::String (server.url ("/stall")));

    UpdateChecker checker;
    krobtest::ChangeCounter changes (checker);
    checker.checkNow();
    // Waiting until the request has reached the server gives finishOnlineWork a live request to
    // abort.
    ASSERT_TRUE (krobtest::pumpUntil ([&] { return server.requests().size() == 1; }, 5000));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (finishOnlineWork (3000));
    EXPECT_LT (millisSince (start), 2000.0) << "the stalled request must be aborted, not waited out";
    EXPECT_TRUE (onlineWorkFinished());

    // Pumping 200 ms would deliver any result the aborted request had posted; none may arrive.
    krobtest::pumpMessages (200);
    EXPECT_EQ (changes.count, 0);

    // Requests are refused until the next job, which opens them again.
    EXPECT_TRUE (fetch ("/anything").isEmpty());
    // The count is still just the stalled request, so the refused fetch never reached the server.
    EXPECT_EQ (server.requests().size(), 1u);

    // Rerouted to a quick 404, the next check ends at once; its job opens requests again and the
    // checker reports a change.
    server.route ("/stall", { 404, "" });
    checker.checkNow();
    EXPECT_TRUE (changes.waitForMore (0));
    EXPECT_FALSE (onlineWorkFinished());
}
