#include "settings/Settings.h"

#include "readers/BoundedFile.h"
#include "settings/SettingsDocument.h"
#include "settings/SettingsFileLock.h"
#include "settings/SettingsStore.h"

#include <optional>

namespace ivra::settings
{
namespace
{
juce::StringArray splitList (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text); // ends at LF, CR or CR LF
    lines.removeEmptyStrings (true);
    return lines;
}

size_t valueBytesBound (const juce::String& key, const juce::String& value)
{
    juce::StringPairArray one (false);
    one.set (key, value);
    return settingsFileBytesBound (one) - settingsFileBytesBound (juce::StringPairArray (false));
}

// Brings the store's values up to the file when another process wrote it since this store last
// read or wrote it; changes not yet written are laid over what was read. A file the reader
// refuses is set aside, and the store keeps its own values, which its next write puts where the
// file was.
void takeInOtherWriters (juce::PropertiesFile& store, StoreState& state)
{
    const auto file = store.getFile();
    if (file == juce::File() || readers::stampOf (file) == state.stamp)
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
    const SettingsFileLock fileLock (store->getFile().getParentDirectory());
    if (fileLock.mayWrite())
        takeInOtherWriters (*store, state);

    auto& values = store->getAllProperties();
    const bool had = values.containsKey (key);
    const auto before = values[key];
    const auto changed = change (before);
    if (! changed.has_value() || (had && *changed == before))
        return true;
    const auto& after = *changed;

    // The file may not grow past what every version's reader takes back; a change that shrinks it
    // (a favourite removed from a long list an earlier version wrote) is always taken.
    const auto sizeBefore = settingsFileBytesBound (values);
    const auto sizeAfter = sizeBefore - (had ? valueBytesBound (key, before) : 0) + valueBytesBound (key, after);
    if ((sizeAfter > maxWrittenSettingsBytes && sizeAfter > sizeBefore)
        || (! had && values.size() + 1 > maxWrittenSettingsKeys))
        return false;

    values.set (key, after);
    if (fileLock.mayWrite() && store->save())
    {
        state.unwritten.clear();
        state.stamp = readers::stampOf (store->getFile());
        store->setNeedsToBeSaved (false);
        return true;
    }

    if (ifNotWritten == IfNotWritten::keepForNextWrite)
        state.unwritten.set (key, after);
    else if (had)
        values.set (key, before);
    else
        values.remove (juce::StringRef (key));

    store->setNeedsToBeSaved (state.unwritten.size() > 0);
    return false;
}
} // namespace

bool storeSetting (const juce::String& key, const juce::var& value, IfNotWritten ifNotWritten)
{
    const auto text = value.toString();
    return changeValue (key, [&text] (const juce::String&) { return std::optional<juce::String> (text); }, ifNotWritten);
}

bool changeSettingsList (const juce::String& key, const std::function<void (juce::StringArray&)>& change, IfNotWritten ifNotWritten)
{
    return changeValue (key, [&change] (const juce::String& before) -> std::optional<juce::String>
    {
        const auto stored = splitList (before);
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
    if (state.unwritten.size() > 0 && store.getFile() != juce::File())
    {
        const SettingsFileLock fileLock (store.getFile().getParentDirectory());
        if (fileLock.mayWrite())
        {
            takeInOtherWriters (store, state);
            store.save();
        }
    }
    state.unwritten.clear();
    // Whatever could not be written now is not written behind the lock's back by the store's
    // destructor either.
    store.setNeedsToBeSaved (false);
}
} // namespace ivra::settings
