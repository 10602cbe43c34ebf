#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ivra
{
// JUCE's own widgets in the product's colours (untinted bases).
class IvraLookAndFeel : public juce::LookAndFeel_V4
{
public:
    IvraLookAndFeel();

    // JUCE's dialog fonts, drawing what their face lacks (a name in another script) with a face
    // that has it.
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
};

// Popup menus as a small glass panel with engraved, upper-case text.
class MenuLook : public IvraLookAndFeel
{
public:
    MenuLook();

    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height, const juce::PopupMenu::Options&) override;
    void drawPopupMenuItemWithOptions (juce::Graphics&, const juce::Rectangle<int>& area, bool isHighlighted,
                                       const juce::PopupMenu::Item& item, const juce::PopupMenu::Options&) override;
    void drawPopupMenuSectionHeaderWithOptions (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName,
                                                const juce::PopupMenu::Options&) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                               int& idealWidth, int& idealHeight, const juce::PopupMenu::Options&) override;
    int getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) override;

    static void drawMenuPanel (juce::Graphics& g, juce::Rectangle<float> area);
    // The text upper-cased, with a dark line of shadow one unit above it.
    static void drawEngravedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                                  juce::Justification justification, juce::Colour colour, float size);
};

// JUCE's default dark look with the product's tooltip colours.
class TooltipLook : public juce::LookAndFeel_V4
{
public:
    TooltipLook();
};
} // namespace ivra
