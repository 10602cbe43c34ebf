/*
 * Checks the processor's parameter layout against a reference table: host order, ids, names,
 * labels, ranges, defaults and parameter types. It also checks that each side parameter matches
 * its main one, where skewed ranges put their midpoints, and how values turn into text and back.
 * The three helpers look a parameter up by id in the processor's tree and convert through the
 * normalised 0..1 value, so every case can be written in real units.
 */
#include "processor/KrobProcessor.h"
#include "processor/ParameterLayout.h"
#include "support/ParameterReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using krobtest::expectedParameters;
using krobtest::Kind;

namespace
{
// Callers dereference the result without a check, so every id handed in must exist in the layout.
juce::RangedAudioParameter* param (KrobProcessor& p, const char* id)
{
    return p.getParameterTree().getParameter (id);
}

juce::String textOf (KrobProcessor& p, const char* id, float real)
{
    auto* prm = param (p, id);
    // Goes real value to normalised to text; 1024 is only the maximum text length, far above any
    // label here, so nothing is cut.
    return prm->getText (prm->convertTo0to1 (real), 1024);
}

float valueOf (KrobProcessor& p, const char* id, const juce::String& text)
{
    auto* prm = param (p, id);
    // The reverse path: the parameter parses the text into a normalised value, which is mapped
    // back into the real range, so clamping shows in the returned real value.
    return prm->convertFrom0to1 (prm->getValueForText (text));
}
} // namespace

TEST (ParameterLayout, ThirtyEightParametersInHostOrderWithTheirAttributes)
{
    KrobProcessor proc;
    // Uses the processor's own parameter list rather than lookups by id, because that list is in
    // host order and index i must line up with the i-th reference row.
    const auto& params = proc.getParameterTree().processor.getParameters();
    ASSERT_EQ (params.size(), krobtest::numExpectedParameters);

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& r = expectedParameters[i];
        SCOPED_TRACE (r.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), r.id);
        EXPECT_EQ (p->getName (100), r.name);
        EXPECT_EQ (p->getLabel(), r.label);
        EXPECT_EQ (p->isAutomatable(), r.automatable);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_FLOAT_EQ (p->getNormalisableRange().start, (float) r.min);
        EXPECT_FLOAT_EQ (p->getNormalisableRange().end, (float) r.max);
        // The default is compared in real units with a tolerance, since mapping the normalised
        // default back through a skewed range need not give the exact float.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), r.defaultValue, 1e-5);
        EXPECT_EQ (p->getText (p->getDefaultValue(), 100), r.defaultText);

        switch (r.kind)
        {
            case Kind::real: EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr); break;
            case Kind::toggle: EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr); break;
            case Kind::choice:
            {
                auto* c = dynamic_cast<juce::AudioParameterChoice*> (p);
                ASSERT_NE (c, nullptr);
                EXPECT_EQ (c->choices.joinIntoString ("|"), r.items);
                break;
            }
        }
    }
    // Pins the host bypass parameter to position 9 in host order, so a reordering of the layout
    // fails here.
    EXPECT_EQ (proc.getBypassParameter(), params[9]);
}

TEST (ParameterLayout, EverySideTwinMatchesItsMain)
{
    KrobProcessor proc;
    for (const auto& pair : solbrak::parameterPairs)
    {
        SCOPED_TRACE (pair.side);
        auto* m = param (proc, pair.main);
        auto* s = param (proc, pair.side);
        EXPECT_EQ (m->getDefaultValue(), s->getDefaultValue());
        EXPECT_EQ (m->getLabel(), s->getLabel());
        // Both range ends and off-grid points are sampled, and values are compared for exact
        // equality, so a twin must have the same range and skew as its main parameter and not just
        // similar ones.
        for (float x : { 0.0f, 0.1f, 0.37f, 0.5f, 0.9f, 1.0f })
        {
            EXPECT_EQ (m->convertFrom0to1 (x), s->convertFrom0to1 (x));
            EXPECT_EQ (m->getText (x, 100), s->getText (x, 100));
        }
    }
}

TEST (ParameterLayout, SkewedAndLogarithmicRangesPutTheirMiddles)
{
    KrobProcessor proc;
    // Half the travel must land on 90 Hz and on 60 Hz. For bite it lands on 1.0 while 10.0 maps to
    // the top, which fits a logarithmic range whose bottom is the 0.1 seen in the text cases
    // below: the geometric middle of 0.1 and 10 is 1.
    EXPECT_NEAR (param (proc, "schpf")->convertFrom0to1 (0.5f), 90.0f, 0.01f);
    EXPECT_NEAR (param (proc, "lowkeep")->convertFrom0to1 (0.5f), 60.0f, 0.01f);
    EXPECT_NEAR (param (proc, "bite")->convertFrom0to1 (0.5f), 1.0f, 1e-5f);
    EXPECT_NEAR (param (proc, "bite")->convertTo0to1 (10.0f), 1.0f, 1e-6f);
    EXPECT_NEAR (param (proc, "bite")->convertTo0to1 (0.01f), 0.0f, 1e-6f); // below the range clamps
}

TEST (ParameterLayout, ValueToText)
{
    struct Case { const char* id; float value; const char* text; };
    // The cases pin the rounding rules. 35.5 gives 36 and 34.5 gives 34 (halves to even). −0.04
    // shows as "0.0", never "-0.0". Bite uses two decimals below 10 and one from 10 on; 9.999
    // keeps two. Lowkeep 0.4 rounds to 0 and reads Off, while 0.6 rounds to 1 Hz.
    const Case cases[] = {
        { "tone", 0.0f, "0.0" },      { "tone", 1.5f, "+1.5" },       { "tone", -0.04f, "0.0" },
        { "tone", -2.0f, "-2.0" },    { "smash", 4.0f, "4.0" },       { "smash", 10.0f, "10.0" },
        { "output", 0.0f, "0.0 dB" }, { "output", -12.0f, "-12.0 dB" }, { "dry", 6.0f, "+6.0 dB" },
        { "mix", 100.0f, "100 %" },   { "mix", 35.5f, "36 %" },       { "mix", 34.5f, "34 %" },
        { "bite", 0.1f, "0.10 ms" },  { "bite", 1.3f, "1.30 ms" },    { "bite", 9.999f, "10.00 ms" },
        { "bite", 10.0f, "10.0 ms" }, { "schpf", 0.0f, "Off" },       { "schpf", 90.0f, "90 Hz" },
        { "lowkeep", 0.4f, "Off" },   { "lowkeep", 0.6f, "1 Hz" },    { "sideBite", 0.1f, "0.10 ms" },
        { "sideMix", 35.5f, "36 %" },
    };
    KrobProcessor proc;
    for (const auto& c : cases)
        EXPECT_EQ (textOf (proc, c.id, c.value), c.text) << c.id << " " << c.value;
}

TEST (ParameterLayout, FormatFixedRoundsHalvesToEvenAndNeverSignsZero)
{
    // 0.25 and 0.75 are exact in binary, so these are true ties: 0.25 goes down to the even 0.2
    // and 0.75 up to 0.8. The sign flag adds "+" to positive results only, and a result that
    // rounds to zero carries no sign.
    EXPECT_EQ (solbrak::formatFixed (0.25f, 1, false), "0.2");
    EXPECT_EQ (solbrak::formatFixed (0.75f, 1, false), "0.8");
    EXPECT_EQ (solbrak::formatFixed (-0.04f, 1, true), "0.0");
    EXPECT_EQ (solbrak::formatFixed (-0.5f, 0, true), "0");
    EXPECT_EQ (solbrak::formatFixed (2.5f, 0, true), "+2");
    EXPECT_EQ (solbrak::formatFixed (-1.234f, 2, false), "-1.23");
    EXPECT_EQ (solbrak::formatFixed (0.05f, 2, false), "0.05");
}

TEST (ParameterLayout, TextToValue)
{
    struct Case { const char* id; const char* text; float value; };
    // The parsing rules: "off" is matched after trimming and ignoring case. Text that is not a
    // number gives a fixed value. "-20" and ±inf clamp to output's ±12 ends, "1e1" reads as 10,
    // and NaN in any spelling becomes the value each case states.
    const Case cases[] = {
        { "schpf", "off", 0.0f },     { "schpf", "  OFF ", 0.0f },   { "schpf", "Off", 0.0f },
        { "schpf", "120 Hz", 120.0f }, { "schpf", "hello", 0.0f },    { "lowkeep", "45", 45.0f },
        { "tone", "+3", 3.0f },       { "output", "-20", -12.0f },   { "output", "3.5 dB", 3.5f },
        { "mix", "50 %", 50.0f },     { "bite", "2.5 ms", 2.5f },    { "smash", "nan", 0.0f },
        { "tone", "NaN", 0.0f },      { "bite", "nan", 0.1f },       { "output", "inf", 12.0f },
        { "output", "-inf", -12.0f }, { "smash", "1e1", 10.0f },     { "smash", "abc", 0.0f },
    };
    KrobProcessor proc;
    for (const auto& c : cases)
    {
        const float v = valueOf (proc, c.id, c.text);
        // NaN is checked on its own, because a NaN result would fail the near-comparison without
        // saying why.
        EXPECT_FALSE (std::isnan (v)) << c.id << " '" << c.text << "'";
        EXPECT_NEAR (v, c.value, 1e-3) << c.id << " '" << c.text << "'";
    }
}
