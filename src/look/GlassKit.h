#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Free painters of the glass look: keys, panels, fields, shadows and anchored text. Colours come
// from the palette; the accent is read at every paint.
namespace ivra
{
void drawGlassKey (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, bool highlighted, bool down,
                   bool enabled, bool primary, bool active, float fontSize);

void drawGlassPanel (juce::Graphics& g, juce::Rectangle<float> area);

// hasIcon leaves room at the left for an icon the owner draws.
void styleGlassField (juce::TextEditor& editor, const juce::String& hint, bool hasIcon);

// The path's shadow, moved by (dx, dy); a radius up to 0.5 gives a sharp copy.
void fillPathShadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float dx, float dy, float radius);

// A shadow inside the path, falling from the side opposite to (dx, dy); nothing outside it.
void drawInnerShadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float dx, float dy, float radius);

enum class TextAnchor
{
    left = 0,   // x is the text's left end
    centre = 1, // x is its middle
    right = 2   // x is its right end
};

// One line of text placed by an anchor rather than a box.
void drawTextAt (juce::Graphics& g, const juce::String& text, float x, float y, float height, TextAnchor alignment,
                 const juce::Font& font, juce::Colour colour);

// A symbol glyph (UTF-8, may be null) centred in the area, in the symbol face at a JUCE font
// height of size.
void drawSymbolGlyph (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, const char* glyph, float size);
} // namespace ivra
