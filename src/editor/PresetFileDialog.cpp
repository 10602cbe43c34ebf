/*
 * Opens a preset file chooser asynchronously into a slot the caller owns, or hands the request to
 * the callable last passed to setPresetFileDialogStandIn when one is set.
 */
#include "editor/PresetFileDialog.h"

namespace solbrak::ui
{
namespace
{
PresetFileDialogStandIn& standInSlot()
{
    static PresetFileDialogStandIn standIn;
    return standIn;
}
} // namespace

void launchPresetFileDialog (std::unique_ptr<juce::FileChooser>& slot, const PresetFileDialog& dialog, PresetFileChosen onChosen)
{
    // Any chooser from an earlier request is dropped first, even when no new one is made.
    slot.reset();
    if (auto& standIn = standInSlot())
    {
        standIn (dialog, std::move (onChosen));
        return;
    }

    slot = std::make_unique<juce::FileChooser> (dialog.title, dialog.startFile, "*.krob", true);
    const int flags = dialog.save ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                        | juce::FileBrowserComponent::warnAboutOverwriting
                                  : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    slot->launchAsync (flags, [onChosen = std::move (onChosen)] (const juce::FileChooser& chooser)
    {
        const auto file = chooser.getResult();
        // A cancelled chooser gives a default File, so onChosen only sees a real choice.
        if (file != juce::File() && onChosen)
            onChosen (file);
    });
}

void setPresetFileDialogStandIn (PresetFileDialogStandIn standIn) { standInSlot() = std::move (standIn); }
} // namespace solbrak::ui
