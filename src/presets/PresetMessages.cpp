/*
 * Turns the outcome of a preset change into the text of a message box. Each reason phrase starts
 * lower-case and has no full stop, so it can follow a colon. The public builders add the sentence
 * around it and the full stop. For a change that failed, reasonFor picks the phrase from the
 * change's problem: a write or trash failure goes on to presetWriteReason or trashReason for its
 * more specific cause. An empty result means there is nothing to tell.
 */
#include "presets/PresetMessages.h"

#include "readers/WriteProblemText.h"
#include "settings/Settings.h"

namespace solbrak
{
namespace
{
using ivra::readers::WriteProblem;

// Why the trash could not take a file, in the words that follow "cannot be moved to the trash: ".
juce::String trashReason (TrashProblem problem)
{
    switch (problem)
    {
        // Each phrase completes "cannot be moved to the trash: ", as presetDeleteForGoodQuestion
        // builds it.
        case TrashProblem::fileGone: return "it is no longer in the presets folder";
        case TrashProblem::otherDisk: return "the trash is on another disk, and the disk of the presets folder has no trash that can take it";
        case TrashProblem::notAFolder: return "something that is no folder stands where a folder of the trash belongs";
        case TrashProblem::notWritable: return "the trash is not writable";
        case TrashProblem::diskFull: return "the disk is full";
        // failed and none break out of the switch to the generic phrase below, so every case
        // yields some reason.
        case TrashProblem::failed:
        case TrashProblem::none: break;
    }
    return "the system refused the move";
}

// A change that did not happen: its reason, in the words that follow "could not be ...: ".
juce::String reasonFor (const PresetChange& change)
{
    switch (change.problem)
    {
        case PresetProblem::missing: return "it is no longer in the presets folder";
        case PresetProblem::unreadable: return "its file cannot be read as a preset";
        case PresetProblem::nameTaken: return "another preset has that name";
        case PresetProblem::nameUnusable: return "the name is not one a file can have";
        case PresetProblem::notWritten: return presetWriteReason (change.writeProblem);
        case PresetProblem::notTrashed: return trashReason (change.trashProblem);
        // none breaks out to an empty reason, since there is no failure to explain.
        case PresetProblem::none: break;
    }
    return {};
}

// What follows a change the favourites and recent lists could not follow.
juce::String listsNotKept (const PresetChange& change)
{
    // The result attaches to a sentence that has no full stop, giving for example "...could not
    // follow the new name: " plus the settings reason, ending with a full stop.
    return ": " + ivra::settings::settingsWriteReason (change.listsProblem) + ".";
}

// What follows a rename that did not happen and could not undo what it had begun.
juce::String notRestored (const PresetChange& change)
{
    // Starts with a space because it follows a sentence that already ended with its full stop.
    return change.oldNameNotRestored ? " Its file still holds the new name inside, which could not be set back." : "";
}
} // namespace

juce::String presetWriteReason (WriteProblem problem)
{
    switch (problem)
    {
        // Where the presets folder is the cause, it is named: a person looks there, not at a file.
        case WriteProblem::readOnly: return "the presets folder is not writable";
        case WriteProblem::gone: return "the presets folder is not there";
        case WriteProblem::tooLarge: return "the preset would be larger than a preset file may be";
        case WriteProblem::diskFull:
        case WriteProblem::busy:
        case WriteProblem::nameTooLong:
        case WriteProblem::nameRefused:
        case WriteProblem::failed:
        case WriteProblem::none: break;
    }
    return ivra::readers::writeProblemReason (problem, "the preset file");
}

juce::String presetNotSavedMessage (WriteProblem problem)
{
    return "The preset could not be saved: " + presetWriteReason (problem) + ".";
}

juce::String presetMetaNotSavedMessage (const PresetChange& change)
{
    if (change.done())
        return {};
    return "The preset's category, tags and description could not be saved: " + reasonFor (change) + ".";
}

juce::String presetRenameMessage (const PresetChange& change, const juce::String& newName)
{
    // A rename that happened still needs a message when the favourites and recent lists could not
    // be updated.
    if (change.done())
        return change.listsKept() ? juce::String()
                                : juce::String ("The preset was renamed, but your favourites and recent presets could not follow the new name")
                                      + listsNotKept (change);
    // An unusable name gets a request to choose another rather than a reason.
    if (change.problem == PresetProblem::nameUnusable)
        return "Please give the preset a name a file can have.";
    if (change.problem == PresetProblem::nameTaken)
        return "The preset could not be renamed: a preset named \"" + sanitisePresetName (newName) + "\" exists."
               + notRestored (change);
    return "The preset could not be renamed: " + reasonFor (change) + "." + notRestored (change);
}

juce::String presetDeleteForGoodQuestion (const PresetChange& change)
{
    // Only a failed move to the trash leads to the question; other delete failures are reported by
    // presetDeleteMessage.
    if (change.problem != PresetProblem::notTrashed)
        return {};
    return "\"" + change.name + "\" cannot be moved to the trash: " + reasonFor (change) + ". Delete it for good?";
}

juce::String presetDeleteMessage (const PresetChange& change)
{
    // Like a rename, a delete that happened is reported only when the lists could not be updated.
    if (change.done())
        return change.listsKept() ? juce::String()
                                : juce::String ("The preset was deleted, but it could not be taken off your favourites and recent presets")
                                      + listsNotKept (change);
    return "The preset could not be deleted: " + reasonFor (change) + ".";
}
} // namespace solbrak
