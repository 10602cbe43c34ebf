#pragma once

#include "look/Fonts.h"

// Which characters the compiled-in faces can draw. JUCE 7 on Linux draws a character its face
// lacks as the face's empty box instead of falling back to another font, so the kit's faces draw
// such characters with the symbol face (FallbackFaces.h), and tests use these checks on every
// string the program shows, which must not depend on the faces a machine has installed.
namespace ivra
{
// Whether the typeface has a glyph of its own for c. Known for the seven Barlow faces and the
// symbol face; any other typeface is taken to have every glyph. Control characters count as
// drawable: they lay out, they are not drawn.
bool typefaceHasGlyph (const juce::Typeface* typeface, juce::juce_wchar c);

// Whether typeface is one of the faces whose characters are known here.
bool coverageKnown (const juce::Typeface* typeface);

// The characters of text the typeface has no glyph for, each once, in order of appearance.
juce::String missingGlyphs (const juce::String& text, const juce::Typeface* typeface);

// The characters of text that neither the face nor the symbol face can draw: what would still
// show as empty boxes when the text goes through drawTextWithSymbols. Empty means the text is fine.
juce::String undrawableGlyphs (const juce::String& text, FontFace face);
} // namespace ivra
