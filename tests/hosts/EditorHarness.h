#pragma once

// What the two editor harnesses share: reading the stored window scale back from a host state
// block, waiting for a window to show its editor, and the heap in use for leak checks.

#include "support/AllocationCounter.h"
#include "support/ScreenGrab.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <malloc.h>

namespace krobtest
{
// The "uiSize" a state block carries; 0 when it carries none.
inline double uiSizeInState (const void* data, size_t size)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size);
    return xml != nullptr ? xml->getDoubleAttribute ("uiSize", 0.0) : -1.0;
}

// Pumps until the screen area of the window shows its content everywhere: no pixel of the given
// background is left (the editor covers what the host put behind it). Returns the last screenshot.
template <typename Pump>
juce::Image waitUntilCovered (unsigned long window, juce::Colour background, Pump&& pump, int timeoutMs = 5000)
{
    juce::Image shot;
    for (int waited = 0; waited <= timeoutMs; waited += 50)
    {
        pump (50);
        shot = grabScreen (screenBoundsOfWindow (window));
        if (shot.isValid() && shareOfColour (shot, shot.getBounds(), background, 2) == 0.0)
            break;
    }
    return shot;
}

// Bytes of heap in use by the whole process, the loaded plug-in's included: every arena's chunks
// and the large blocks (images) that the allocator maps on their own.
inline size_t heapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Leak accounting over rounds of opening and closing an editor: the live C++ allocations of the
// process after the warm-up rounds (JUCE fills its caches and pools once) and after the rest.
struct LeakCheck
{
    void afterWarmUp() { liveAtStart = liveAllocations(), heapAtStart = heapInUse(); }
    void atEnd() { liveAtEnd = liveAllocations(), heapAtEnd = heapInUse(); }
    long leakedObjects() const { return liveAtEnd - liveAtStart; }

    long liveAtStart = 0, liveAtEnd = 0;
    size_t heapAtStart = 0, heapAtEnd = 0;
};
} // namespace krobtest
