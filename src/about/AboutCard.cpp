/*
 * Draws the About card and wires its three keys: a left column with the monogram and the wordmark
 * (or the product name as text), a version row and an updates row on the right, and the keys in
 * one line below the rows. refreshRows rebuilds the rows from info.updateState, the card's
 * checking flag and its message, then calls resized and repaint, so the keys move with the number
 * of rows. startCheck hands a reply function to info.checkNow and ignores further presses until
 * the reply arrives; the reply reaches the card only while the card still exists. paint and
 * resized both use rowsTop, which keeps the rows and the keys lined up.
 */
#include "about/AboutCard.h"

#include "look/Fonts.h"
#include "look/GlassKit.h"
#include "look/Palette.h"
#include "look/SymbolFace.h"
#include "online/OpenExternally.h"

#include <cmath>
#include <cstring>

namespace ivra
{
namespace
{
// Left edge of the right column in pixels. The rows, the footer rule, the maker's logo and the
// keys all start here, 40 to the right of the 340-wide left column.
constexpr int rightColumnX = 380;
constexpr int leftColumnWidth = 340;
constexpr int rowHeight = 36;
constexpr int keyHeight = 36;
constexpr int keyGap = 10;
constexpr float keyCorner = 6.0f;
constexpr float cardCorner = 16.0f;

// The same font draws the key labels and measures them in resized, so every key is as wide as its
// text plus a fixed padding.
juce::Font keyFont() { return getFont (FontFace::condensedBold, 14.0f, 0.08f); }

// Width of the right column's content: everything right of the column start but a 36 margin.
float contentWidth (int width)
{
    // Both subtractions are clamped at zero. A 960-wide card gives 960 - 380 - 36 = 544; a card
    // narrower than 416 gives 0.
    return (float) juce::jmax (0, juce::jmax (0, width - rightColumnX) - 36);
}

const juce::String middleDot = juce::String::fromUTF8 (" \xc2\xb7 ");
} // namespace

// The accent pointer is stored as given and never copied, so the colour it points at must outlive
// the key.
AboutCard::Key::Key (const juce::String& label, const juce::Colour* accentColour)
    : juce::Button (label), accent (accentColour)
{
}

void AboutCard::Key::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // Inset by one pixel on every side and clamped at zero, so a key smaller than 2 x 2 draws an
    // empty area instead of a negative rectangle.
    const juce::Rectangle<float> area (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f));

    // Without an accent the key is drawn entirely by the shared glass kit, and nothing below
    // applies to it.
    if (accent == nullptr)
    {
        drawGlassKey (g, area, getButtonText(), highlighted, down, isEnabled(), false, false, 14.0f);
        return;
    }

    // A disabled key keeps its colours but is drawn at 40 % of its opacity: the fill, the rim and
    // the ink are all scaled by k.
    const auto k = isEnabled() ? 1.0f : 0.4f;

    auto fill = *accent;
    if (highlighted)
        fill = fill.brighter (0.12f);
    if (down)
        fill = fill.darker (0.15f);
    // The accent's own alpha scaled by k. An opaque accent gives 255 when enabled and round(255 x
    // 0.4) = 102 when disabled; jmin keeps the result within a byte.
    const auto alpha = juce::jmin (255, juce::roundToInt ((float) accent->getAlpha() * k));
    g.setColour (fill.withAlpha ((juce::uint8) alpha));
    g.fillRoundedRectangle (area, keyCorner);

    // A faint rim half a pixel inside the fill, at 18 % frost (7.2 % when disabled).
    g.setColour (palette::frost.withAlpha (k * 0.18f));
    g.drawRoundedRectangle ({ 1.5f, 1.5f, juce::jmax (0.0f, w - 3.0f), juce::jmax (0.0f, h - 3.0f) }, keyCorner, 1.0f);

    // Dark ink on a light accent, white on a dark one: the same test as the kit's textOnAccent,
    // made on this key's own accent rather than the shared one.
    const auto r = accent->getFloatRed(), gr = accent->getFloatGreen(), b = accent->getFloatBlue();
    // The weights sum to 1, so white gives exactly 1.0 and takes the dark ink, while pure blue
    // gives sqrt(0.068), about 0.26, and takes white.
    const auto brightness = std::sqrt (0.241f * r * r + 0.691f * gr * gr + 0.068f * b * b);
    const auto ink = brightness > 0.55f ? palette::navyDeepTinted : juce::Colours::white;

    g.setColour (ink.withMultipliedAlpha (k));
    g.setFont (keyFont());
    // The label drops by one pixel while the key is held down.
    drawTextWithSymbols (g, getButtonText(), area.translated (0.0f, down ? 1.0f : 0.0f), juce::Justification::centred, false);
}

// checkKey is given the address of info.accent. info is declared before the keys, so it is built
// first, and the pointer stays valid for as long as the card lives.
AboutCard::AboutCard (AboutInfo aboutInfo)
    : info (std::move (aboutInfo)),
      checkKey ("CHECK FOR UPDATES", &info.accent),
      manualKey ("MANUAL", nullptr),
      websiteKey (websiteLabel (info.websiteUrl), nullptr)
{
    checkKey.onClick = [this] { startCheck(); };
    // A supplied openManual takes precedence. Otherwise the manual URL opens in the browser, and
    // with neither the key does nothing.
    manualKey.onClick = [this]
    {
        if (info.openManual)
            info.openManual();
        else if (info.manualUrl.isNotEmpty())
            online::openLink (info.manualUrl);
    };
    websiteKey.onClick = [this] { online::openLink (info.websiteUrl); };

    checkKey.setTooltip ("Look for a newer version now");
    manualKey.setTooltip ("Open the user manual");
    websiteKey.setTooltip ("Open " + websiteLabel (info.websiteUrl).toLowerCase() + " in your web browser");

    for (auto* key : { &checkKey, &manualKey, &websiteKey })
        addAndMakeVisible (*key);

    // Builds the first rows and, through resized, places the keys beneath them.
    refreshRows();
}

AboutCard::~AboutCard() = default;

juce::String AboutCard::websiteLabel (const juce::String& websiteUrl)
{
    auto address = websiteUrl.trim();
    for (const auto* scheme : { "https://", "http://" })
        if (address.startsWithIgnoreCase (scheme))
            address = address.substring ((int) std::strlen (scheme));
    if (address.startsWithIgnoreCase ("www."))
        address = address.substring (4);
    while (address.endsWithChar ('/'))
        address = address.dropLastCharacters (1);
    return address.toUpperCase();
}

// Centres the block of rows plus 218 pixels below them, then adds 52. For a 420-high card with two
// rows: (420 - 72 - 218) / 2 = 65, so the first row starts at 117. Any result below 1 is replaced
// by 52, so a card too short to centre still starts its rows at 52.
int AboutCard::rowsTop (int height, int rowCount)
{
    const auto t = (height - rowHeight * rowCount - 218) / 2;
    return t < 1 ? 52 : t + 52;
}

void AboutCard::startCheck()
{
    // With no checkNow the key does nothing, and while a check is pending a second press is
    // ignored.
    if (! info.checkNow || checking)
        return;

    checking = true;
    // An earlier answer is cleared, so the updates row shows "Checking..." rather than the
    // previous text.
    message.clear();
    refreshRows();

    // The answer comes from the update checker through the editor and may arrive after the
    // overlay (and this card with it) has been closed; it must then be dropped.
    info.checkNow ([safeCard = juce::Component::SafePointer<AboutCard> (this)] (const juce::String& text)
    {
        if (auto* card = safeCard.getComponent())
        {
            card->checking = false;
            card->message = text;
            card->refreshRows();
        }
    });
}

void AboutCard::refreshRows()
{
    // Without an updateState function the state stays at 0 and the row falls through to the
    // message or "Not checked".
    update = info.updateState ? info.updateState() : AboutUpdate {};

    rows.clear();

    auto version = info.version;
    // A version "1.2.0" with build 34 becomes "1.2.0 (build 34)", followed by the separator and
    // "64-bit". A build of 0 or less adds nothing.
    if (info.build > 0)
        version << " (build " << info.build << ")";
    version << middleDot << "64-bit";
    rows.push_back ({ "Version", version, false });

    Row updates { "Updates", {}, false };
    // A pending check wins over any stored state. The checker's own text in message shows only
    // when the state is 0; states 1 to 3 replace it with fixed text. Only an available update is
    // highlighted.
    if (checking)
        updates.value = "Checking...";
    else if (update.state == 2)
        updates = { "Updates", "Version " + update.latest + " available", true };
    else if (update.state == 1)
        updates.value = "Up to date";
    else if (update.state == 3)
        updates.value = "Could not check";
    else
        updates.value = message.isNotEmpty() ? message : juce::String ("Not checked");
    rows.push_back (updates);

    // The key stays disabled until the reply clears checking, which matches the early return in
    // startCheck.
    checkKey.setEnabled (! checking);

    // resized runs here because the keys' vertical position depends on how many rows there are.
    resized();
    repaint();
}

void AboutCard::resized()
{
    // Keys sit 28 below the last row. For a 420-high card with two rows: 117 + 72 + 28 = 217.
    const auto y = rowsTop (getHeight(), (int) rows.size()) + rowHeight * (int) rows.size() + 28;
    auto x = rightColumnX;
    for (auto* key : { &checkKey, &manualKey, &websiteKey })
    {
        // A hidden key takes no space, and the keys after it close up.
        if (! key->isVisible())
            continue;
        // A label measuring 100 pixels gives a key ceil(100) + 40 = 140 wide, and the next key
        // starts 150 further right.
        const auto width = (int) std::ceil (textWidthWithSymbols (keyFont(), key->getButtonText())) + 40;
        key->setBounds (x, y, width, keyHeight);
        x += width + keyGap;
    }
}

void AboutCard::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto wf = (float) w, hf = (float) h;
    const auto column = (float) leftColumnWidth;

    {
        // The column's fills are clipped to the card's rounded outline, so its corners stay
        // rounded. The saved state restores the clip before the rest is drawn.
        juce::Graphics::ScopedSaveState clipped (g);
        juce::Path card;
        card.addRoundedRectangle (0.0f, 0.0f, wf, hf, cardCorner);
        g.reduceClipRegion (card);

        g.setGradientFill (juce::ColourGradient (palette::navyRaisedTinted.withAlpha ((juce::uint8) 235), 0.0f, 0.0f,
                                                 palette::navyDeepTinted.withAlpha ((juce::uint8) 140), column, hf, false));
        g.fillRect (0.0f, 0.0f, column, hf);
        // A frost sheen over the column that fades to nothing by half the card's height.
        g.setGradientFill (juce::ColourGradient (palette::frost.withAlpha ((juce::uint8) 15), 0.0f, 0.0f,
                                                 palette::frost.withAlpha ((juce::uint8) 0), 0.0f, hf / 2.0f, false));
        g.fillRect (0.0f, 0.0f, column, hf);

        g.setColour (palette::frost.withAlpha ((juce::uint8) 26));
        // A one-pixel divider on the column's right edge.
        g.fillRect (column - 1.0f, 0.0f, 1.0f, hf);
    }

    // Left column: the monogram above the wordmark, the pair centred on the card's middle.
    auto y = (float) juce::jmax (h, 0) / 2.0f;
    // y starts at the card's middle. On a 420-high card the monogram takes 95 to 223, and y moves
    // to 249 for the wordmark.
    if (info.monogram != nullptr)
    {
        info.monogram->drawWithin (g, { 36.0f, y - 115.0f, 268.0f, 128.0f }, juce::RectanglePlacement::centred, 1.0f);
        y = y - 115.0f + 154.0f;
    }
    else
    {
        // Without a monogram the 40-high wordmark box spans y - 38 to y + 2, roughly on the
        // middle.
        y -= 38.0f;
    }

    const juce::Rectangle<float> wordmarkArea (36.0f, y, 268.0f, 40.0f);
    if (info.wordmark != nullptr)
    {
        info.wordmark->drawWithin (g, wordmarkArea, juce::RectanglePlacement::centred, 1.0f);
    }
    else
    {
        g.setColour (palette::paperTinted);
        g.setFont (getFont (FontFace::condensedBlack, 40.0f, 0.06f));
        drawTextWithSymbols (g, info.productName, wordmarkArea, juce::Justification::centred, false);
    }

    // Rows: label column a third of the content width, values beside it.
    const auto u = contentWidth (w);
    // For a content width of 544 the labels get 184.96 pixels. The values start at round(380 +
    // 184.96) = 565 and are round(359.04) = 359 wide.
    const auto labelWidth = u * 0.34f;
    auto top = rowsTop (h, (int) rows.size());
    for (const auto& row : rows)
    {
        g.setColour (palette::hazeTinted);
        g.setFont (getFont (FontFace::condensedSemiBold, 15.0f, 0.04f));
        drawTextWithSymbols (g, row.label, { (float) rightColumnX, (float) top, juce::jmax (labelWidth, 0.0f), (float) rowHeight },
                             juce::Justification::centredLeft, false);

        g.setColour (row.highlight ? palette::amberPale : palette::paperTinted);
        g.setFont (getFont (FontFace::condensedSemiBold, 16.0f, 0.03f));
        // The value is kept to one line and may shrink to 90 % width before it is cut short, so a
        // long update message does not spill into the next row.
        g.drawFittedText (row.value,
                          { juce::roundToInt ((float) rightColumnX + labelWidth), top,
                            juce::roundToInt (juce::jmax (0.0f, u - labelWidth)), rowHeight },
                          juce::Justification::centredLeft, 1, 0.9f);

        g.setColour (palette::frost.withAlpha ((juce::uint8) 23));
        // A faint rule on the last pixel of each row, across the full content width.
        g.fillRect ((float) rightColumnX, (float) (top + rowHeight - 1), u, 1.0f);
        top += rowHeight;
    }

    // Footer: a rule, and the maker's logo at its right end, 22 high.
    const auto b = hf - 84.0f;
    g.setColour (palette::frost.withAlpha ((juce::uint8) 26));
    g.fillRect ((float) rightColumnX, b - 12.0f, u, 1.0f);
    if (info.makerLogo != nullptr)
    {
        const auto bounds = info.makerLogo->getDrawableBounds();
        // A logo with zero height is skipped, because its width is scaled by dividing by that
        // height.
        if (bounds.getHeight() > 0.0f)
        {
            // The logo is scaled to 22 high with its aspect kept: bounds of 200 x 40 give 110
            // wide. It is right-aligned to the content's right edge at 380 + u.
            const auto e = bounds.getWidth() * 22.0f / bounds.getHeight();
            info.makerLogo->drawWithin (g, { (float) rightColumnX + u - e, b + 16.0f, e, 22.0f }, juce::RectanglePlacement::centred,
                                        0.85f);
        }
    }
}
} // namespace ivra
