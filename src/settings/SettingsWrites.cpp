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
// Brings the store's values up to the file when another process wrote it since this store last
// read or wrote it; changes not yet written are laid over what was read. A file the reader
// refuses is set aside, and the store keeps its own values, which its next write puts where the
// file was.
void takeInOtherWriters (juce::PropertiesFile& store, StoreState& state)
{
    const auto file = settingsFile();
    if (! state.hasFile || readers::stampOf (file) == state.stamp)
        return;

    auto admitted = admitSettingsFile (file);
    auto& values = store.getAllProperties();
    switch (admitted.kind)
    {
        case AdmittedFile::accepted: values = std::move (admitted.values); break;
        // Nothing readable is there: what this store holds is all that is left of the settings,
        // and its next write puts it back.
        case AdmittedFile::missing:
        case AdmittedFile::unreadable:
        case AdmittedFile::setAside: break;
        case AdmittedFile::stuck: return; // the write that follows fails and says so
    }
    state.stamp = admitted.stamp;
    values.addArray (state.unwritten);
}

// One change of one key: under the store's lock and the lock between processes, what other
// processes wrote is taken in first, then the new text is worked out from the key's current text
// (empty when absent; no text: nothing to change) and the file is written at once.
using Change = std::function<std::optional<juce::String> (const juce::String&)>;

bool changeValue (const juce::String& key, const Change& change, IfNotWritten ifNotWritten)
{
    if (key.isEmpty())
        return false;

    auto* store = getSettings();
    auto& state = storeState();
    const juce::ScopedLock sl (store->getLock());
    const SettingsFileLock fileLock (settingsFolder());
    if (fileLock.mayWrite())
        takeInOtherWriters (*store, state);

    auto& values = store->getAllProperties();
    const bool had = values.containsKey (key);
    const auto before = values[key];
    const auto changed = change (before);
    if (! changed.has_value() || (had && *changed == before))
        return true;

    if (! had && values.size() + 1 > maxWrittenSettingsKeys)
        return false;

    values.set (key, *changed);
    if (state.hasFile && fileLock.mayWrite() && writeSettingsFile (values, state))
    {
        state.unwritten.clear();
        return true;
    }

    if (ifNotWritten == IfNotWritten::keepForNextWrite)
        state.unwritten.set (key, *changed);
    else if (had)
        values.set (key, before);
    else
        values.remove (juce::StringRef (key));
    return false;
}
} // namespace

bool writeSettingsFile (const juce::StringPairArray& values, StoreState& state)
{
    const auto text = writeSettingsDocument (values);
    // The file may not grow past what every version's reader takes back; a change that shrinks one
    // an earlier version wrote beyond that (a favourite removed from a very long list) is taken.
    const auto onDisk = state.stamp.has_value() ? (size_t) state.stamp->size : (size_t) 0;
    if (text.getSize() > maxWrittenSettingsBytes && text.getSize() > onDisk)
        return false;

    const auto file = settingsFile();
    if (! file.getParentDirectory().createDirectory())
        return false;

    if (readers::replaceFileContent (file, text.getData(), text.getSize()) != readers::WriteProblem::none)
        return false;

    state.stamp = readers::stampOf (file);
    return true;
}

bool storeSetting (const juce::String& key, const juce::var& value, IfNotWritten ifNotWritten)
{
    const auto text = value.toString();
    return changeValue (key, [&text] (const juce::String&) { return std::optional<juce::String> (text); }, ifNotWritten);
}

bool changeSettingsList (const juce::String& key, const std::function<void (juce::StringArray&)>& change, IfNotWritten ifNotWritten)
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
    }, ifNotWritten);
}

bool writeSettingsList (const juce::String& key, const juce::StringArray& list, IfNotWritten ifNotWritten)
{
    const auto text = list.joinIntoString ("\n");
    return changeValue (key, [&text] (const juce::String&) { return std::optional<juce::String> (text); }, ifNotWritten);
}

void writeUnwrittenBeforeRelease (juce::PropertiesFile& store)
{
    auto& state = storeState();
    const juce::ScopedLock sl (store.getLock());
    if (state.unwritten.size() > 0 && state.hasFile)
    {
        const SettingsFileLock fileLock (settingsFolder());
        if (fileLock.mayWrite())
        {
            takeInOtherWriters (store, state);
            writeSettingsFile (store.getAllProperties(), state);
        }
    }
    state.unwritten.clear();
}
} // namespace ivra::settings
