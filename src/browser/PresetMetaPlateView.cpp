/*
 * Paints the metadata plate from the same geometry methods that the input handling uses, so drawn
 * parts and hit areas match. The blurred backdrop is dimmed, and the card is drawn over it with a
 * shadow, tint, highlight and brushed grain. Screws, title, rule and labels follow, then the four
 * fields with their lit state and the category text. The tag chips and overflow badge come next,
 * then either the dashed add slot or the open input with its suggestion hint. The two keys are
 * drawn last.
 */
#include "browser/PresetMetaPlate.h"

#include "look/FontCompat.h"
#include "look/Fonts.h"
#include "look/GlassKit.h"
#include "look/Palette.h"
#include "look/SymbolFace.h"

// The drawing of the metadata plate: a brushed metal card with four screws over the blurred,
// dimmed editor.
namespace ivra
{
namespace
{
using R = juce::Rectangle<float>;
using juce::Justification;

// Must equal the 480 by 296 card that cardBounds and the hit areas use.
constexpr float cardWidth = 480.0f;
constexpr float cardHeight = 296.0f;

const juce::String dropArrow = juce::String::fromUTF8 ("\xe2\x96\xbe");   // small down triangle
const juce::String tabArrow = juce::String::fromUTF8 ("\xe2\x87\xa5 ");   // rightwards arrow to bar
const juce::String cross = juce::String::fromUTF8 ("\xc3\x97");          // multiplication sign

// Must match chipFont in PresetMetaPlate.cpp, which measures the chips drawn here.
juce::Font chipFont() { return getFont (FontFace::condensedSemiBold, 11.0f, 0.12f); }

juce::Path rounded (R r, float corner)
{
    juce::Path p;
    p.addRoundedRectangle (r, corner);
    return p;
}

// One line of text that may hold glyphs Barlow lacks, anchored like drawTextAt.
void drawSymbolTextAt (juce::Graphics& g, const juce::String& text, float x, float y, float height, TextAnchor anchor,
                       const juce::Font& font, juce::Colour colour)
{
    g.setFont (font);
    g.setColour (colour);
    const auto width = textWidthWithSymbols (font, text);
    // Centre starts the box half the width left of x, and right ends it at x. The box is 4 px
    // wider than the measured text.
    const auto left = anchor == TextAnchor::left ? x : anchor == TextAnchor::centre ? x - width * 0.5f : x - width;
    drawTextWithSymbols (g, text, { left, y, width + 4.0f, height }, Justification::centredLeft, false);
}
} // namespace

void PresetMetaPlate::paint (juce::Graphics& g)
{
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    const auto x0 = (float) cardX();
    const auto y0 = (float) cardY();
    const R card { x0, y0, cardWidth, cardHeight };
    const auto cardPath = rounded (card, 10.0f);

    // The half-size blurred snapshot is stretched over the whole plate, then dimmed by a 60 % navy
    // fill.
    if (backdrop.isValid())
        g.drawImage (backdrop, R { 0.0f, 0.0f, W, H });
    g.setColour (palette::navyDeepTinted.withAlpha (0.6f));
    g.fillRect (R { 0.0f, 0.0f, W, H });

    fillPathShadow (g, cardPath, juce::Colours::black.withAlpha (0.73f), 0.0f, 18.0f, 40.0f);

    {
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (cardPath);
        // Within the card's shape the backdrop is drawn again without the dim, so the card's tint
        // lies over the plain blur.
        if (backdrop.isValid())
            g.drawImage (backdrop, R { 0.0f, 0.0f, W, H });
        g.setGradientFill (juce::ColourGradient::vertical (palette::navyRaisedTinted.withAlpha (0.72f), y0,
                                                           palette::navyDeepTinted.withAlpha (0.82f), y0 + cardHeight));
        g.fillRect (card);
        // A frost highlight fades from the card's top-left corner to nothing along a short
        // diagonal.
        g.setGradientFill (juce::ColourGradient (frostAlpha (0.1f), x0, y0, frostAlpha (0.0f), x0 + 62.016f, y0 + 105.7312f, false));
        g.fillRect (card);
        g.setColour (frostAlpha (0.015f));
        // One-pixel lines every 3 px at 1.5 % alpha, 160 across the card, give the brushed grain.
        for (auto x = x0; x < x0 + cardWidth; x += 3.0f)
            g.fillRect (R { x, y0, 1.0f, cardHeight });
    }

    drawInnerShadow (g, cardPath, palette::frost.withAlpha (0.28f), 0.0f, 1.0f, 0.0f);
    g.setColour (palette::frost.withAlpha (0.12f));
    // The half-pixel offsets put the 1 px strokes on whole pixels: a light line one pixel in and a
    // dark outline on the edge.
    g.drawRoundedRectangle ({ x0 + 1.5f, y0 + 1.5f, 477.0f, 293.0f }, 9.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawRoundedRectangle ({ x0 + 0.5f, y0 + 0.5f, 479.0f, 295.0f }, 10.0f, 1.0f);

    // Each screw sits 17 px in from a corner: 463 = 480 - 17 and 279 = 296 - 17.
    for (auto [sx, sy] : { std::pair { 17.0f, 17.0f }, { 463.0f, 17.0f }, { 17.0f, 279.0f }, { 463.0f, 279.0f } })
        drawScrew (g, x0 + sx, y0 + sy);

    drawTextAt (g, title.toUpperCase(), x0 + 34.0f, y0 + 24.0f, 18.0f, TextAnchor::left, getFont (FontFace::condensedBold, 15.0f, 0.16f),
                palette::paperTinted);

    {
        juce::ColourGradient rule (frostAlpha (0.0f), x0 + 34.0f, 0.0f, frostAlpha (0.0f), x0 + 446.0f, 0.0f, false);
        // The rule is transparent at both ends and 22 % frost in the middle, spanning the 412 px
        // field width.
        rule.addColour (0.5, palette::frost.withAlpha (0.22f));
        g.setGradientFill (rule);
        g.fillRect (R { x0 + 34.0f, y0 + 50.0f, 412.0f, 1.0f });
    }

    const auto labelFont = getFont (FontFace::condensedSemiBold, 9.0f, 0.3f);
    g.setFont (labelFont);
    g.setColour (palette::mistTinted);
    // Each label sits 17 px above its field, at the field's x.
    for (auto [text, lx, ly] : { std::tuple { "NAME", 34.0f, 64.0f }, { "CATEGORY", 298.0f, 64.0f },
                                 { "TAGS", 34.0f, 122.0f }, { "DESCRIPTION", 34.0f, 180.0f } })
        g.drawText (text, R { x0 + lx, y0 + ly, fontcompat::stringWidth (labelFont, text) + 4.0f, 12.0f }, Justification::centredLeft, false);

    // A fixed name never lights. The category field, which has no text box, lights on hover; the
    // others light while their box has the focus.
    drawField (g, nameBounds(), nameEditable && nameBox.hasKeyboardFocus (true));
    drawField (g, categoryBounds(), hovered == 4);
    drawField (g, tagRowBounds(), tagBox.hasKeyboardFocus (false));
    drawField (g, descriptionBounds(), descriptionBox.hasKeyboardFocus (false));

    const auto category = categoryBounds();
    // Drawn 10 px into the field to match the text boxes' indent. The arrow is centred 12 px from
    // the field's right edge.
    drawTextAt (g, options.categories[categoryIndex], category.getX() + 10.0f, category.getY(), 30.0f, TextAnchor::left,
                getFont (FontFace::condensedBold, 15.0f, 0.02f), palette::paperTinted);
    drawSymbolTextAt (g, dropArrow, category.getX() + 136.0f, category.getY(), 30.0f, TextAnchor::centre, getFont (FontFace::regular, 13.0f, 0.0f),
                      palette::amberPale);

    const auto layout = tagLayout();
    const auto font = chipFont();
    for (size_t i = 0; i < layout.chips.size(); ++i)
    {
        const auto chip = layout.chips[i];
        // A hovered chip gets a brighter outline and an amber cross.
        const bool hot = hovered == 10 + (int) i;
        g.setColour (juce::Colours::black.withAlpha (0.3f));
        g.fillPath (rounded (chip, 4.0f));
        g.setColour (palette::frost.withAlpha (hot ? 0.24f : 0.12f));
        g.drawRoundedRectangle (chip.reduced (0.5f), 4.0f, 1.0f);
        const auto text = tags[(int) i].toUpperCase();
        g.setFont (font);
        g.setColour (palette::silverTinted);
        // The label starts 8 px in. The 26 px that tagLayout adds to the width covers this and the
        // cross, which is centred 9 px from the right.
        g.drawText (text, R { chip.getX() + 8.0f, chip.getY(), fontcompat::stringWidth (font, text) + 4.0f, 20.0f },
                    Justification::centredLeft, false);
        drawSymbolTextAt (g, cross, chip.getRight() - 9.0f, chip.getY(), chip.getHeight(), TextAnchor::centre, getFont (FontFace::regular, 12.0f, 0.0f),
                          hot ? palette::amberPale : palette::mistTinted);
    }

    if (layout.badge)
    {
        g.setFont (font);
        g.setColour (palette::mistTinted);
        // Counts the tags that had no room: five tags with three chips reads +2.
        g.drawText ("+" + juce::String (tags.size() - (int) layout.chips.size()), *layout.badge, Justification::centred, false);
    }

    const auto slot = layout.addSlot;
    if (tagInputOpen)
    {
        g.setColour (juce::Colours::black.withAlpha (0.3f));
        g.fillRoundedRectangle (slot, 4.0f);
        g.setColour (palette::amber.withAlpha (0.45f));
        g.drawRoundedRectangle (slot.reduced (0.5f), 4.0f, 1.0f);
        if (const auto suggestion = tagSuggestion(); suggestion.isNotEmpty())
        {
            // When the chips fill the row there is no room right of the slot: the hint is left
            // out (Tab still takes it) rather than drawn across the field and the card's edge.
            const auto hint = tabArrow + suggestion.toUpperCase();
            const auto left = slot.getRight() + 8.0f;
            // The hint starts 8 px right of the slot and must end at least 6 px before the tag
            // row's edge.
            if (left + textWidthWithSymbols (font, hint) <= tagRowBounds().getRight() - 6.0f)
                drawSymbolTextAt (g, hint, left, slot.getY(), slot.getHeight(), TextAnchor::left, font, palette::mistTinted);
        }
    }
    else
    {
        juce::Path dashed;
        const float dashes[] { 3.0f, 2.0f };
        // Dashes of 3 px on and 2 px off run around the closed slot, brighter while it is hovered.
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, rounded (slot.reduced (0.5f), 4.0f), dashes, 2);
        g.setColour (palette::frost.withAlpha (hovered == 3 ? 0.35f : 0.2f));
        g.fillPath (dashed);
        g.setFont (font);
        g.setColour (hovered == 3 ? palette::silverTinted : palette::mistTinted);
        g.drawText ("+ ADD TAG", slot, Justification::centred, false);
    }

    drawPlateKey (g, cancelBounds(), "CANCEL", hovered == 2, false);
    drawPlateKey (g, saveBounds(), "SAVE", hovered == 1, true);
}

void PresetMetaPlate::drawField (juce::Graphics& g, juce::Rectangle<float> r, bool lit)
{
    const auto path = rounded (r, 5.0f);
    g.setColour (palette::navyDeepTinted.withAlpha (0.55f));
    g.fillPath (path);
    // An inner shadow offset 1 px down makes the field look sunken.
    drawInnerShadow (g, path, juce::Colours::black.withAlpha (0.45f), 0.0f, 1.0f, 3.0f);
    if (lit)
    {
        g.setColour (palette::amber.withAlpha (0.12f));
        // The lit glow is a 2 px stroke 1 px outside the field, under the amber outline.
        g.drawRoundedRectangle (r.expanded (1.0f), 6.0f, 2.0f);
    }
    g.setColour (lit ? palette::amber.withAlpha (0.55f) : palette::frost.withAlpha (0.09f));
    g.drawRoundedRectangle (r.reduced (0.5f), 5.0f, 1.0f);
}

void PresetMetaPlate::drawPlateKey (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, bool hot, bool primary)
{
    const auto path = rounded (r, 5.0f);
    fillPathShadow (g, path, juce::Colours::black.withAlpha (0.45f), 0.0f, 2.0f, 6.0f);
    // Hovering raises both gradient stops by 0.06 alpha.
    const auto d = hot ? 0.06f : 0.0f;
    g.setGradientFill (juce::ColourGradient::vertical (palette::frost.withAlpha (0.16f + d), r.getY(),
                                                       palette::frost.withAlpha (0.04f + d), r.getBottom()));
    g.fillPath (path);
    drawInnerShadow (g, path, palette::frost.withAlpha (0.25f), 0.0f, 1.0f, 0.0f);
    g.setColour (primary ? palette::amber.withAlpha (0.45f) : palette::frost.withAlpha (0.18f));
    g.drawRoundedRectangle (r.reduced (0.5f), 5.0f, 1.0f);

    const auto font = getFont (FontFace::condensedBold, 10.0f, 0.2f);
    const auto t = fontcompat::stringWidth (font, text);
    g.setFont (font);
    g.setColour (primary ? palette::amberPale : palette::paperTinted);
    // Centred by hand from the measured width. The font must stay the same as keyFont in
    // PresetMetaPlate.cpp, which sizes the key from this text.
    g.drawText (text, R { r.getCentreX() - t / 2.0f, r.getY(), t + 4.0f, r.getHeight() }, Justification::centredLeft, false);
}

void PresetMetaPlate::drawScrew (juce::Graphics& g, float x, float y)
{
    g.setColour (palette::frost.withAlpha (0.06f));
    g.fillEllipse (x - 9.0f, y - 9.0f, 18.0f, 18.0f);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    // The dark disc is the head's shadow, centred 2 px below the screw.
    g.fillEllipse (x - 6.5f, y - 4.5f, 13.0f, 13.0f);

    // A radial gradient runs 9.6 px from a light spot up and left of centre, with the mist stop a
    // little past halfway. It shades the 12 px head.
    juce::ColourGradient head (palette::cloudTinted, x - 1.8f, y - 2.4f, palette::duskTinted, x + 7.8f, y - 2.4f, true);
    head.addColour (0.5625, palette::mistTinted);
    g.setGradientFill (head);
    g.fillEllipse (x - 6.0f, y - 6.0f, 12.0f, 12.0f);

    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.drawEllipse (x - 5.5f, y - 5.5f, 11.0f, 11.0f, 1.0f);
}
} // namespace ivra
