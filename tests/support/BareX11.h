#pragma once

namespace krobtest
{
// JUCE 7 looks up the window-manager atoms (WM_PROTOCOLS, _NET_WM_STATE, ...) without creating
// them and breaks when they are missing, as on a bare Xvfb with no window manager. This creates
// them on the display named by DISPLAY. Returns false when there is no display to talk to.
bool internWindowManagerAtoms();

// JUCE reads X events only when its connection to the server has new data, so an event that
// Xlib queued while JUCE waited for a reply (a window's focus-in, say) stays unhandled until
// some later event arrives, at a moment no test chose. This sends the window a message JUCE
// ignores; when it arrives, JUCE handles everything queued before it. Returns false when there
// is no display to talk to.
bool wakeEventHandling (unsigned long window);

// Gives the keyboard focus to the root window, away from every window of the program.
bool focusRootWindow();
} // namespace krobtest
