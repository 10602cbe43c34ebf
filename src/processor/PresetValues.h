#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Connects a preset's stored values with the processor's parameters. Each function walks, in
// host order, the processor's ranged parameters that presets cover (not the preset-neutral ones).
namespace solbrak
{
// Every preset parameter's current plain value by id.
juce::NamedValueSet collectPresetValues (juce::AudioProcessorValueTreeState& state);

// The plain value the preset gives this parameter: the stored number when there is a finite one,
// otherwise the default, clamped to the parameter's range.
float presetValueFor (const juce::RangedAudioParameter& parameter, const juce::NamedValueSet& stored);

// presetValueFor of every preset parameter, by id; always complete.
juce::NamedValueSet resolvePresetValues (juce::AudioProcessorValueTreeState& state, const juce::NamedValueSet& stored);

// Preset parameters that applying the values would change.
int countPresetDifferences (juce::AudioProcessorValueTreeState& state, const juce::NamedValueSet& stored);

// Sets every preset parameter that differs, each as one change gesture; returns how many.
int applyPresetValues (juce::AudioProcessorValueTreeState& state, const juce::NamedValueSet& stored);
} // namespace solbrak
