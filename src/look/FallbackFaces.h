#pragma once

#include <juce_graphics/juce_graphics.h>

// JUCE 7 on Linux draws a character its face lacks as the face's empty box and never asks another
// font. Names a user types or a preset file brings can be in any script, so every face the kit
// hands out is a fallback typeface: it lays out and draws each character its own face has with
// that face, glyph for glyph, and each other character with the symbol face when that has it,
// else with the installed face fontconfig picks for the character, at the same height and on the
// same baseline. Only a character no face has is left to the box.
namespace ivra
{
// The installed face fontconfig picks for c, or null when no installed face has a glyph for it.
// A face once loaded answers for every character it has, so a script costs one pick.
juce::Typeface::Ptr installedFaceFor (juce::juce_wchar c);

// A typeface with the name, style and metrics of primary that falls back as above. What primary
// has is what typefaceHasGlyph says of the returned typeface when it is one of the kit's faces,
// else what fontconfig says of the installed face of primary's family and style.
juce::Typeface::Ptr makeFallbackTypeface (juce::Typeface::Ptr primary);

// The font with its typeface made a fallback typeface, same height, squeeze and tracking: for
// JUCE's own widgets, whose fonts are installed faces. One fallback typeface per typeface.
juce::Font withFallback (const juce::Font& font);
} // namespace ivra
