#pragma once

#include <juce_graphics/juce_graphics.h>

// The font calls whose form differs between JUCE 7 and JUCE 8 (no FontOptions, no static string
// width in JUCE 7). Everything else in the kit goes through these, so a framework move touches
// this file alone.
namespace ivra::fontcompat
{
// A font of the typeface whose em size is pointHeight (not JUCE's ascent-plus-descent height).
juce::Font fromTypefaceWithPointHeight (const juce::Typeface::Ptr& typeface, float pointHeight);

// A font of the typeface whose JUCE height (ascent plus descent) is height, plain style.
juce::Font fromTypefaceWithHeight (const juce::Typeface::Ptr& typeface, float height);

// JUCE's kerning factor is relative to the font height.
juce::Font withKerningFactor (juce::Font font, float kerningFactor);

// Width of one line of text laid out in the font, trailing white space included.
float stringWidth (const juce::Font& font, const juce::String& text);
} // namespace ivra::fontcompat
