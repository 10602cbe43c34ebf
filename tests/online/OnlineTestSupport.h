#pragma once

#include "online/CanonicalJson.h"
#include "online/SignedFeed.h"
#include "online/UpdateChecker.h"
#include "settings/Settings.h"
#include "support/SettingsFixtures.h"
#include "support/TestSupport.h"

#include <juce_cryptography/juce_cryptography.h>

namespace krobtest
{
// A string list from mixed text types (the framework's list constructors find that ambiguous).
template <typename... Texts>
juce::StringArray strings (const Texts&... texts)
{
    juce::StringArray list;
    (list.add (juce::String (texts)), ...);
    return list;
}

inline juce::File onlineFixture (const char* name)
{
    return juce::File (KROB_ONLINE_FIXTURES).getChildFile (name);
}

// The committed test key pair; release builds know only the product's public key.
inline juce::RSAKey testPublicKey()  { return juce::RSAKey (onlineFixture ("test-feed-public.key").loadFileAsString().trim()); }
inline juce::RSAKey testPrivateKey() { return juce::RSAKey (onlineFixture ("test-feed-private.key").loadFileAsString().trim()); }

// A feed text signed with the test key. JSON text in, signed JSON text out, "sig" last.
inline juce::String signFeed (const juce::String& json)
{
    auto feed = juce::JSON::parse (json);
    feed.getDynamicObject()->setProperty ("sig", ivra::online::signJsonObject (feed, testPrivateKey()));
    return ivra::online::jsonText (feed);
}

inline void setSetting (const juce::String& key, const juce::var& value)
{
    ivra::settings::storeSetting (key, value);
}

// Counts the change messages a broadcaster delivers on the message thread.
struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    // Pumps the message loop until one more message than `seen` arrived.
    bool waitForMore (int seen, int timeoutMs = 10000)
    {
        return pumpUntil ([&] { return count > seen; }, timeoutMs);
    }

    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};
} // namespace krobtest
