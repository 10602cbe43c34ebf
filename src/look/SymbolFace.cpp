#include "look/SymbolFace.h"

#include "look/FontCompat.h"
#include "look/GlyphCoverage.h"

#include <SymbolFontResources.h>

namespace ivra
{
juce::Typeface::Ptr getSymbolTypeface()
{
    static const juce::Typeface::Ptr face = [] {
        int size = 0;
        const auto* data = symbolFontResources::getNamedResource (symbolFontResources::namedResourceList[0], size);
        return data != nullptr && size > 0 ? juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size))
                                           : juce::Typeface::Ptr();
    }();
    return face;
}

juce::Font getSymbolFont (float height) { return fontcompat::fromTypefaceWithHeight (getSymbolTypeface(), height); }

namespace
{
bool fontCoversText (const juce::Font& font, const juce::String& text)
{
    const auto* typeface = font.getTypefacePtr().get();
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (! typefaceHasGlyph (typeface, p.getAndAdvance()))
            return false;
    return true;
}

// The symbol face matched to a text font: same height, squeeze and tracking.
juce::Font symbolFontFor (const juce::Font& font)
{
    auto symbols = getSymbolFont (font.getHeight()).withHorizontalScale (font.getHorizontalScale());
    return fontcompat::withKerningFactor (symbols, font.getExtraKerningFactor());
}

// Lays the text out on baseline 0 from x 0, each run of characters in the face that has them.
// Returns the advance width.
float layOutRuns (juce::GlyphArrangement& arrangement, const juce::Font& font, const juce::String& text)
{
    const auto* typeface = font.getTypefacePtr().get();
    const auto symbols = symbolFontFor (font);
    float x = 0.0f;

    auto p = text.getCharPointer();
    while (! p.isEmpty())
    {
        const auto runInPrimary = typefaceHasGlyph (typeface, *p);
        juce::String run;
        while (! p.isEmpty() && typefaceHasGlyph (typeface, *p) == runInPrimary)
            run += juce::String::charToString (p.getAndAdvance());

        arrangement.addLineOfText (runInPrimary ? font : symbols, run, x, 0.0f);
        if (arrangement.getNumGlyphs() > 0)
            x = arrangement.getGlyph (arrangement.getNumGlyphs() - 1).getRight();
    }
    return x;
}

// Cuts glyphs from the end until three dots fit within maxWidth, then adds the dots in the text
// font, as JUCE does for text of one face.
void curtailWithEllipsis (juce::GlyphArrangement& arrangement, const juce::Font& font, float maxWidth)
{
    juce::Array<int> dotGlyphs;
    juce::Array<float> dotOffsets;
    font.getGlyphPositions ("..", dotGlyphs, dotOffsets);
    const auto dotWidth = dotOffsets[1];

    float x = 0.0f;
    while (arrangement.getNumGlyphs() > 0)
    {
        const auto last = arrangement.getNumGlyphs() - 1;
        x = arrangement.getGlyph (last).getLeft();
        arrangement.removeRangeOfGlyphs (last, 1);
        if (x + dotWidth * 3.0f <= maxWidth)
            break;
    }
    for (int i = 0; i < 3; ++i)
    {
        arrangement.addGlyph (juce::PositionedGlyph (font, '.', dotGlyphs.getFirst(), x, 0.0f, dotWidth, false));
        x += dotWidth;
        if (x > maxWidth)
            break;
    }
}
} // namespace

void drawTextWithSymbols (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                          juce::Justification justification, bool useEllipsesIfTooBig)
{
    const auto font = g.getCurrentFont();
    if (text.isEmpty() || fontCoversText (font, text))
    {
        g.drawText (text, area, justification, useEllipsesIfTooBig);
        return;
    }

    juce::GlyphArrangement arrangement;
    const auto width = layOutRuns (arrangement, font, text);
    if (width > area.getWidth() + 1.0f && useEllipsesIfTooBig && arrangement.getNumGlyphs() > 3)
        curtailWithEllipsis (arrangement, font, area.getWidth());

    // Horizontal placement from the glyph boxes, as JUCE does; vertical placement from the text
    // font alone, so the baseline is where it would be without the symbols.
    const auto centred = justification.testFlags (juce::Justification::horizontallyCentred);
    const auto box = arrangement.getBoundingBox (0, -1, ! centred);
    float dx = area.getX() - box.getX();
    if (centred)
        dx += (area.getWidth() - box.getWidth()) * 0.5f;
    else if (justification.testFlags (juce::Justification::right))
        dx += area.getWidth() - box.getWidth();

    float dy = area.getY() + font.getAscent();
    if (justification.testFlags (juce::Justification::bottom))
        dy += area.getHeight() - font.getHeight();
    else if (! justification.testFlags (juce::Justification::top))
        dy += (area.getHeight() - font.getHeight()) * 0.5f;

    arrangement.moveRangeOfGlyphs (0, -1, dx, dy);
    arrangement.draw (g);
}

float textWidthWithSymbols (const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty() || fontCoversText (font, text))
        return fontcompat::stringWidth (font, text);

    juce::GlyphArrangement arrangement;
    return layOutRuns (arrangement, font, text);
}
} // namespace ivra
