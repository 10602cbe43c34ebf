#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace solbrak
{
// The 38 host parameters in host order: ids, names, ranges, defaults, labels and texts.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Fixed-point text of a value, rounded half to even; zero never carries a sign.
juce::String formatFixed (float value, int decimals, bool showPlus);

// The main parameters that have a right/side twin, in pair order.
struct ParameterPair
{
    const char* main;
    const char* side;
};
constexpr ParameterPair parameterPairs[] = {
    { "smash", "sideSmash" }, { "grit", "sideGrit" }, { "tone", "sideTone" }, { "floor", "sideFloor" },
    { "range", "sideRange" }, { "bloom", "sideBloom" }, { "core", "sideCore" }, { "bite", "sideBite" },
    { "mix", "sideMix" },     { "output", "sideOutput" },
};
} // namespace solbrak
