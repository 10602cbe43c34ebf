/*
 * Draws the editor's top strip and routes its clicks: eleven ToolKeys sit at fixed positions, each
 * forwarding its click to an owner-set hook, while the name plate, bank tag and badge are painted
 * and hit-tested by the bar itself. setPreset and setBadge repaint only the plate, and only on
 * change. The gradient and sheen are rendered once into an image at the physical scale and reused
 * until size or scale changes.
 */
#include "look/TopBar.h"

#include "look/Fonts.h"
#include "look/GlassKit.h"
#include "look/Palette.h"
#include "look/SymbolFace.h"

#include <cmath>
#include <vector>

namespace ivra
{
namespace
{
const juce::String copiedText ("COPIED");
constexpr int copiedFlashMs = 900;
// The y where the gradient ends and the darker bottom line starts; with the bar's 40-unit height
// that line is one unit tall.
constexpr float barLineY = 39.0f;
constexpr float plateCorner = 3.0f;
// Where the bank tag ends when there is no badge.
constexpr float plateTextRight = 407.9f;

juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

juce::Font badgeFont() { return getFont (FontFace::condensedBold, 10.0f, 0.12f); }

// Smooth step from 0 to 1 around t = 0; applyBarSheen multiplies two of them to make a soft-edged
// band.
float logistic (float t) { return 1.0f / (1.0f + std::exp (-t)); }

bool inPlate (juce::Point<float> p)
{
    const auto plate = TopBar::presetNameArea();
    return p.x >= plate.getX() && p.x < plate.getRight() && p.y >= plate.getY() && p.y < plate.getBottom();
}

juce::Rectangle<int> plateRepaintArea() { return TopBar::presetNameArea().getSmallestIntegerContainer(); }
} // namespace

// Every tooltip in the bar is built here as title, separator and text, so the keys and getTooltip
// read alike.
juce::String TopBar::makeTip (const juce::String& title, const juce::String& text) { return title + utf8 (" \xc2\xb7 ") + text; }

TopBar::TopBar (const juce::String& name) : productName (name)
{
    const juce::String presetsTip ("Click the name for the list; the arrows step through.");
    addKey (prevKey, "PRESETS", presetsTip);
    addKey (nextKey, "PRESETS", presetsTip);
    addKey (defaultKey, "LOAD DEFAULT", "Back to the default preset.");
    addKey (saveKey, "SAVE", "Save over your user preset, or as a new one.");
    addKey (saveAsKey, "SAVE AS", "Save the current settings as a new user preset.");
    addKey (undoKey, "UNDO", "Undo the last change (Ctrl/Cmd+Z).");
    addKey (redoKey, "REDO", "Redo the last undone change (Ctrl/Cmd+Y).");
    addKey (slotAKey, "A", "Settings slot A. Click to switch.");
    addKey (slotBKey, "B", "Settings slot B. Click to switch.");
    addKey (copyKey, "COPY", "Copy the current settings to the other slot.");
    addKey (mainMenuKey, "MENU", "Window size, presets, MIDI learn, tooltips and more.");

    struct GlyphSetting
    {
        parts::ToolKey& key;
        const char* glyph;
        float size;
    };
    // The pointers are to string literals, which live for the whole program, so the keys may keep
    // them.
    const GlyphSetting glyphs[] = {
        { prevKey, "\xe2\x80\xb9", 17.0f },    // ‹
        { nextKey, "\xe2\x80\xba", 17.0f },    // ›
        { defaultKey, "\xe2\x9f\xb2", 14.0f }, // ⟲
        { undoKey, "\xe2\x86\xb6", 15.0f },    // ↶
        { redoKey, "\xe2\x86\xb7", 15.0f },    // ↷
        { mainMenuKey, "\xe2\x98\xb0", 15.0f }, // ☰
    };
    for (const auto& setting : glyphs)
    {
        setting.key.glyph = setting.glyph;
        setting.key.glyphSize = setting.size;
    }

    // Calling an empty std::function throws, so each forward first checks that the owner has set
    // the hook.
    auto call = [] (const std::function<void()>& hook) {
        if (hook)
            hook();
    };
    prevKey.onClick = [this, call] { call (onPrev); };
    nextKey.onClick = [this, call] { call (onNext); };
    defaultKey.onClick = [this, call] { call (onDefault); };
    saveKey.onClick = [this, call] { call (onSave); };
    saveAsKey.onClick = [this, call] { call (onSaveAs); };
    undoKey.onClick = [this, call] { call (onUndo); };
    redoKey.onClick = [this, call] { call (onRedo); };
    // The slot keys share onSlot and pass 0 or 1; clicking does not toggle them, and the bar
    // leaves their lit state to setSlot.
    slotAKey.onClick = [this] {
        if (onSlot)
            onSlot (0);
    };
    slotBKey.onClick = [this] {
        if (onSlot)
            onSlot (1);
    };
    copyKey.onClick = [this, call] { call (onCopy); };
    mainMenuKey.onClick = [this, call] { call (onMenu); };

    setSlot (0, utf8 ("A \xe2\x86\x92 B"));
    setSize (1000, 40);
}

TopBar::~TopBar() = default;

void TopBar::addKey (parts::ToolKey& key, const juce::String& title, const juce::String& text)
{
    addAndMakeVisible (key);
    key.setTooltip (makeTip (title, text));
}

void TopBar::setPreset (const juce::String& name, const juce::String& bank)
{
    if (name == presetName && bank == bankTag)
        return;
    presetName = name;
    bankTag = bank;
    repaint (plateRepaintArea());
}

void TopBar::setSlot (int slot, const juce::String& copyKeyLabel)
{
    activeSlot = slot;
    // dontSendNotification keeps these updates from running the keys' onClick and so calling
    // onSlot back.
    slotAKey.setToggleState (slot == 0, juce::dontSendNotification);
    slotBKey.setToggleState (slot == 1, juce::dontSendNotification);
    copyLabel = copyKeyLabel;
    // While "COPIED" is showing, the label is only stored; the delayed restore in showCopied then
    // puts up this latest label.
    if (copyKey.getButtonText() != copiedText)
        copyKey.setButtonText (copyLabel);
}

void TopBar::setBadge (const juce::String& text)
{
    if (text == badge)
        return;
    badge = text;
    repaint (plateRepaintArea());
}

void TopBar::setUndoRedoEnabled (bool canUndo, bool canRedo)
{
    undoKey.setEnabled (canUndo);
    redoKey.setEnabled (canRedo);
}

void TopBar::setLogos (std::unique_ptr<juce::Drawable> newMonogram, std::unique_ptr<juce::Drawable> newWordmark)
{
    monogram = std::move (newMonogram);
    wordmark = std::move (newWordmark);
    repaint();
}

void TopBar::showCopied()
{
    copyKey.setButtonText (copiedText);
    // The bar may be gone when the flash ends: the call holds only a weak reference.
    juce::Timer::callAfterDelay (copiedFlashMs, [bar = juce::Component::SafePointer<TopBar> (this)] {
        if (bar != nullptr)
            bar->copyKey.setButtonText (bar->copyLabel);
    });
}

juce::Rectangle<float> TopBar::badgeBounds() const
{
    if (badge.isEmpty())
        return {};
    // 8 units of padding on each side of the measured text, with the right edge fixed at 412.9:
    // text 40 wide gives a badge 56 wide starting at 356.9.
    const auto width = textWidthWithSymbols (badgeFont(), badge) + 16.0f;
    return { 412.9f - width, 11.5f, width, 16.0f };
}

void TopBar::resized()
{
    const auto w = (float) getWidth();
    auto place = [] (juce::Component& key, float x, float y, float width, float height) {
        key.setBounds (juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (width), juce::roundToInt (height));
    };
    place (prevKey, 114.0f, 8.0f, 22.0f, 23.0f);
    place (nextKey, 424.0f, 8.0f, 22.0f, 23.0f);
    place (defaultKey, 452.0f, 8.0f, 24.0f, 23.0f);
    place (saveKey, 482.0f, 8.0f, 40.0f, 23.0f);
    place (saveAsKey, 528.0f, 8.0f, 54.0f, 23.0f);
    place (undoKey, 588.0f, 8.0f, 28.0f, 24.0f);
    place (redoKey, 622.0f, 8.0f, 28.0f, 24.0f);
    // The right group keeps its distance from the right edge.
    const auto right = w - 900.0f;
    place (slotAKey, right + 739.4f, 8.0f, 24.0f, 23.0f);
    place (slotBKey, right + 769.3f, 8.0f, 24.0f, 23.0f);
    place (copyKey, right + 799.2f, 8.0f, 52.0f, 23.0f);
    place (mainMenuKey, right + 859.2f, 7.0f, 29.0f, 25.0f);
}

void TopBar::rebuildBackgroundIfNeeded (float scale)
{
    const auto pixelWidth = juce::jmax (1, juce::roundToInt ((float) getWidth() * scale));
    const auto pixelHeight = juce::jmax (1, juce::roundToInt ((float) getHeight() * scale));
    // The cache holds while neither the scale nor the pixel size has changed, so ordinary repaints
    // skip both the gradient and the per-pixel sheen.
    if (background.isValid() && juce::approximatelyEqual (scale, backgroundScale) && background.getWidth() == pixelWidth
        && background.getHeight() == pixelHeight)
        return;

    backgroundScale = scale;
    juce::Image image (juce::Image::ARGB, pixelWidth, pixelHeight, true, juce::SoftwareImageType());
    {
        // The Graphics lives only in this block, so it is gone before applyBarSheen reads and
        // writes the pixels directly.
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        const auto w = (float) getWidth(), h = (float) getHeight();
        g.setGradientFill (juce::ColourGradient (palette::navyTinted, 0.0f, 0.0f, palette::navyDeepTinted, 0.0f, barLineY, false));
        g.fillRect (0.0f, 0.0f, w, h);
        g.setColour (palette::navyDeepTinted.darker (0.6f));
        g.fillRect (0.0f, barLineY, w, h - barLineY);
    }
    // Only the rows above the bottom line get the sheen: at scale 2 that is 78 of the 80 rows.
    applyBarSheen (image, juce::roundToInt (barLineY * scale));
    background = image;
}

void TopBar::paint (juce::Graphics& g)
{
    rebuildBackgroundIfNeeded (g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.drawImage (background, { 0.0f, 0.0f, w, h }, juce::RectanglePlacement::stretchToFit);

    if (monogram != nullptr)
    {
        monogram->drawWithin (g, { 12.0f, 7.5f, 24.0f, 24.0f }, juce::RectanglePlacement::centred, 1.0f);
    }
    else
    {
        g.setColour (palette::paperTinted);
        // 0.078125 maps the mark's 256-unit square to 20 units, so the mark fills x 14 to 34 and y
        // 9.5 to 29.5.
        g.fillPath (makeFallbackMonogram(), juce::AffineTransform::scale (0.078125f).translated (14.0f, 9.5f));
    }

    // The wordmark or product name fills the space from x 44 up to 6 units before the prev key: 64
    // units once resized has placed that key at 114.
    const auto p = (float) prevKey.getX();
    if (wordmark != nullptr)
    {
        wordmark->drawWithin (g, { 44.0f, 11.0f, juce::jmax (0.0f, p - 50.0f), 17.0f },
                              juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);
    }
    else
    {
        g.setColour (palette::paperTinted);
        g.setFont (getFont (FontFace::condensedBold, 16.0f, 0.08f));
        g.drawFittedText (productName, juce::Rectangle<float> (44.0f, 8.0f, p - 50.0f, 23.0f).toNearestInt(),
                          juce::Justification::centredLeft, 1, 0.7f);
    }

    const auto plate = presetNameArea();
    juce::Path platePath;
    platePath.addRoundedRectangle (plate, plateCorner);
    g.setColour (palette::navyDeepTinted.darker (0.5f));
    g.fillPath (platePath);
    drawInnerShadow (g, platePath, juce::Colours::black, 0.0f, 1.0f, 3.0f);
    g.setColour (hoverName ? palette::slateTinted : palette::navyRaisedTinted);
    // The outline is the plate inset by half a unit on each side, so the 1-unit stroke stays
    // inside the fill.
    g.drawRoundedRectangle (142.4f, 7.0f, 275.0f, 25.0f, plateCorner, 1.0f);

    const auto badgeArea = badgeBounds();
    // Texts end 8 units before the badge, or at plateTextRight when there is none; the bank tag,
    // measured plus 8 units, is right-aligned there and takes no room when empty.
    const auto textRight = badgeArea.isEmpty() ? plateTextRight : badgeArea.getX() - 8.0f;

    const auto bankFont = getFont (FontFace::condensedSemiBold, 10.0f, 0.12f);
    const auto tagWidth = bankTag.isEmpty() ? 0.0f : textWidthWithSymbols (bankFont, bankTag) + 8.0f;
    g.setColour (palette::steelTinted);
    g.setFont (bankFont);
    drawTextWithSymbols (g, bankTag, { textRight - tagWidth, 6.5f, tagWidth, 26.0f }, juce::Justification::centredRight, false);

    g.setColour (palette::paperTinted);
    g.setFont (getFont (FontFace::condensedSemiBold, 12.5f, 0.06f));
    // The name starts at 154.9 and stops 4 units short of the tag; with no badge and no tag it
    // gets 407.9 - 158.9 = 249 units, and ellipses when longer.
    drawTextWithSymbols (g, presetName, { 154.9f, 6.5f, textRight - tagWidth - 158.9f, 26.0f }, juce::Justification::centredLeft, true);

    if (! badgeArea.isEmpty())
    {
        g.setColour (palette::amber.withAlpha ((juce::uint8) 41));
        g.fillRoundedRectangle (badgeArea, 4.0f);
        g.setColour (palette::amber.withAlpha ((juce::uint8) 153));
        g.drawRoundedRectangle (badgeArea.reduced (0.5f), 4.0f, 1.0f);
        const auto font = badgeFont();
        // The text is measured again and its box centred on the badge by hand, with 4 units of
        // slack on the right.
        const auto width = textWidthWithSymbols (font, badge);
        g.setColour (palette::amberPale);
        g.setFont (font);
        drawTextWithSymbols (g, badge, { badgeArea.getCentreX() - width * 0.5f, badgeArea.getY(), width + 4.0f, badgeArea.getHeight() },
                             juce::Justification::centredLeft, false);
    }
}

void TopBar::updateHover (juce::Point<float> position)
{
    const auto hover = inPlate (position);
    setMouseCursor (hover ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    if (hover == hoverName)
        return;
    hoverName = hover;
    repaint (plateRepaintArea());
}

void TopBar::mouseMove (const juce::MouseEvent& e) { updateHover (e.position); }

// (-1, -1) lies outside the plate, so leaving the bar clears the hover.
void TopBar::mouseExit (const juce::MouseEvent&) { updateHover ({ -1.0f, -1.0f }); }

void TopBar::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || e.mouseWasDraggedSinceMouseDown())
        return;

    // The badge lies inside the plate, so it is tested first, and a click on it never also fires
    // onPresetClick.
    if (badgeBounds().contains (e.position))
    {
        if (onBadgeClick)
            onBadgeClick();
    }
    else if (inPlate (e.position))
    {
        if (onPresetClick)
            onPresetClick();
    }
}

juce::String TopBar::getTooltip()
{
    const auto position = getMouseXYRelative().toFloat();
    if (badgeBounds().contains (position))
        return makeTip ("UPDATE", "A newer version is available: what is new, and the download link.");
    if (inPlate (position))
        return makeTip ("PRESETS", "Click the name for the list; the arrows step through.");
    return {};
}

void applyBarSheen (juce::Image& image, int rowCount)
{
    if (! image.isValid())
        return;
    const auto width = image.getWidth();
    const auto rows = rowCount < 0 ? image.getHeight() : juce::jmin (rowCount, image.getHeight());
    if (width == 0 || rows == 0)
        return;

    // Per column: two soft light bands (66-80 % and 83.5-98.5 % of the width) and a ramp from
    // darker on the left to lighter on the right.
    std::vector<float> band ((size_t) width), ramp ((size_t) width);
    // Band and ramp depend only on the column, so they are computed once per column, sampled at
    // pixel centres; at the left edge the band is near 0 and the ramp near -0.06.
    for (int i = 0; i < width; ++i)
    {
        const auto x = ((float) i + 0.5f) / (float) width;
        // Each product of two logistics rises near one edge and falls near the other, softened
        // over about 0.012 of the width, giving flat tops of about 0.2 and 0.26.
        band[(size_t) i] = 0.2f * logistic ((x - 0.66f) / 0.012f) * logistic ((0.8f - x) / 0.012f)
                           + 0.26f * logistic ((0.985f - x) / 0.012f) * logistic ((x - 0.835f) / 0.012f);
        ramp[(size_t) i] = 0.08f * std::pow (juce::jlimit (0.0f, 1.0f, (x - 0.3f) / 0.7f), 1.5f) - 0.06f * (1.0f - x);
    }

    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    for (int j = 0; j < rows; ++j)
    {
        // v falls from nearly 1 on the first row to about 0.75 on the last, so the sheen fades
        // downward.
        const auto v = 0.75f + 0.25f * (1.0f - ((float) j + 0.5f) / (float) rows);
        for (int i = 0; i < width; ++i)
        {
            // At the left edge f is about 0.42 * -0.06 = -0.025, so the pixel is darkened by about
            // 2.5 %.
            const auto f = 0.42f * (v * band[(size_t) i] + ramp[(size_t) i]);
            if (std::abs (f) < 0.0001f)
                continue;
            const auto colour = pixels.getPixelColour (i, j);
            if (colour.getAlpha() == 0)
                continue;

            auto r = colour.getFloatRed(), g = colour.getFloatGreen(), b = colour.getFloatBlue();
            if (f > 0.0f)
            {
                // A screen with a faintly warm white.
                r = 1.0f - (1.0f - f) * (1.0f - r);
                g = 1.0f - (1.0f - 0.98f * f) * (1.0f - g);
                b = 1.0f - (1.0f - 0.94f * f) * (1.0f - b);
            }
            else
            {
                // Negative f darkens by scaling each channel by 1 + f; alpha is kept either way.
                r *= 1.0f + f;
                g *= 1.0f + f;
                b *= 1.0f + f;
            }
            pixels.setPixelColour (i, j, juce::Colour::fromFloatRGBA (r, g, b, colour.getFloatAlpha()));
        }
    }
}

// Coordinates are in the 256-unit square that paint scales down: the stem spans x 40 to 96 and the
// chevron x 112 to 244, both y 28 to 228, so the two never touch.
juce::Path makeFallbackMonogram()
{
    // A K: the stem, and the two arms as one chevron.
    juce::Path mark;

    mark.startNewSubPath (40.0f, 28.0f);
    mark.lineTo (96.0f, 28.0f);
    mark.lineTo (96.0f, 228.0f);
    mark.lineTo (40.0f, 228.0f);
    mark.closeSubPath();

    mark.startNewSubPath (112.0f, 128.0f);
    mark.lineTo (180.0f, 28.0f);
    mark.lineTo (244.0f, 28.0f);
    mark.lineTo (168.0f, 128.0f);
    mark.lineTo (244.0f, 228.0f);
    mark.lineTo (180.0f, 228.0f);
    mark.closeSubPath();
    return mark;
}
} // namespace ivra
