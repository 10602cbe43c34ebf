#pragma once

// Screenshots for GUI tests under Xvfb: what the X server shows, every window drawn, read back
// through a connection of the test's own.

#include <juce_graphics/juce_graphics.h>

namespace krobtest
{
// The screen area of an X window's inside; empty when the window does not exist or is not mapped.
juce::Rectangle<int> screenBoundsOfWindow (unsigned long window);

// The pixels of a screen area as shown now; a null image without a display.
juce::Image grabScreen (juce::Rectangle<int> area);

// Writes the image as a PNG into the renders folder of the build; returns the file written, or a
// nonexistent file when writing failed.
juce::File saveRender (const juce::Image& image, const juce::String& fileName);

// Share of the pixels in an area of the image that lie within a few steps of a colour, 0..1.
double shareOfColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 6);
} // namespace krobtest
