/*
 * Checks MenuLook, the popup menu look: ideal item sizes, the separator, row washes and label
 * colours, right-hand text and the sub-menu arrow, label cutting, and the panel background.
 * paintRow builds a fresh MenuLook each time and paints one item over rowBackground, optionally
 * scaled. Expected colours are blends made with over. labelArea and rightArea are the regions, in
 * 1x pixels, where label ink and right-hand ink are searched.
 */
#include "look/Fonts.h"
#include "look/FontCompat.h"
#include "look/LookAndFeels.h"
#include "look/Palette.h"
#include "look/LookTestSupport.h"

#include <gtest/gtest.h>

using namespace ivra;
using looktest::sameColour;

namespace
{
// An opaque stand-in for the panel behind the rows, so blends can be computed.
const juce::Colour rowBackground { 0xFF20304A };
// Every row is this wide. Several inset checks below count back from it, for example rowWidth - 9.
constexpr int rowWidth = 200;

// Items get ID 1 so that they are ordinary, selectable rows.
juce::PopupMenu::Item makeItem (const juce::String& text)
{
    juce::PopupMenu::Item item;
    item.text = text;
    item.itemID = 1;
    return item;
}

// area is the item's rectangle in units. A separate imageHeight lets the area sit below y 0, as
// the separator test does with a 9-high row at y 40 in a 60-high image.
juce::Image paintRow (const juce::PopupMenu::Item& item, bool highlighted, juce::Rectangle<int> area = { 0, 0, rowWidth, 21 },
                      int imageHeight = 21, float scale = 1.0f)
{
    MenuLook look;
    return looktest::paintImage (rowWidth, imageHeight, rowBackground, [&] (juce::Graphics& g) {
        look.drawPopupMenuItemWithOptions (g, area, highlighted, item, juce::PopupMenu::Options());
    }, scale);
}

// Like the pixel search in the glass tests, but limited to area, so ink from the label cannot
// satisfy a check on the right-hand text.
bool anyPixel (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 1)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (sameColour (image.getPixelAt (x, y), colour, tolerance))
                return true;
    return false;
}

juce::Colour over (juce::Colour below, juce::Colour above) { return below.overlaidWith (above); }

// Roughly where the label sits: starting nine units in and 100 wide.
const juce::Rectangle<int> labelArea { 9, 0, 100, 21 };
// Covers x 130 to 190, the right-hand text up to its inset.
const juce::Rectangle<int> rightArea { 130, 0, 61, 21 };
} // namespace

TEST (MenuLook, IdealSizesMeasureTheUpperCasedLabel)
{
    MenuLook look;
    // The font the ideal width is expected to be measured with: condensedBold at 11.5.
    const auto font = getFont (FontFace::condensedBold, 11.5f, 0.12f);
    // The empty string is included, and its expected width is just the fixed 90.
    for (const juce::String text : { "Load preset", "ABOUT KROB", "midi learn: smash", "" })
    {
        SCOPED_TRACE (text);
        int w = -1, h = -1;
        look.getIdealPopupMenuItemSizeWithOptions (text, false, 37, w, h, juce::PopupMenu::Options());
        // Width is the rounded width of the upper-cased label plus 90.
        EXPECT_EQ (w, juce::roundToInt (fontcompat::stringWidth (font, text.toUpperCase())) + 90);
        // Height is always 21, whatever standard height is passed in; 37 is passed here.
        EXPECT_EQ (h, 21) << "the standard height passed in is ignored";
    }

    int lowerW = 0, upperW = 0, h = 0;
    look.getIdealPopupMenuItemSizeWithOptions ("window size", false, 21, lowerW, h, {});
    look.getIdealPopupMenuItemSizeWithOptions ("WINDOW SIZE", false, 21, upperW, h, {});
    // Because the label is upper-cased before measuring, the lower- and upper-case forms give the
    // same width.
    EXPECT_EQ (lowerW, upperW);
    // Upper-casing makes the measured width larger than that of the lower-case text.
    EXPECT_GT (upperW, juce::roundToInt (fontcompat::stringWidth (font, "window size")) + 90);

    int sepW = 0, sepH = 0;
    look.getIdealPopupMenuItemSizeWithOptions ("ignored", true, 21, sepW, sepH, {});
    // A separator gets a fixed 50 × 9 size and its text is ignored.
    EXPECT_EQ (sepW, 50);
    EXPECT_EQ (sepH, 9);
    // The border is 10, and the menu font uses the condensedBold typeface.
    EXPECT_EQ (look.getPopupMenuBorderSizeWithOptions ({}), 10);
    EXPECT_EQ (look.getPopupMenuFont().getTypefacePtr(), getTypeface (FontFace::condensedBold));
}

TEST (MenuLook, SeparatorIsADarkLineOverALightOneAtMidRow)
{
    juce::PopupMenu::Item separator;
    separator.isSeparator = true;
    separator.text = "hidden";
    // The row is highlighted, yet the test below finds no highlight wash. The middle rows of a
    // 9-high row at y 40 are 44 and 45.
    const auto image = paintRow (separator, true, { 0, 40, rowWidth, 9 }, 60);

    // The dark line is black at alpha 135, and the light line below it is frost at alpha 18.
    const auto dark = over (rowBackground, juce::Colours::black.withAlpha ((juce::uint8) 135));
    const auto light = over (rowBackground, palette::frost.withAlpha ((juce::uint8) 18));
    for (int x : { 6, 100, rowWidth - 7 })
    {
        SCOPED_TRACE (x);
        EXPECT_TRUE (sameColour (image.getPixelAt (x, 44), dark)) << looktest::hex (image.getPixelAt (x, 44));
        EXPECT_TRUE (sameColour (image.getPixelAt (x, 45), light)) << looktest::hex (image.getPixelAt (x, 45));
        EXPECT_EQ (image.getPixelAt (x, 43), rowBackground);
        EXPECT_EQ (image.getPixelAt (x, 46), rowBackground);
    }
    // Inset six units at both ends, and no label or highlight anywhere.
    EXPECT_EQ (image.getPixelAt (5, 44), rowBackground);
    EXPECT_EQ (image.getPixelAt (rowWidth - 6, 44), rowBackground);
    // With tolerance 0, the only ink is the 2-row line from x 6 to 193: 200 - 12 = 188 pixels
    // wide.
    EXPECT_EQ (looktest::inkBounds (image, rowBackground, 0), juce::Rectangle<int> (6, 44, rowWidth - 12, 2));
}

TEST (MenuLook, RowBackgroundAndLabelColourByState)
{
    struct Case
    {
        const char* name;
        bool ticked, enabled, highlighted;
        juce::Colour wash; // the row's background after the wash
        juce::Colour label;
    };
    // Ticked rows are shaded with black at alpha 56. Highlighted rows are lit with frost at alpha
    // 13.
    const auto shaded = over (rowBackground, juce::Colours::black.withAlpha ((juce::uint8) 56));
    const auto lit = over (rowBackground, palette::frost.withAlpha ((juce::uint8) 13));
    // A ticked row under the mouse keeps the ticked shade, not the lit wash. A disabled row under
    // the mouse gets no wash, and its label is mistTinted at alpha 102.
    const Case cases[] = {
        { "plain", false, true, false, rowBackground, palette::paperTinted },
        { "under the mouse", false, true, true, lit, palette::paperTinted },
        { "ticked", true, true, false, shaded, palette::amberPale },
        { "ticked under the mouse", true, true, true, shaded, palette::amberPale },
        { "disabled under the mouse", false, false, true, rowBackground, over (rowBackground, palette::mistTinted.withAlpha ((juce::uint8) 102)) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto item = makeItem ("Preset Browser");
        item.isTicked = c.ticked;
        item.isEnabled = c.enabled;
        const auto image = paintRow (item, c.highlighted);

        // (150, 3) lies right of the label, so it shows the wash alone.
        EXPECT_TRUE (sameColour (image.getPixelAt (150, 3), c.wash)) << looktest::hex (image.getPixelAt (150, 3));
        // Full-coverage pixels of the glyph strokes carry the label colour itself.
        EXPECT_TRUE (anyPixel (image, labelArea, over (c.wash, c.label), 2));
        // Ticked rows carry a 2-unit amber bar at the left edge, and only they.
        EXPECT_EQ (image.getPixelAt (0, 10) == palette::amber, c.ticked);
        EXPECT_EQ (image.getPixelAt (1, 10) == palette::amber, c.ticked);
        EXPECT_NE (image.getPixelAt (2, 10), palette::amber);
    }
}

TEST (MenuLook, RightHandTextAndSubMenuArrow)
{
    struct Case
    {
        const char* shortcut;
        bool subMenu;
        bool amber; // "ON" exactly is amber pale; anything else misty
    };
    // The amber colour is matched case-sensitively: "on" and "OFF" are misty. A sub-menu row is
    // misty even when its text is "ON".
    const Case cases[] = { { "ON", false, true }, { "on", false, false }, { "OFF", false, false }, { "", true, false }, { "ON", true, false } };

    // The right-hand text is small: drawn at 3x its strokes have pixels of full coverage.
    constexpr float scale = 3.0f;
    // Both the region and the expected positions are multiplied by the 3x scale.
    const auto right = rightArea * scale;
    // Misty text is mistTinted at alpha 140 over the row background.
    const auto misty = over (rowBackground, palette::mistTinted.withAlpha ((juce::uint8) 140));
    auto paint = [&] (const juce::PopupMenu::Item& item) { return paintRow (item, false, { 0, 0, rowWidth, 21 }, 21, scale); };
    auto inkIn = [&] (const juce::Image& image) { return looktest::inkBounds (image, rowBackground, 40, right); };

    // A plain "ON" row gives reference ink, used below for the width of text and the height of
    // capitals.
    auto plain = makeItem ("Tooltips");
    plain.shortcutKeyDescription = "ON";
    const auto onInk = inkIn (paint (plain));
    const auto onWidth = onInk.getWidth();

    for (const auto& c : cases)
    {
        const juce::String shortcut (c.shortcut);
        SCOPED_TRACE (shortcut + (c.subMenu ? " + sub-menu" : ""));
        auto item = makeItem ("Tooltips");
        item.shortcutKeyDescription = shortcut;
        if (c.subMenu)
            item.subMenu = std::make_unique<juce::PopupMenu>();
        const auto image = paint (item);

        EXPECT_EQ (anyPixel (image, right, palette::amberPale, 2), c.amber);
        EXPECT_EQ (anyPixel (image, right, misty, 2), ! c.amber);
        const auto ink = inkIn (image);
        // The right edge of the ink must fall between (200 - 11) × 3 = 567 and (200 - 9) × 3 = 573
        // pixels.
        EXPECT_GE (ink.getRight(), juce::roundToInt ((rowWidth - 11) * scale)) << "right-aligned at the inset";
        EXPECT_LE (ink.getRight(), juce::roundToInt ((rowWidth - 9) * scale));
        if (c.subMenu && shortcut.isNotEmpty())
        {
            // Text followed by an arrow must be more than 4 units (12 pixels) wider than "ON"
            // alone.
            EXPECT_GT (ink.getWidth(), onWidth + juce::roundToInt (4 * scale)) << "the text is followed by the arrow";
        }
        // With no text, only the arrow is inked. It must be under three quarters as tall as the
        // capitals of "ON".
        if (c.subMenu && shortcut.isEmpty())
        {
            // The small triangle, not a missing-glyph box as tall as the capitals.
            EXPECT_LT (ink.getHeight() * 4, onInk.getHeight() * 3) << ink.getHeight() << " vs capitals " << onInk.getHeight();
        }
    }
}

TEST (MenuLook, LongLabelIsCutWithDotsInsideTheRow)
{
    // The label far exceeds the 200-unit row.
    auto item = makeItem ("A very long menu label that cannot possibly fit into this row at all");
    const auto image = paintRow (item, false);
    const auto ink = looktest::inkBounds (image, rowBackground, 40);
    // The cut label ends no later than x 191 and no earlier than x 180.
    EXPECT_LE (ink.getRight(), rowWidth - 9);
    EXPECT_GE (ink.getRight(), rowWidth - 20);
    // The last three columns of ink are at most 3 pixels tall, which is the height of a dot, not
    // of a letter.
    const auto tail = looktest::inkBounds (image, rowBackground, 40, { ink.getRight() - 2, 0, 3, 21 });
    EXPECT_LE (tail.getHeight(), 3) << "ends in a dot";
}

TEST (MenuLook, PanelLeavesItsCornersAndShowsItsOutlines)
{
    // Painted into a clear image, as JUCE paints a menu window that may show what lies behind it.
    MenuLook look;
    // The background colour is not opaque, so a window behind the menu can show at the corners.
    EXPECT_FALSE (look.findColour (juce::PopupMenu::backgroundColourId).isOpaque());

    const auto image = looktest::paintImage (120, 80, juce::Colours::transparentBlack, [&] (juce::Graphics& g) {
        MenuLook::drawMenuPanel (g, { 0.0f, 0.0f, 120.0f, 80.0f });
    });
    // All four corner pixels stay fully clear, because the panel is rounded.
    for (auto corner : { juce::Point<int> (0, 0), { 119, 0 }, { 0, 79 }, { 119, 79 } })
        EXPECT_EQ (image.getPixelAt (corner.x, corner.y).getAlpha(), 0) << corner.toString();
    // The left and right edges at mid-height carry the outer outline colour.
    EXPECT_TRUE (sameColour (image.getPixelAt (0, 40), palette::navyDeepTinted, 2)) << "outer outline";
    EXPECT_TRUE (sameColour (image.getPixelAt (119, 40), palette::navyDeepTinted, 2));
    // The body is nearly opaque, with alpha at least 217. Rows 1 and 3 are then compared to find
    // the top highlight.
    EXPECT_GE (image.getPixelAt (60, 40).getAlpha(), 217) << "glass body";
    // The top highlight brightens row 1 against row 2 below it.
    EXPECT_GT (image.getPixelAt (60, 1).getBrightness(), image.getPixelAt (60, 3).getBrightness() + 0.1f);
}

TEST (MenuLook, MenuWindowCornersNeverShowJucesWhiteFill)
{
    // Where windows cannot be see-through, JUCE makes the menu window opaque and fills it white
    // before the look paints; the rounded corners must not keep that white.
    MenuLook look;
    // The check depends on the platform, which decides whether JUCE pre-fills the menu window with
    // white.
    const auto seeThrough = juce::Desktop::canUseSemiTransparentWindows();
    const auto image = looktest::paintImage (120, 80, juce::Colours::transparentBlack, [&] (juce::Graphics& g) {
        if (! seeThrough)
            g.fillAll (juce::Colours::white);
        // Draws through the full background entry point, not drawMenuPanel, so whatever that path
        // does about the white fill is included.
        look.drawPopupMenuBackgroundWithOptions (g, 120, 80, {});
    });
    const auto corner = image.getPixelAt (0, 0);
    if (seeThrough)
    {
        EXPECT_EQ (corner.getAlpha(), 0);
    }
    else
    {
        // Without see-through windows, the white corner must end up painted in navyDeepTinted.
        EXPECT_EQ (corner, palette::navyDeepTinted);
    }
}
