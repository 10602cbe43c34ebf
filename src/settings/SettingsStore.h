#pragma once

#include "readers/BoundedFile.h"
#include "readers/FileWrites.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <optional>

// The store's process-wide state, shared by its creation, its reads and its writers; not for
// other layers.
namespace ivra::settings
{
struct StoreState
{
    juce::CriticalSection creationLock; // guards store and releaserRegistered
    std::unique_ptr<juce::PropertiesFile> store;
    bool releaserRegistered = false;

    // Under the store's own lock: whether the store may read and write its file at all (not when
    // a refused file could not be moved out of the way), the version of the file that the store's
    // values came from or were last written to (empty: no file was there), the version of a file
    // a read refused and left for the next write to set aside (reads do not read it again), and
    // the values of keepForNextWrite changes that the file does not hold yet.
    bool hasFile = false;
    std::optional<readers::FileStamp> stamp;
    std::optional<readers::FileStamp> refusedStamp;
    juce::StringPairArray unwritten { false };
};

StoreState& storeState();

// JUCE's store that holds the values and their lock, created (reading the file) on first use.
juce::PropertiesFile& openedStore();

// The settings file itself.
juce::File settingsFile();

// Makes the settings folder where it is missing; why not when it cannot be made.
readers::WriteProblem makeSettingsFolder (const juce::File& folder);

// A list value's entries: one a line (a line ends at LF, CR or CR LF), blank lines dropped.
juce::StringArray splitSettingsList (const juce::String& text);

// What is at the settings file's place.
struct SettingsFileRead
{
    enum Kind
    {
        missing,    // nothing is there
        unreadable, // a regular file that could not be read now (no permission, no descriptors left)
        accepted,   // values holds what it says, stamp the version that was read
        refused     // the hardened reader refuses it; entry is the stamp of what was refused
    };

    Kind kind = missing;
    std::optional<readers::FileStamp> stamp, entry;
    juce::StringPairArray values { false };
};

SettingsFileRead readSettingsFileAt (const juce::File& file);

// The same, under the lock between processes, with a refused file moved out of the way: only the
// very file that was read and refused, never one another writer put there since.
struct AdmittedFile
{
    enum Kind
    {
        missing,    // nothing is there
        unreadable, // a regular file that could not be read now: left alone
        accepted,   // values holds what it says, stamp the version that was read
        setAside,   // it was refused and moved aside: nothing is there now
        stuck       // it was refused and could not be moved
    };

    Kind kind = missing;
    std::optional<readers::FileStamp> stamp;
    juce::StringPairArray values { false };
};

// read, when given, is what was read there just before, without the lock: a file that is still the
// one it refused is not read again.
AdmittedFile admitSettingsFile (const juce::File& file, std::optional<SettingsFileRead> read = std::nullopt);

// Brings the store's values up to what another process wrote since, without the lock between
// processes: a refused file is left for the next write, which sets it aside under that lock.
void takeInWithoutSettingAside (juce::PropertiesFile& store, StoreState& state);

// What getSettings needs from the writers: writes what the file does not hold yet, under the lock
// between processes, before the store is let go.
void writeUnwrittenBeforeRelease (juce::PropertiesFile& store);

// Removes what writes cut short by a crash left in the settings folder, when it is old enough that
// no write can still own it: this store's temporary files and those of earlier versions
// ("settings_temp" and hex digits, JUCE's naming).
void removeStaleSettingsLeftovers (const juce::File& folder);
} // namespace ivra::settings
