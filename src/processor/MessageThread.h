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
} // namespace solbrak
