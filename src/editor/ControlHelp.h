#pragma once

#include <juce_core/juce_core.h>

namespace solbrak::ui
{
// Title, a blank, the middle dot, a blank and the text; a null part counts as empty.
juce::String joinTitleAndText (const char* title, const char* text);

// The help line for a parameter id (or "clip" for the peak lamp): the panel's tooltips and the
// control menus show it. Empty for an id without help, the side twins among them.
juce::String controlHelp (const juce::String& id);
} // namespace solbrak::ui
