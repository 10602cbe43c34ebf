/*
 * Loads the compiled-in symbol font and hands it out as a typeface or a sized font; drawing and
 * measuring forward to the context's current font and fontcompat.
 */
#include "look/SymbolFace.h"

#include "look/FontCompat.h"

#include <SymbolFontResources.h>

namespace ivra
{
juce::Typeface::Ptr getSymbolTypeface()
{
    // Built once on first call, then shared by every caller; stays null when the first named
    // resource is missing or empty.
    static const juce::Typeface::Ptr face = [] {
        int size = 0;
        const auto* data = symbolFontResources::getNamedResource (symbolFontResources::namedResourceList[0], size);
        return data != nullptr && size > 0 ? juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size))
                                           : juce::Typeface::Ptr();
    }();
    return face;
}

juce::Font getSymbolFont (float height) { return fontcompat::fromTypefaceWithHeight (getSymbolTypeface(), height); }

void drawTextWithSymbols (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                          juce::Justification justification, bool useEllipsesIfTooBig)
{
    g.drawText (text, area, justification, useEllipsesIfTooBig);
}

float textWidthWithSymbols (const juce::Font& font, const juce::String& text) { return fontcompat::stringWidth (font, text); }
} // namespace ivra
