#pragma once

#include <juce_graphics/juce_graphics.h>

// The symbol face: DejaVu Sans, compiled in, for the arrows, stars, triangles and menu glyph the
// Barlow faces lack. It stands where a Windows build would ask for "Segoe UI Symbol".
namespace ivra
{
juce::Typeface::Ptr getSymbolTypeface();

// The symbol face at a JUCE font height (ascent plus descent), plain style.
juce::Font getSymbolFont (float height);

// Draws one line of text like juce::Graphics::drawText with the context's current font, except
// that characters the font's face lacks are drawn with the symbol face at the same height and on
// the same baseline. Text the face covers is drawn by juce::Graphics::drawText itself.
void drawTextWithSymbols (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                          juce::Justification justification, bool useEllipsesIfTooBig);

// The width drawTextWithSymbols gives the text in this font.
float textWidthWithSymbols (const juce::Font& font, const juce::String& text);
} // namespace ivra
