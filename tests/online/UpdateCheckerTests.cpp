/*
 * Tests UpdateChecker through CheckerFixture, whose serveFeed publishes feed text that feed builds
 * from a version and whose configure points a checker at it. The tests cover when the automatic
 * daily check runs, how versions compare, which feed fields are read, how a failed check keeps an
 * earlier result, and that a critical version is announced once. Settings persist across checks
 * and checkers, so tests set or remove lastUpdateCheck, updateUrl and criticalShown_ keys before
 * relying on them. check (true) finishes before it returns and reports whether an update is
 * announced. checkIfDue and checkNow report through change messages that ChangeCounter waits for.
 */
#include "online/CheckerTestSupport.h"

using namespace ivra::online;
using krobtest::hourMs;

namespace
{
// Only names the tests Checker.*; it adds nothing to CheckerFixture.
struct Checker : krobtest::CheckerFixture {};
} // namespace

TEST_F (Checker, AutomaticCheckFollowsTheDailyRule)
{
    // Every case serves version 1.1.4, the running version per the user agent, so a check that
    // runs ends upToDate.
    serveFeed (feed ("1.1.4"));

    struct Case { const char* name; juce::int64 lastCheck; bool requests; };
    // lastCheck is a millisecond time relative to the fixture's now. A check is due once 24 hours
    // have passed, with exactly 24 hours counting as due. A time in the future is never due, and 0
    // means never checked.
    const Case cases[] = {
        { "23 hours ago", now - 23 * hourMs, false },
        { "just under a day", now - 24 * hourMs + 1, false },
        { "exactly a day", now - 24 * hourMs, true },
        { "25 hours ago", now - 25 * hourMs, true },
        { "clock set back", now + hourMs, false },
        { "never", 0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        krobtest::setSetting ("lastUpdateCheck", juce::String (c.lastCheck));

        // The setting must already hold the new time when the request arrives.
        juce::String settingAtRequest;
        // The hook runs when the request reaches the server and captures the stored time then,
        // showing the time is written before the request goes out.
        server.onRequest ([&] (const auto&) { settingAtRequest = ivra::settings::getSettings()->getValue ("lastUpdateCheck"); });

        UpdateChecker fresh; // the automatic check is queued once per checker
        configure (fresh);
        krobtest::ChangeCounter changes (fresh);
        const auto before = requestCount();

        fresh.checkIfDue();
        ASSERT_TRUE (changes.waitForMore (0)) << "listeners hear of a skipped check too";
        EXPECT_EQ (requestCount() - before, c.requests ? 1u : 0u);
        // A skipped check leaves noResultYet; a check that ran against this feed gives upToDate.
        EXPECT_EQ (fresh.getStatus(), c.requests ? UpdateChecker::upToDate : UpdateChecker::noResultYet);

        // A check that runs stores now; a skipped one leaves the stored time untouched.
        if (c.requests)
            EXPECT_EQ (settingAtRequest, juce::String (now));
        else
            EXPECT_EQ (ivra::settings::getSettings()->getValue ("lastUpdateCheck"), juce::String (c.lastCheck));

        // A second editor of the same process queues nothing.
        krobtest::setSetting ("lastUpdateCheck", "0");
        // With lastUpdateCheck reset to 0 the day rule alone would allow a check, so only the
        // once-per-checker rule stops this one.
        fresh.checkIfDue();
        krobtest::pumpMessages (150);
        EXPECT_EQ (changes.count, 1);
        EXPECT_EQ (requestCount() - before, c.requests ? 1u : 0u);
        // Clearing the hook matters: it captures settingAtRequest by reference, and that variable
        // ends with this iteration.
        server.onRequest (nullptr);
    }
}

TEST_F (Checker, SwitchedOffThenOnAllowsOneAutomaticCheck)
{
    serveFeed (feed ("1.1.4"));
    krobtest::ChangeCounter changes (checker);

    // With automatic checks off, checkIfDue sends nothing and, unlike a skipped due check, posts
    // no change message.
    checker.setAutoCheck (false);
    EXPECT_FALSE (checker.isAutoCheckOn());
    checker.checkIfDue();
    krobtest::pumpMessages (200);
    EXPECT_EQ (changes.count, 0);
    EXPECT_EQ (requestCount(), 0u);

    // Switching back on stores checkForUpdates as true, and the next checkIfDue runs one request.
    checker.setAutoCheck (true);
    EXPECT_TRUE (ivra::settings::getSettings()->getBoolValue ("checkForUpdates", false));
    checker.checkIfDue();
    ASSERT_TRUE (changes.waitForMore (0));
    EXPECT_EQ (requestCount(), 1u);

    // A forced check ignores the day that has not passed.
    checker.checkNow();
    // waitForMore (1) waits for the second change message, the forced check's.
    ASSERT_TRUE (changes.waitForMore (1));
    EXPECT_EQ (requestCount(), 2u);
}

TEST_F (Checker, NewerOnlyWhenTheFeedsVersionIsHigher)
{
    struct Case { const char* latest; int status; };
    const Case cases[] = {
        { "1.1.4", UpdateChecker::upToDate }, { "1.1.4.0", UpdateChecker::upToDate }, { "1.1", UpdateChecker::upToDate },
        { "1.0.9", UpdateChecker::upToDate }, { "", UpdateChecker::upToDate },
        { "1.1.5", UpdateChecker::newerAvailable }, { "1.2", UpdateChecker::newerAvailable },
        { "1.10", UpdateChecker::newerAvailable }, { " 2.0 ", UpdateChecker::newerAvailable },
    };

    for (const auto& c : cases)
    {
        serveFeed (feed (c.latest));
        const bool newer = checker.check (true);
        EXPECT_EQ (checker.getStatus(), c.status) << c.latest;
        EXPECT_EQ (newer, c.status == UpdateChecker::newerAvailable) << c.latest;
        // latest is filled only when the version is newer and is kept as the feed wrote it, so "
        // 2.0 " keeps its spaces.
        EXPECT_EQ (checker.getInfo().latest, newer ? juce::String (c.latest) : juce::String()) << c.latest;
    }
}

TEST (Versions, ComparisonTable)
{
    struct Case { const char* a; const char* b; int expected; };
    // compareVersions gives -1, 0 or 1, and each case is checked both ways, expecting the negated
    // result swapped. Fields compare numerically, with missing fields as 0. Text after a field's
    // digits is ignored ("1.2-beta" equals "1.2"), and a field without digits is 0 ("x.y" equals
    // "0", "1..2" equals "1.0.2"). A leading minus makes a field negative ("1.-1" is below "1.0"),
    // and long digit runs compare exactly, leading zeros dropped.
    const Case cases[] = {
        { "1.10", "1.9", 1 }, { "1.1", "1.1.0", 0 }, { "1.2-beta", "1.2", 0 }, { "1.1.4", "1.1.5", -1 },
        { " 1.2 ", "1.2", 0 }, { "", "0", 0 }, { "", "0.0.1", -1 }, { "1..2", "1.0.2", 0 },
        { "2", "1.99.99", 1 }, { "x.y", "0", 0 }, { "1.-1", "1.0", -1 },
        // Fields beyond 32 bits, which used to wrap around, and digit runs of any length.
        { "2147483648.0", "1.1.4", 1 }, { "4294967297", "1", 1 }, { "1.1.4294967300", "1.1.4", 1 },
        { "1.99999999999999999999999999999999999999", "1.2", 1 },
        { "99999999999999999999", "99999999999999999998", 1 }, { "1.00000000000000000000000000000002", "1.2", 0 },
        { "-3000000000", "-40", -1 }, { "-0", "0", 0 }, { "1.2x99999999999", "1.2", 0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (compareVersions (c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ (compareVersions (c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST_F (Checker, ReadsTheFeedsFields)
{
    // Status 2 is that of a feed announcing a newer version, and 3 that of one whose product is
    // not exactly "KROB". download must be an object, with its linux link chosen over win, and
    // notes must be an array; otherwise each reads as empty.
    struct Case { const char* name; const char* json; int status; const char* download; int notes; bool critical; };
    const Case cases[] = {
        { "complete", R"({"product": "KROB", "latest": "1.2.0", "released": "2026-11-16", "critical": true, "download": {"win": "https://w"}, "notes": ["a", "b"]})", 2, "https://w", 2, true },
        { "Linux link first", R"({"product": "KROB", "latest": "1.2.0", "download": {"win": "https://w", "linux": "https://l"}})", 2, "https://l", 0, false },
        { "no download", R"({"product": "KROB", "latest": "1.2.0"})", 2, "", 0, false },
        { "download not an object", R"({"product": "KROB", "latest": "1.2.0", "download": "https://w"})", 2, "", 0, false },
        { "notes a string", R"({"product": "KROB", "latest": "1.2.0", "notes": "a"})", 2, "", 0, false },
        { "product in lower case", R"({"product": "krob", "latest": "1.2.0"})", 3, "", 0, false },
        { "no product", R"({"latest": "1.2.0"})", 3, "", 0, false },
    };

    for (const auto& c : cases)
    {
        // A fresh checker per case, because a failed check keeps an update found earlier and would
        // carry it into the next case.
        UpdateChecker fresh;
        configure (fresh);
        serveFeed (c.json);
        fresh.check (true);
        EXPECT_EQ (fresh.getStatus(), c.status) << c.name;
        const auto info = fresh.getInfo();
        EXPECT_EQ (info.download, juce::String (c.download)) << c.name;
        EXPECT_EQ (info.notes.size(), c.notes) << c.name;
        EXPECT_EQ (info.critical, c.critical) << c.name;
    }
}

// A failed check says so in the status but keeps an update found earlier announced.
TEST_F (Checker, FailedCheckKeepsTheEarlierUpdate)
{
    serveFeed (feed ("1.2.0"));
    ASSERT_TRUE (checker.check (true));

    struct Failure { const char* name; krobtest::LoopbackServer::Reply reply; };
    // Each follows a successful 1.2.0 check: a non-200 answer, a feed without a signature, a
    // signed feed altered after signing, and an empty body.
    const Failure failures[] = {
        { "server error", { 500, feed ("1.2.0").toStdString() } },
        { "unsigned", { 200, feed ("1.3.0").toStdString() } },
        { "tampered", { 200, krobtest::signFeed (feed ("1.3.0")).replace ("1.3.0", "9.9.9").toStdString() } },
        { "empty", { 200, "" } },
    };
    for (const auto& f : failures)
    {
        server.route (feedPath, f.reply);
        // check still returns true because the earlier 1.2.0 stays announced, though the status
        // says the check failed.
        EXPECT_TRUE (checker.check (true)) << f.name;
        EXPECT_EQ (checker.getStatus(), UpdateChecker::checkFailed) << f.name;
        EXPECT_TRUE (checker.isUpdateAvailable()) << f.name;
        EXPECT_EQ (checker.getInfo().latest, "1.2.0") << f.name;
    }

    // A later success that finds nothing newer clears it.
    serveFeed (feed ("1.1.4"));
    EXPECT_FALSE (checker.check (true));
    EXPECT_FALSE (checker.isUpdateAvailable());
    EXPECT_EQ (checker.getInfo().latest, "");
}

TEST_F (Checker, CriticalVersionAnnouncedOncePerVersion)
{
    // Removing the markers keeps runs that share the settings file from hiding the announcement.
    for (const auto* v : { "1.2.0", "1.2.1", "1.2.2" })
        krobtest::removeSetting (juce::String ("criticalShown_") + v);

    serveFeed (feed ("1.2.0", true));
    ASSERT_TRUE (checker.check (true)) << "status " << checker.getStatus();
    // The first call reports true and stores criticalShown_1.2.0; the second finds the marker and
    // reports false.
    EXPECT_TRUE (checker.shouldShowCritical());
    EXPECT_FALSE (checker.shouldShowCritical());
    EXPECT_TRUE (ivra::settings::getSettings()->getBoolValue ("criticalShown_1.2.0", false));

    // Another checker of the same settings file (another editor, another process) knows it too.
    UpdateChecker other;
    configure (other);
    other.check (true);
    EXPECT_FALSE (other.shouldShowCritical());

    serveFeed (feed ("1.2.1", true));
    checker.check (true);
    EXPECT_TRUE (checker.shouldShowCritical());

    // A version not marked critical is never announced and stores no marker.
    serveFeed (feed ("1.2.2", false));
    checker.check (true);
    EXPECT_FALSE (checker.shouldShowCritical());
    EXPECT_FALSE (ivra::settings::getSettings()->containsKey ("criticalShown_1.2.2"));
}

TEST (UpdateBadge, Text)
{
    // The badge shows only when an update is available and its version is known.
    EXPECT_EQ (updateBadgeText (true, "1.2.0"), "UPDATE 1.2.0");
    EXPECT_EQ (updateBadgeText (false, "1.2.0"), "");
    EXPECT_EQ (updateBadgeText (true, ""), "");
}

TEST (UpdateFeed, AddressFromTheSettingOrBuiltIn)
{
    // With no updateUrl setting the built-in https address is used; a stored one replaces it word
    // for word.
    krobtest::removeSetting ("updateUrl");
    const auto builtIn = updateFeedUrl();
    EXPECT_TRUE (builtIn.toString (false).startsWith ("https://"));
    EXPECT_TRUE (builtIn.toString (false).endsWith ("/updates/krob.json"));

    krobtest::setSetting ("updateUrl", "http://127.0.0.1:9/elsewhere.json");
    EXPECT_EQ (updateFeedUrl().toString (false), "http://127.0.0.1:9/elsewhere.json");
}
