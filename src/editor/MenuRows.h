#pragma once

#include "look/LookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The rows of the editor's pop-up menus: plain rows and sub-menus that carry their own actions,
// and rows that also carry a tooltip.
namespace ivra
{
// A menu row with a tooltip. It draws and measures like the plain row it stands for, and a click
// on it triggers that row and closes the menu like a plain row. It holds no pointer to the editor.
class TipRow : public juce::PopupMenu::CustomComponent,
               public juce::SettableTooltipClient
{
public:
    TipRow (const juce::PopupMenu::Item& rowToShow, const juce::String& tooltip);

    void paint (juce::Graphics& g) override;
    void getIdealSize (int& idealWidth, int& idealHeight) override;
    void resized() override;
    void moved() override;

    // The row it stands for, without itself as custom component.
    const juce::PopupMenu::Item& getRow() const noexcept { return item; }

private:
    void fillRow();

    juce::PopupMenu::Item item;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TipRow)
};

// The tips of menu rows: a tooltip window on the desktop that answers only for TipRows, so the
// editor's own tooltips are never shown twice.
class MenuTipWindow : public juce::TooltipWindow
{
public:
    MenuTipWindow();
    ~MenuTipWindow() override;

    juce::String getTipFor (juce::Component& component) override;

private:
    TooltipLook look;
};

// A row with a right-hand text (drawn at the row's right end), an action, and its states. Rows
// that act carry a non-zero id, without which a menu does not trigger them.
juce::PopupMenu::Item menuItem (const juce::String& text, const juce::String& rightText = {},
                                std::function<void()> action = {}, bool enabled = true, bool ticked = false);

// A row that opens a copy of the sub-menu, with a right-hand text.
juce::PopupMenu::Item subMenuItem (const juce::String& text, const juce::PopupMenu& subMenu, const juce::String& rightText = {});

// The item with a new TipRow showing it as its custom component.
juce::PopupMenu::Item makeTipRow (juce::PopupMenu::Item item, const juce::String& tooltip);

// "ON" or "OFF", the right-hand text of every switch row.
juce::String onOffText (bool on);
} // namespace ivra
