/*
 * Injects pointer and key events through the XTEST extension on a display connection that Impl
 * owns. Each primitive (motion, button, key) sends one event, waits for the server with sync and
 * then sleeps briefly. Click, pressAndMove, wheel, tapKey and typeText are built only from those
 * primitives, so their events reach the server one at a time and in order. The event methods use
 * the display without checking it, so isAvailable gates their use.
 */
#include "support/XTestInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace krobtest
{
namespace
{
// Time for the receiving toolkit to read each event before the next arrives, so nothing is
// merged away that a person's slower hand would have delivered.
void settle() { std::this_thread::sleep_for (std::chrono::milliseconds (8)); }
} // namespace

// Holds the X types, so the header needs no X11 includes.
struct XTestInput::Impl
{
    Display* display = nullptr;
    bool hasXTest = false;
};

XTestInput::XTestInput() : impl (std::make_unique<Impl>())
{
    impl->display = XOpenDisplay (nullptr);
    if (impl->display != nullptr)
    {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        // The event base, error base and version are requested only to learn whether the extension
        // exists; their values are discarded.
        impl->hasXTest = XTestQueryExtension (impl->display, &eventBase, &errorBase, &major, &minor) != 0;
    }
}

XTestInput::~XTestInput()
{
    if (impl->display != nullptr)
        XCloseDisplay (impl->display);
}

bool XTestInput::isAvailable() const noexcept { return impl->display != nullptr && impl->hasXTest; }

void XTestInput::sync()
{
    if (impl->display != nullptr)
        XSync (impl->display, False);
}

void XTestInput::moveTo (int x, int y)
{
    XTestFakeMotionEvent (impl->display, DefaultScreen (impl->display), x, y, CurrentTime);
    sync();
    settle();
}

void XTestInput::press (int button)
{
    XTestFakeButtonEvent (impl->display, (unsigned) button, True, CurrentTime);
    sync();
    settle();
}

void XTestInput::release (int button)
{
    XTestFakeButtonEvent (impl->display, (unsigned) button, False, CurrentTime);
    sync();
    settle();
}

void XTestInput::click (int x, int y, int button)
{
    moveTo (x, y);
    press (button);
    release (button);
}

void XTestInput::pressAndMove (int fromX, int fromY, int toX, int toY, int steps, int button)
{
    moveTo (fromX, fromY);
    press (button);
    // Integer steps: moving from 0 to 100 in 12 steps visits 8, 16, 25 and so on, and lands
    // exactly on 100 at the last step.
    for (int i = 1; i <= steps; ++i)
        moveTo (fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
}

void XTestInput::wheel (int notches)
{
    // X reports the wheel as buttons 4 (up) and 5 (down).
    const int button = notches > 0 ? 4 : 5;
    // A negative count uses its magnitude, and zero sends nothing.
    for (int i = 0; i < (notches > 0 ? notches : -notches); ++i)
    {
        press (button);
        release (button);
    }
}

void XTestInput::keyEvent (const char* keysymName, bool down)
{
    const KeySym sym = XStringToKeysym (keysymName);
    // A name with no keysym, or a keysym with no keycode in the current keyboard map, is dropped
    // without an event.
    const KeyCode code = sym != NoSymbol ? XKeysymToKeycode (impl->display, sym) : 0;
    if (code == 0)
        return;
    XTestFakeKeyEvent (impl->display, code, down ? True : False, CurrentTime);
    sync();
    settle();
}

void XTestInput::tapKey (const std::string& key, std::initializer_list<const char*> modifiers)
{
    for (const char* m : modifiers)
        keyEvent (m, true);
    keyEvent (key.c_str(), true);
    keyEvent (key.c_str(), false);
    for (auto it = std::rbegin (modifiers); it != std::rend (modifiers); ++it)
        keyEvent (*it, false);
}

void XTestInput::typeText (const std::string& text)
{
    for (const char c : text)
    {
        // Space, period and minus need named keysyms, while any other character is used as its own
        // one-letter keysym name; an upper-case letter is tapped with Shift_L held, so "A" sends
        // keysym "A" under Shift.
        const std::string name = c == ' ' ? "space" : c == '.' ? "period" : c == '-' ? "minus" : std::string (1, c);
        if (c >= 'A' && c <= 'Z')
            tapKey (name, { "Shift_L" });
        else
            tapKey (name);
    }
}
} // namespace krobtest
