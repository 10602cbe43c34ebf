#include "look/FontCompat.h"

namespace ivra::fontcompat
{
juce::Font fromTypefaceWithPointHeight (const juce::Typeface::Ptr& typeface, float pointHeight)
{
    return juce::Font (typeface).withPointHeight (pointHeight);
}

juce::Font fromTypefaceWithHeight (const juce::Typeface::Ptr& typeface, float height)
{
    return juce::Font (typeface).withHeight (height);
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
