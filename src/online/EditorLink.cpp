#include "online/EditorLink.h"

namespace ivra::online
{
EditorLink::EditorLink (UpdateChecker& checkerToUse)
    : checker (checkerToUse)
{
    // A message still pending belongs to the editors that were there before this one.
    checker.dispatchPendingMessages();
    checker.addChangeListener (this);
}

EditorLink::~EditorLink()
{
    checker.removeChangeListener (this);
}

void EditorLink::opened()
{
    checker.checkIfDue();
}

void EditorLink::checkNowFromEditor()
{
    manualCheck = true;
    checker.checkNow();
}

juce::String EditorLink::upToDateText()
{
    return juce::String ("You're up to date: ") + JucePlugin_Name + " " + JucePlugin_VersionString
           + " is the latest version.";
}

juce::String EditorLink::checkFailedText()
{
    return "Could not check for updates. Check the connection and try again later.";
}

void EditorLink::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (updateState)
        updateState();

    // Whatever check ended answers a manual request, also one dropped while another was running.
    const bool manual = manualCheck;
    manualCheck = false;

    if (! checker.shouldShowCritical())
    {
        if (! manual)
            return;

        if (checker.getStatus() != UpdateChecker::newerAvailable)
        {
            if (checkMessage)
                checkMessage (checker.getStatus() == UpdateChecker::upToDate ? upToDateText() : checkFailedText());
            return;
        }
    }

    if (showAlert)
        showAlert (checker.getInfo());
}
} // namespace ivra::online
