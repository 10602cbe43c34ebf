#pragma once

#include "online/UpdateChecker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ivra
{
// "Update available": the version, its date and notes, "DOWNLOAD" for a secure link and "LATER".
// Runs asynchronously; the window deletes itself when dismissed. Message thread.
void showUpdateAlert (juce::Component* parent, juce::LookAndFeel* look, const online::UpdateInfo& info);

// The dialog's message: "KROB <version> (<date>) is available." and one "· " line per note.
juce::String updateAlertText (const online::UpdateInfo& info);

// Only an https link with something after the scheme is ever opened.
bool isSecureLink (const juce::String& link);

// A two-key question; the yes key (return) runs the action, the no key (escape) does nothing.
// Runs asynchronously; the window deletes itself when dismissed. Message thread.
void askYesNo (juce::Component* parent, juce::LookAndFeel* look, const juce::String& title,
               const juce::String& message, const juce::String& yesText, const juce::String& noText,
               std::function<void()> action);
} // namespace ivra
