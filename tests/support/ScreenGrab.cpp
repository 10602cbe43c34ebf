/*
 * Reads what the X server shows through a short-lived connection opened inside each call: a
 * window's inner rectangle in root coordinates, or the pixels of a screen area copied into a JUCE
 * RGB image. The results can be written as PNGs into the build's render folder, or measured for
 * how much of an area matches a colour. No X state outlives a call, so the functions can be called
 * in any order.
 */
#include "support/ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace krobtest
{
namespace
{
// Owns the display connection for one call; display stays null when no X server can be reached,
// and the destructor closes it on every return path.
struct Connection
{
    Connection() : display (XOpenDisplay (nullptr)) {}
    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
    Display* display;
};

// Errors for windows that vanished between asking and reading are answers here, not failures.
int ignoreErrors (Display*, XErrorEvent*) { return 0; }
} // namespace

juce::Rectangle<int> screenBoundsOfWindow (unsigned long window)
{
    Connection c;
    if (c.display == nullptr || window == 0)
        return {};
    auto* previous = XSetErrorHandler (ignoreErrors);
    XWindowAttributes attributes {};
    int x = 0, y = 0;
    ::Window child = 0;
    // Both queries must succeed and the window must be viewable; translating the window's (0,0) to
    // the root window gives the rectangle's corner, while the attributes supply its width and
    // height.
    const bool ok = XGetWindowAttributes (c.display, window, &attributes) != 0 && attributes.map_state == IsViewable
                    && XTranslateCoordinates (c.display, window, DefaultRootWindow (c.display), 0, 0, &x, &y, &child) != 0;
    // XSync makes any error replies to these requests arrive while ignoreErrors is still
    // installed, before the previous handler comes back.
    XSync (c.display, False);
    XSetErrorHandler (previous);
    return ok ? juce::Rectangle<int> (x, y, attributes.width, attributes.height) : juce::Rectangle<int>();
}

juce::Image grabScreen (juce::Rectangle<int> area)
{
    Connection c;
    if (c.display == nullptr || area.isEmpty())
        return {};

    const auto root = DefaultRootWindow (c.display);
    XWindowAttributes rootAttributes {};
    XGetWindowAttributes (c.display, root, &rootAttributes);
    // Clipping to the root size keeps XGetImage inside the screen: on a 1920-wide root, the area
    // (1900, 0, 100, 50) becomes (1900, 0, 20, 50).
    area = area.getIntersection ({ 0, 0, rootAttributes.width, rootAttributes.height });
    if (area.isEmpty())
        return {};

    XImage* shot = XGetImage (c.display, root, area.getX(), area.getY(), (unsigned) area.getWidth(),
                              (unsigned) area.getHeight(), AllPlanes, ZPixmap);
    if (shot == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto p = XGetPixel (shot, x, y);
                // Each channel is masked, then shifted down from bits 16, 8 and 0 into one byte.
                pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((p & shot->red_mask) >> 16),
                                                           (juce::uint8) ((p & shot->green_mask) >> 8),
                                                           (juce::uint8) (p & shot->blue_mask)));
            }
    }
    XDestroyImage (shot);
    return image;
}

juce::File saveRender (const juce::Image& image, const juce::String& fileName)
{
    const juce::File folder (KROB_RENDER_DIR);
    const auto file = folder.getChildFile (fileName);
    // Every failure returns the same "not-written" path in the render folder, never the requested
    // file.
    if (image.isNull() || ! folder.createDirectory())
        return folder.getChildFile ("not-written");

    // FileOutputStream appends to a file that already exists, so the old render is deleted first
    // to leave only the new PNG.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
        return folder.getChildFile ("not-written");
    return file;
}

double shareOfColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    area = area.getIntersection (image.getBounds());
    if (area.isEmpty())
        return 0.0;
    int matching = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // The tolerance applies to each channel separately and includes its bounds: with
            // colour red 100 and tolerance 6, red values 94 to 106 pass, and green and blue are
            // checked the same way.
            if (std::abs (p.getRed() - colour.getRed()) <= tolerance && std::abs (p.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (p.getBlue() - colour.getBlue()) <= tolerance)
                ++matching;
        }
    // Divides by the clipped area, so a 10x10 area with 25 matching pixels gives 0.25.
    return (double) matching / (double) (area.getWidth() * area.getHeight());
}
} // namespace krobtest
