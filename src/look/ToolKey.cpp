/*
 * Paints a top-bar key: a filled plate when a slot-style key is on, an outline on hover, otherwise
 * bare, with the glyph in place of the label when one is set.
 */
#include "look/ToolKey.h"

#include "look/Fonts.h"
#include "look/GlassKit.h"
#include "look/Palette.h"

namespace ivra::parts
{
ToolKey::ToolKey (const juce::String& name, bool isSlotStyle)
    : juce::Button (name), slotStyle (isSlotStyle)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ToolKey::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    constexpr float corner = 3.0f;
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto enabled = isEnabled();
    // Only slot-style keys show their toggle state; for the others it is ignored.
    const auto lit = slotStyle && getToggleState();

    if (lit)
    {
        g.setColour (palette::paperTinted);
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);
    }
    else if (highlighted && enabled)
    {
        g.setColour (palette::slateTinted);
        // Inset by half the stroke so the 1-unit outline stays inside the key; jmax guards against
        // zero sizes.
        g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), corner, 1.0f);
    }

    auto ink = lit ? palette::navyDeepTinted : palette::mistTinted;
    if (! enabled)
        ink = ink.withMultipliedAlpha (0.35f);
    // A pressed, enabled key draws its content one unit lower.
    const auto press = down && enabled ? 1.0f : 0.0f;

    if (glyph != nullptr)
        drawSymbolGlyph (g, { 0.0f, press, w, h }, ink, glyph, glyphSize);
    else
        drawTextAt (g, getButtonText(), w * 0.5f, press, h, TextAnchor::centre,
                    getFont (FontFace::condensedSemiBold, 11.0f, 0.08f), ink);
}
} // namespace ivra::parts
