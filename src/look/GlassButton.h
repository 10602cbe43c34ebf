#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ivra
{
// The text key of the browser, the quick-start panel and the overlays.
class GlassButton : public juce::Button
{
public:
    GlassButton (const juce::String& buttonText, bool isPrimary);
    ~GlassButton() override;

    // Filled with the accent colour.
    bool primary;
    // Drawn as the selected key of a group; the owner sets it and repaints.
    bool active = false;

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlassButton)
};
} // namespace ivra
