#pragma once

#include "readers/FileWrites.h"

#include <juce_core/juce_core.h>

// The favourites, recently loaded and hidden preset lists, kept in the settings store. Each
// operation reads its list as it is on disk, changes it and writes it back in one step, so two
// instances (or two hosts) changing a list at once both keep their change. The writers report
// whether the change is on disk (and why not); a change a person made that is not is undone.
namespace solbrak
{
// Settings keys of the lists and of the hidden-preset switch.
inline constexpr const char* favouritesKey = "favourites";
inline constexpr const char* recentPresetsKey = "recentPresets";
inline constexpr const char* hiddenPresetsKey = "hiddenPresets";
inline constexpr const char* showHiddenPresetsKey = "showHiddenPresets";

// Preset list keys ("F:" or "U:" plus the name, or a user preset's file; see UserPresetKeys.h), in
// the user's order.
juce::StringArray favouritePresets();
// Adds one key at the end of the favourites (when it is not there yet) or removes every
// occurrence of it, leaving the rest of the stored list as it is. A key no list can hold (empty,
// holding a line break, longer than any preset's) is refused as failed.
ivra::readers::WriteProblem setFavourite (const juce::String& key, bool favourite);

// Preset list keys, newest first, at most 10.
juce::StringArray recentPresetKeys();
// Moves the preset's key to the front of the recent list (a user preset's: the key of the file
// listed under that name). Nobody asked for it: a change the file could not take is written with
// the next change that succeeds.
bool addRecentPreset (bool user, const juce::String& name);

// Bare names of the factory presets the user hid.
juce::StringArray hiddenPresetNames();
// Hides or shows a factory preset; "Init" and names that are no factory preset are ignored.
ivra::readers::WriteProblem setPresetHidden (const juce::String& name, bool hidden);

bool hiddenPresetsShown();
ivra::readers::WriteProblem setHiddenPresetsShown (bool on);

// Puts newKey right after the first occurrence of oldKey in the list stored under listKey, where
// oldKey is there and newKey is not; added says whether it did. A rename names the preset both
// ways until its file has moved, so that a kill at any moment leaves the list naming it.
ivra::readers::WriteProblem addPresetKeyBeside (const juce::String& listKey, const juce::String& oldKey, const juce::String& newKey,
                                                bool& added);

// Replaces the first occurrence of oldKey in the list stored under listKey with newKey, or
// removes it when newKey is empty or already in the list. None also when there was nothing to do.
ivra::readers::WriteProblem replacePresetKey (const juce::String& listKey, const juce::String& oldKey, const juce::String& newKey);
} // namespace solbrak
