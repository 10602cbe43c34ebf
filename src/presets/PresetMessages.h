#pragma once

#include "presets/PresetFiles.h"

#include <juce_core/juce_core.h>

// What the message box says when a change to a user preset did not happen, with the reason in
// words a person can act on.
namespace solbrak
{
// Why a preset file could not be written, to follow a colon: "the disk is full".
juce::String presetWriteReason (ivra::readers::WriteProblem problem);

// "The preset could not be saved: " and the reason.
juce::String presetNotSavedMessage (ivra::readers::WriteProblem problem);

// The message for a describe, a rename or a delete that did not happen, or that happened while
// the favourites and recent lists could not follow; empty when there is nothing to tell.
juce::String presetMetaNotSavedMessage (const PresetChange& change);
juce::String presetRenameMessage (const PresetChange& change, const juce::String& newName);
juce::String presetDeleteMessage (const PresetChange& change);

// For a delete the trash could not take (notTrashed), the question whether to delete the preset
// for good instead, with the reason; empty for any other change.
juce::String presetDeleteForGoodQuestion (const PresetChange& change);
} // namespace solbrak
