#pragma once

#include <juce_graphics/juce_graphics.h>

namespace solbrak::ui
{
// The panel layout file, parsed once per process; a void var if the file is not compiled in.
const juce::var& uiLayout();

// A part of the layout by name (void when there is none).
const juce::var& layoutPart (const juce::String& name);

// [x1, y1, x2, y2] as a rectangle and [x, y] as a point; anything else of the wrong shape gives
// an empty rectangle or the origin, so a damaged layout draws nothing rather than crashing.
juce::Rectangle<float> layoutRect (const juce::var& corners);
juce::Point<float> layoutPoint (const juce::var& xy);

// A part's drawing box, and the square a knob answers the mouse in (1.15 times its radius).
juce::Rectangle<float> layoutBox (const juce::String& partName);
juce::Rectangle<float> layoutKnobBounds (const juce::String& partName);
} // namespace solbrak::ui
