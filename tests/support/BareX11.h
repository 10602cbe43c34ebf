#pragma once

namespace krobtest
{
// JUCE 7 looks up the window-manager atoms (WM_PROTOCOLS, _NET_WM_STATE, ...) without creating
// them and breaks when they are missing, as on a bare Xvfb with no window manager. This creates
// them on the display named by DISPLAY. Returns false when there is no display to talk to.
bool internWindowManagerAtoms();
} // namespace krobtest
