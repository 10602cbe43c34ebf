#include "look/GlassButton.h"

#include "look/GlassKit.h"

namespace ivra
{
GlassButton::GlassButton (const juce::String& buttonText, bool isPrimary)
    : juce::Button (buttonText), primary (isPrimary)
{
    // A click leaves the keyboard with the panel the key sits on: a key holding the focus would
    // click again on Return, where the panel gives Return a meaning of its own.
    setWantsKeyboardFocus (false);
}

GlassButton::~GlassButton() = default;

void GlassButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const juce::Rectangle<float> area (1.0f, 1.0f, (float) juce::jmax (0, getWidth() - 2), (float) juce::jmax (0, getHeight() - 2));
    drawGlassKey (g, area, getButtonText(), highlighted, down, isEnabled(), primary, active, 14.0f);
}
} // namespace ivra
