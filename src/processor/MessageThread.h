#pragma once

#include <juce_events/juce_events.h>

#include <optional>

namespace solbrak
{
// Whether the caller is on the message thread (false before JUCE has one).
inline bool onMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

// Whether nothing runs on the message thread while the caller goes on: it is that thread, or it
// holds the message manager's lock.
inline bool messageThreadHeld()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->currentThreadHasLockedMessageManager();
}

// Scope of a host's call that reaches the platform, the presets or the parameter tree. On Linux
// JUCE's VST3 wrapper runs the message thread as a private thread of its own while no editor is
// open, and the host calls from its own thread; for the call's length that private thread runs
// none of our timers or asynchronous updates. Taken only where a host calls from its main
// thread, never on an audio thread: the message thread never waits for the audio thread, so the
// wait ends when the message thread finishes what it is doing.
class HostCallLock
{
public:
    HostCallLock()
    {
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr && ! messageThreadHeld())
            lock.emplace();
    }

private:
    std::optional<juce::MessageManagerLock> lock;

    JUCE_DECLARE_NON_COPYABLE (HostCallLock)
    JUCE_DECLARE_NON_MOVEABLE (HostCallLock)
};
} // namespace solbrak
