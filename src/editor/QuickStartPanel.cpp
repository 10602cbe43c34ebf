/*
 * Shows a fixed-size grid of preset tiles whose selection follows the mouse and the arrow keys,
 * and starts the selected tile through the panel's callbacks. select is the one path that changes
 * the selection, and it repaints only the old and new tiles; paint skips tiles outside the clip,
 * and both use the same two-unit margin. activate asks onLoad for the selected tile's preset and
 * then calls onStart, whether it comes from START, Return or a double click. Check draws the
 * start-up tick box and its label, and is detached from the button before the panel goes.
 */
#include "editor/QuickStartPanel.h"

#include "look/Fonts.h"
#include "look/GlassKit.h"
#include "look/Palette.h"

namespace solbrak::ui
{
namespace
{
// Both tileBounds and the up and down keys depend on this count of tiles per row.
constexpr int columns = 3;
constexpr int tileWidth = 334;
constexpr int tileHeight = 128;
constexpr float tileCorner = 6.0f;

const juce::Colour selectedTileFill { 0xE0263049 };
const juce::Colour tileFill { 0xD00C1120 };
} // namespace

// The selection is clamped into the tile range: six tiles and selectedIndex 9 give 5, and no tiles
// at all give 0, which activate and keyPressed then guard against.
QuickStartPanel::QuickStartPanel (std::vector<Tile> tilesToShow, int selectedIndex, Callbacks callbacksToUse,
                                  std::unique_ptr<juce::Drawable> logoToDraw)
    : tiles (std::move (tilesToShow)),
      selected (juce::jlimit (0, juce::jmax (0, (int) tiles.size() - 1), selectedIndex)),
      callbacks (std::move (callbacksToUse)),
      logo (std::move (logoToDraw))
{
    setWantsKeyboardFocus (true);

    showAtStartup.setLookAndFeel (&checkLook);
    // Like the glass keys, the tick leaves Return to the panel, where it starts the chosen preset.
    showAtStartup.setWantsKeyboardFocus (false);
    showAtStartup.setColour (juce::ToggleButton::textColourId, ivra::palette::paperTinted);
    // With no getter the box starts ticked; dontSendNotification keeps onClick, and so the setter,
    // from running for this initial state.
    showAtStartup.setToggleState (callbacks.getShowAtStartup ? callbacks.getShowAtStartup() : true, juce::dontSendNotification);

    showAtStartup.onClick = [this]
    {
        const bool ticked = showAtStartup.getToggleState();
        // An empty setter keeps the new tick; a setter that returns false puts the old one back
        // without notification, so this handler is not entered again.
        if (callbacks.setShowAtStartup && ! callbacks.setShowAtStartup (ticked))
            showAtStartup.setToggleState (! ticked, juce::dontSendNotification);
    };
    browseAllKey.onClick = [this]
    {
        if (callbacks.onBrowseAll)
            callbacks.onBrowseAll();
    };
    startKey.onClick = [this] { activate(); };

    addAndMakeVisible (showAtStartup);
    addAndMakeVisible (browseAllKey);
    addAndMakeVisible (startKey);
    // setSize fires resized, which places the three children.
    setSize (width, height);
}

QuickStartPanel::~QuickStartPanel()
{
    // checkLook is declared after the button and so is destroyed first; clearing the look-and-feel
    // here keeps the button from referring to it afterwards.
    showAtStartup.setLookAndFeel (nullptr);
}

void QuickStartPanel::activate()
{
    // With no tiles the clamped selection 0 fails the bound check, so nothing loads, but onStart
    // still runs.
    if (selected >= 0 && selected < (int) tiles.size() && callbacks.onLoad)
        callbacks.onLoad (tiles[(size_t) selected].presetName);
    if (callbacks.onStart)
        callbacks.onStart();
}

juce::Rectangle<int> QuickStartPanel::tileBounds (int index)
{
    // Tiles fill rows left to right on a 352 by 146 pitch, leaving 18-unit gaps: index 4 gives
    // column 1, row 1, so x = 382 and y = 258.
    const auto c = index % columns, r = index / columns;
    return { 30 + 352 * c, 112 + 146 * r, tileWidth, tileHeight };
}

int QuickStartPanel::tileAt (juce::Point<int> point) const
{
    // Only indices below the tile count are tested, so an empty grid cell is no tile even though
    // tileBounds would give it bounds.
    for (int i = 0; i < (int) tiles.size(); ++i)
        if (tileBounds (i).contains (point))
            return i;
    return -1;
}

void QuickStartPanel::select (int index)
{
    // A repeated index, as each mouse move within one tile gives, costs no repaint.
    if (index == selected)
        return;
    // Only the two tiles whose look changes; the outline reaches half a unit past a tile.
    repaint (tileBounds (selected).expanded (2));
    selected = index;
    repaint (tileBounds (selected).expanded (2));
}

void QuickStartPanel::mouseMove (const juce::MouseEvent& e)
{
    // Moving off the tiles keeps the selection, so the keys still start the last tile pointed at.
    const auto t = tileAt (e.getPosition());
    // -1 means a gap or the area outside the grid.
    if (t >= 0)
        select (t);
}

void QuickStartPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto t = tileAt (e.getPosition());
    if (t >= 0)
        select (t);
}

void QuickStartPanel::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The double click's first press has already selected the tile.
    if (tileAt (e.getPosition()) >= 0)
        activate();
}

bool QuickStartPanel::keyPressed (const juce::KeyPress& key)
{
    const auto n = (int) tiles.size();
    // Modified keys, and any key on a panel with no tiles, return false so the key goes on to the
    // parent.
    if (n == 0 || key.getModifiers().isShiftDown() || key.getModifiers().isCtrlDown() || key.getModifiers().isAltDown())
        return false;

    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::returnKey)
        activate();
    else if (code == juce::KeyPress::leftKey)
        select ((selected + n - 1) % n);
    else if (code == juce::KeyPress::rightKey)
        select ((selected + 1) % n);
    else if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
        select ((selected + columns) % n);
    else
        return false;
    return true;
}

void QuickStartPanel::resized()
{
    showAtStartup.setBounds (26, 418, 200, 26);
    startKey.setBounds (960, 412, 110, 38);
    // BROWSE ALL sits left of START with a 12-unit gap: 960 - 164 = 796, and 796 + 152 = 948.
    browseAllKey.setBounds (startKey.getX() - 164, 412, 152, 38);
}

void QuickStartPanel::paint (juce::Graphics& g)
{
    using namespace ivra;
    const auto left = TextAnchor::left;

    // A blue wash over the top 60 units, fading from alpha 41 to nothing.
    g.setGradientFill (juce::ColourGradient (palette::blue.withAlpha ((juce::uint8) 41), 550.0f, 0.0f,
                                             palette::blue.withAlpha ((juce::uint8) 0), 550.0f, 60.0f, false));
    g.fillRect (0, 0, width, 60);

    // Without a logo drawable the plugin name is drawn in its place.
    if (logo != nullptr)
        logo->drawWithin (g, { 30.0f, 16.0f, 122.0f, 49.0f }, juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);
    else
        drawTextAt (g, JucePlugin_Name, 30.0f, 22.0f, 40.0f, left, getFont (FontFace::condensedBold, 34.0f, 0.04f), palette::quickStartCream);

    drawTextAt (g, "QUICK START", 176.0f, 26.0f, 32.0f, left, getFont (FontFace::condensedSemiBold, 22.0f, 0.18f), palette::paperTinted);
    drawTextAt (g, "Pick a starting point. Every tile is a factory preset you can tweak and save.", 30.0f, 72.0f, 24.0f, left,
                getFont (FontFace::semiBold, 14.0f, 0.0f), palette::silverTinted);

    const auto titleFont = getFont (FontFace::condensedSemiBold, 21.0f, 0.1f);
    const auto descriptionFont = getFont (FontFace::semiBold, 14.0f, 0.0f);
    const auto summaryFont = getFont (FontFace::semiBold, 12.0f, 0.02f);

    for (int i = 0; i < (int) tiles.size(); ++i)
    {
        const auto bounds = tileBounds (i);
        // Skipped unless the clip meets the tile plus the same two units that select repaints.
        if (! g.clipRegionIntersects (bounds.expanded (2)))
            continue;

        const auto& tile = tiles[(size_t) i];
        const auto s = i == selected;
        const auto x = (float) bounds.getX(), y = (float) bounds.getY();

        g.setColour (s ? selectedTileFill : tileFill);
        g.fillRoundedRectangle (bounds.toFloat(), tileCorner);
        g.setColour (s ? palette::blue : juce::Colours::white.withAlpha ((juce::uint8) 31));
        // The outline is inset half a unit and is one unit smaller than the tile, so a one-unit
        // stroke stays within the tile's 334 by 128 area.
        g.drawRoundedRectangle ({ x + 0.5f, y + 0.5f, 333.0f, 127.0f }, tileCorner, s ? 1.5f : 1.0f);

        drawTextAt (g, tile.title, x + 22.0f, y + 18.0f, 30.0f, left, titleFont, palette::paperTinted);

        // One line each: squeezed to 0.9 of its width first, cut with an ellipsis only after that.
        g.setColour (palette::paperTinted.withAlpha ((juce::uint8) 217));
        g.setFont (descriptionFont);
        g.drawFittedText (tile.description, bounds.getX() + 22, bounds.getY() + 52, 294, 22, juce::Justification::centredLeft, 1, 0.9f);

        // The summary is brighter on the selected tile.
        g.setColour (s ? palette::quickStartLight : palette::hazeTinted);
        g.setFont (summaryFont);
        g.drawFittedText (tile.summary, bounds.getX() + 22, bounds.getY() + 86, 294, 20, juce::Justification::centredLeft, 1, 0.9f);
    }

    const auto footer = "Click the " + juce::String (JucePlugin_Name) + " logo to open this again";
    const auto footerFont = getFont (FontFace::semiBold, 12.0f, 0.02f);
    drawTextAt (g, footer, 490.0f, 419.0f, 24.0f, TextAnchor::centre, footerFont, palette::hazeTinted);
}

void QuickStartPanel::Check::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h, bool ticked, bool,
                                          bool highlighted, bool)
{
    // The box is inset one unit on each side, and jmax keeps a size under two from going negative.
    const juce::Rectangle<float> box (x + 1.0f, y + 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f));
    constexpr float corner = 3.0f;

    // An unticked box is a translucent fill, a little stronger under the mouse, with an outline;
    // only a ticked box gets the blue fill and the tick.
    if (! ticked)
    {
        g.setColour (juce::Colours::white.withAlpha (highlighted ? 0.18f : 0.10f));
        g.fillRoundedRectangle (box, corner);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 89));
        g.drawRoundedRectangle (box, corner, 1.0f);
        return;
    }

    g.setColour (ivra::palette::blue);
    g.fillRoundedRectangle (box, corner);

    const auto bx = box.getX(), by = box.getY(), bw = box.getWidth(), bh = box.getHeight();
    juce::Path tick;
    // The tick's three points are fractions of the box, so it scales with the font-sized box that
    // drawToggleButton asks for.
    tick.startNewSubPath (bx + 0.24f * bw, by + 0.5f * bh);
    tick.lineTo (bx + 0.43f * bw, by + bh - 0.27f * bh);
    tick.lineTo (bx + bw - 0.2f * bw, by + 0.27f * bh);
    g.setColour (juce::Colours::white);
    g.strokePath (tick, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void QuickStartPanel::Check::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    // The framework's geometry, but the label in our face: JUCE 7 resolves a plain font through
    // the process's default look-and-feel, which on Linux is whatever sans face the system has.
    const auto fontSize = juce::jmin (15.0f, (float) button.getHeight() * 0.75f);
    // The font follows the button height up to 15 and the box is 1.1 times that: at height 26 the
    // font is 15 and the box 16.5, drawn from y 4.75 so it is centred.
    const auto tickWidth = fontSize * 1.1f;

    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - tickWidth) * 0.5f, tickWidth, tickWidth, button.getToggleState(),
                 button.isEnabled(), highlighted, down);

    auto colour = button.findColour (juce::ToggleButton::textColourId);
    // A disabled button's label is drawn at half its alpha.
    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);
    // The label starts 10 units past the tick box and stops 2 short of the right edge.
    const auto textArea = button.getLocalBounds().withTrimmedLeft (juce::roundToInt (tickWidth) + 10).withTrimmedRight (2).toFloat();
    ivra::drawTextAt (g, button.getButtonText(), textArea.getX(), textArea.getY(), textArea.getHeight(), ivra::TextAnchor::left,
                      ivra::getFont (ivra::FontFace::semiBold, 14.0f, 0.0f), colour);
}
} // namespace solbrak::ui
