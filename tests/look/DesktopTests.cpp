#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

// The GUI test programs rely on real windows and menus working under a bare Xvfb.
TEST (Desktop, AWindowOpensActiveAndAPopupMenuStaysOpen)
{
    juce::Component window;
    window.setSize (200, 100);
    ASSERT_TRUE (krobtest::openActiveWindow (window));

    juce::PopupMenu menu;
    menu.addItem (1, "one");
    const auto before = juce::Desktop::getInstance().getNumComponents();
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&window));
    krobtest::pumpMessages (200);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), before + 1);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    krobtest::pumpMessages (50);
}
