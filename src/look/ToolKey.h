#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ivra::parts
{
// The small key of the top bar: a symbol glyph, or its label when it has none.
class ToolKey : public juce::Button
{
public:
    // The name is also the label.
    ToolKey (const juce::String& name, bool isSlotStyle);

    // UTF-8 glyph shown instead of the label; the owner passes a string literal.
    const char* glyph = nullptr;
    // JUCE font height of the glyph.
    float glyphSize = 15.0f;
    // The toggle state shows as a filled key (the A/B slot keys).
    bool slotStyle;

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolKey)
};
} // namespace ivra::parts
