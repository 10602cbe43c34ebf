#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace solbrak::ui
{
// The editor is designed at 1000 units wide: a 40-unit top bar over a panel of 320 units with the
// drawer closed and 422 with it open.
constexpr int layoutWidth = 1000;
constexpr int topBarHeight = 40;
constexpr int panelHeightClosed = 320;
constexpr int panelHeightOpen = 422;
constexpr int editorHeightClosed = topBarHeight + panelHeightClosed;
constexpr int editorHeightOpen = topBarHeight + panelHeightOpen;

constexpr float minUiScale = 0.75f;
constexpr float maxUiScale = 2.0f;
// The sizes offered by the menu, smallest first; the screen fit falls back along the same steps.
constexpr float uiScalePresets[] = { 0.75f, 1.0f, 1.25f, 1.5f, 2.0f };

// A stored or requested scale made usable: clamped to 0.75..2, and 1 for 0, negatives and NaN.
float normaliseUiScale (float scale) noexcept;

// Keeps a scale above 1 within a display of the given user area (whole pixels): the window must
// leave 40 pixels across and 120 down, measured at the taller drawer-open height so opening the
// drawer never pushes it off the screen. A scale that does not fit falls to the largest menu size
// below it that does, but never below 1: a small screen is no reason to open smaller than designed.
float fitUiScaleToScreen (float scale, int displayWidth, int displayHeight) noexcept;

// The user area the screen fit measures: the display holding the given screen area when there is
// one, else the main display, else 1920 x 1040 when the system reports no display at all.
juce::Rectangle<int> screenAreaForFit (const juce::Component* showingEditor);
} // namespace solbrak::ui
