#pragma once

#include "readers/FileWrites.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

// The one store of user preferences shared by every instance in the process. Safe to use from
// any thread: creation has its own lock, and the store's values have theirs, which is only ever
// held for work in memory.
//
// Other layers read values through a view that cannot change them; they are written only through
// the functions below. A read never waits for a write, a lock or the disk: it answers from what
// the process last read or wrote, after taking in what another process (another host, the other
// plug-in format) wrote since, which a look at the file's stamp makes cheap. Each change shows in
// the store's values at once and goes to the store's writer thread, which takes in the file
// under a lock between processes, makes the change on what the file holds then, and writes the
// file, so that no store writes back a stale copy over another's change.
namespace ivra::settings
{
using readers::WriteProblem;

// The store's values, read as the file holds them now.
class SettingsView
{
public:
    // A missing key gives the default; a present one is true when its text, read as a decimal
    // integer, is not 0 ("true" reads as false).
    bool getBoolValue (juce::StringRef key, bool defaultValue) const;
    juce::String getValue (juce::StringRef key, const juce::String& defaultValue = {}) const;
    bool containsKey (juce::StringRef key) const;
    juce::StringPairArray getAllProperties() const;
};

// The store, created on first use and released when JUCE shuts down; never null.
const SettingsView* getSettings();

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

// Sets one key: a switch, a flag or a record. A change a person made (undo) is waited for at most
// maxChangeWaitMs: none when the file holds the value by then (also when it already did), or when
// it is still being written (it is finished on the writer's thread, and when it then fails it is
// undone and told to the listener below); otherwise why not: the file could not be written (disk
// full, read-only, busy in another process for too long), or the change would take the file past
// what its reader takes back (tooLarge). A record (keepForNextWrite) is not waited for: none.
WriteProblem storeSetting (const juce::String& key, const juce::var& value, IfNotWritten ifNotWritten = IfNotWritten::undo);

// A list value: one entry per line, blank lines dropped, entries otherwise kept as stored.
juce::StringArray readSettingsList (const juce::String& key);

// Reads the list stored under the key as it is on disk now, lets change edit it, and stores the
// result (joined with line feeds; an empty list stores an empty value), all in one step that no
// other writer in this or another process can come between. Same result as storeSetting; a list
// that would grow the file past what every version's reader takes is refused as tooLarge.
// change runs on the caller's thread and again on the writer's, also after this returns: it keeps
// copies of what it uses, never references to the caller's variables.
WriteProblem changeSettingsList (const juce::String& key, const std::function<void (juce::StringArray&)>& change,
                                 IfNotWritten ifNotWritten = IfNotWritten::undo);

// The longest a change a person made is waited for.
constexpr int maxChangeWaitMs = 100;

// Until every change made so far is written or given up; never on a host's thread.
void waitForSettingsWrites();

// Told on the message thread of a change a person made that was still being written when its call
// returned, and then could not be kept and was undone. The listener added last is told; it is
// removed before it goes.
struct LateNotKeptListener
{
    virtual ~LateNotKeptListener() = default;
    virtual void settingNotKept (const juce::String& key, WriteProblem problem) = 0;
};
void addLateNotKeptListener (LateNotKeptListener* listener);
void removeLateNotKeptListener (LateNotKeptListener* listener);

// What a person is told when a change of theirs was not kept, and why: "The tooltip setting could
// not be kept: the disk is full." for what "The tooltip setting".
juce::String notKeptMessage (WriteProblem problem, const juce::String& what);

// Why the settings file does not hold a change, to follow a colon: "the disk is full".
juce::String settingsWriteReason (WriteProblem problem);
} // namespace ivra::settings
