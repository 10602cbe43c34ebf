// The quick-start panel on its own: which tile a point hits, the keys, the order of its
// callbacks, the check box, and what it paints for the selected tile and without a logo.
#include "editor/QuickStartPanel.h"
#include "look/Fonts.h"
#include "look/GlyphCoverage.h"
#include "look/LookTestSupport.h"
#include "look/Palette.h"
#include "presets/FactoryPresets.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using solbrak::ui::QuickStartPanel;

namespace
{
std::vector<QuickStartPanel::Tile> someTiles (int count)
{
    std::vector<QuickStartPanel::Tile> tiles;
    for (int i = 0; i < count; ++i)
        tiles.push_back ({ "TILE " + juce::String (i), "Description " + juce::String (i), "SMASH 4.0", "Preset " + juce::String (i) });
    return tiles;
}

// Every callback writes one line to the log, in the order they are called.
struct Log
{
    juce::StringArray lines;
    bool showAtStartup = false;
    bool keepsChoice = true; // false: the store cannot take the tick's choice
    int showAtStartupReads = 0;

    QuickStartPanel::Callbacks callbacks()
    {
        QuickStartPanel::Callbacks c;
        c.onLoad = [this] (const juce::String& name) { lines.add ("load " + name); };
        c.onBrowseAll = [this] { lines.add ("browse"); };
        c.onStart = [this] { lines.add ("start"); };
        c.getShowAtStartup = [this] { ++showAtStartupReads; return showAtStartup; };
        c.setShowAtStartup = [this] (bool on)
        {
            lines.add (on ? "show on" : "show off");
            return keepsChoice;
        };
        return c;
    }
};

// The panel's key or check box with that text.
juce::Button& child (QuickStartPanel& panel, const juce::String& text)
{
    for (auto* c : panel.getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (c); b != nullptr && b->getButtonText() == text)
            return *b;
    ADD_FAILURE() << "no child " << text;
    static juce::ToggleButton missing;
    return missing;
}

void click (juce::Button& button)
{
    button.triggerClick();
    krobtest::pumpMessages (20);
}

juce::KeyPress keyPress (int code, juce::ModifierKeys mods = {}) { return juce::KeyPress (code, mods, 0); }
} // namespace

TEST (QuickStartTiles, HitTable)
{
    const struct
    {
        int x, y, tiles, expected;
    } cases[] = {
        { 364, 150, 6, -1 }, // the first tile ends at x 363
        { 363, 150, 6, 0 },
        { 382, 150, 6, 1 },
        { 381, 150, 6, -1 },
        { 30, 112, 6, 0 },
        { 29, 112, 6, -1 },
        { 30, 111, 6, -1 },
        { 30, 239, 6, 0 },
        { 30, 240, 6, -1 }, // the row gap
        { 30, 258, 6, 3 },
        { 1067, 385, 6, 5 },
        { 1068, 385, 6, -1 },
        { 1067, 386, 6, -1 },
        { 734, 150, 6, 2 },
        { 734, 300, 6, 5 },
        { 734, 300, 5, -1 }, // only the tiles there are
        { 382, 300, 5, 4 },
        { 100, 150, 0, -1 },
        { -5, -5, 6, -1 },
    };
    for (const auto& c : cases)
    {
        QuickStartPanel panel (someTiles (c.tiles), 0, {}, nullptr);
        EXPECT_EQ (panel.tileAt ({ c.x, c.y }), c.expected) << c.x << "," << c.y << " of " << c.tiles;
    }

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (QuickStartPanel::tileBounds (i), juce::Rectangle<int> (30 + 352 * (i % 3), 112 + 146 * (i / 3), 334, 128)) << i;
}

TEST (QuickStartTiles, SelectionIsClampedAtConstruction)
{
    const struct
    {
        int tiles, given, expected;
    } cases[] = { { 6, 0, 0 }, { 6, 5, 5 }, { 6, 6, 5 }, { 6, 99, 5 }, { 6, -3, 0 }, { 2, 4, 1 }, { 0, 3, 0 }, { 0, -1, 0 } };
    for (const auto& c : cases)
    {
        Log log;
        QuickStartPanel panel (someTiles (c.tiles), c.given, log.callbacks(), nullptr);
        EXPECT_EQ (panel.getSelected(), c.expected) << c.tiles << " tiles, given " << c.given;
        panel.activate();
        const auto expected = c.tiles > 0 ? juce::StringArray ("load Preset " + juce::String (c.expected), "start") : juce::StringArray ("start");
        EXPECT_EQ (log.lines, expected);
    }
}

// Arrow keys wrap around the list; up and down move by a row of three.
TEST (QuickStartKeys, MovesWrapsAndModifiers)
{
    const auto none = juce::ModifierKeys();
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    using K = juce::KeyPress;

    const struct
    {
        int tiles, from, key;
        juce::ModifierKeys mods;
        bool handled;
        int to;
    } cases[] = {
        { 6, 0, K::rightKey, none, true, 1 },
        { 6, 5, K::rightKey, none, true, 0 },
        { 6, 0, K::leftKey, none, true, 5 },
        { 6, 3, K::leftKey, none, true, 2 },
        { 6, 1, K::upKey, none, true, 4 },
        { 6, 4, K::upKey, none, true, 1 },
        { 6, 1, K::downKey, none, true, 4 },
        { 6, 4, K::downKey, none, true, 1 },
        { 4, 2, K::downKey, none, true, 1 }, // (2 + 3) mod 4
        { 1, 0, K::rightKey, none, true, 0 },
        { 6, 2, K::rightKey, shift, false, 2 },
        { 6, 2, K::leftKey, ctrl, false, 2 },
        { 6, 2, K::upKey, alt, false, 2 },
        { 6, 2, 'a', none, false, 2 },
        { 6, 2, K::escapeKey, none, false, 2 },
        { 6, 2, K::spaceKey, none, false, 2 },
        { 0, 0, K::rightKey, none, false, 0 },
    };
    for (const auto& c : cases)
    {
        Log log;
        QuickStartPanel panel (someTiles (c.tiles), c.from, log.callbacks(), nullptr);
        EXPECT_EQ (panel.keyPressed (keyPress (c.key, c.mods)), c.handled) << c.from << " key " << c.key;
        EXPECT_EQ (panel.getSelected(), c.to) << c.from << " key " << c.key;
        EXPECT_TRUE (log.lines.isEmpty()) << "moving starts nothing";
    }
}

TEST (QuickStartKeys, ReturnStartsTheSelectedTileOnlyWithoutModifiers)
{
    const struct
    {
        int tiles;
        juce::ModifierKeys mods;
        bool handled;
        juce::StringArray lines;
    } cases[] = {
        { 6, {}, true, { "load Preset 2", "start" } },
        { 6, juce::ModifierKeys::ctrlModifier, false, {} },
        { 6, juce::ModifierKeys::shiftModifier, false, {} },
        { 6, juce::ModifierKeys::altModifier, false, {} },
        { 0, {}, false, {} }, // no tiles: no key is handled
    };
    for (const auto& c : cases)
    {
        Log log;
        QuickStartPanel panel (someTiles (c.tiles), 2, log.callbacks(), nullptr);
        EXPECT_EQ (panel.keyPressed (keyPress (juce::KeyPress::returnKey, c.mods)), c.handled);
        EXPECT_EQ (log.lines, c.lines);
        EXPECT_EQ (panel.getSelected(), c.tiles > 0 ? 2 : 0) << "a start does not move the selection";
    }
}

TEST (QuickStartCallbacks, KeysAndPointerInOrder)
{
    {
        Log log;
        QuickStartPanel panel (someTiles (6), 4, log.callbacks(), nullptr);
        click (child (panel, "START"));
        click (child (panel, "BROWSE ALL"));
        EXPECT_EQ (log.lines, juce::StringArray ("load Preset 4", "start", "browse"));
    }
    {
        // A double click on a tile: its first press selects, the double click starts that tile.
        Log log;
        QuickStartPanel panel (someTiles (6), 0, log.callbacks(), nullptr);
        panel.mouseDown (looktest::mouseAt (panel, { 500.0f, 300.0f }));
        panel.mouseDoubleClick (looktest::mouseAt (panel, { 500.0f, 300.0f }));
        EXPECT_EQ (log.lines, juce::StringArray ("load Preset 4", "start"));

        // In the gap between tiles neither the press nor the double click does anything.
        log.lines.clear();
        panel.mouseDown (looktest::mouseAt (panel, { 370.0f, 150.0f }));
        panel.mouseDoubleClick (looktest::mouseAt (panel, { 370.0f, 150.0f }));
        EXPECT_TRUE (log.lines.isEmpty());
        EXPECT_EQ (panel.getSelected(), 4);
    }
    {
        // Hovering selects, moving off the tiles keeps it, so Return starts the hovered tile.
        Log log;
        QuickStartPanel panel (someTiles (6), 0, log.callbacks(), nullptr);
        panel.mouseMove (looktest::mouseAt (panel, { 900.0f, 150.0f }, {}));
        EXPECT_EQ (panel.getSelected(), 2);
        panel.mouseMove (looktest::mouseAt (panel, { 900.0f, 30.0f }, {}));
        EXPECT_EQ (panel.getSelected(), 2);
        panel.keyPressed (keyPress (juce::KeyPress::returnKey));
        EXPECT_EQ (log.lines, juce::StringArray ("load Preset 2", "start"));
    }
    {
        // No tiles: START still closes through onStart.
        Log log;
        QuickStartPanel panel ({}, 0, log.callbacks(), nullptr);
        click (child (panel, "START"));
        EXPECT_EQ (log.lines, juce::StringArray ("start"));
    }
    {
        // Empty callbacks are skipped; the check box starts ticked and still toggles.
        QuickStartPanel panel (someTiles (6), 1, {}, nullptr);
        click (child (panel, "START"));
        click (child (panel, "BROWSE ALL"));
        auto& box = child (panel, "Show at start-up");
        EXPECT_TRUE (box.getToggleState());
        click (box);
        EXPECT_FALSE (box.getToggleState());
        EXPECT_TRUE (panel.keyPressed (keyPress (juce::KeyPress::returnKey)));
        EXPECT_EQ (panel.getSelected(), 1);
    }
}

TEST (QuickStartCheckBox, StartsFromTheSettingAndReportsEveryClick)
{
    const struct
    {
        bool hasGetter, setting, ticked;
    } cases[] = { { true, false, false }, { true, true, true }, { false, false, true } };
    for (const auto& c : cases)
    {
        Log log;
        log.showAtStartup = c.setting;
        auto callbacks = log.callbacks();
        if (! c.hasGetter)
            callbacks.getShowAtStartup = nullptr;
        QuickStartPanel panel (someTiles (6), 0, callbacks, nullptr);

        auto& box = child (panel, "Show at start-up");
        EXPECT_EQ (box.getToggleState(), c.ticked);
        EXPECT_EQ (log.showAtStartupReads, c.hasGetter ? 1 : 0);
        EXPECT_TRUE (log.lines.isEmpty()) << "setting the first state reports nothing";

        click (box);
        click (box);
        EXPECT_EQ (log.lines, c.ticked ? juce::StringArray ("show off", "show on") : juce::StringArray ("show on", "show off"));
        EXPECT_EQ (log.showAtStartupReads, c.hasGetter ? 1 : 0) << "read once, at construction";

        // A choice the store could not keep is asked for, and the tick goes back to what it was.
        log.keepsChoice = false;
        click (box);
        EXPECT_EQ (box.getToggleState(), c.ticked);
        EXPECT_EQ (log.lines[2], c.ticked ? "show off" : "show on");
    }
}

TEST (QuickStartLayout, KeysCheckBoxAndSize)
{
    QuickStartPanel panel (someTiles (6), 0, {}, nullptr);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 1100, 470));
    EXPECT_TRUE (panel.getWantsKeyboardFocus());
    EXPECT_EQ (child (panel, "Show at start-up").getBounds(), juce::Rectangle<int> (26, 418, 200, 26));
    EXPECT_EQ (child (panel, "START").getBounds(), juce::Rectangle<int> (960, 412, 110, 38));
    EXPECT_EQ (child (panel, "BROWSE ALL").getBounds(), juce::Rectangle<int> (796, 412, 152, 38));
    EXPECT_TRUE (dynamic_cast<ivra::GlassButton&> (child (panel, "START")).primary);
    EXPECT_FALSE (dynamic_cast<ivra::GlassButton&> (child (panel, "BROWSE ALL")).primary);
}

// The selected tile's fill and outline, the others' fill; probed left of the texts.
TEST (QuickStartPaint, SelectedTileStandsOut)
{
    QuickStartPanel panel (someTiles (6), 4, {}, nullptr);
    const auto image = looktest::paintImage (1100, 470, juce::Colours::transparentBlack, [&] (juce::Graphics& g) { panel.paint (g); });

    for (int i = 0; i < 6; ++i)
    {
        const auto b = QuickStartPanel::tileBounds (i);
        const auto fill = image.getPixelAt (b.getX() + 10, b.getCentreY());
        EXPECT_TRUE (looktest::sameColour (fill, juce::Colour (i == 4 ? 0xE0263049 : 0xD00C1120), 2)) << i << " " << looktest::hex (fill);

        // The left edge: the blue outline on the selected tile, a faint white one on the others.
        const auto edge = image.getPixelAt (b.getX(), b.getCentreY());
        if (i == 4)
            EXPECT_GT (edge.getBlue(), 150) << looktest::hex (edge);
        else
            EXPECT_LT (edge.getBlue(), 120) << i << " " << looktest::hex (edge);
    }
}

TEST (QuickStartPaint, TheProductNameStandsInForAMissingLogo)
{
    auto logo = std::make_unique<juce::DrawablePath>();
    juce::Path p;
    p.addRectangle (0.0f, 0.0f, 20.0f, 10.0f);
    logo->setPath (p);
    logo->setFill (juce::Colours::red);

    QuickStartPanel withLogo (someTiles (6), 0, {}, std::move (logo));
    QuickStartPanel without (someTiles (6), 0, {}, nullptr);
    const auto a = looktest::paintImage (1100, 470, juce::Colours::black, [&] (juce::Graphics& g) { withLogo.paint (g); });
    const auto b = looktest::paintImage (1100, 470, juce::Colours::black, [&] (juce::Graphics& g) { without.paint (g); });

    // The 2:1 logo fits the height of its box (49) at the box's left: 98 x 49 from (30, 16).
    const auto red = krobtest::boundsWhere (a, { 0, 0, 200, 100 }, [] (int, int, juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 50; });
    EXPECT_EQ (red, juce::Rectangle<int> (30, 16, 98, 49));

    // Without it, "KROB" in the cream colour starts at x 30, centred on y 42, and ends before the title.
    const auto ink = looktest::inkBounds (b, juce::Colours::black, 90, { 0, 10, 170, 60 });
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_NEAR (ink.getX(), 31, 2);
    EXPECT_NEAR (ink.getCentreY(), 42, 3);
    EXPECT_LT (ink.getRight(), 176);
    const auto brightest = krobtest::brightestPixel (b, ink);
    EXPECT_TRUE (looktest::sameColour (brightest, ivra::palette::quickStartCream, 4)) << looktest::hex (brightest);
}

// The factory's own tiles: every text draws in its face. Descriptions and summaries go through
// drawFittedText, which has no symbol fallback, so the face itself must have their glyphs.
TEST (QuickStartPaint, FactoryTilesDrawWithoutEmptyBoxes)
{
    const auto& entries = solbrak::quickStartTiles();
    ASSERT_EQ (entries.size(), 6u);
    const auto* semiBold = ivra::getTypeface (ivra::FontFace::semiBold).get();
    for (const auto& e : entries)
    {
        EXPECT_TRUE (ivra::undrawableGlyphs (e.title, ivra::FontFace::condensedSemiBold).isEmpty()) << e.title;
        EXPECT_TRUE (ivra::missingGlyphs (e.description, semiBold).isEmpty()) << e.description;
    }
    EXPECT_TRUE (ivra::missingGlyphs (juce::String::fromUTF8 ("SMASH 4.0 \xc2\xb7 GRIT 3.0 \xc2\xb7 MIX 45 %"), semiBold).isEmpty());
    EXPECT_TRUE (ivra::undrawableGlyphs ("Pick a starting point. Every tile is a factory preset you can tweak and save.", ivra::FontFace::semiBold).isEmpty());
}
