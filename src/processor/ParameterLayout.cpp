/*
 * Builds the host parameters from parameterTable, in table order. Each entry becomes a choice, a
 * bool or a float parameter. A float gets a linear, logarithmic or centre-skewed range, plus text
 * conversions chosen by its ValueText rule; a unit label comes with its own parse function.
 * formatFixed supplies every number text: it rounds to an integer count of the last decimal place
 * and then writes the whole and fraction parts.
 */
#include "processor/ParameterLayout.h"

#include <cfenv>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace solbrak
{
juce::String formatFixed (float value, int decimals, bool showPlus)
{
    // Clamped so that powers is never indexed out of range.
    decimals = juce::jlimit (0, 2, decimals);
    static constexpr long long powers[] = { 1, 10, 100 };
    const double scaled = (double) value * (double) powers[decimals];
    // Example: 2.25 with one decimal scales to 22.5, which rounds to 22 and prints as "2.2".
    const long long n = std::llrint (scaled); // current rounding mode: nearest, halves to even
    // The sign is added once at the end from n, so -0.04 with one decimal rounds to 0 and prints
    // as "0.0", unsigned.
    const long long m = n < 0 ? -n : n;

    juce::String text;
    if (decimals > 0)
    {
        const long long whole = m / powers[decimals];
        const long long fraction = m % powers[decimals];
        // The fraction is padded with leading zeros: 3.05 at two decimals becomes 305, which
        // splits into 3 and 5 and prints as "3.05".
        text << juce::String (whole) << "." << juce::String (fraction).paddedLeft ('0', decimals);
    }
    else
    {
        text << juce::String (m);
    }

    if (n < 0)
        return "-" + text;
    if (showPlus && n > 0)
        return "+" + text;
    return text;
}

namespace
{
using StringFromValue = std::function<juce::String (float)>;
using ValueFromString = std::function<float (const juce::String&)>;

juce::NormalisableRange<float> logRange (float min, float max)
{
    // from0to1 gives min·(max/min)^x, so x = 0.5 over 20..20000 gives about 632.5; to0to1 clamps
    // and then inverts it with a log. Snapping only clamps.
    const float ratio = std::log (max / min);
    return { min, max,
             [] (float start, float end, float x) { return start * std::pow (end / start, x); },
             [ratio] (float start, float end, float v) { return std::log (juce::jlimit (start, end, v) / start) / ratio; },
             [] (float start, float end, float v) { return juce::jlimit (start, end, v); } };
}

juce::NormalisableRange<float> centreSkewed (float max)
{
    // With this skew, the normalised midpoint 0.5 maps to 30 % of max; for a max of 100, that is
    // 30. An interval of 0 keeps the range continuous.
    return { 0.0f, max, 0.0f, (float) (std::log (0.5) / std::log (0.3)) };
}

ValueFromString number()
{
    return [] (const juce::String& text)
    {
        const float v = text.getFloatValue();
        // "nan" parses as a number to the framework, but must never reach a parameter.
        return std::isnan (v) ? 0.0f : v;
    };
}

ValueFromString offOrNumber()
{
    return [] (const juce::String& text)
    {
        // "Off" in any case, with spaces around it, gives 0, which hertz shows as "Off", so the
        // text survives a round trip.
        if (text.trim().equalsIgnoreCase ("off"))
            return 0.0f;
        return number() (text);
    };
}

juce::AudioParameterFloatAttributes text (StringFromValue toText)
{
    return juce::AudioParameterFloatAttributes()
        .withStringFromValueFunction ([toText] (float v, int) { return toText (v); })
        .withValueFromStringFunction (number());
}

juce::AudioParameterFloatAttributes labelled (const juce::String& label, StringFromValue toText, ValueFromString fromText)
{
    return juce::AudioParameterFloatAttributes()
        .withLabel (label)
        .withStringFromValueFunction ([toText] (float v, int) { return toText (v); })
        .withValueFromStringFunction (std::move (fromText));
}

juce::String plain (float v) { return formatFixed (v, 1, false); }
juce::String signedText (float v) { return formatFixed (v, 1, true); }
juce::String percent (float v) { return formatFixed (v, 0, false) + " %"; }
juce::String decibels (float v) { return formatFixed (v, 1, true) + " dB"; }

juce::String hertz (float v)
{
    // A value that rounds below 1, such as 0.4, shows as "Off".
    const double n = std::nearbyint ((double) v);
    return n >= 1.0 ? formatFixed ((float) n, 0, false) + " Hz" : juce::String ("Off");
}

juce::String milliseconds (float v)
{
    // Example: 4.567 shows as "4.57 ms" and 12.34 as "12.3 ms".
    return formatFixed (v, v < 10.0f ? 2 : 1, false) + " ms";
}

StringFromValue stringFromValue (ValueText rule)
{
    switch (rule)
    {
        case ValueText::plain: return plain;
        case ValueText::signedNumber: return signedText;
        case ValueText::percent: return percent;
        case ValueText::decibels: return decibels;
        case ValueText::hertz: return hertz;
        case ValueText::milliseconds: return milliseconds;
        // framework gets no text function of its own here and falls back to plain.
        case ValueText::framework: break;
    }
    return plain;
}

juce::NormalisableRange<float> rangeOf (const ParameterInfo& info)
{
    switch (info.mapping)
    {
        case RangeMapping::centreSkewed: return centreSkewed (info.max);
        case RangeMapping::logarithmic: return logRange (info.min, info.max);
        case RangeMapping::linear: break;
    }
    // Linear means a continuous range from min to max with no step.
    return { info.min, info.max };
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterInfo& info)
{
    // Every parameter is given version hint 1.
    const juce::ParameterID id { info.id, 1 };
    switch (info.kind)
    {
        case ParameterKind::choice:
        {
            juce::StringArray items;
            for (int i = 0; i < info.items.count; ++i)
                items.add (info.items.names[i]);
            return std::make_unique<juce::AudioParameterChoice> (
                id, info.name, items, (int) info.defaultValue,
                juce::AudioParameterChoiceAttributes().withAutomatable (info.automatable));
        }
        case ParameterKind::toggle:
            return std::make_unique<juce::AudioParameterBool> (
                id, info.name, info.defaultValue >= 0.5f,
                juce::AudioParameterBoolAttributes().withAutomatable (info.automatable));
        case ParameterKind::real: break;
    }

    // A real parameter without a unit shows its bare number; with one, the unit is its label too.
    auto attributes = std::strlen (info.label()) == 0
                          ? text (stringFromValue (info.text))
                          : labelled (info.label(), stringFromValue (info.text),
                                      info.text == ValueText::hertz ? offOrNumber() : number());
    return std::make_unique<juce::AudioParameterFloat> (id, info.name, rangeOf (info), info.defaultValue,
                                                        attributes.withAutomatable (info.automatable));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Parameters are added in table order, which becomes the host order.
    for (const auto& info : parameterTable)
        layout.add (makeParameter (info));
    return layout;
}
} // namespace solbrak
