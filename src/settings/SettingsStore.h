#pragma once

#include "readers/BoundedFile.h"
#include "readers/FileWrites.h"
#include "settings/Settings.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// The store's process-wide state, shared by its creation, its reads and its writers; not for
// other layers.
namespace ivra::settings
{
// What a change does to the file's size: a list can grow it by any amount, the other values (a
// switch, a flag, a record) by a few dozen bytes.
enum class Growth
{
    list,
    smallValue
};

// One change of one key, handed to the store's writer: the new text worked out from the key's
// current text (empty when absent; no text: nothing to change). An empty key changes nothing: the
// writer takes in what is on disk under the lock between processes (setting a refused file aside)
// and writes what the file does not hold yet.
struct PendingChange
{
    using Change = std::function<std::optional<juce::String> (const juce::String&)>;

    juce::String key;
    Change change;
    IfNotWritten ifNotWritten = IfNotWritten::keepForNextWrite;
    Growth growth = Growth::smallValue;
    juce::PropertiesFile* store = nullptr;

    // Under the writer's mutex.
    bool done = false;
    bool callerGone = false; // the caller stopped waiting: a failure is told later
    readers::WriteProblem problem = readers::WriteProblem::none;
};

// The thread that writes the settings file, so that no caller waits for the lock between
// processes or the disk longer than it chooses to; changes are written one after another in the
// order they came.
class SettingsWriter
{
public:
    // The bound on the wait for another process's change: far longer than any change takes, so
    // that the writer gives up only on a process that hangs with the lock. Tests shorten it.
    static constexpr int maxLockWaitMs = 3000;
    std::atomic<int> lockWaitMs { maxLockWaitMs };
    // All that is still queued when the store is let go waits this long together.
    static constexpr int releaseWaitMs = 1000;
    // How long a person's change is waited for. Tests that read the file right after a change
    // lengthen it, so that a slow machine does not leave the change still being written.
    std::atomic<int> callerWaitMs { maxChangeWaitMs };

    ~SettingsWriter() { stop(); }

    void hand (std::shared_ptr<PendingChange> change);
    // Whether the change was done within the time; otherwise its caller is gone.
    bool waitFor (PendingChange& change, int ms);
    // Until every change handed so far is done.
    void waitForAll();
    // Writes what is still queued, then ends the thread.
    void stop();
    // At exit(), before the static objects a write uses go: what is queued gets the time a release
    // gives it, and no thread starts from then on. A write the disk holds longer goes on alone.
    void holdAtExit();

private:
    void run();

    std::mutex mutex;
    std::condition_variable wake, finished;
    std::deque<std::shared_ptr<PendingChange>> queue;
    bool stopping = false, busy = false, exiting = false;
    std::chrono::steady_clock::time_point stopBy;
    std::thread thread;
};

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
    // What the file held when it was last read or written, and a count that moves on whenever
    // that changes: a read that took a file in without any lock keeps it only while the count is
    // the one it started from. The store's values are these, the unwritten values laid over them,
    // then every change still with the writer, in order.
    juce::StringPairArray onDisk { false };
    std::uint64_t generation = 0;
    std::deque<std::shared_ptr<PendingChange>> pending;

    // Found once: each look at the user's folders reads and parses their configuration file.
    std::once_flag fileFound;
    juce::File file;

    // Last, so that it ends first: its thread uses everything above.
    SettingsWriter writer;
};

StoreState& storeState();

// JUCE's store that holds the values and their lock, created (reading the file) on first use.
juce::PropertiesFile& openedStore();

// The settings file itself.
juce::File settingsFile();

// Under the store's lock: its values made again from what is on disk, the unwritten values and
// the changes still with the writer.
void rebuildValues (juce::PropertiesFile& store, StoreState& state);

// On the writer's thread: does one change under the lock between processes; its result.
readers::WriteProblem writePendingChange (PendingChange& change, int lockWaitMs);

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
// processes and without holding the store's lock while the file is read: a refused file is left
// for the next write, which sets it aside under that lock.
void takeInWithoutSettingAside (juce::PropertiesFile& store, StoreState& state);

// Tells the late listener, on the message thread, of a change that was not kept after its caller
// stopped waiting.
void tellLateNotKept (const juce::String& key, readers::WriteProblem problem);

// Removes what writes cut short by a crash left in the settings folder, when it is old enough that
// no write can still own it: this store's temporary files and those of earlier versions
// ("settings_temp" and hex digits, JUCE's naming).
void removeStaleSettingsLeftovers (const juce::File& folder);
} // namespace ivra::settings
