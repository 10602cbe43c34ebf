#include "settings/Settings.h"

#include "readers/BoundedFile.h"
#include "readers/FileWrites.h"
#include "settings/SettingsDocument.h"
#include "settings/SettingsFileLock.h"
#include "settings/SettingsStore.h"

#include <optional>

namespace ivra::settings
{
namespace
{
// A write that finds the file replaced between its read and its rename (by a writer that takes no
// lock: an earlier version) does its change again on what is there, this many times at most.
constexpr int maxWriteAttempts = 4;

// What a change does to the file's size: a list can grow it by any amount, the other values (a
// switch, a flag, a record) by a few dozen bytes.
enum class Growth
{
    list,
    smallValue
};

// Under the lock between processes: brings the store's values up to the file when another process
// wrote it since this store last read or wrote it, setting a refused file aside; changes not yet
// written are laid over what was read. A file that is there but cannot be read is never written
// over: the write says so instead.
WriteProblem takeInOtherWriters (juce::PropertiesFile& store, StoreState& state)
{
    if (! state.hasFile)
        return WriteProblem::failed;
    const auto file = settingsFile();
    if (readers::stampOf (file) == state.stamp)
        return WriteProblem::none;

    auto admitted = admitSettingsFile (file);
    auto& values = store.getAllProperties();
    switch (admitted.kind)
    {
        case AdmittedFile::accepted: values = std::move (admitted.values); break;
        // Nothing readable is there any more: what this store holds is all that is left of the
        // settings, and its next write puts it back.
        case AdmittedFile::missing:
        case AdmittedFile::setAside: break;
        case AdmittedFile::unreadable:
        case AdmittedFile::stuck: return WriteProblem::failed;
    }
    state.stamp = admitted.stamp;
    state.refusedStamp.reset();
    values.addArray (state.unwritten);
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
// the file as it was, and records its new version. The rename happens only while the file is still
// the version the values were read from; changedMeanwhile tells when it was not.
WriteProblem writeSettingsFile (const juce::MemoryBlock& text, StoreState& state, bool& changedMeanwhile)
{
    const auto file = settingsFile();
    if (const auto problem = makeSettingsFolder (file.getParentDirectory()); problem != WriteProblem::none)
        return problem;

    const auto readFrom = state.stamp;
    readers::FileStamp written;
    const auto problem = readers::replaceFileContent (file, text.getData(), text.getSize(), [&file, &readFrom, &changedMeanwhile]
    {
        changedMeanwhile = readers::stampOf (file) != readFrom;
        return ! changedMeanwhile;
    }, &written);

    if (problem == WriteProblem::none)
    {
        state.stamp = written;
        state.refusedStamp.reset();
    }
    return problem;
}

// Writes the store's values as they are, within the bounds. Under both locks.
WriteProblem writeValues (const juce::StringPairArray& values, StoreState& state, Growth growth, bool& changedMeanwhile)
{
    const auto text = writeSettingsDocument (values);
    const auto sizeOnDisk = state.stamp.has_value() ? (size_t) state.stamp->size : (size_t) 0;
    if (const auto problem = sizeProblem (text.getSize(), sizeOnDisk, growth); problem != WriteProblem::none)
        return problem;
    return writeSettingsFile (text, state, changedMeanwhile);
}

// One change of one key: under the store's lock and the lock between processes, what other
// processes wrote is taken in first, then the new text is worked out from the key's current text
// (empty when absent; no text: nothing to change) and the file is written at once.
using Change = std::function<std::optional<juce::String> (const juce::String&)>;

WriteProblem changeValue (const juce::String& key, const Change& change, IfNotWritten ifNotWritten, Growth growth)
{
    if (key.isEmpty())
        return WriteProblem::failed;

    auto& store = openedStore();
    auto& state = storeState();
    const juce::ScopedLock sl (store.getLock());
    const SettingsFileLock fileLock (settingsFolder());
    auto& values = store.getAllProperties();

    for (int attempt = 1;; ++attempt)
    {
        auto problem = fileLock.problem();
        if (problem == WriteProblem::none)
            problem = takeInOtherWriters (store, state);
        else
            takeInWithoutSettingAside (store, state);

        const bool had = values.containsKey (key);
        const auto before = values[key];
        const auto keysBefore = values.size();
        const auto changed = change (before);
        if (! changed.has_value() || (had && *changed == before))
            return WriteProblem::none;

        values.set (key, *changed);
        if (problem == WriteProblem::none && ! had)
            problem = keyCountProblem (keysBefore, growth);
        bool changedMeanwhile = false;
        if (problem == WriteProblem::none)
            problem = writeValues (values, state, growth, changedMeanwhile);
        if (problem == WriteProblem::none)
        {
            state.unwritten.clear();
            return WriteProblem::none;
        }

        const bool again = changedMeanwhile && attempt < maxWriteAttempts;
        if (ifNotWritten == IfNotWritten::keepForNextWrite && ! again)
            state.unwritten.set (key, *changed);
        else if (had)
            values.set (key, before);
        else
            values.remove (juce::StringRef (key));
        if (! again)
            return problem;
    }
}
} // namespace

WriteProblem storeSetting (const juce::String& key, const juce::var& value, IfNotWritten ifNotWritten)
{
    const auto text = value.toString();
    return changeValue (key, [&text] (const juce::String&) { return std::optional<juce::String> (text); }, ifNotWritten,
                        Growth::smallValue);
}

WriteProblem changeSettingsList (const juce::String& key, const std::function<void (juce::StringArray&)>& change,
                                 IfNotWritten ifNotWritten)
{
    return changeValue (key, [&change] (const juce::String& before) -> std::optional<juce::String>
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

void writeUnwrittenBeforeRelease (juce::PropertiesFile& store)
{
    auto& state = storeState();
    const juce::ScopedLock sl (store.getLock());
    if (state.unwritten.size() > 0 && state.hasFile)
    {
        const SettingsFileLock fileLock (settingsFolder());
        bool changedMeanwhile = true;
        for (int attempt = 0; attempt < maxWriteAttempts && changedMeanwhile && fileLock.isHeld(); ++attempt)
        {
            changedMeanwhile = false;
            if (takeInOtherWriters (store, state) == WriteProblem::none)
                writeValues (store.getAllProperties(), state, Growth::smallValue, changedMeanwhile);
        }
    }
    state.unwritten.clear();
}
} // namespace ivra::settings
