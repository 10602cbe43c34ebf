#include "presets/PresetLists.h"

#include "presets/FactoryPresets.h"
#include "presets/PresetFiles.h"
#include "settings/Settings.h"

namespace solbrak
{
namespace
{
constexpr int maxRecentPresets = 10;

// The lists are stored one entry per line; an entry holding a line break would come back as
// two entries.
bool fitsOnOneLine (const juce::String& entry)
{
    return ! entry.containsAnyOf ("\r\n");
}
} // namespace

juce::StringArray favouritePresets()
{
    return ivra::settings::readSettingsList (favouritesKey);
}

void setFavourites (const juce::StringArray& keys)
{
    juce::StringArray kept;
    for (const auto& key : keys)
        if (key.isNotEmpty() && fitsOnOneLine (key) && ! kept.contains (key))
            kept.add (key);

    ivra::settings::writeSettingsList (favouritesKey, kept);
}

juce::StringArray recentPresetKeys()
{
    return ivra::settings::readSettingsList (recentPresetsKey);
}

void addRecentPreset (bool user, const juce::String& name)
{
    const auto key = presetListKey (user, name);
    if (! fitsOnOneLine (key))
        return;

    auto recent = recentPresetKeys();
    recent.removeString (key);
    recent.insert (0, key);

    while (recent.size() > maxRecentPresets)
        recent.remove (recent.size() - 1);

    ivra::settings::writeSettingsList (recentPresetsKey, recent);
}

juce::StringArray hiddenPresetNames()
{
    return ivra::settings::readSettingsList (hiddenPresetsKey);
}

void setPresetHidden (const juce::String& name, bool hidden)
{
    if (name == "Init" || factoryPresetIndex (name) < 0)
        return;

    auto names = hiddenPresetNames();
    if (hidden)
        names.addIfNotAlreadyThere (name);
    else
        names.removeString (name);

    ivra::settings::writeSettingsList (hiddenPresetsKey, names);
}

bool hiddenPresetsShown()
{
    return ivra::settings::getSettings()->getBoolValue (showHiddenPresetsKey, false);
}

void setHiddenPresetsShown (bool on)
{
    auto* store = ivra::settings::getSettings();
    const juce::ScopedLock sl (store->getLock());
    store->setValue (showHiddenPresetsKey, on);
    store->saveIfNeeded();
}

void replacePresetKey (const juce::String& listKey, const juce::String& oldKey, const juce::String& newKey)
{
    // Renaming a preset to its own name must keep its place, not drop it.
    if (oldKey == newKey)
        return;

    auto list = ivra::settings::readSettingsList (listKey);
    const auto index = list.indexOf (oldKey);
    if (index < 0)
        return;

    if (newKey.isNotEmpty() && fitsOnOneLine (newKey) && ! list.contains (newKey))
        list.set (index, newKey);
    else
        list.remove (index);

    ivra::settings::writeSettingsList (listKey, list);
}
} // namespace solbrak
