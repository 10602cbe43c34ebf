#pragma once

#include "readers/BoundedFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <optional>

// The store's process-wide state, shared by its creation and its writers; not for other layers.
namespace ivra::settings
{
struct StoreState
{
    juce::CriticalSection creationLock; // guards store and releaserRegistered
    std::unique_ptr<juce::PropertiesFile> store;
    bool releaserRegistered = false;

    // Under the store's own lock: whether the store may read and write its file at all (not when
    // a refused file could not be moved out of the way), the version of the file that the store's
    // values came from or were last written to (empty: no file was there), and the values of
    // keepForNextWrite changes that the file does not hold yet.
    bool hasFile = false;
    std::optional<readers::FileStamp> stamp;
    juce::StringPairArray unwritten { false };
};

StoreState& storeState();

// The settings file itself.
juce::File settingsFile();

// A list value's entries: one a line (a line ends at LF, CR or CR LF), blank lines dropped.
juce::StringArray splitSettingsList (const juce::String& text);

// What getSettings needs from the writers: writes what the file does not hold yet, under the lock
// between processes, before the store is let go.
void writeUnwrittenBeforeRelease (juce::PropertiesFile& store);

// Writes the values as the settings file, through a temporary file so that a failed write leaves
// the file as it was, and records its new version. Refused, with nothing written, when the file
// would be larger than maxWrittenSettingsBytes and larger than the one on disk.
bool writeSettingsFile (const juce::StringPairArray& values, StoreState& state);

// What is at the settings file's place, once a file the hardened reader refuses is out of the way.
struct AdmittedFile
{
    enum Kind
    {
        missing,    // nothing is there
        unreadable, // a regular file this user may not read: left alone
        accepted,   // values holds what it says, stamp the version that was read
        setAside,   // it was refused and moved aside: nothing is there now
        stuck       // it was refused and could not be moved
    };

    Kind kind = missing;
    std::optional<readers::FileStamp> stamp;
    juce::StringPairArray values { false };
};

AdmittedFile admitSettingsFile (const juce::File& file);
} // namespace ivra::settings
