#include "processor/ParameterLayout.h"

#include <cfenv>
#include <cmath>
#include <functional>
#include <memory>

namespace solbrak
{
juce::String formatFixed (float value, int decimals, bool showPlus)
{
    decimals = juce::jlimit (0, 2, decimals);
    static constexpr long long powers[] = { 1, 10, 100 };
    const double scaled = (double) value * (double) powers[decimals];
    const long long n = std::llrint (scaled); // current rounding mode: nearest, halves to even
    const long long m = n < 0 ? -n : n;

    juce::String text;
    if (decimals > 0)
    {
        const long long whole = m / powers[decimals];
        const long long fraction = m % powers[decimals];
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
    const float ratio = std::log (max / min);
    return { min, max,
             [] (float start, float end, float x) { return start * std::pow (end / start, x); },
             [ratio] (float start, float end, float v) { return std::log (juce::jlimit (start, end, v) / start) / ratio; },
             [] (float start, float end, float v) { return juce::jlimit (start, end, v); } };
}

juce::NormalisableRange<float> centreSkewed (float max)
{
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
    const double n = std::nearbyint ((double) v);
    return n >= 1.0 ? formatFixed ((float) n, 0, false) + " Hz" : juce::String ("Off");
}

juce::String milliseconds (float v)
{
    return formatFixed (v, v < 10.0f ? 2 : 1, false) + " ms";
}

struct Builder
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    void addFloat (const char* id, const juce::String& name, juce::NormalisableRange<float> range, float def,
                   juce::AudioParameterFloatAttributes attributes)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, def, attributes));
    }

    void addChoice (const char* id, const juce::String& name, juce::StringArray items, int def, bool automatable = true)
    {
        layout.add (std::make_unique<juce::AudioParameterChoice> (
            juce::ParameterID { id, 1 }, name, items, def, juce::AudioParameterChoiceAttributes().withAutomatable (automatable)));
    }

    void addBool (const char* id, const juce::String& name, bool def, bool automatable = true)
    {
        layout.add (std::make_unique<juce::AudioParameterBool> (
            juce::ParameterID { id, 1 }, name, def, juce::AudioParameterBoolAttributes().withAutomatable (automatable)));
    }

    // The drive controls that have a right/side twin share one definition.
    void addTen (const char* smash, const char* grit, const char* tone, const char* floor, const char* range,
                 const char* bloom, const char* core, const char* bite, const char* mix, const char* output,
                 const juce::String& suffix, bool includeBite)
    {
        const juce::NormalisableRange<float> zeroToTen { 0.0f, 10.0f };
        addFloat (smash, ("Smash" + suffix), zeroToTen, 4.0f, text (plain));
        addFloat (grit, ("Grit" + suffix), zeroToTen, 3.0f, text (plain));
        addFloat (tone, ("Tone" + suffix), { -5.0f, 5.0f }, 0.0f, text (signedText));
        addFloat (floor, ("Floor" + suffix), zeroToTen, 2.0f, text (plain));
        addChoice (range, ("Range" + suffix), { "NEAR", "MID", "FAR" }, 1);
        addFloat (bloom, ("Bloom" + suffix), zeroToTen, 5.0f, text (plain));
        addFloat (core, ("Core" + suffix), zeroToTen, 3.0f, text (plain));

        auto addMixOutput = [&]
        {
            addFloat (mix, ("Mix" + suffix), { 0.0f, 100.0f }, 100.0f, labelled ("%", percent, number()));
            addFloat (output, ("Output" + suffix), { -12.0f, 12.0f }, 0.0f, labelled ("dB", decibels, number()));
        };
        auto addBite = [&]
        { addFloat (bite, ("Bite" + suffix), logRange (0.1f, 10.0f), 1.3f, labelled ("ms", milliseconds, number())); };

        // The main "bite" sits later in host order; only the twins keep it in the drive group.
        if (includeBite)
            addBite();
        addMixOutput();
    }
};
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    Builder b;
    b.addTen ("smash", "grit", "tone", "floor", "range", "bloom", "core", "bite", "mix", "output", "", false);
    b.addBool ("bypass", "Bypass", false);
    b.addBool ("autogain", "Auto Gain", true);
    b.addFloat ("schpf", "SC HPF", centreSkewed (300.0f), 0.0f, labelled ("Hz", hertz, offOrNumber()));
    b.addFloat ("lowkeep", "Low Keep", centreSkewed (200.0f), 0.0f, labelled ("Hz", hertz, offOrNumber()));
    b.addFloat ("bite", "Bite", logRange (0.1f, 10.0f), 1.3f, labelled ("ms", milliseconds, number()));
    b.addBool ("sync", "Tempo Sync", false);
    b.addChoice ("div", "Division", { "1/4", "1/8", "1/16", "1/32" }, 1);
    b.addChoice ("divmode", "Division Mode", { "STR", "DOT", "TRI" }, 0);
    b.addFloat ("dry", "Dry", { 0.0f, 6.0f }, 0.0f, labelled ("dB", decibels, number()));
    b.addChoice ("corepos", "Core Position", { "PRE", "POST" }, 1);
    b.addChoice ("stmode", "Stereo", { "LINK", "L/R", "M/S" }, 0);
    b.addFloat ("link", "Link", { 0.0f, 100.0f }, 100.0f, labelled ("%", percent, number()));
    b.addChoice ("os", "Oversampling", { "1x", "2x", "4x", "8x" }, 1, false);
    b.addChoice ("render", "Render", { "SAME", "4x", "8x" }, 0, false);
    b.addBool ("zerolat", "Zero Latency", false, false);
    b.addTen ("sideSmash", "sideGrit", "sideTone", "sideFloor", "sideRange", "sideBloom", "sideCore", "sideBite",
              "sideMix", "sideOutput", " R/S", true);
    b.addBool ("stereoSplit", "Stereo Split", false);
    b.addChoice ("stereoEdit", "Stereo Edit", { "L / Mid", "Both", "R / Side" }, 1, false);
    b.addBool ("delta", "Delta", false, false);
    b.addBool ("sclisten", "SC Listen", false, false);
    return std::move (b.layout);
}
} // namespace solbrak
