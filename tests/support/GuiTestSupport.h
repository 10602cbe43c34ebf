#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/TestSupport.h"

namespace krobtest
{
// Puts the component on the desktop as a window of its own, gives it keyboard focus and waits
// until JUCE counts the program as the active application. Without a window manager nothing
// hands out focus, and JUCE closes popup menus of an inactive application at once. Needs the
// main of GuiTestMain.cpp (a bare Xvfb lacks the atoms JUCE asks for). Returns whether the
// window became active in time.
// The window has no title bar: JUCE takes any late move or resize of a titled window as the
// user dragging it and closes every open menu.
inline bool openActiveWindow (juce::Component& component, int timeoutMs = 2000)
{
    component.addToDesktop (0);
    component.setVisible (true);
    component.setWantsKeyboardFocus (true);
    // The focus request only takes once the server has mapped the window, so it is repeated.
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! juce::Process::isForegroundProcess() && juce::Time::getMillisecondCounterHiRes() < end)
    {
        component.grabKeyboardFocus();
        pumpMessages (20);
    }
    return juce::Process::isForegroundProcess();
}
} // namespace krobtest
