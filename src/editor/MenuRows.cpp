#include "editor/MenuRows.h"

namespace ivra
{
namespace
{
constexpr int tipDelayMs = 700;
} // namespace

TipRow::TipRow (const juce::PopupMenu::Item& rowToShow, const juce::String& tooltip)
    : juce::PopupMenu::CustomComponent (true), item (rowToShow)
{
    item.customComponent = nullptr;
    setTooltip (tooltip);
}

void TipRow::paint (juce::Graphics& g)
{
    getLookAndFeel().drawPopupMenuItemWithOptions (g, getLocalBounds(), isItemHighlighted() && item.isEnabled, item,
                                                   juce::PopupMenu::Options());
}

// Measured as the menu measures a plain row: its text and its right-hand text together, so a
// switch's ON or OFF never runs into the label.
void TipRow::getIdealSize (int& idealWidth, int& idealHeight)
{
    const auto text = item.shortcutKeyDescription.isEmpty() ? item.text : item.text + "   " + item.shortcutKeyDescription;
    getLookAndFeel().getIdealPopupMenuItemSizeWithOptions (text, false, -1, idealWidth, idealHeight, juce::PopupMenu::Options());
}

// The menu insets a custom row by its border; a plain row spans the whole width, and so does this
// one, or its highlight and text would sit apart from the rows around it. The inset can arrive as
// a move alone, when the row it sits in grew by just the two borders.
void TipRow::resized() { fillRow(); }

void TipRow::moved() { fillRow(); }

void TipRow::fillRow()
{
    if (auto* row = getParentComponent(); row != nullptr && getBounds() != row->getLocalBounds())
        setBounds (row->getLocalBounds());
}

MenuTipWindow::MenuTipWindow() : juce::TooltipWindow (nullptr, tipDelayMs)
{
    setLookAndFeel (&look);
}

MenuTipWindow::~MenuTipWindow() { setLookAndFeel (nullptr); }

juce::String MenuTipWindow::getTipFor (juce::Component& component)
{
    if (dynamic_cast<TipRow*> (&component) == nullptr)
        return {};
    return juce::TooltipWindow::getTipFor (component);
}

juce::PopupMenu::Item menuItem (const juce::String& text, const juce::String& rightText, std::function<void()> action,
                                bool enabled, bool ticked)
{
    juce::PopupMenu::Item item (text);
    item.itemID = -1;
    item.shortcutKeyDescription = rightText;
    item.action = std::move (action);
    item.isEnabled = enabled;
    item.isTicked = ticked;
    return item;
}

juce::PopupMenu::Item subMenuItem (const juce::String& text, const juce::PopupMenu& subMenu, const juce::String& rightText)
{
    juce::PopupMenu::Item item (text);
    item.itemID = -1;
    item.subMenu = std::make_unique<juce::PopupMenu> (subMenu);
    item.shortcutKeyDescription = rightText;
    return item;
}

juce::PopupMenu::Item makeTipRow (juce::PopupMenu::Item item, const juce::String& tooltip)
{
    item.customComponent = new TipRow (item, tooltip);
    return item;
}

juce::String onOffText (bool on) { return on ? "ON" : "OFF"; }
} // namespace ivra
