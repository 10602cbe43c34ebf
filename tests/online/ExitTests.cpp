// The host's process ends with exit() at any moment of an update check.
#include "online/CheckerTestSupport.h"
#include "support/ChildRun.h"

namespace
{
// The feed answers after this long: the check is under way for that time, whatever the machine.
constexpr int answerAfterMs = 100;
} // namespace

// The online thread went on with the check while exit() tore down the objects it uses (the
// settings store, the checker), and crashed.
TEST (OnlineExit, ExitWhileTheCheckRunsNeverCrashes)
{
    krobtest::LoopbackServer server;
    ASSERT_TRUE (server.isRunning());
    server.route ("/feed.json", { 200, "{}", {}, false, answerAfterMs });
    krobtest::setSetting ("updateUrl", juce::String (server.url ("/feed.json")));

    // From before the thread reads its settings, through the HTTP library's start, which the
    // first milliseconds hit most often, to after the answer came.
    for (const int exitAfterMs : { 0, 0, 1, 1, 2, 2, 3, 4, 5, 7, 10, 30, 60, 90, 100, 110, 150 })
    {
        SCOPED_TRACE ("exit after " + std::to_string (exitAfterMs) + " ms");
        const auto run = krobtest::runChild ({ KROB_EXIT_DURING_CHECK, std::to_string (exitAfterMs) });
        EXPECT_TRUE (run.exitedWith (0)) << run.howItEnded();
    }
    krobtest::removeSetting ("updateUrl");
}
