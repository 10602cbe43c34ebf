#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The one store of user preferences shared by every instance in the process. Safe to use from
// the message thread and from a worker thread: creation has its own lock, and every read, write
// and save goes through the store's own lock.
namespace ivra::settings
{
// The store, created on first use and released when JUCE shuts down; never null.
juce::PropertiesFile* getSettings();

// The store's options, built fresh on each call (save delay 0: every change is written at once).
juce::PropertiesFile::Options settingsOptions();

// The folder holding the settings file; "Presets" and "logs" sit inside it.
juce::File settingsFolder();

// A list value: one entry per line, blank lines dropped, entries otherwise kept as stored.
juce::StringArray readSettingsList (const juce::String& key);

// Stores the entries joined with line feeds (an empty list stores an empty value) and saves.
void writeSettingsList (const juce::String& key, const juce::StringArray& list);
} // namespace ivra::settings
