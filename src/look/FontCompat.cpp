#include "look/FontCompat.h"

namespace ivra::fontcompat
{
namespace
{
// JUCE 7 reads the name of the typeface it is given; without one, the default font stands in.
juce::Font fromTypeface (const juce::Typeface::Ptr& typeface) { return typeface != nullptr ? juce::Font (typeface) : juce::Font(); }
} // namespace

juce::Font fromTypefaceWithPointHeight (const juce::Typeface::Ptr& typeface, float pointHeight)
{
    return fromTypeface (typeface).withPointHeight (pointHeight);
}

juce::Font fromTypefaceWithHeight (const juce::Typeface::Ptr& typeface, float height)
{
    return fromTypeface (typeface).withHeight (height);
}

juce::Font withKerningFactor (juce::Font font, float kerningFactor)
{
    font.setExtraKerningFactor (kerningFactor);
    return font;
}

float stringWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement arrangement;
    arrangement.addLineOfText (font, text, 0.0f, 0.0f);
    return arrangement.getBoundingBox (0, -1, true).getWidth();
}
} // namespace ivra::fontcompat
