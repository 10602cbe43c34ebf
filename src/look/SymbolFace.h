#pragma once

#include <juce_graphics/juce_graphics.h>

// The symbol face: DejaVu Sans, compiled in, for the arrows, stars, triangles and menu glyph the
// Barlow faces lack. It stands where a Windows build would ask for "Segoe UI Symbol".
namespace ivra
{
juce::Typeface::Ptr getSymbolTypeface();

// The symbol face at a JUCE font height (ascent plus descent), plain style.
juce::Font getSymbolFont (float height);

// Draws one line of text with juce::Graphics::drawText in the context's current font. The kit's
// faces draw a character they lack with the symbol face at the same height and on the same
// baseline (FallbackFaces.h); these two stay as the names the kit's symbol texts are drawn by.
void drawTextWithSymbols (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                          juce::Justification justification, bool useEllipsesIfTooBig);

// The width drawTextWithSymbols gives the text in this font.
float textWidthWithSymbols (const juce::Font& font, const juce::String& text);
} // namespace ivra
