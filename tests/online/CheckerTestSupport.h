/*
 * Gives update-checker tests a fixture that points a checker at a loopback HTTP server through the
 * stored "updateUrl" setting, verifies feeds with the test public key and reads time from the
 * member now, which a test can move. SetUp must run before any check: it allows requests, resets
 * the stored last check to zero, clears checkForUpdates and configures the fixture's own checker.
 * Further checkers can be passed to configure to share the same key and clock. serveFeed signs a
 * JSON text and serves it at feedPath, after an optional delay.
 */
#pragma once

#include "online/HttpTransport.h"
#include "online/LoopbackServer.h"
#include "online/OnlineTestSupport.h"

#include <gtest/gtest.h>

namespace krobtest
{
constexpr juce::int64 hourMs = 3'600'000;

// A checker of the test's own, verifying with the test key, on a fake clock, fed by a loopback
// server through the "updateUrl" setting.
struct CheckerFixture : ::testing::Test
{
    void SetUp() override
    {
        ivra::online::allowRequests();
        ASSERT_TRUE (server.isRunning());
        setSetting ("updateUrl", juce::String (server.url (feedPath)));
        setSetting ("lastUpdateCheck", "0");
        removeSetting ("checkForUpdates");
        configure (checker);
    }

    void configure (ivra::online::UpdateChecker& c)
    {
        c.setFeedKey (testPublicKey());
        // The clock reads now on every call, so a test that moves now changes what the checker
        // sees next; the fixture must outlive the checker's use of it.
        c.setClock ([this] { return now; });
    }

    void serveFeed (const juce::String& json, int delayMs = 0)
    {
        server.route (feedPath, { 200, signFeed (json).toStdString(), {}, false, delayMs });
    }

    static juce::String feed (const juce::String& latest, bool critical = false)
    {
        // latest is pasted into the text unescaped, so it must not contain a quote.
        return "{\"product\": \"KROB\", \"latest\": \"" + latest + "\", \"released\": \"2026-11-16\", \"critical\": "
               + (critical ? "true" : "false") + ", \"download\": {\"win\": \"https://example.invalid/krob-" + latest
               + ".exe\"}, \"notes\": [\"One\", \"Two\"]}";
    }

    size_t requestCount() const { return server.requests().size(); }

    static constexpr const char* feedPath = "/updates/krob.json";
    juce::int64 now = 1'800'000'000'000;
    LoopbackServer server;
    ivra::online::UpdateChecker checker;
};
} // namespace krobtest
