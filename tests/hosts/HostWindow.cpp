/*
 * Opens an X display connection of its own and makes a top-level window in the background colour,
 * mapped and synced before the constructor returns. The destructor destroys the window, then
 * closes the connection.
 */
#include "HostWindow.h"

#include <X11/Xlib.h>

namespace krobtest
{
namespace
{
Display* asDisplay (void* d) { return static_cast<Display*> (d); }
} // namespace

HostWindow::HostWindow (int x, int y, int width, int height)
{
    auto* d = XOpenDisplay (nullptr);
    // With no display, display and window stay unset, so isValid is false and the other methods
    // return early.
    if (d == nullptr)
        return;
    display = d;
    window = XCreateSimpleWindow (d, DefaultRootWindow (d), x, y, (unsigned) width, (unsigned) height, 0, 0, background);
    XSelectInput (d, window, StructureNotifyMask | ExposureMask);
    XMapWindow (d, window);
    // The sync makes the window exist on the server before its id is handed to an editor.
    XSync (d, False);
}

HostWindow::~HostWindow()
{
    if (display == nullptr)
        return;
    if (window != 0)
        XDestroyWindow (asDisplay (display), window);
    XCloseDisplay (asDisplay (display));
}

void HostWindow::resize (int width, int height)
{
    if (window == 0)
        return;
    XResizeWindow (asDisplay (display), window, (unsigned) width, (unsigned) height);
    XSync (asDisplay (display), False);
}

void HostWindow::drainEvents()
{
    if (display == nullptr)
        return;
    auto* d = asDisplay (display);
    while (XPending (d) > 0)
    {
        XEvent e;
        XNextEvent (d, &e);
    }
}
} // namespace krobtest
