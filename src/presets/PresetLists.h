#pragma once

#include <juce_core/juce_core.h>

// The favourites, recently loaded and hidden preset lists, kept in the settings store. Each
// operation reads its list, changes it and writes it back (and saves) at once.
namespace solbrak
{
// Settings keys of the lists and of the hidden-preset switch.
inline constexpr const char* favouritesKey = "favourites";
inline constexpr const char* recentPresetsKey = "recentPresets";
inline constexpr const char* hiddenPresetsKey = "hiddenPresets";
inline constexpr const char* showHiddenPresetsKey = "showHiddenPresets";

// Preset list keys ("F:" or "U:" plus the name), in the user's order.
juce::StringArray favouritePresets();
// Stores the non-empty keys, each once, in their first order.
void setFavourites (const juce::StringArray& keys);

// Preset list keys, newest first, at most 10.
juce::StringArray recentPresetKeys();
// Moves the preset's key to the front of the recent list.
void addRecentPreset (bool user, const juce::String& name);

// Bare names of the factory presets the user hid.
juce::StringArray hiddenPresetNames();
// Hides or shows a factory preset; "Init" and names that are no factory preset are ignored.
void setPresetHidden (const juce::String& name, bool hidden);

bool hiddenPresetsShown();
void setHiddenPresetsShown (bool on);

// Replaces the first occurrence of oldKey in the list stored under listKey with newKey, or
// removes it when newKey is empty or already in the list.
void replacePresetKey (const juce::String& listKey, const juce::String& oldKey, const juce::String& newKey);
} // namespace solbrak
