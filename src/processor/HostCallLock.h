#pragma once

#include <juce_events/juce_events.h>

namespace solbrak
{
// Scope of a host's call that reaches the platform, the presets or the parameter tree. On Linux
// JUCE's VST3 wrapper runs the message thread as a private thread of its own while no editor is
// open, and the host calls from its own thread; for the call's length the message thread runs
// none of our timers or asynchronous updates. Taken where a host calls from its main thread,
// never on an audio thread. The message thread never waits for a host's thread of its own
// accord, but it calls the host (latency changes, parameter edits) and a host may hold that
// call until its thread is free: so the wait is bounded, and a call that waited in vain goes on
// unguarded, as it would without this lock, rather than hang the host. One watchdog thread for
// the module, started by the first call that waits, bounds every wait; where it cannot be
// started the call goes on unguarded too, and the next call tries again. Nothing here throws.
class HostCallLock
{
public:
    HostCallLock() noexcept;
    ~HostCallLock();

    // Longest wait for the message thread to finish what it is doing.
    static constexpr int maxWaitMs = 2000;

    // Whether the message thread runs nothing for this scope's length: false where the wait was in
    // vain, for a caller that would rather refuse than go on unguarded.
    bool holdsMessageThread() const noexcept { return held; }

private:
    juce::MessageManager::Lock lock;
    bool locked = false;
    bool held = true;

    JUCE_DECLARE_NON_COPYABLE (HostCallLock)
    JUCE_DECLARE_NON_MOVEABLE (HostCallLock)
};
} // namespace solbrak
