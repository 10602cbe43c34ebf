#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>

// Writing renders for review, and finding things in painted images.
namespace krobtest
{
// Writes the image as name.png into the folder, replacing an older render.
inline void writePng (const juce::Image& image, const juce::File& folder, const juce::String& name)
{
    ASSERT_TRUE (folder.createDirectory()) << folder.getFullPathName();
    auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

// The smallest rectangle holding every pixel of the area for which the test holds; empty when none does.
inline juce::Rectangle<int> boundsWhere (const juce::Image& image, juce::Rectangle<int> area,
                                         const std::function<bool (int x, int y, juce::Colour)>& test)
{
    juce::Rectangle<int> found;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test (x, y, image.getPixelAt (x, y)))
                found = found.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : found.getUnion ({ x, y, 1, 1 });
    return found;
}

// The brightest pixel of the area: on a dark ground, where a text's strokes cover whole pixels,
// the text's own colour.
inline juce::Colour brightestPixel (const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Colour brightest;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getPerceivedBrightness() > brightest.getPerceivedBrightness())
                brightest = image.getPixelAt (x, y);
    return brightest;
}
} // namespace krobtest
