#pragma once

#include <juce_events/juce_events.h>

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
} // namespace solbrak
