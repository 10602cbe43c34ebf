#pragma once

#include "presets/PresetFolder.h"

#include <juce_core/juce_core.h>

#include <optional>

// How the favourites and recent lists name a user preset. A name read from other bytes than UTF-8
// (shown as windows-1252, with " (2)" where a UTF-8 file has the same text) depends on the files
// beside it, so such a preset is named by its file's own bytes: a star or a recent entry stays
// with the file it was made on, whatever files come or go. Every other preset keeps the key
// earlier versions gave it.
namespace solbrak
{
// "U:" and the name where the name is its file's own bytes (every name this version gives a
// file), else "U:/" and the file's name less ".krob" in hex digits (no name holds a '/').
juce::String userPresetKey (const UserPresetFile& file);

// The key of the user preset listed under this name now; "U:" and the name when there is none.
juce::String userPresetKeyOfName (const juce::String& name);

// The user preset a key names now, if there is one.
std::optional<UserPresetFile> userPresetOfKey (const juce::String& key);

// The keys with each entry that an earlier version stored by a name read from other bytes given
// as the key of the file that name leads to now: what those versions stored still reads.
juce::StringArray withFileKeys (const juce::StringArray& keys);
} // namespace solbrak
