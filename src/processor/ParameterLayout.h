#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "parameters/ParameterTable.h"

namespace solbrak
{
// The host parameters of the parameter table, in host order, with their ranges and texts.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Fixed-point text of a value, rounded half to even; zero never carries a sign.
juce::String formatFixed (float value, int decimals, bool showPlus);
} // namespace solbrak
