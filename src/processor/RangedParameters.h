#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace solbrak
{
// Every parameter of the processor that has a range, in host order.
template <typename Function>
void forEachRangedParameter (juce::AudioProcessor& processor, Function&& function)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            function (*ranged);
}
} // namespace solbrak
