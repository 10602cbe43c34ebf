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

    // Under the store's own lock: the version of the file that the store's values came from or
    // were last written to (empty: no file was there), and the values of keepForNextWrite changes
    // that the file does not hold yet.
    std::optional<readers::FileStamp> stamp;
    juce::StringPairArray unwritten { false };
};

StoreState& storeState();

// The settings file itself.
juce::File settingsFile();

// What getSettings needs from the writers: writes what the file does not hold yet, under the lock
// between processes, before the store is let go.
void writeUnwrittenBeforeRelease (juce::PropertiesFile& store);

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

    // JUCE's store reads its file in its constructor, with parsers that cannot take a hostile
    // file; only a file that is not stuck may be given to it.
    bool mayGoToStore() const noexcept { return kind != stuck; }
};

AdmittedFile admitSettingsFile (const juce::File& file);
} // namespace ivra::settings
