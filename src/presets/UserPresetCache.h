#pragma once

#include "parameters/ParameterTable.h"
#include "presets/PresetFiles.h"
#include "presets/PresetFolder.h"
#include "readers/BoundedFile.h"

#include <array>
#include <bitset>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

// What the process has read of the user presets, shared by every instance: a library of thousands
// of files is read once, and after that only the files whose stamp changed. Reading the whole
// folder runs on a thread of the cache's own, never on the message thread; a change this process
// makes to a file is taken in at once. Only what the lists and the browser show of each file is
// kept, never its text.
namespace solbrak
{
// One user preset file as it was when last read.
struct UserPresetRecord
{
    juce::String name; // the preset's name, as listUserPresets() gives it
    std::string path;  // the file's path, in the bytes the file system holds
    std::optional<ivra::readers::FileStamp> stamp; // of the file that was read; empty when nothing could be
    bool readable = false;                         // false: the file is no preset the reader takes
    PresetMeta meta;
    // The values the file stores for the parameters, by their place in the parameter table, as
    // the parameters take them (a number a float cannot hold is kept as not finite).
    std::array<float, (size_t) numParameters> values {};
    std::bitset<(size_t) numParameters> stored;

    // The stored values by parameter id, as readPresetFile gives them.
    juce::NamedValueSet valueSet() const;
    // The stored value of one parameter, if the file has one.
    std::optional<float> value (const char* parameterId) const;
};

// The records of a listing by name, made at the first look-up: the favourites and recent lists
// ask for thousands of names at every paint. A copy of a listing starts without one.
class UserPresetNameIndex
{
public:
    UserPresetNameIndex() = default;
    UserPresetNameIndex (const UserPresetNameIndex&) {}
    UserPresetNameIndex& operator= (const UserPresetNameIndex&);

    const UserPresetRecord* find (const std::vector<std::shared_ptr<const UserPresetRecord>>& presets,
                                  const juce::String& name) const;

private:
    mutable std::mutex mutex;
    mutable bool made = false;
    mutable std::unordered_map<juce::String, const UserPresetRecord*> byName;
};

struct UserPresetListing
{
    // In the order of listUserPresets(), unreadable files included, so that a position here is a
    // position in that list.
    std::vector<std::shared_ptr<const UserPresetRecord>> presets;
    // False until the whole folder has been read once; until then presets holds the files read so far.
    bool complete = false;
    // Changes with every listing the cache hands out; never the same twice in a process.
    juce::uint64 version = 0;

    // The record listed under exactly this name, if any. Any thread.
    const UserPresetRecord* listedUnder (const juce::String& name) const { return index.find (presets, name); }
    UserPresetNameIndex index;
};

// The listing as last read; never null, empty before the first reading. Any thread.
std::shared_ptr<const UserPresetListing> cachedUserPresets();

// Asks the cache's thread to read the folder again: files that are new or whose stamp changed are
// read, files that are gone are dropped. While the first reading runs, what was read so far (the
// first of the list in its order) is handed out every quarter of a second or thousand files. Each
// listing handed out is announced as presetFilesChanged. Returns at once, unless no thread can be
// started: then the folder is read on the calling thread. Any thread.
void rereadUserPresets();

// Waits up to maxWaitMs for the cache to have read the whole folder once; true when it has. A
// small library is then there in full when a list opens, and a large one fills in after.
bool awaitUserPresets (int maxWaitMs);

// The folder read now, on the calling thread, reading only what changed since the cache read it;
// for callers that need the folder as it is (the catalogue). Any thread.
std::shared_ptr<const UserPresetListing> readUserPresetsNow();

// This process wrote, moved or removed this preset's file: the cache takes it in now, and
// announces it. Called by the preset file operations. Any thread.
void userPresetFileChanged (const UserPresetFile& file);

// Whether the user preset of this name is still there: another instance or process may have
// renamed or deleted it since a list showed it.
bool userPresetIsThere (const juce::String& name);

// For tests: runs on the reading's thread once a reading has listed the folder, before it reads
// any file, so that a test can change the folder while a reading runs. Empty: nothing runs.
void setUserPresetListingHook (std::function<void()> afterListing);

// The last instance is going: the cache's thread is stopped, waiting up to maxWaitMs for a
// reading under way to give up, and what was read is let go. True when no thread is left. A
// reading hears the stop between any two entries of the folder's listing, through its sort and
// between any two files, so it gives up within one call to the disk. The module's own teardown
// waits for the thread however long that call takes.
bool releaseUserPresetCache (int maxWaitMs = 100);
} // namespace solbrak
