#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

// The one store of user preferences shared by every instance in the process. Safe to use from
// the message thread and from a worker thread: creation has its own lock, and every read, write
// and save goes through the store's own lock.
//
// Values are read straight from the store; they are written only through the functions below,
// never with the store's own setValue. Each write reads the file again first when another process
// (another host, the other plug-in format) wrote it since, changes one key, and writes the file at
// once, with a lock between processes around the read and the write, so that no store writes back
// a stale copy over another's change. A write reports whether its change is on disk.
namespace ivra::settings
{
// The store, created on first use and released when JUCE shuts down; never null.
juce::PropertiesFile* getSettings();

// The store's options, built fresh on each call (save delay 0: every change is written at once).
juce::PropertiesFile::Options settingsOptions();

// The folder holding the settings file; "Presets" and "logs" sit inside it.
juce::File settingsFolder();

// What becomes of a change the file could not take.
enum class IfNotWritten
{
    // A change a person made: it is undone, so that nothing shows what was not kept.
    undo,
    // A record nobody asked for (the time of the last update check): it stays in memory and goes
    // to disk with the next write that succeeds.
    keepForNextWrite
};

// Sets one key. True when the file holds the value afterwards (also when it already did). False
// when the file could not be written, or when the change would take the file past what its reader
// takes back.
bool storeSetting (const juce::String& key, const juce::var& value, IfNotWritten ifNotWritten = IfNotWritten::undo);

// A list value: one entry per line, blank lines dropped, entries otherwise kept as stored.
juce::StringArray readSettingsList (const juce::String& key);

// Reads the list stored under the key as it is on disk now, lets change edit it, and stores the
// result (joined with line feeds; an empty list stores an empty value), all in one step that no
// other writer in this or another process can come between. Same result as storeSetting.
bool changeSettingsList (const juce::String& key, const std::function<void (juce::StringArray&)>& change,
                         IfNotWritten ifNotWritten = IfNotWritten::undo);

// Replaces the whole list.
bool writeSettingsList (const juce::String& key, const juce::StringArray& list, IfNotWritten ifNotWritten = IfNotWritten::undo);
} // namespace ivra::settings
