/*
 * Turns stored scales into usable ones and lowers any scale above 1 until the editor at its
 * drawer-open height fits the user area of its display.
 */
#include "editor/WindowScale.h"

namespace solbrak::ui
{
float normaliseUiScale (float scale) noexcept
{
    // Written as "not greater than", so NaN falls through to 1 as well.
    if (! (scale > 0.0f))
        return 1.0f;
    return juce::jlimit (minUiScale, maxUiScale, scale);
}

float fitUiScaleToScreen (float scale, int displayWidth, int displayHeight) noexcept
{
    if (scale <= 1.0f)
        return scale;

    const auto fits = [=] (float s) {
        return (float) (displayWidth - 40) >= (float) layoutWidth * s
               && (float) (displayHeight - 120) >= (float) editorHeightOpen * s;
    };
    if (fits (scale))
        return scale;

    // Example: 2.0 on 1920 x 1040 needs a height of 924, but only 920 is free, so it fails. 1.5
    // fits (1500 by 693), so the result is 1.5. The 0.0001 allows for float drift when the scale
    // equals a preset.
    float best = uiScalePresets[0];
    for (const float preset : uiScalePresets)
        if (scale + 0.0001f >= preset && fits (preset))
            best = preset;
    return juce::jmax (1.0f, best);
}

juce::Rectangle<int> screenAreaForFit (const juce::Component* showingEditor)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* display = nullptr;
    if (showingEditor != nullptr && showingEditor->isShowing())
        display = displays.getDisplayForRect (showingEditor->getScreenBounds());
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    if (display == nullptr)
        return { 0, 0, 1920, 1040 };

    return display->userArea;
}
} // namespace solbrak::ui
