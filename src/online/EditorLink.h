#pragma once

#include "online/UpdateChecker.h"

#include <functional>

namespace ivra::online
{
// An editor's one contact with the update checker: queues the automatic check when the editor
// opens, starts the editor's manual checks, and turns each finished check into the editor's hooks.
class EditorLink : public juce::ChangeListener
{
public:
    // The plug-in links to the process's checker; tests hand in one of their own.
    explicit EditorLink (UpdateChecker& checkerToUse = UpdateChecker::instance());
    ~EditorLink() override;

    void opened();
    void checkNowFromEditor();

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // Filled by the editor right after it is built; an empty hook is skipped.
    std::function<void()> updateState;
    std::function<void (const UpdateInfo&)> showAlert;
    std::function<void (const juce::String&)> checkMessage;

    static juce::String upToDateText();
    static juce::String checkFailedText();

private:
    UpdateChecker& checker;
    bool manualCheck = false;

    JUCE_DECLARE_NON_COPYABLE (EditorLink)
};
} // namespace ivra::online
