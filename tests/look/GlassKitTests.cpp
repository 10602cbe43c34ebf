/*
 * Checks the glass drawing helpers, the ToolKey and the GlassButton by painting them into images
 * with looktest::paintImage and probing single pixels or ink bounds. Expected colours are palette
 * colours blended onto the fixed panel colour with over, then compared with sameColour within a
 * small per-channel tolerance. AccentScope changes the global accent for one case and puts it back
 * when the scope ends, so the cases do not affect one another. paintKeyState drives a button
 * through its own JUCE state and then returns it to buttonNormal, so later paints of the same key
 * start from the normal state.
 */
#include "look/Fonts.h"
#include "look/FontCompat.h"
#include "look/GlassButton.h"
#include "look/GlassKit.h"
#include "look/Palette.h"
#include "look/ToolKey.h"
#include "look/LookTestSupport.h"

#include <gtest/gtest.h>

using namespace ivra;
using looktest::sameColour;

namespace
{
// Background behind every key and panel painted here; expected fills are blended onto it and
// expected outlines onto those fills.
const juce::Colour panel { 0xFF101C2C };

// Composites above onto below with overlaidWith, giving the colour a renderer should leave after
// filling below with above.
juce::Colour over (juce::Colour below, juce::Colour above) { return below.overlaidWith (above); }

// Scans every pixel row by row and stops at the first match. Text colours are checked this way
// because only the full-coverage pixels of glyph strokes carry the exact colour, and where those
// fall is not fixed. An empty image gives false.
bool anyPixel (const juce::Image& image, juce::Colour colour, int tolerance = 2)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (sameColour (image.getPixelAt (x, y), colour, tolerance))
                return true;
    return false;
}

// Saves the current accent, sets c, and restores the saved accent in the destructor. Everything
// that reads the accent must run while the scope is alive.
struct AccentScope
{
    explicit AccentScope (juce::Colour c) : saved (getAccent()) { setAccent (c); }
    ~AccentScope() { setAccent (saved); }
    juce::Colour saved;
};
} // namespace

TEST (GlassKey, FillOutlineAndTextColoursByState)
{
    // One row per state combination. fill is expected over panel, while outline and text are
    // expected over that fill.
    struct Case
    {
        const char* name;
        juce::Colour accentColour;
        bool highlighted, down, enabled, primary, active;
        juce::Colour fill, outline, text;
    };
    const auto amber = palette::amber, blue = palette::blue;
    // Text colour for keys that are neither primary nor active: paperTinted at alpha 224.
    const auto paper88 = palette::paperTinted.withAlpha ((juce::uint8) 224);
    // The disabled rows show the 0.4 alpha factor worked out: 0.06 × 0.4 = 0.024 for the fill and
    // 0.18 × 0.4 = 0.072 for the outline. Pressing a primary key takes the highlighted fill
    // (brighter by 0.12) and darkens it by 0.15. The text on amber is navyDeepTinted and the text
    // on blue is white.
    const Case cases[] = {
        { "plain", amber, false, false, true, false, false, frostAlpha (0.06f), frostAlpha (0.18f), paper88 },
        { "plain under the mouse", amber, true, false, true, false, false, frostAlpha (0.10f), frostAlpha (0.18f), paper88 },
        { "active", amber, false, false, true, false, true, frostAlpha (0.16f), frostAlpha (0.32f), palette::paperTinted },
        { "active under the mouse", amber, true, false, true, false, true, frostAlpha (0.16f), frostAlpha (0.32f), palette::paperTinted },
        { "plain disabled", amber, false, false, false, false, false, frostAlpha (0.024f), frostAlpha (0.072f), paper88.withMultipliedAlpha (0.4f) },
        { "primary on amber", amber, false, false, true, true, false, amber, frostAlpha (0.18f), palette::navyDeepTinted },
        { "primary on blue", blue, false, false, true, true, false, blue, frostAlpha (0.18f), juce::Colours::white },
        { "primary under the mouse", blue, true, false, true, true, false, blue.brighter (0.12f), frostAlpha (0.18f), juce::Colours::white },
        { "primary pressed", blue, true, true, true, true, false, blue.brighter (0.12f).darker (0.15f), frostAlpha (0.18f), juce::Colours::white },
        { "primary disabled", amber, false, false, false, true, false, amber.withMultipliedAlpha (0.4f), frostAlpha (0.072f),
          palette::navyDeepTinted.withMultipliedAlpha (0.4f) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Primary fills take the accent, so each case sets the accent it expects before painting.
        AccentScope scope (c.accentColour);
        // Drawn at 3x so the text strokes have pixels of full coverage.
        const auto image = looktest::paintImage (80, 30, panel, [&] (juce::Graphics& g) {
            // Arguments after the text follow the Case field order: highlighted, down, enabled,
            // primary, active, then a font size of 14.
            drawGlassKey (g, { 0.0f, 0.0f, 80.0f, 30.0f }, "SAVE", c.highlighted, c.down, c.enabled, c.primary, c.active, 14.0f);
        }, 3.0f);

        // At 3x the image is 240 × 90. Pixel (20, 45) is about (6.7, 15) in key units, which is
        // inside the body and left of the label.
        const auto fill = over (panel, c.fill);
        EXPECT_TRUE (sameColour (image.getPixelAt (20, 45), fill, 2)) << looktest::hex (image.getPixelAt (20, 45)) << " vs " << looktest::hex (fill);
        const auto outline = over (fill, c.outline);
        // Column 1 at mid-height lies on the rim, where the outline colour is laid over the fill
        // rather than over the panel.
        EXPECT_TRUE (sameColour (image.getPixelAt (1, 45), outline, 2)) << looktest::hex (image.getPixelAt (1, 45)) << " vs " << looktest::hex (outline);
        EXPECT_TRUE (anyPixel (image, over (fill, c.text))) << looktest::hex (over (fill, c.text));
    }
}

TEST (GlassKey, PressedTextDropsOneUnitAndTheKeyStays)
{
    // Paints the same unhighlighted, non-primary key at 2x, pressed or not, so that the only
    // difference between the two images is the down flag.
    auto paint = [] (bool down) {
        return looktest::paintImage (80, 30, panel, [&] (juce::Graphics& g) {
            drawGlassKey (g, { 0.0f, 0.0f, 80.0f, 30.0f }, "SAVE", false, down, true, false, false, 14.0f);
        }, 2.0f);
    };
    const auto up = paint (false), down = paint (true);
    // In 2x pixels; this is (12, 4, 56, 22) in units. It leaves out the rim, so only label ink is
    // measured.
    const juce::Rectangle<int> inner (24, 8, 112, 44);
    // Tolerance 40 against the plain fill, so that faint antialiasing does not stretch the bounds.
    const auto upInk = looktest::inkBounds (up, over (panel, frostAlpha (0.06f)), 40, inner);
    const auto downInk = looktest::inkBounds (down, over (panel, frostAlpha (0.06f)), 40, inner);
    ASSERT_FALSE (upInk.isEmpty());
    // A one-unit drop is two pixels at 2x.
    EXPECT_EQ (downInk, upInk.translated (0, 2)) << "one unit at 2x";
    // Points on the left, top and bottom rims and just inside the left edge must match exactly,
    // which shows the body and outline do not move when the key is pressed.
    for (auto p : { juce::Point<int> (1, 30), { 80, 1 }, { 80, 58 }, { 10, 30 } })
        EXPECT_EQ (up.getPixelAt (p.x, p.y), down.getPixelAt (p.x, p.y)) << p.toString();
}

TEST (GlassKit, PanelIsDeepNavyGlassWithAFaintRim)
{
    const auto image = looktest::paintImage (60, 40, panel, [] (juce::Graphics& g) { drawGlassPanel (g, { 0.0f, 0.0f, 60.0f, 40.0f }); });
    // The body is navyDeepTinted at alpha 140 over the panel, sampled at the centre.
    const auto body = over (panel, palette::navyDeepTinted.withAlpha ((juce::uint8) 140));
    EXPECT_TRUE (sameColour (image.getPixelAt (30, 20), body, 1));
    // Column 0 at mid-height is the rim: frost at alpha 26 laid over the body.
    EXPECT_TRUE (sameColour (image.getPixelAt (0, 20), over (body, palette::frost.withAlpha ((juce::uint8) 26)), 2));
    // The corner pixel is left untouched because the panel path is rounded there.
    EXPECT_EQ (image.getPixelAt (0, 0), panel) << "rounded corner";
}

TEST (GlassKit, FieldStyle)
{
    // The icon flag only changes the left indent (32 with an icon, 10 without). Every other
    // property must match in both passes.
    for (const bool icon : { true, false })
    {
        juce::TextEditor field;
        styleGlassField (field, "Search presets", icon);
        EXPECT_EQ (field.getLeftIndent(), icon ? 32 : 10);
        EXPECT_EQ (field.getTopIndent(), 7);
        EXPECT_EQ (field.getTextToShowWhenEmpty(), "Search presets");
        // Compares typeface pointers, so the field must use the same typeface object that
        // getTypeface returns.
        EXPECT_EQ (field.getFont().getTypefacePtr(), getTypeface (FontFace::condensedSemiBold));
        EXPECT_NEAR (field.getFont().getHeightInPoints(), 15.0f, 1e-3f);
        EXPECT_EQ (field.findColour (juce::TextEditor::textColourId), palette::paperTinted);
        // Both outline colours have zero alpha, so the editor's own outlines draw nothing visible.
        EXPECT_EQ (field.findColour (juce::TextEditor::outlineColourId).getAlpha(), 0);
        EXPECT_EQ (field.findColour (juce::TextEditor::focusedOutlineColourId).getAlpha(), 0);
    }
}

TEST (GlassKit, OuterShadowIsSharpUpToHalfAUnitAndBlurredAbove)
{
    juce::Path square;
    square.addRectangle (10.0f, 10.0f, 20.0f, 20.0f);
    // fillPathShadow takes an offset of (3, 4) and then the blur radius under test.
    auto paint = [&] (float radius) {
        return looktest::paintImage (50, 50, juce::Colours::white, [&] (juce::Graphics& g) {
            fillPathShadow (g, square, juce::Colours::black, 3.0f, 4.0f, radius);
        });
    };

    const auto sharp = paint (0.5f);
    // At radius 0.5 the shadow is the square moved by the offset: (10 + 3, 10 + 4, 20, 20), found
    // with tolerance 0, so no pixel bleeds past it.
    EXPECT_EQ (looktest::inkBounds (sharp, juce::Colours::white, 0), juce::Rectangle<int> (13, 14, 20, 20));
    EXPECT_EQ (sharp.getPixelAt (20, 20), juce::Colours::black);

    // A radius just above 0.5 switches to the blurred shadow.
    const auto soft = paint (0.6f);
    const auto ink = looktest::inkBounds (soft, juce::Colours::white, 0);
    EXPECT_TRUE (ink.contains (juce::Rectangle<int> (13, 14, 20, 20)));
    // The width bounds the blur: more than the 20 of the shape, and at most 24.
    EXPECT_GT (ink.getWidth(), 20) << "a radius of 1 spreads past the moved shape";
    EXPECT_LE (ink.getWidth(), 24);
    // (13, 20) is the left column of the moved square, which is fully black in the sharp case.
    EXPECT_NE (soft.getPixelAt (13, 20), juce::Colours::black) << "its edge is soft";
}

TEST (GlassKit, InnerShadowStaysInsideThePathAndFallsFromTheOffsetSide)
{
    juce::Path plate;
    plate.addRoundedRectangle (10.0f, 10.0f, 60.0f, 24.0f, 3.0f);
    // Radius 0 and radius 3 must both stay inside the path. Only the sharp case also has to leave
    // the middle clear.
    for (const float radius : { 0.0f, 3.0f })
    {
        SCOPED_TRACE (radius);
        // A transparent background makes any alpha above zero a sign that something was painted
        // there.
        const auto image = looktest::paintImage (80, 44, juce::Colours::transparentBlack, [&] (juce::Graphics& g) {
            drawInnerShadow (g, plate, juce::Colours::black, 0.0f, 1.0f, radius);
        });
        // A pixel none of whose sample points lies in the shape stays clear.
        auto touchesShape = [&] (int x, int y) {
            for (float sy : { 0.05f, 0.5f, 0.95f })
                for (float sx : { 0.05f, 0.5f, 0.95f })
                    if (plate.contains ((float) x + sx, (float) y + sy))
                        return true;
            return false;
        };
        for (int y = 0; y < image.getHeight(); ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                // Edge pixels that any sample touches may hold any value. Only pixels wholly
                // outside the plate are checked, which tests that the shade is clipped to the
                // path.
                if (! touchesShape (x, y))
                {
                    // ASSERT ends the test at the first stray pixel instead of reporting thousands
                    // of them.
                    ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
                }
            }
        }
        // The offset (0, 1) lets the shade fall from the top edge, fading toward the middle.
        const auto top = image.getPixelAt (40, 10).getAlpha(), middle = image.getPixelAt (40, 22).getAlpha(),
                   bottom = image.getPixelAt (40, 33).getAlpha();
        // Column 40, rows 10, 22 and 33: the top row of the plate (which spans y 10 to 34), its
        // middle, and its bottom row.
        EXPECT_GT (top, 100);
        EXPECT_LT (middle, top / 2);
        EXPECT_LT (bottom, top / 2);
        // With no blur the one-unit offset shades only the top band, so the middle and bottom rows
        // have zero alpha.
        if (radius == 0.0f)
        {
            EXPECT_EQ (middle, 0);
            EXPECT_EQ (bottom, 0) << "a sharp shade covers only the one-unit band";
        }
    }
}

TEST (GlassKit, TextAtAnAnchorPlacesTheInk)
{
    // The font is shared by all three alignments, so only the anchor rule changes between passes.
    const auto font = getFont (FontFace::condensedSemiBold, 20.0f, 0.06f);
    const float anchor = 100.0f;
    for (const auto alignment : { TextAnchor::left, TextAnchor::centre, TextAnchor::right })
    {
        SCOPED_TRACE ((int) alignment);
        const auto image = looktest::paintImage (200, 30, juce::Colours::black, [&] (juce::Graphics& g) {
            // Arguments: text, x anchor 100, y 0, height 30, alignment, font, colour. Both the
            // vertical and the horizontal result are checked.
            drawTextAt (g, "HELLO", anchor, 0.0f, 30.0f, alignment, font, juce::Colours::white);
        });
        // Tolerance 60 against black, so only strong white ink counts.
        const auto ink = looktest::inkBounds (image, juce::Colours::black, 60);
        ASSERT_FALSE (ink.isEmpty());
        if (alignment == TextAnchor::left)
        {
            // Left-anchored ink starts at the anchor or up to two pixels right of it, allowing for
            // the first letter's side bearing.
            EXPECT_GE (ink.getX(), 100);
            EXPECT_LE (ink.getX(), 102);
        }
        else if (alignment == TextAnchor::centre)
        {
            EXPECT_NEAR (ink.getCentreX(), 100, 2);
        }
        else
        {
            // The advance includes the last letter's side bearing and tracking.
            EXPECT_LE (ink.getRight(), 100);
            // Right-anchored ink ends at most three pixels short of the anchor.
            EXPECT_GE (ink.getRight(), 97);
        }
        // The ink centre should sit near half the 30-unit height, within 2 pixels.
        EXPECT_NEAR (ink.getCentreY(), 15, 2) << "vertically centred";
    }
}

namespace
{
// Paints through the button's own state, from which JUCE derives highlight and press.
juce::Image paintKeyState (juce::Button& key, juce::Button::ButtonState state, float scale = 3.0f)
{
    // Sets the state JUCE uses for highlight and press, paints the whole component, then resets
    // it. This makes the helper repeatable on the same key.
    key.setState (state);
    auto image = looktest::paintImage (key.getWidth(), key.getHeight(), panel,
                                       [&] (juce::Graphics& g) { key.paintEntireComponent (g, false); }, scale);
    key.setState (juce::Button::buttonNormal);
    return image;
}
} // namespace

TEST (ToolKey, SlotStyleLitKeyIsAPaperKeyWithDarkInkAndNoHoverOutline)
{
    // The two keys differ only in the second constructor argument. With true, a toggled key is
    // drawn lit; with false, the toggle is ignored.
    parts::ToolKey slot ("A", true), plain ("A", false);
    for (auto* key : { &slot, &plain })
    {
        // At 3x each key is 72 × 69 pixels. (6, 6) lies two units inside the corner, and (1, 34)
        // is the left edge at mid-height, where a hover outline would be drawn.
        key->setSize (24, 23);
        // Both keys are toggled on, so any difference between them comes from the constructor
        // flag.
        key->setToggleState (true, juce::dontSendNotification);
    }

    // Painted while hovered, to show that the lit key draws no outline even under the mouse.
    const auto lit = paintKeyState (slot, juce::Button::buttonOver);
    EXPECT_EQ (lit.getPixelAt (6, 6), palette::paperTinted);
    EXPECT_TRUE (sameColour (lit.getPixelAt (1, 34), palette::paperTinted, 2)) << "no slate outline on a lit key";
    EXPECT_TRUE (anyPixel (lit, palette::navyDeepTinted));

    // A plain key ignores its toggle state.
    const auto plainImage = paintKeyState (plain, juce::Button::buttonNormal);
    // The plain key has no fill, so the panel shows through even though it is toggled on.
    EXPECT_EQ (plainImage.getPixelAt (6, 6), panel);
    EXPECT_TRUE (anyPixel (plainImage, palette::mistTinted));
    const auto hovered = paintKeyState (plain, juce::Button::buttonOver);
    // Hovering the plain key draws a slateTinted outline at the left edge.
    EXPECT_TRUE (sameColour (hovered.getPixelAt (1, 34), palette::slateTinted, 2)) << looktest::hex (hovered.getPixelAt (1, 34));
}

TEST (ToolKey, LabelGlyphAndDisabledInk)
{
    parts::ToolKey label ("SAVE", false);
    // At 3x the key is 120 pixels wide, so its centre is at 60.
    label.setSize (40, 23);
    const auto labelImage = paintKeyState (label, juce::Button::buttonNormal);
    const auto labelInk = looktest::inkBounds (labelImage, panel, 60);
    EXPECT_NEAR (labelInk.getCentreX(), 60, 3) << "centred in the key";
    // Expected ink width is the measured string width at size 11, times the 3x scale. The 6-pixel
    // tolerance allows for side bearings.
    const auto width = fontcompat::stringWidth (getFont (FontFace::condensedSemiBold, 11.0f, 0.08f), "SAVE") * 3.0f;
    EXPECT_NEAR (labelInk.getWidth(), width, 6.0f) << "the condensed semi-bold face at 11";
    EXPECT_TRUE (anyPixel (labelImage, palette::mistTinted));

    // The menu glyph is three bars; the missing-glyph box would be one outline.
    parts::ToolKey menu ("menu", false);
    // Replaces the painted label with this glyph string while the name stays "menu".
    menu.glyph = "\xe2\x98\xb0";
    menu.setSize (29, 25);
    const auto glyphImage = paintKeyState (menu, juce::Button::buttonNormal);
    const auto ink = looktest::inkBounds (glyphImage, panel, 60);
    // Walks down the centre column of the ink bounds and counts each step from a row without ink
    // into a row with ink. Three bars separated by gaps give 3, while a single outlined box gives
    // 1.
    int bands = 0;
    bool inBand = false;
    for (int y = ink.getY(); y < ink.getBottom(); ++y)
    {
        const auto rowHasInk = ! sameColour (glyphImage.getPixelAt (ink.getCentreX(), y), panel, 60);
        bands += rowHasInk && ! inBand ? 1 : 0;
        inBand = rowHasInk;
    }
    EXPECT_EQ (bands, 3);

    // A pressed key's glyph drops one unit (the hover outline comes with the press; the glyph is
    // measured inside it).
    const auto inside = juce::Rectangle<int> (0, 0, 29 * 3, 25 * 3).reduced (6);
    const auto glyphInk = looktest::inkBounds (glyphImage, panel, 60, inside);
    const auto pressed = looktest::inkBounds (paintKeyState (menu, juce::Button::buttonDown), panel, 60, inside);
    // One unit at 3x is three pixels.
    EXPECT_EQ (pressed, glyphInk.translated (0, 3));

    // Disabled: faded ink, and neither hover outline nor press offset.
    menu.setEnabled (false);
    // Normal and down are painted with the key disabled, and the two images must match pixel for
    // pixel.
    const auto disabled = paintKeyState (menu, juce::Button::buttonNormal);
    const auto disabledDown = paintKeyState (menu, juce::Button::buttonDown);
    for (int y = 0; y < disabled.getHeight(); ++y)
        for (int x = 0; x < disabled.getWidth(); ++x)
            ASSERT_EQ (disabled.getPixelAt (x, y), disabledDown.getPixelAt (x, y)) << x << "," << y;
    // Tolerance 0 here: the disabled glyph covers the same pixels as the enabled one, so disabling
    // adds no offset.
    EXPECT_EQ (looktest::inkBounds (disabled, panel, 0, inside), looktest::inkBounds (glyphImage, panel, 0, inside));
    // Disabled ink is mistTinted at 0.35 alpha over the panel, and full mistTinted appears
    // nowhere, even within 8.
    EXPECT_TRUE (anyPixel (disabled, over (panel, palette::mistTinted.withMultipliedAlpha (0.35f))));
    EXPECT_FALSE (anyPixel (disabled, palette::mistTinted, 8));
}

TEST (GlassButton, PaintsAGlassKeyInsetByOneWithTheButtonState)
{
    // With true as the second argument, the fill below is the accent, in the same way as the
    // primary glass key.
    GlassButton key ("OPEN", true);
    key.setSize (82, 32);
    EXPECT_EQ (key.getName(), "OPEN");
    EXPECT_EQ (key.getButtonText(), "OPEN");
    // active starts false.
    EXPECT_FALSE (key.active);

    AccentScope scope (palette::blue);
    const auto image = paintKeyState (key, juce::Button::buttonNormal, 1.0f);
    // At 1x, column 0 still shows the panel because the key is inset by one unit.
    EXPECT_EQ (image.getPixelAt (0, 16), panel) << "one unit of margin";
    // (8, 16) is inside the body, which is filled with the accent set by the scope.
    EXPECT_TRUE (sameColour (image.getPixelAt (8, 16), palette::blue, 1));

    key.setEnabled (false);
    const auto disabled = paintKeyState (key, juce::Button::buttonNormal, 1.0f);
    // Disabled, the fill is the accent at 0.4 alpha over the panel, the same factor the glass key
    // cases use.
    EXPECT_TRUE (sameColour (disabled.getPixelAt (8, 16), over (panel, palette::blue.withMultipliedAlpha (0.4f)), 1));
}
