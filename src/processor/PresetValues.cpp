/*
 * Moves values between a preset's stored plain numbers and the processor's normalised parameters.
 * Every function walks the same filtered list through forEachPresetParameter. Reading a stored
 * entry always resolves to a finite plain value inside the parameter's range, falling back to the
 * default. Comparing and applying both turn that value into a snapped normalised target and
 * measure it against the current value with one tolerance, so the two agree on which parameters
 * differ.
 */
#include "processor/PresetValues.h"

#include "presets/NumberText.h"
#include "presets/PresetFiles.h"

#include <cmath>
#include <limits>

namespace solbrak
{
namespace
{
// Normalised differences at or below this count as equal, so float round trips through plain units
// are not taken for changes.
constexpr float changeThreshold = 1.0e-6f;

template <typename Function>
void forEachPresetParameter (juce::AudioProcessorValueTreeState& state, Function&& function)
{
    // Only ranged parameters are visited, and isNonPresetParameter drops the ones presets leave
    // alone.
    for (auto* parameter : state.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (! isNonPresetParameter (ranged->getParameterID()))
                function (*ranged);
}

float plainFromNormalised (const juce::RangedAudioParameter& parameter, float normalised)
{
    const auto& range = parameter.getNormalisableRange();
    // Clamping first keeps the conversion inside the range; snapping then rounds to a legal step:
    // for 0..10 with interval 1, 0.33 gives 3.3 and then 3.
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)));
}

float presetTarget (const juce::RangedAudioParameter& parameter, const juce::NamedValueSet& stored)
{
    const auto& range = parameter.getNormalisableRange();
    // The plain value is snapped before normalising, so the target is one the parameter can
    // actually hold.
    return range.convertTo0to1 (range.snapToLegalValue (presetValueFor (parameter, stored)));
}
} // namespace

juce::NamedValueSet collectPresetValues (juce::AudioProcessorValueTreeState& state)
{
    juce::NamedValueSet values;
    forEachPresetParameter (state, [&values] (juce::RangedAudioParameter& parameter)
    {
        values.set (juce::Identifier (parameter.getParameterID()),
                    (double) plainFromNormalised (parameter, parameter.getValue()));
    });
    return values;
}

float presetValueFor (const juce::RangedAudioParameter& parameter, const juce::NamedValueSet& stored)
{
    // The default, in plain units, stands in for a missing id, an unsupported var type such as an
    // array, or a non-finite number.
    const auto fallback = (double) plainFromNormalised (parameter, parameter.getDefaultValue());
    auto value = fallback;

    if (const auto* entry = stored.getVarPointer (juce::Identifier (parameter.getParameterID())))
    {
        // A string is parsed by readLeadingNumber; int, int64, double and bool entries convert
        // directly.
        if (entry->isString())
            value = readLeadingNumber (entry->toString());
        else if (entry->isInt() || entry->isInt64() || entry->isDouble() || entry->isBool())
            value = static_cast<double> (*entry);
    }

    // A number too large for a float counts as infinite, as it would after narrowing.
    if (! std::isfinite (value) || std::abs (value) > (double) std::numeric_limits<float>::max())
        value = fallback;

    const auto& range = parameter.getNormalisableRange();
    // Out-of-range numbers are clamped: on a -24..24 range a stored 100 gives 24.
    return (float) juce::jlimit ((double) range.start, (double) range.end, value);
}

juce::NamedValueSet resolvePresetValues (juce::AudioProcessorValueTreeState& state, const juce::NamedValueSet& stored)
{
    juce::NamedValueSet values;
    forEachPresetParameter (state, [&] (juce::RangedAudioParameter& parameter)
    {
        values.set (juce::Identifier (parameter.getParameterID()), (double) presetValueFor (parameter, stored));
    });
    return values;
}

int countPresetDifferences (juce::AudioProcessorValueTreeState& state, const juce::NamedValueSet& stored)
{
    int count = 0;
    forEachPresetParameter (state, [&] (juce::RangedAudioParameter& parameter)
    {
        // Compared in normalised units against presetTarget, so a stored value equal to the
        // current plain value gives a difference near 0 and is not counted.
        if (std::abs (presetTarget (parameter, stored) - parameter.getValue()) > changeThreshold)
            ++count;
    });
    return count;
}

int applyPresetValues (juce::AudioProcessorValueTreeState& state, const juce::NamedValueSet& stored)
{
    int count = 0;
    forEachPresetParameter (state, [&] (juce::RangedAudioParameter& parameter)
    {
        const auto target = presetTarget (parameter, stored);
        if (std::abs (target - parameter.getValue()) > changeThreshold)
        {
            // Each changed parameter is wrapped in its own begin and end gesture around the host
            // notification.
            parameter.beginChangeGesture();
            parameter.setValueNotifyingHost (target);
            parameter.endChangeGesture();
            // For the same state and values, this count matches countPresetDifferences, since both
            // use presetTarget and changeThreshold.
            ++count;
        }
    });
    return count;
}
} // namespace solbrak
