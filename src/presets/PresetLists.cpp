#include "presets/PresetLists.h"

#include "presets/FactoryPresets.h"
#include "presets/PresetChanges.h"
#include "presets/LoadedPreset.h"
#include "presets/PresetFiles.h"
#include "presets/UserPresetKeys.h"
#include "settings/Settings.h"

namespace solbrak
{
namespace
{
using ivra::readers::WriteProblem;
using ivra::settings::IfNotWritten;

constexpr int maxRecentPresets = 10;

// The lists are stored one entry per line; an entry holding a line break would come back as
// two entries. Only a key that can name a preset is kept: a file's (see UserPresetKeys.h), or
// "U:" or "F:" and a name no longer than any preset's.
bool isStorableKey (const juce::String& entry)
{
    if (entry.startsWith ("U:/"))
        return ! fileNameOfHex (entry.substring (3)).empty();
    return entry.isNotEmpty() && ! entry.containsAnyOf ("\r\n") && entry.length() <= 2 + maxPresetNameChars;
}

// The list with what an earlier version stored by a name read from other bytes given as its
// file's key. Where that changed an entry, the list is stored so, once: the entry then stays
// with that file whatever files come or go later. Nobody asked for it, so a change the file could
// not take goes with the next change that is kept.
juce::StringArray readWithFileKeys (const char* listKey)
{
    const auto stored = ivra::settings::readSettingsList (listKey);
    const auto keys = withFileKeys (stored);
    if (keys == stored)
        return keys;
    // The entries are translated here, once: the change runs again on the store's writer, when
    // another file may have taken the name the entry was read as.
    juce::StringArray from, to;
    for (int i = 0; i < stored.size(); ++i)
        if (keys[i] != stored[i])
        {
            from.add (stored[i]);
            to.add (keys[i]);
        }
    ivra::settings::changeSettingsList (listKey, [from, to] (juce::StringArray& list)
    {
        for (int i = 0; i < from.size(); ++i)
            if (const auto index = list.indexOf (from[i]); index >= 0)
            {
                if (list.contains (to[i]))
                    list.remove (index);
                else
                    list.set (index, to[i]);
            }
    }, IfNotWritten::keepForNextWrite);
    return keys;
}

// Every list write is told to the other instances, kept or not: one that could not be kept may
// still have changed what this process holds.
WriteProblem announced (WriteProblem problem)
{
    announcePresetChange (presetListsChanged);
    return problem;
}
} // namespace

juce::StringArray favouritePresets()
{
    return readWithFileKeys (favouritesKey);
}

WriteProblem setFavourite (const juce::String& key, bool favourite)
{
    if (! isStorableKey (key))
        return WriteProblem::failed;

    // A star an earlier version stored under a name that now leads to this file goes as well.
    juce::StringArray earlier;
    if (! favourite)
        for (const auto& entry : ivra::settings::readSettingsList (favouritesKey))
            if (entry != key && withFileKeys ({ entry })[0] == key)
                earlier.add (entry);

    return announced (ivra::settings::changeSettingsList (favouritesKey, [key, favourite, earlier] (juce::StringArray& list)
    {
        if (! favourite)
        {
            list.removeString (key);
            for (const auto& entry : earlier)
                list.removeString (entry);
        }
        else if (! list.contains (key))
            list.add (key);
    }));
}

juce::StringArray recentPresetKeys()
{
    return readWithFileKeys (recentPresetsKey);
}

bool addRecentPreset (bool user, const juce::String& name)
{
    const auto key = user ? userPresetKeyOfName (name) : presetListKey (false, name);
    if (! isStorableKey (key))
        return false;

    return announced (ivra::settings::changeSettingsList (recentPresetsKey, [key] (juce::StringArray& recent)
    {
        recent.removeString (key);
        recent.insert (0, key);

        while (recent.size() > maxRecentPresets)
            recent.remove (recent.size() - 1);
    }, IfNotWritten::keepForNextWrite)) == WriteProblem::none;
}

juce::StringArray hiddenPresetNames()
{
    return ivra::settings::readSettingsList (hiddenPresetsKey);
}

WriteProblem setPresetHidden (const juce::String& name, bool hidden)
{
    if (name == "Init" || factoryPresetIndex (name) < 0)
        return WriteProblem::none;

    return announced (ivra::settings::changeSettingsList (hiddenPresetsKey, [name, hidden] (juce::StringArray& names)
    {
        if (hidden)
            names.addIfNotAlreadyThere (name);
        else
            names.removeString (name);
    }));
}

bool hiddenPresetsShown()
{
    return ivra::settings::getSettings()->getBoolValue (showHiddenPresetsKey, false);
}

WriteProblem setHiddenPresetsShown (bool on)
{
    return announced (ivra::settings::storeSetting (showHiddenPresetsKey, on));
}

WriteProblem addPresetKeyBeside (const juce::String& listKey, const juce::String& oldKey, const juce::String& newKey, bool& added)
{
    added = false;
    // Most presets are on neither list: nothing to write.
    const auto stored = ivra::settings::readSettingsList (listKey);
    if (oldKey == newKey || ! isStorableKey (newKey) || ! stored.contains (oldKey) || stored.contains (newKey))
        return WriteProblem::none;
    // The change runs again on the store's writer, after this returns: it keeps copies.
    const auto problem = announced (ivra::settings::changeSettingsList (listKey, [oldKey, newKey] (juce::StringArray& list)
    {
        const auto index = list.indexOf (oldKey);
        if (index >= 0 && ! list.contains (newKey))
            list.insert (index + 1, newKey);
    }));
    added = problem == WriteProblem::none;
    return problem;
}

WriteProblem replacePresetKey (const juce::String& listKey, const juce::String& oldKey, const juce::String& newKey)
{
    // Renaming a preset to its own name must keep its place, not drop it.
    if (oldKey == newKey)
        return WriteProblem::none;

    return announced (ivra::settings::changeSettingsList (listKey, [oldKey, newKey] (juce::StringArray& list)
    {
        const auto index = list.indexOf (oldKey);
        if (index < 0)
            return;
        if (isStorableKey (newKey) && ! list.contains (newKey))
            list.set (index, newKey);
        else
            list.remove (index);
    }));
}
} // namespace solbrak
