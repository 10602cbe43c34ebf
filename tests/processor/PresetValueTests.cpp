/*
 * Tests the preset value helpers against a real processor's parameter tree: filling defaults,
 * cleaning stored values, applying only what differs, and a save and read back through a user
 * preset file. The fixture keeps one processor per test, so each test starts from the defaults.
 * The helpers take plain values, so the fixture's plain() turns a parameter's normalised value
 * back into its own range before comparing.
 */
#include "presets/PresetTestSupport.h"

#include "presets/FactoryPresets.h"
#include "processor/KrobProcessor.h"
#include "processor/PresetValues.h"

#include <cmath>
#include <limits>

using namespace solbrak;

namespace
{
class PresetValues : public presettest::PresetFolderTest
{
protected:
    KrobProcessor processor;
    juce::AudioProcessorValueTreeState& state = processor.getParameterTree();

    // Reads back in the parameter's range, so a preset value of 8.0 compares as 8.0 and not as a 0
    // to 1 fraction.
    float plain (const char* id)
    {
        auto* p = state.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    juce::RangedAudioParameter& param (const char* id) { return *state.getParameter (id); }
};
} // namespace

TEST_F (PresetValues, ResolvingFillsEveryPresetParameterWithItsDefault)
{
    const auto resolved = resolvePresetValues (state, {});
    // The resolved set holds the preset parameters only; the ids checked below are the ones a
    // preset never carries.
    EXPECT_EQ (resolved.size(), 31);
    EXPECT_EQ (resolved.getName (0).toString(), "smash");

    for (auto* id : { "bypass", "delta", "sclisten", "os", "render", "zerolat", "stereoEdit" })
        EXPECT_FALSE (resolved.contains (id)) << id;

    EXPECT_FLOAT_EQ ((float) (double) resolved["smash"], 4.0f);
    EXPECT_FLOAT_EQ ((float) (double) resolved["bite"], 1.3f);
    EXPECT_FLOAT_EQ ((float) (double) resolved["range"], 1.0f);
    EXPECT_FLOAT_EQ ((float) (double) resolved["mix"], 100.0f);
    EXPECT_FLOAT_EQ ((float) (double) resolved["autogain"], 1.0f);
    EXPECT_FLOAT_EQ ((float) (double) resolved["sideOutput"], 0.0f);
}

TEST_F (PresetValues, StoredValuesAreCleanedBeforeUse)
{
    struct Case
    {
        const char* id;
        juce::var stored;
        float expected;
    };
    // Out of range values clamp to the range (smash 25 gives 10, -3 gives 0); non-finite, too
    // large, array or void values fall back to the default of 4; a string is read from its leading
    // number, so "8 dB" gives 8; true reads as 1.
    const Case cases[] = {
        { "smash", 25.0, 10.0f },
        { "smash", -3, 0.0f },
        { "smash", 7.25, 7.25f },
        { "smash", std::numeric_limits<double>::quiet_NaN(), 4.0f },
        { "smash", std::numeric_limits<double>::infinity(), 4.0f },
        { "smash", 1.0e300, 4.0f }, // too large for a float: as good as infinite
        { "smash", "6.5", 6.5f },
        { "smash", "8 dB", 8.0f },
        { "smash", "1e99999999999", 4.0f },
        { "smash", "1e-99999999999", 0.0f },
        { "smash", true, 1.0f },
        { "smash", juce::var (juce::Array<juce::var> { 1, 2 }), 4.0f },
        { "smash", juce::var(), 4.0f },
        { "range", 5, 2.0f },
        { "bite", 0.0, 0.1f },
        { "output", -40.0, -12.0f },
        { "schpf", 80.0, 80.0f },
    };
    for (const auto& c : cases)
    {
        juce::NamedValueSet stored;
        stored.set (c.id, c.stored);
        EXPECT_FLOAT_EQ (presetValueFor (param (c.id), stored), c.expected) << c.id << " " << c.stored.toString();
    }
}

TEST_F (PresetValues, ApplyingSetsOnlyWhatDiffersAndNeverTheNeutralParameters)
{
    auto stored = factoryPresetValues (factoryPresetList()[(size_t) factoryPresetIndex ("Wide Room Sides")]);
    stored.set ("os", 3.0);
    stored.set ("bypass", 1.0);
    stored.set ("delta", 1.0);

    // The os, bypass and delta entries count for nothing: only the preset's own parameters are
    // compared.
    const auto differences = countPresetDifferences (state, stored);
    EXPECT_EQ (differences, 8);
    // Applying returns how many parameters it moved, and a second pass moves none.
    EXPECT_EQ (applyPresetValues (state, stored), differences);
    EXPECT_EQ (countPresetDifferences (state, stored), 0);
    EXPECT_EQ (applyPresetValues (state, stored), 0);

    EXPECT_FLOAT_EQ (plain ("sideSmash"), 8.0f);
    EXPECT_FLOAT_EQ (plain ("stmode"), 2.0f);
    // os, bypass and delta keep their current values although the stored set asks for others.
    EXPECT_FLOAT_EQ (plain ("os"), 1.0f);
    EXPECT_FLOAT_EQ (plain ("bypass"), 0.0f);
    EXPECT_FLOAT_EQ (plain ("delta"), 0.0f);

    // An empty preset brings back every default.
    EXPECT_EQ (applyPresetValues (state, {}), 8);
    EXPECT_FLOAT_EQ (plain ("sideSmash"), 4.0f);
}

TEST_F (PresetValues, CapturedValuesSurviveAFileRoundTrip)
{
    applyPresetValues (state, factoryPresetValues (factoryPresetList()[(size_t) factoryPresetIndex ("Dotted Swell")]));
    param ("bite").setValueNotifyingHost (param ("bite").convertTo0to1 (2.7f));
    param ("os").setValueNotifyingHost (1.0f);

    PresetFile preset;
    preset.name = "Round Trip";
    // os was changed but is not collected, so the file holds the same 31 preset parameters as the
    // resolved set.
    preset.values = collectPresetValues (state);
    EXPECT_EQ (preset.values.size(), 31);
    EXPECT_FALSE (preset.values.contains ("os"));
    EXPECT_NEAR ((double) preset.values["bite"], 2.7, 1.0e-5);

    juce::String saved;
    ASSERT_EQ (saveUserPresetFile (preset, false, saved), presetSaved);
    const auto read = readPresetFile (presetFileFor (saved));
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->values.size(), 31);
    EXPECT_EQ (countPresetDifferences (state, read->values), 0);

    applyPresetValues (state, {});
    // After resetting to defaults, applying the file moves every stored value that is not a
    // default.
    EXPECT_EQ (applyPresetValues (state, read->values), 7);
    EXPECT_FLOAT_EQ (plain ("divmode"), 1.0f);
    EXPECT_NEAR (plain ("bite"), 2.7f, 1.0e-4f);
}

TEST_F (PresetValues, ApplyingIsOneGesturePerChangedParameter)
{
    // Listens to every parameter, counting gesture starts and ends and value changes.
    struct Recorder : juce::AudioProcessorParameter::Listener
    {
        int begins = 0, ends = 0, values = 0;
        void parameterValueChanged (int, float) override { ++values; }
        void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
    } recorder;

    for (auto* p : processor.getParameterTree().processor.getParameters())
        p->addListener (&recorder);

    juce::NamedValueSet stored;
    stored.set ("smash", 9.0);
    stored.set ("grit", 3.0); // already the default
    stored.set ("os", 0.0);
    // grit is already at its default and os is never applied, so only smash changes: one begin,
    // one value, one end.
    EXPECT_EQ (applyPresetValues (state, stored), 1);
    EXPECT_EQ (recorder.begins, 1);
    EXPECT_EQ (recorder.ends, 1);
    EXPECT_EQ (recorder.values, 1);

    for (auto* p : processor.getParameterTree().processor.getParameters())
        p->removeListener (&recorder);
}
