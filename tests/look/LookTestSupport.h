#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Small pixel tools for the look tests: paint into an image, probe it, find where the ink is.
namespace looktest
{
inline juce::Image paintImage (int width, int height, juce::Colour background,
                               const std::function<void (juce::Graphics&)>& paint, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) width * scale), juce::roundToInt ((float) height * scale), true);
    {
        juce::Graphics g (image);
        g.fillAll (background);
        g.addTransform (juce::AffineTransform::scale (scale));
        paint (g);
    }
    return image;
}

// The smallest rectangle of pixels whose colour differs from the background by more than
// tolerance in any channel; empty when there is none.
inline juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Colour background, int tolerance = 24,
                                       juce::Rectangle<int> within = {})
{
    if (within.isEmpty())
        within = image.getBounds();
    const auto bg = background.getARGB();
    int left = within.getRight(), right = within.getX() - 1, top = within.getBottom(), bottom = within.getY() - 1;
    for (int y = within.getY(); y < within.getBottom(); ++y)
        for (int x = within.getX(); x < within.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y).getARGB();
            bool differs = false;
            for (int shift = 0; shift < 32; shift += 8)
                differs = differs || std::abs ((int) ((p >> shift) & 0xff) - (int) ((bg >> shift) & 0xff)) > tolerance;
            if (differs)
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }
        }
    if (right < left)
        return {};
    return { left, top, right - left + 1, bottom - top + 1 };
}

// Whether two images have the same size and every pixel alike to the bit.
inline bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

inline bool sameColour (juce::Colour a, juce::Colour b, int tolerance = 1)
{
    return std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance
           && std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
           && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
           && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}

// A mouse event on the component as JUCE would deliver it, for calling its handlers directly.
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                 bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c, now, position, now, 1, dragged);
}

inline juce::String hex (juce::Colour c) { return "0x" + juce::String::toHexString ((juce::int64) c.getARGB()).toUpperCase(); }
} // namespace looktest
