/*
 * Checks the shared palette state. Each tinted constant must equal its table value and also what
 * buildPaletteTint derives from the base colour, so the table and the tint rule cannot drift
 * apart. The tint target's hue and saturation are pinned to fixed numbers. The global glass
 * opacity and accent colour are read, changed and then put back. The opacity and accent tests
 * begin by asserting their starting values, so they fail if an earlier test left either global
 * changed. frostAlpha and shadeAlpha are checked against a table that maps a float alpha to a
 * byte.
 */
#include "look/Palette.h"
#include "look/LookTestSupport.h"

#include <gtest/gtest.h>

using namespace ivra;

TEST (Palette, TintedVariantsMatchTheDesignTable)
{
    struct Case
    {
        const char* name;
        juce::Colour base;
        juce::Colour tinted;
        // The ARGB word that both the stored tinted constant and a fresh buildPaletteTint of the
        // base must produce.
        juce::uint32 expected;
    };
    const Case cases[] = {
        { "navy", palette::navy, palette::navyTinted, 0xFF0E263E },
        { "navyRaised", palette::navyRaised, palette::navyRaisedTinted, 0xFF133556 },
        { "navyDeep", palette::navyDeep, palette::navyDeepTinted, 0xFF081829 },
        { "slate", palette::slate, palette::slateTinted, 0xFF1C4871 },
        { "paper", palette::paper, palette::paperTinted, 0xFFE8F1F5 },
        { "mist", palette::mist, palette::mistTinted, 0xFF97BFE1 },
        { "steel", palette::steel, palette::steelTinted, 0xFF367EBB },
        { "haze", palette::haze, palette::hazeTinted, 0xFF629ED1 },
        { "silver", palette::silver, palette::silverTinted, 0xFFC5DBEE },
        { "cloud", palette::cloud, palette::cloudTinted, 0xFFE3EEF6 },
        { "dusk", palette::dusk, palette::duskTinted, 0xFF286193 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.tinted.getARGB(), c.expected) << looktest::hex (c.tinted);
        EXPECT_EQ (buildPaletteTint (c.base).getARGB(), c.expected);
    }
}

TEST (Palette, TintCastOfNavyIsTheTargetHueAtNavysLightness)
{
    // The intermediate colour of the rule, which the result moves 173/256 of the way toward.
    const auto& t = palette::tintTarget;
    EXPECT_NEAR (t.getHue(), 0.572860f, 1e-5f);
    EXPECT_NEAR (t.getSaturationHSL(), 0.746939f, 1e-5f);
    // Combines the target's hue and saturation with navy's lightness, and the exact ARGB check
    // pins how those three parts combine.
    const auto cast = juce::Colour::fromHSL (t.getHue(), t.getSaturationHSL(), palette::navy.getLightness(), 1.0f);
    EXPECT_EQ (cast.getARGB(), 0xFF0A2A43u);
}

TEST (Palette, GlassOpacityIsClampedToUnitRange)
{
    const auto saved = glassOpacity();
    // Asserting the starting value makes this test fail if another test left the shared opacity
    // changed.
    EXPECT_FLOAT_EQ (saved, 0.55f) << "first value";
    // Each pair is an input and its stored value: anything below 0 stores 0, anything above 1
    // stores 1, and values inside the range, both ends included, are kept as given.
    const std::pair<float, float> cases[] = { { -0.2f, 0.0f }, { 1.7f, 1.0f }, { 0.86f, 0.86f }, { 0.0f, 0.0f }, { 1.0f, 1.0f } };
    for (auto [in, stored] : cases)
    {
        setGlassOpacity (in);
        EXPECT_FLOAT_EQ (glassOpacity(), stored) << in;
    }
    // Puts back the value found at the start, because glassOpacity is shared by every later test
    // and render.
    setGlassOpacity (saved);
}

TEST (Palette, AccentStartsAmberAndTextOnItFollowsItsBrightness)
{
    EXPECT_EQ (getAccent(), palette::amber) << "first value";
    // Amber gets the dark navy tint as its text, while blue below switches the text to white.
    EXPECT_EQ (textOnAccent(), palette::navyDeepTinted);

    setAccent (palette::blue);
    EXPECT_EQ (accent(), palette::blue);
    EXPECT_EQ (textOnAccent(), juce::Colours::white);

    // Assigning through the reference is the same shared colour.
    accent() = palette::paper;
    EXPECT_EQ (getAccent(), palette::paper);
    EXPECT_EQ (textOnAccent(), palette::navyDeepTinted);

    // Restores the starting accent for later tests that assert it.
    setAccent (palette::amber);
}

TEST (Palette, FrostAndShadeAlphasRoundAndClamp)
{
    // The byte is alpha times 255, rounded, with out-of-range alphas clamped. For example, 0.1
    // gives 25.5 and rounds to 26, 0.5 gives 127.5 and rounds to 128, and 0.999 gives 254.7 and
    // rounds to 255. Alphas of -0.5 and 3.0 clamp to 0 and 255.
    const std::pair<float, juce::uint8> cases[] = { { -0.5f, 0 }, { 0.0f, 0 }, { 0.1f, 26 }, { 0.5f, 128 }, { 0.999f, 255 }, { 1.0f, 255 }, { 3.0f, 255 } };
    for (auto [alpha, byte] : cases)
    {
        SCOPED_TRACE (alpha);
        EXPECT_EQ (frostAlpha (alpha), palette::frost.withAlpha (byte));
        EXPECT_EQ (shadeAlpha (alpha), juce::Colours::black.withAlpha (byte));
    }
}
