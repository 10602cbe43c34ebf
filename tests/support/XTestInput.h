#pragma once

// Real pointer and keyboard input for GUI tests under Xvfb: events enter the X server through the
// XTEST extension and reach windows exactly as a person's would, through whatever window is under
// the pointer and has the input focus. Coordinates are screen pixels.

#include <initializer_list>
#include <memory>
#include <string>

namespace krobtest
{
class XTestInput
{
public:
    XTestInput();
    ~XTestInput();

    XTestInput (const XTestInput&) = delete;
    XTestInput& operator= (const XTestInput&) = delete;

    // False without a display or without the XTEST extension.
    bool isAvailable() const noexcept;

    void moveTo (int x, int y);
    void press (int button = 1);
    void release (int button = 1);
    void click (int x, int y, int button = 1);
    // Presses at one point and moves to the other in even steps with the button held, as a hand
    // would; the button stays down until release(), so a test can wait for the window to follow.
    void pressAndMove (int fromX, int fromY, int toX, int toY, int steps = 12, int button = 1);
    // One wheel notch: positive is up.
    void wheel (int notches);

    // Presses the modifiers (X keysym names: "Control_L", "Shift_L", "Alt_L"), taps the key ("z",
    // "Return", "Escape") and lets go in reverse order.
    void tapKey (const std::string& key, std::initializer_list<const char*> modifiers = {});
    void typeText (const std::string& text);

    // Waits until the server has handled everything sent so far.
    void sync();

private:
    void keyEvent (const char* keysymName, bool down);

    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace krobtest
