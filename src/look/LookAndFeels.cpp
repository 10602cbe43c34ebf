/*
 * Gives JUCE's widgets the product's colours and draws popup menus as a small glass panel.
 * IvraLookAndFeel sets the colour scheme, slider and tick colours, tooltip colours and
 * fallback-aware dialog fonts; MenuLook builds on it and replaces the menu background, items,
 * section headers and sizes. Every menu text goes through drawEngravedText, and item widths are
 * measured with the same upper-cased text and font through textWidthWithSymbols, so the measured
 * width matches what is drawn. TooltipLook only takes the tooltip colours.
 */
#include "look/LookAndFeels.h"

#include "look/FallbackFaces.h"
#include "look/Fonts.h"
#include "look/Palette.h"
#include "look/SymbolFace.h"

#include <cmath>

namespace ivra
{
namespace
{
// A transparent outline colour leaves tooltips without a visible border.
void setTooltipColours (juce::LookAndFeel& look)
{
    look.setColour (juce::TooltipWindow::backgroundColourId, palette::tooltipPaper);
    look.setColour (juce::TooltipWindow::textColourId, palette::tooltipInk);
    look.setColour (juce::TooltipWindow::outlineColourId, juce::Colours::transparentBlack);
}

// One font for drawing and for measuring menu text, so the widths from
// getIdealPopupMenuItemSizeWithOptions fit the drawn labels.
juce::Font menuFont (float size) { return getFont (FontFace::condensedBold, size, 0.12f); }

constexpr float labelSize = 11.5f;
constexpr float rightTextSize = 10.0f;
constexpr float headerSize = 9.0f;
// Left and right margin of item and header text inside the item's row.
constexpr float textInset = 9.0f;
} // namespace

IvraLookAndFeel::IvraLookAndFeel()
{
    // The nine colours in LookAndFeel_V4::ColourScheme order: window background, widget
    // background, menu background, outline, default text, default fill, highlighted text,
    // highlighted fill, menu text.
    setColourScheme ({ palette::navy, palette::navyRaised, palette::navyDeep, palette::slate, palette::paper,
                       palette::slate, palette::navyDeep, palette::amber, palette::paper });

    setColour (juce::Slider::thumbColourId, palette::amber);
    setColour (juce::Slider::trackColourId, palette::amber.withAlpha (0.6f));
    setColour (juce::Slider::rotarySliderFillColourId, palette::amber);
    setColour (juce::ToggleButton::tickColourId, palette::amber);
    setTooltipColours (*this);
}

juce::Font IvraLookAndFeel::getAlertWindowTitleFont() { return withFallback (LookAndFeel_V4::getAlertWindowTitleFont()); }

juce::Font IvraLookAndFeel::getAlertWindowMessageFont() { return withFallback (LookAndFeel_V4::getAlertWindowMessageFont()); }

juce::Font IvraLookAndFeel::getAlertWindowFont() { return withFallback (LookAndFeel_V4::getAlertWindowFont()); }

MenuLook::MenuLook()
{
    // Not opaque, so JUCE makes menu windows that can show what lies behind the rounded corners.
    setColour (juce::PopupMenu::backgroundColourId, palette::navyRaisedTinted.withAlpha ((juce::uint8) 230));
    setColour (juce::PopupMenu::textColourId, palette::paperTinted);
    setColour (juce::PopupMenu::highlightedTextColourId, palette::amberPale);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, palette::frost.withAlpha ((juce::uint8) 13));
}

void MenuLook::drawMenuPanel (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    juce::Path panel;
    // The fill shape is inset one unit on each side; jmax keeps the size non-negative for areas
    // narrower than two units.
    panel.addRoundedRectangle (x + 1.0f, y + 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 6.0f);

    {
        // The clip to the rounded shape holds only inside this block, so the outlines below are
        // drawn unclipped.
        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (panel);

        g.setGradientFill (juce::ColourGradient (palette::navyRaisedTinted.withAlpha ((juce::uint8) 217), 0.0f, y,
                                                 palette::navyTinted.withAlpha ((juce::uint8) 230), 0.0f, y + h, false));
        g.fillRect (area);

        g.setColour (palette::frost.withAlpha ((juce::uint8) 6));
        // Faint one-unit lines on every second row starting at y + 1: for h = 40 that is rows y +
        // 1, y + 3, … y + 39, twenty lines.
        for (auto yy = y + 1.0f; yy < y + h; yy += 2.0f)
            g.fillRect (x, yy, w, 1.0f);

        // The sheen's end point takes both offsets from the width, so its slope is fixed and it
        // fades out 40% of the width across; the 0.55 stop keeps a trace of frost partway along.
        juce::ColourGradient sheen (palette::frost.withAlpha ((juce::uint8) 20), x, y,
                                    palette::frost.withAlpha ((juce::uint8) 0), x + 0.4f * w, y + 0.28f * w, false);
        sheen.addColour (0.55, palette::frost.withAlpha ((juce::uint8) 5));
        g.setGradientFill (sheen);
        g.fillRect (area);

        g.setColour (palette::frost.withAlpha ((juce::uint8) 84));
        // A brighter top edge, stopping four units short of each corner.
        g.fillRect (x + 4.0f, y + 1.0f, w - 8.0f, 1.0f);
    }

    // Two outlines concentric with the 6-unit fill corner: a dark one at half a unit in with
    // radius 6.5, and a faint light one at 1.5 in with radius 5.5.
    g.setColour (palette::navyDeepTinted);
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 6.5f, 1.0f);
    g.setColour (palette::frost.withAlpha ((juce::uint8) 33));
    g.drawRoundedRectangle (x + 1.5f, y + 1.5f, juce::jmax (0.0f, w - 3.0f), juce::jmax (0.0f, h - 3.0f), 5.5f, 1.0f);
}

void MenuLook::drawEngravedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                                 juce::Justification justification, juce::Colour colour, float size)
{
    const auto upper = text.toUpperCase();
    g.setFont (menuFont (size));
    // The shadow's alpha follows the text colour's alpha, so faded text gets a fainter shadow; it
    // is drawn first so the text lands on top.
    g.setColour (juce::Colours::black.withAlpha (colour.getFloatAlpha() * 0.55f));
    drawTextWithSymbols (g, upper, area.translated (0.0f, -1.0f), justification, true);
    g.setColour (colour);
    drawTextWithSymbols (g, upper, area, justification, true);
}

void MenuLook::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height, const juce::PopupMenu::Options&)
{
    // Where the system cannot show a window through its transparent pixels JUCE paints the menu
    // window white first; the corners then take the outline's colour instead of white.
    if (! juce::Desktop::canUseSemiTransparentWindows())
        g.fillAll (palette::navyDeepTinted);

    drawMenuPanel (g, { 0.0f, 0.0f, (float) width, (float) height });
}

void MenuLook::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area, bool isHighlighted,
                                             const juce::PopupMenu::Item& item, const juce::PopupMenu::Options&)
{
    const auto r = area.toFloat();
    const auto x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    if (item.isSeparator)
    {
        // The groove sits on a whole row: for y = 0 and h = 9, m = 4, so the dark line fills row 4
        // and the light line row 5.
        const auto m = std::floor (y + h * 0.5f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 135));
        g.fillRect (x + 6.0f, m, w - 12.0f, 1.0f);
        g.setColour (palette::frost.withAlpha ((juce::uint8) 18));
        g.fillRect (x + 6.0f, m + 1.0f, w - 12.0f, 1.0f);
        return;
    }

    // Ticked wins over highlighted: a ticked item keeps its dark fill and amber bar at the left
    // edge even under the mouse.
    if (item.isTicked)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 56));
        g.fillRect (r);
        g.setColour (palette::amber);
        g.fillRect (x, y, 2.0f, h);
    }
    else if (isHighlighted && item.isEnabled)
    {
        g.setColour (palette::frost.withAlpha ((juce::uint8) 13));
        g.fillRect (r);
    }

    // Disabled is tested first, so a disabled ticked item still gets the dim colour.
    const auto labelColour = ! item.isEnabled ? palette::mistTinted.withAlpha ((juce::uint8) 102)
                             : item.isTicked  ? palette::amberPale
                                              : palette::paperTinted;
    // Label and right-hand text share this area, so the right-hand text ends at the same inset the
    // label starts at.
    const juce::Rectangle<float> textArea (x + textInset, y, juce::jmax (0.0f, w - 2.0f * textInset), juce::jmax (0.0f, h));
    drawEngravedText (g, item.text, textArea, juce::Justification::centredLeft, labelColour, labelSize);

    auto rightText = item.shortcutKeyDescription;
    // A submenu marker is appended to the shortcut text, after a space only when there is shortcut
    // text.
    if (item.subMenu != nullptr)
        rightText = rightText.isEmpty() ? juce::String (juce::CharPointer_UTF8 ("\xe2\x96\xb8"))
                                        : rightText + juce::String (juce::CharPointer_UTF8 (" \xe2\x96\xb8"));

    if (rightText.isNotEmpty())
    {
        // Compared before drawEngravedText upper-cases it, so only the exact text "ON" gets the
        // pale amber.
        const auto rightColour = rightText == "ON" ? palette::amberPale : palette::mistTinted.withAlpha ((juce::uint8) 140);
        drawEngravedText (g, rightText, textArea, juce::Justification::centredRight, rightColour, rightTextSize);
    }
}

void MenuLook::drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                      const juce::String& sectionName, const juce::PopupMenu::Options&)
{
    const auto r = area.toFloat();
    // Headers use the items' insets at a smaller size and the plain mist tint.
    drawEngravedText (g, sectionName,
                      { r.getX() + textInset, r.getY(), juce::jmax (0.0f, r.getWidth() - 2.0f * textInset), juce::jmax (0.0f, r.getHeight()) },
                      juce::Justification::centredLeft, palette::mistTinted, headerSize);
}

juce::Font MenuLook::getPopupMenuFont() { return menuFont (labelSize); }

void MenuLook::getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int,
                                                     int& idealWidth, int& idealHeight, const juce::PopupMenu::Options&)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 9;
        return;
    }
    // Width is the upper-cased label's width plus 90, which leaves room for the two insets and the
    // right-hand text: a 60-unit label gives 150. Height is a fixed 21 whatever the standard
    // height passed in.
    idealWidth = juce::roundToInt (textWidthWithSymbols (menuFont (labelSize), text.toUpperCase())) + 90;
    idealHeight = 21;
}

// Menu windows get a fixed border of 10 around the items.
int MenuLook::getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) { return 10; }

TooltipLook::TooltipLook() { setTooltipColours (*this); }
} // namespace ivra
