#include "settings/Settings.h"

#include "readers/BoundedFile.h"
#include "readers/FileWrites.h"
#include "settings/SettingsDocument.h"
#include "settings/SettingsFileLock.h"
#include "settings/SettingsStore.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>

namespace ivra::settings
{
namespace
{
// A write that finds the file replaced between its read and its rename (by a writer that takes no
// lock: an earlier version) does its change again on what is there, this many times at most.
constexpr int maxWriteAttempts = 4;

// Under the lock between processes: brings what the store knows of the file up to the file when
// another process wrote it since this store last read or wrote it, setting a refused file aside.
// A file that is there but cannot be read is never written over: the write says so instead.
WriteProblem takeInOtherWriters (juce::PropertiesFile& store, StoreState& state)
{
    std::optional<readers::FileStamp> known;
    {
        const juce::ScopedLock sl (store.getLock());
        if (! state.hasFile)
            return WriteProblem::failed;
        known = state.stamp;
    }
    const auto file = settingsFile();
    if (readers::stampOf (file) == known)
        return WriteProblem::none;

    auto admitted = admitSettingsFile (file);
    switch (admitted.kind)
    {
        case AdmittedFile::accepted:
        // Nothing readable is there any more: what this store holds is all that is left of the
        // settings, and its next write puts it back.
        case AdmittedFile::missing:
        case AdmittedFile::setAside: break;
        case AdmittedFile::unreadable:
        case AdmittedFile::stuck: return WriteProblem::failed;
    }
    const juce::ScopedLock sl (store.getLock());
    if (admitted.kind == AdmittedFile::accepted)
        state.onDisk = std::move (admitted.values);
    state.stamp = admitted.stamp;
    state.refusedStamp.reset();
    ++state.generation;
    rebuildValues (store, state);
    return WriteProblem::none;
}

// The file never grows past what every version's reader takes back (maxWrittenSettingsBytes): a
// list stops short of it by the room the other values need, and the other values stop at it. A
// file already beyond it, which only an earlier version or a person can have made, still takes a
// switch, flag or record, within what this version's reader takes; any file may shrink.
WriteProblem sizeProblem (size_t size, size_t sizeOnDisk, Growth growth)
{
    if (size <= sizeOnDisk)
        return WriteProblem::none;
    if (size <= (growth == Growth::list ? maxListGrowthBytes : maxWrittenSettingsBytes))
        return WriteProblem::none;
    const bool smallOnLarge = growth == Growth::smallValue && sizeOnDisk > maxWrittenSettingsBytes
                              && size - sizeOnDisk <= maxSmallValueBytes && size <= maxSettingsFileBytes;
    return smallOnLarge ? WriteProblem::none : WriteProblem::tooLarge;
}

// The same for the number of keys, which only a new key raises.
WriteProblem keyCountProblem (int keysBefore, Growth growth)
{
    const int keys = keysBefore + 1;
    if (keys <= maxWrittenSettingsKeys)
        return WriteProblem::none;
    const bool smallOnLarge = growth == Growth::smallValue && keysBefore > maxWrittenSettingsKeys && keys <= maxSettingsKeys;
    return smallOnLarge ? WriteProblem::none : WriteProblem::tooLarge;
}

// Writes the values as the settings file, through a temporary file so that a failed write leaves
// the file as it was. The rename happens only while the file is still the version the values were
// read from (readFrom); changedMeanwhile tells when it was not. written is the new version.
WriteProblem writeSettingsFile (const juce::MemoryBlock& text, const std::optional<readers::FileStamp>& readFrom,
                                readers::FileStamp& written, bool& changedMeanwhile)
{
    const auto file = settingsFile();
    if (const auto problem = makeSettingsFolder (file.getParentDirectory()); problem != WriteProblem::none)
        return problem;

    return readers::replaceFileContent (file, text.getData(), text.getSize(), [&file, &readFrom, &changedMeanwhile]
    {
        changedMeanwhile = readers::stampOf (file) != readFrom;
        return ! changedMeanwhile;
    }, &written);
}

// One change on the writer's thread: under the lock between processes, what other processes
// wrote is taken in first, then the change is made on what the file holds and the file is written
// at once; the values the file did not hold yet (unwritten) go with it.
WriteProblem writeChange (PendingChange& pending, int lockWaitMs)
{
    auto& store = *pending.store;
    auto& state = storeState();
    const auto& key = pending.key;
    if (key.isEmpty())
    {
        const juce::ScopedLock sl (store.getLock());
        if (state.unwritten.size() == 0 && ! state.refusedStamp.has_value())
            return WriteProblem::none;
    }
    const SettingsFileLock fileLock (settingsFolder(), lockWaitMs);

    for (int attempt = 1;; ++attempt)
    {
        auto problem = fileLock.problem();
        if (problem == WriteProblem::none)
            problem = takeInOtherWriters (store, state);
        else
            takeInWithoutSettingAside (store, state);

        juce::StringPairArray values;
        std::optional<readers::FileStamp> readFrom;
        bool hasUnwritten = false;
        {
            const juce::ScopedLock sl (store.getLock());
            values = state.onDisk;
            values.addArray (state.unwritten);
            hasUnwritten = state.unwritten.size() > 0;
            readFrom = state.stamp;
        }

        std::optional<juce::String> changed;
        bool had = false;
        if (key.isNotEmpty())
        {
            had = values.containsKey (key);
            const auto before = values[key];
            const auto keysBefore = values.size();
            changed = pending.change (before);
            if (changed.has_value() && ! (had && *changed == before))
            {
                values.set (key, *changed);
                if (problem == WriteProblem::none && ! had)
                    problem = keyCountProblem (keysBefore, pending.growth);
            }
            else
            {
                changed.reset();
            }
        }
        // Nothing to write: the change is there already, or there is no change and nothing waits.
        if (! changed.has_value() && ! hasUnwritten)
            return key.isEmpty() ? problem : WriteProblem::none;

        bool changedMeanwhile = false;
        readers::FileStamp written;
        if (problem == WriteProblem::none)
        {
            const auto text = writeSettingsDocument (values);
            const auto sizeOnDisk = readFrom.has_value() ? (size_t) readFrom->size : (size_t) 0;
            problem = sizeProblem (text.getSize(), sizeOnDisk, pending.growth);
            if (problem == WriteProblem::none)
                problem = writeSettingsFile (text, readFrom, written, changedMeanwhile);
        }

        const juce::ScopedLock sl (store.getLock());
        if (problem == WriteProblem::none)
        {
            state.onDisk = std::move (values);
            state.stamp = written;
            state.refusedStamp.reset();
            state.unwritten.clear();
            ++state.generation;
            return WriteProblem::none;
        }
        const bool again = changedMeanwhile && attempt < maxWriteAttempts;
        if (! again)
        {
            if (changed.has_value() && pending.ifNotWritten == IfNotWritten::keepForNextWrite)
                state.unwritten.set (key, *changed);
            return problem;
        }
    }
}

// The caller's side of a change: it shows in the store's values at once, goes to the writer, and
// a change a person made is waited for within the bound.
WriteProblem changeValue (const juce::String& key, PendingChange::Change change, IfNotWritten ifNotWritten, Growth growth)
{
    if (key.isEmpty())
        return WriteProblem::failed;

    auto& store = openedStore();
    auto& state = storeState();
    auto pending = std::make_shared<PendingChange>();
    pending->key = key;
    pending->change = std::move (change);
    pending->ifNotWritten = ifNotWritten;
    pending->growth = growth;
    pending->store = &store;
    {
        // The writer takes the changes in the order the values show them.
        const juce::ScopedLock sl (store.getLock());
        state.pending.push_back (pending);
        rebuildValues (store, state);
        state.writer.hand (pending);
    }
    if (ifNotWritten == IfNotWritten::keepForNextWrite || ! state.writer.waitFor (*pending, state.writer.callerWaitMs.load()))
        return WriteProblem::none;
    return pending->problem;
}
} // namespace

void rebuildValues (juce::PropertiesFile& store, StoreState& state)
{
    auto& values = store.getAllProperties();
    values = state.onDisk;
    values.addArray (state.unwritten);
    for (const auto& pending : state.pending)
    {
        const auto& key = pending->key;
        if (key.isEmpty())
            continue;
        if (const auto changed = pending->change (values[key]); changed.has_value())
            values.set (key, *changed);
    }
}

WriteProblem writePendingChange (PendingChange& pending, int lockWaitMs)
{
    const auto problem = writeChange (pending, lockWaitMs);
    auto& store = *pending.store;
    auto& state = storeState();
    const juce::ScopedLock sl (store.getLock());
    const auto it = std::find_if (state.pending.begin(), state.pending.end(), [&pending] (const auto& p) { return p.get() == &pending; });
    if (it != state.pending.end())
        state.pending.erase (it);
    rebuildValues (store, state);
    return problem;
}

WriteProblem storeSetting (const juce::String& key, const juce::var& value, IfNotWritten ifNotWritten)
{
    const auto text = value.toString();
    return changeValue (key, [text] (const juce::String&) { return std::optional<juce::String> (text); }, ifNotWritten,
                        Growth::smallValue);
}

WriteProblem changeSettingsList (const juce::String& key, const std::function<void (juce::StringArray&)>& change,
                                 IfNotWritten ifNotWritten)
{
    return changeValue (key, [change] (const juce::String& before) -> std::optional<juce::String>
    {
        const auto stored = splitSettingsList (before);
        auto list = stored;
        change (list);
        // A list the change left as it was is not written, not even in a tidier form.
        if (list == stored)
            return std::nullopt;
        return list.joinIntoString ("\n");
    }, ifNotWritten, Growth::list);
}

// The writer's thread.

namespace
{
void holdWriterAtExit()
{
    storeState().writer.holdAtExit();
}
} // namespace

void SettingsWriter::hand (std::shared_ptr<PendingChange> change)
{
    // The writer names the file's keys from JUCE's pool of names: made before the hold is
    // registered, the pool is destroyed after the hold at exit, not under a write.
    static const bool held = (juce::ignoreUnused (juce::StringPool::getGlobalPool()), std::atexit (holdWriterAtExit) == 0);
    juce::ignoreUnused (held);

    const std::scoped_lock sl (mutex);
    queue.push_back (std::move (change));
    // While the thread is being stopped it writes what comes meanwhile too, or stop starts another.
    if (! thread.joinable() && ! stopping && ! exiting)
        thread = std::thread ([this] { run(); });
    wake.notify_one();
}

void SettingsWriter::holdAtExit()
{
    std::thread ending;
    {
        std::unique_lock sl (mutex);
        exiting = stopping = true;
        stopBy = std::chrono::steady_clock::now() + std::chrono::milliseconds (releaseWaitMs);
        wake.notify_one();
        if (finished.wait_until (sl, stopBy, [this] { return ! busy && (queue.empty() || ! thread.joinable()); }))
            ending = std::move (thread);
    }
    // Done within the bound: the thread has only to return.
    if (ending.joinable())
        ending.join();
}

bool SettingsWriter::waitFor (PendingChange& change, int ms)
{
    std::unique_lock sl (mutex);
    if (! finished.wait_for (sl, std::chrono::milliseconds (ms), [&change] { return change.done; }))
        change.callerGone = true;
    return change.done;
}

void SettingsWriter::waitForAll()
{
    std::unique_lock sl (mutex);
    finished.wait (sl, [this] { return queue.empty() && ! busy; });
}

void SettingsWriter::stop()
{
    {
        const std::scoped_lock sl (mutex);
        stopping = true;
        stopBy = std::chrono::steady_clock::now() + std::chrono::milliseconds (releaseWaitMs);
    }
    for (;;)
    {
        std::thread ending;
        {
            const std::scoped_lock sl (mutex);
            ending = std::move (thread);
            wake.notify_one();
        }
        if (ending.joinable())
            ending.join();

        const std::scoped_lock sl (mutex);
        if (queue.empty())
        {
            stopping = false;
            return;
        }
        // Handed after the thread had ended: written by one more that ends when it is done.
        thread = std::thread ([this] { run(); });
    }
}

void SettingsWriter::run()
{
    juce::Thread::setCurrentThreadName ("KROB settings");
    std::unique_lock sl (mutex);
    for (;;)
    {
        wake.wait (sl, [this] { return stopping || ! queue.empty(); });
        if (queue.empty())
            return;
        auto change = queue.front();
        queue.pop_front();
        busy = true;
        // What is still queued when the store is let go waits for the lock a shorter time, all of
        // it together: the host is waiting for the last instance to go.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (stopBy - std::chrono::steady_clock::now()).count();
        const int waitMs = stopping ? (int) std::max<decltype (left)> (0, left) : lockWaitMs.load();
        sl.unlock();
        const auto problem = writePendingChange (*change, waitMs);
        sl.lock();
        busy = false;
        change->problem = problem;
        change->done = true;
        finished.notify_all();
        if (change->callerGone && problem != WriteProblem::none && change->ifNotWritten == IfNotWritten::undo
            && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            tellLateNotKept (change->key, problem);
    }
}
} // namespace ivra::settings
