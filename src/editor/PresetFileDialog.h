#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The one place where the editor opens the desktop's file chooser for a preset file. Tests answer
// the dialog themselves through a stand-in, and so reach the editor's result handling without a
// window.
namespace solbrak::ui
{
struct PresetFileDialog
{
    juce::String title;
    juce::File startFile;
    bool save = false; // save: asks before overwriting; open: an existing file
};

// Called with the chosen file; not called when the dialog is cancelled.
using PresetFileChosen = std::function<void (const juce::File&)>;

// Opens the dialog asynchronously into slot, which deletes any dialog it held.
void launchPresetFileDialog (std::unique_ptr<juce::FileChooser>& slot, const PresetFileDialog& dialog, PresetFileChosen onChosen);

// While set, every request goes to the stand-in instead of a window; empty restores the chooser.
using PresetFileDialogStandIn = std::function<void (const PresetFileDialog&, PresetFileChosen)>;
void setPresetFileDialogStandIn (PresetFileDialogStandIn standIn);
} // namespace solbrak::ui
