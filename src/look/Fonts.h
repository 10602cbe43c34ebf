#pragma once

#include <juce_graphics/juce_graphics.h>

// The seven compiled-in Barlow faces and the one font getter every own component uses.
namespace ivra
{
// The value is the index into the typeface table.
enum class FontFace
{
    condensedRegular = 0,
    condensedSemiBold = 1,
    condensedBold = 2,
    condensedBlack = 3,
    regular = 4,
    semiBold = 5,
    bold = 6
};

inline constexpr int fontFaceCount = 7;

// Source file name of each face, in FontFace order.
const char* fontFaceFileName (FontFace face);

// The face's typeface, drawing what the face lacks with another face (FallbackFaces.h); the first
// call loads all seven, once per process.
juce::Typeface::Ptr getTypeface (FontFace face);

// A typeface made from the font resource with that source file name alone (no fallback), or null.
juce::Typeface::Ptr loadEmbeddedTypeface (const char* sourceFileName);

// size is the point height (em size); tracking is in ems and becomes JUCE's kerning factor.
juce::Font getFont (FontFace face, float size, float tracking);
} // namespace ivra

namespace fontResources
{
// The source file name of the resource with that identifier, or null.
const char* getOriginalFilename (const char* resourceNameUTF8);
} // namespace fontResources
