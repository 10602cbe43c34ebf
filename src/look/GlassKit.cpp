/*
 * Paints the glass controls straight onto a Graphics: rounded keys in a primary or plain style,
 * translucent panels, styled text fields, outer and inner path shadows, anchored text and symbol
 * glyphs. Keys and panels share one corner radius and a half-pixel-inset outline, and the text
 * painters draw through drawTextWithSymbols.
 */
#include "look/GlassKit.h"

#include "look/Fonts.h"
#include "look/Palette.h"
#include "look/SymbolFace.h"

#include <cmath>

namespace ivra
{
namespace
{
constexpr float keyCorner = 6.0f;

// Insets by half a pixel on each side so a one-pixel stroke is centred on the edge pixels and
// stays inside r: an area at 0,0 of 100 by 30 gives 0.5,0.5 and 99 by 29, whose stroke covers 0 to
// 100.
juce::Rectangle<float> outlineArea (juce::Rectangle<float> r)
{
    return { r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f), juce::jmax (0.0f, r.getHeight() - 1.0f) };
}
} // namespace

void drawGlassKey (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, bool highlighted, bool down,
                   bool enabled, bool primary, bool active, float fontSize)
{
    // A disabled key keeps its look at 40 percent opacity: every colour below is multiplied by k.
    const auto k = enabled ? 1.0f : 0.4f;
    juce::Colour textColour;

    if (primary)
    {
        auto fill = accent();
        if (highlighted)
            fill = fill.brighter (0.12f);
        if (down)
            fill = fill.darker (0.15f);
        g.setColour (fill.withMultipliedAlpha (k));
        g.fillRoundedRectangle (area, keyCorner);
        g.setColour (palette::frost.withAlpha (0.18f * k));
        g.drawRoundedRectangle (outlineArea (area), keyCorner, 1.0f);
        textColour = textOnAccent();
    }
    else
    {
        // Active wins over highlighted, so an active key under the mouse keeps the 0.16 fill.
        const auto fillAlpha = active ? 0.16f : highlighted ? 0.10f : 0.06f;
        g.setColour (palette::frost.withAlpha (fillAlpha * k));
        g.fillRoundedRectangle (area, keyCorner);
        g.setColour (palette::frost.withAlpha ((active ? 0.32f : 0.18f) * k));
        g.drawRoundedRectangle (outlineArea (area), keyCorner, 1.0f);
        // An active key's text is fully opaque; any other plain key's text is at 224 of 255.
        textColour = active ? palette::paperTinted : palette::paperTinted.withAlpha ((juce::uint8) 224);
    }

    g.setColour (textColour.withMultipliedAlpha (k));
    g.setFont (getFont (FontFace::condensedBold, fontSize, 0.08f));
    // A pressed key moves its text down one unit while the fill stays put.
    drawTextWithSymbols (g, text, area.withY (area.getY() + (down ? 1.0f : 0.0f)), juce::Justification::centred, false);
}

void drawGlassPanel (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour (palette::navyDeepTinted.withAlpha ((juce::uint8) 140));
    g.fillRoundedRectangle (area, keyCorner);
    g.setColour (palette::frost.withAlpha ((juce::uint8) 26));
    g.drawRoundedRectangle (outlineArea (area), keyCorner, 1.0f);
}

void styleGlassField (juce::TextEditor& editor, const juce::String& hint, bool hasIcon)
{
    editor.setFont (getFont (FontFace::condensedSemiBold, 15.0f, 0.02f));
    editor.setTextToShowWhenEmpty (hint, palette::hazeTinted);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::textColourId, palette::paperTinted);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::highlightColourId, palette::frost.withAlpha ((juce::uint8) 51));
    editor.setColour (juce::CaretComponent::caretColourId, palette::paperTinted);
    // Left indent 32 with an icon, 10 without; 7 from the top.
    editor.setIndents (hasIcon ? 32 : 10, 7);
}

void fillPathShadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float dx, float dy, float radius)
{
    auto moved = path;
    moved.applyTransform (juce::AffineTransform::translation (dx, dy));

    if (radius <= 0.5f)
    {
        g.setColour (colour);
        g.fillPath (moved);
        return;
    }
    juce::DropShadow (colour, juce::roundToInt (radius), {}).drawForPath (g, moved);
}

void drawInnerShadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float dx, float dy, float radius)
{
    // A frame that covers everything around the shape but not the shape; its shadow, clipped to
    // the shape, is what falls inside.
    const auto margin = std::abs (dx) + 2.0f * radius + std::abs (dy) + 4.0f;
    // The margin covers the shift, the blur's reach on both sides and some slack, so after the
    // move the rectangle still surrounds the shape with no blurred edge of it reaching inside: dx
    // 0, dy 2 and radius 4 give 14.
    juce::Path frame;
    const auto outer = path.getBounds().expanded (margin);
    frame.addRectangle (outer.withSize (juce::jmax (0.0f, outer.getWidth()), juce::jmax (0.0f, outer.getHeight())));
    frame.addPath (path);
    // Even-odd filling makes the path a hole in the rectangle, so only the surround is painted.
    frame.setUsingNonZeroWinding (false);
    frame.applyTransform (juce::AffineTransform::translation (dx, dy));

    // The saved state restores the clip on return, so the caller's clip is left as it was.
    juce::Graphics::ScopedSaveState clipped (g);
    g.reduceClipRegion (path);
    if (radius <= 0.5f)
    {
        g.setColour (colour);
        g.fillPath (frame);
    }
    else
    {
        juce::DropShadow (colour, juce::roundToInt (radius), {}).drawForPath (g, frame);
    }
}

void drawTextAt (juce::Graphics& g, const juce::String& text, float x, float y, float height, TextAnchor alignment,
                 const juce::Font& font, juce::Colour colour)
{
    // The anchor is resolved from the measured width: right-anchored text at x 200 with width 60
    // starts at 140.
    const auto width = textWidthWithSymbols (font, text);
    const auto left = alignment == TextAnchor::left ? x : alignment == TextAnchor::centre ? x - width * 0.5f : x - width;
    g.setFont (font);
    g.setColour (colour);
    // The box is left-justified, so its extra 4 units lie past the text's right end and do not
    // move the left edge.
    drawTextWithSymbols (g, text, { left, y, width + 4.0f, height }, juce::Justification::centredLeft, false);
}

void drawSymbolGlyph (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, const char* glyph, float size)
{
    // The colour is set even when glyph is null, so the context is left with it either way.
    g.setColour (colour);
    if (glyph == nullptr)
        return;
    g.setFont (getSymbolFont (size));
    g.drawText (juce::String (juce::CharPointer_UTF8 (glyph)), area, juce::Justification::centred, false);
}
} // namespace ivra
