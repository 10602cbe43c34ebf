#include "support/BareX11.h"

#include <X11/Xlib.h>

#include <array>

namespace krobtest
{
namespace
{
// The connection stays open for the life of the program: an X server with its last client
// gone resets and forgets every atom, and JUCE may not have connected yet.
Display* connection()
{
    static Display* const display = XOpenDisplay (nullptr);
    return display;
}
} // namespace

bool internWindowManagerAtoms()
{
    // Every atom JUCE 7's X11 layer asks for only if it already exists.
    static constexpr std::array names {
        "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
        "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
        "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS",
        "_NET_WORKAREA", "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN",
        "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE", "_MOTIF_WM_HINTS", "_WIN_HINTS",
        "KWM_WIN_DECORATION", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WM_STATE_SKIP_TASKBAR",
        "_NET_WM_STATE_ABOVE",
    };

    auto* const display = connection();
    if (display == nullptr)
        return false;

    std::array<Atom, names.size()> atoms {};
    XInternAtoms (display, const_cast<char**> (names.data()), static_cast<int> (names.size()), False, atoms.data());
    XSync (display, False);
    return true;
}

bool wakeEventHandling (unsigned long window)
{
    auto* const display = connection();
    if (display == nullptr || window == 0)
        return false;

    // With no event mask the server hands the message to the client that made the window.
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "KROB_TEST_WAKE", False);
    event.xclient.format = 32;
    const auto sent = XSendEvent (display, window, False, NoEventMask, &event) != 0;
    XFlush (display);
    return sent;
}

bool focusRootWindow()
{
    auto* const display = connection();
    if (display == nullptr)
        return false;
    XSetInputFocus (display, DefaultRootWindow (display), RevertToParent, CurrentTime);
    XFlush (display);
    return true;
}
} // namespace krobtest
