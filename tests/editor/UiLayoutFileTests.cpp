/*
 * Reads the compiled-in layout through uiLayout and its helpers. Each knob's kind, frame count,
 * centre, radius, box and shadow box are checked against fixed tables, and so are the lamp boxes
 * and the meter settings. LED positions are checked against angles computed here. Part counts are
 * checked, as is which parts lie below the drawer line. The last test covers the helpers'
 * fallbacks on malformed values, such as a short array, words or a null value.
 */
#include "editor/UiLayout.h"

#include <gtest/gtest.h>

#include <cmath>

// The layout file is ours to draw; these pin the rows the panel's behaviour depends on: the given
// knob geometry, the LED arcs, the drawer line at y 320, and one strip per part.

using namespace solbrak::ui;

namespace
{
// These are the properties of the parts object, keyed by part name.
const juce::NamedValueSet& parts() { return uiLayout()["parts"].getDynamicObject()->getProperties(); }

juce::Rectangle<float> box (const juce::var& corners) { return layoutRect (corners); }
} // namespace

TEST (UiLayoutFile, GivenKnobRowsAndMeter)
{
    // The shadow box encloses the knob box with room around it: smash's 108 box sits inside a 241
    // box.
    struct Row { const char* name; float cx, cy, r; juce::Rectangle<int> box, shadow; };
    const Row rows[] = {
        { "smash", 318, 150, 42, { 263, 97, 108, 108 }, { 166, 40, 241, 241 } },
        { "grit", 682, 150, 42, { 627, 97, 108, 108 }, { 530, 40, 241, 241 } },
        { "tone", 100, 76, 18, { 76, 53, 47, 47 }, { 35, 29, 103, 103 } },
        { "floor", 182, 76, 18, { 158, 53, 47, 47 }, { 117, 29, 103, 103 } },
        { "bloom", 818, 76, 18, { 794, 53, 47, 47 }, { 753, 29, 103, 103 } },
        { "core", 900, 76, 18, { 876, 53, 47, 47 }, { 835, 29, 103, 103 } },
        { "mix", 818, 196, 23, { 788, 167, 59, 59 }, { 735, 136, 132, 132 } },
        { "out", 902, 198, 17, { 879, 176, 45, 45 }, { 840, 153, 98, 98 } },
        { "schpf", 240, 295, 8, { 229, 285, 21, 21 }, { 211, 274, 46, 46 } },
        { "lowkeep", 440, 295, 8, { 429, 285, 21, 21 }, { 411, 274, 46, 46 } },
        { "bite", 530, 295, 8, { 519, 285, 21, 21 }, { 501, 274, 46, 46 } },
        { "dry", 560, 346, 8, { 549, 336, 21, 21 }, { 531, 325, 46, 46 } },
        { "link", 288, 390, 8, { 277, 380, 21, 21 }, { 259, 369, 46, 46 } },
    };
    for (auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto& p = layoutPart (row.name);
        EXPECT_EQ (p["kind"].toString(), "knob");
        // Every knob strip holds 128 frames.
        EXPECT_EQ ((int) p["frames"], 128);
        EXPECT_EQ (layoutPoint (p["centre"]), juce::Point<float> (row.cx, row.cy));
        EXPECT_EQ ((float) p["radius"], row.r);
        EXPECT_EQ (box (p["box"]), row.box.toFloat());
        EXPECT_EQ (box (p["shadowBox"]), row.shadow.toFloat());
    }

    const auto& vu = uiLayout()["vu"];
    EXPECT_EQ ((double) vu["length"], 52.0);
    EXPECT_EQ (vu["colour"].toString(), "#141210");
    // The needle's end angles are symmetric about zero, at -46 and +46 degrees.
    EXPECT_EQ ((double) vu["deg"][0], -46.0);
    EXPECT_EQ ((double) vu["deg"][2], 46.0);
    EXPECT_EQ ((double) vu["curve"], 0.75);
    EXPECT_EQ ((double) vu["cap"], 3.2);
}

TEST (UiLayoutFile, GivenLampBoxes)
{
    struct Row { const char* name; juce::Rectangle<int> box; };
    const Row rows[] = {
        { "peak", { 926, 142, 16, 16 } },   { "adv", { 634, 283, 116, 24 } },  { "edit0", { 767, 283, 34, 24 } },
        { "edit1", { 795, 283, 34, 24 } }, { "edit2", { 823, 283, 34, 24 } }, { "power", { 892, 283, 24, 24 } },
        { "range0", { 86, 182, 42, 28 } }, { "zerolat", { 796, 379, 32, 22 } },
    };
    for (auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        EXPECT_EQ (layoutBox (row.name), row.box.toFloat());
        // Each lamp strip holds two frames.
        EXPECT_EQ ((int) layoutPart (row.name)["frames"], 2);
    }
}

TEST (UiLayoutFile, LedRingsFollowTheirArcsAndLightFromIOver24)
{
    for (const char* knob : { "smash", "grit" })
    {
        const auto centre = layoutPoint (layoutPart (knob)["centre"]);
        for (int i = 0; i < 25; ++i)
        {
            // Names run from smash_led00 to smash_led24, zero-padded to two digits.
            const auto name = juce::String (knob) + "_led" + juce::String (i).paddedLeft ('0', 2);
            SCOPED_TRACE (name);
            const auto& p = layoutPart (name);
            ASSERT_TRUE (p.isObject());
            // The angle starts at -135 degrees and grows by 11.25, so 25 LEDs span 270 degrees.
            // With x from sin and y from minus cos, 0 degrees points straight up: smash_led12 sits
            // at (318, 97), 53 above the centre.
            const double a = juce::degreesToRadians (-135.0 + 11.25 * i);
            const juce::Point<float> onArc ((float) (centre.x + 53.0 * std::sin (a)), (float) (centre.y - 53.0 * std::cos (a)));
            EXPECT_LT (layoutPoint (p["centre"]).getDistanceFrom (onArc), 0.01f);
            // The box is whole units, so its centre may sit up to half a unit off the arc in each axis.
            const auto b = layoutBox (name);
            EXPECT_LE (std::abs (b.getCentreX() - onArc.x), 0.5f);
            EXPECT_LE (std::abs (b.getCentreY() - onArc.y), 0.5f);
            // u runs from 0 to 1 in steps of 1/24: led12 has 0.5.
            EXPECT_DOUBLE_EQ ((double) p["u"], i / 24.0);
            EXPECT_EQ ((int) p["frames"], 2);
        }
    }
}

TEST (UiLayoutFile, NinetySixPartsWithTheDrawerBelowTheClosedPanel)
{
    // These 24 names are the parts shown only with the drawer open.
    const juce::StringArray drawerParts { "dry", "link", "sync", "div0", "div1", "div2", "div3", "divmode0", "divmode1",
                                          "divmode2", "delta", "corepos0", "corepos1", "stmode0", "stmode1", "stmode2",
                                          "os0", "os1", "os2", "os3", "render0", "render1", "render2", "zerolat" };
    int knobs = 0, leds = 0, lamps = 0;
    for (auto& member : parts())
    {
        const auto name = member.name.toString();
        SCOPED_TRACE (name);
        const auto kind = member.value["kind"].toString();
        // A comparison adds 1 when true and 0 when false.
        knobs += kind == "knob";
        leds += kind == "led";
        lamps += kind == "lamp";
        const auto b = box (member.value["box"]);
        ASSERT_FALSE (b.isEmpty());
        // A box whose coordinates are all whole numbers survives rounding unchanged.
        EXPECT_EQ (b, b.toNearestInt().toFloat()) << "strips are whole pixels at 1x";
        // Drawer parts must start strictly below y 320; all others must end at or above it.
        if (drawerParts.contains (name))
            EXPECT_GT (b.getY(), 320.0f);
        else
            EXPECT_LE (b.getBottom(), 320.0f);
    }
    // 96 is 13 knobs, 50 LEDs (two rings of 25) and 33 lamps.
    EXPECT_EQ (parts().size(), 96);
    EXPECT_EQ (knobs, 13);
    EXPECT_EQ (leds, 50);
    EXPECT_EQ (lamps, 33);
}

TEST (UiLayout, RectPointAndKnobBoundsReadTheFileAndTolerateBadShapes)
{
    EXPECT_TRUE (uiLayout().isObject()) << "the compiled-in layout file does not parse";
    EXPECT_EQ (layoutBox ("smash"), juce::Rectangle<float> (263.0f, 97.0f, 108.0f, 108.0f));
    EXPECT_EQ (layoutBox ("range0"), juce::Rectangle<float> (86.0f, 182.0f, 42.0f, 28.0f));
    const auto knob = layoutKnobBounds ("tone");
    // Knob bounds reach 1.15 radii left of the centre and are 2.3 radii wide. For tone, with
    // radius 18, that gives x 79.3 and width 41.4.
    EXPECT_FLOAT_EQ (knob.getX(), 100.0f - 1.15f * 18.0f);
    EXPECT_FLOAT_EQ (knob.getWidth(), 2.3f * 18.0f);
    EXPECT_EQ (layoutPoint (uiLayout()["vu"]["pivot"]), juce::Point<float> (500.0f, 142.4f));

    juce::Array<juce::var> three { 1, 2, 3 };
    juce::Array<juce::var> words { "a", "b", "c", "d" };
    // A shape with the wrong count, non-numbers or null yields an empty rectangle rather than
    // failing.
    EXPECT_TRUE (layoutRect (juce::var (three)).isEmpty());
    EXPECT_TRUE (layoutRect (juce::var (words)).isEmpty());
    EXPECT_TRUE (layoutRect (juce::var()).isEmpty());
    // A value that is not an array yields the origin.
    EXPECT_EQ (layoutPoint (juce::var ("x")), juce::Point<float>());
    // An unknown part name yields an empty box.
    EXPECT_TRUE (layoutBox ("nosuchpart").isEmpty());
}
