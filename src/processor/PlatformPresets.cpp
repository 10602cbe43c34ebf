#include "processor/Platform.h"

#include "presets/FactoryPresets.h"
#include "presets/PresetLists.h"
#include "presets/UserPresetCache.h"
#include "processor/MessageThread.h"
#include "processor/PresetValues.h"
#include "settings/Settings.h"

namespace solbrak
{
PresetIdentity Platform::getCurrentPreset() const
{
    const juce::ScopedLock sl (lock);
    return identity;
}

int Platform::getCurrentBank() const
{
    const juce::ScopedLock sl (lock);
    return (int) identity.bank;
}

juce::String Platform::getCurrentPresetName() const
{
    const juce::ScopedLock sl (lock);
    return identity.name;
}

void Platform::applyIdentity (const PresetIdentity& id, bool notifyHost)
{
    bool changed = false;
    {
        const juce::ScopedLock sl (lock);
        changed = identity != id;
        identity = id;
    }
    // The preset's name is part of the project.
    if (notifyHost && changed)
        userChanged();
    const int index = id.bank == PresetBank::factory ? std::max (factoryPresetIndex (id.name), 0) : 0;
    const int old = currentProgram.exchange (index);
    changes.sendChangeMessage();
    if (notifyHost && index != old && ! applyingHostProgram)
        processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
}

void Platform::load (const Target& target, bool hostProgram)
{
    // A load that changes nothing audible runs at once, without a fade.
    const bool audible = countPresetDifferences (apvts, target.values) > 0;
    runWithMute (
        [this, target, hostProgram]
        {
            // The host chose this program and shows it already: not news to tell it back.
            const juce::ScopedValueSetter<bool> quiet (applyingHostProgram, hostProgram);
            applyLoad (target);
        },
        audible);
}

void Platform::applyLoad (const Target& target)
{
    PresetIdentity next;
    {
        const juce::ScopedLock sl (lock);
        next = identity;
    }
    next.name = target.name;
    next.bank = target.bank;
    applyTarget (target, next, "Preset: " + target.name);
}

Platform::Target Platform::factoryTarget (int index)
{
    const auto& entry = factoryPresetList()[(size_t) index];
    return { factoryPresetValues (entry), entry.name, PresetBank::factory };
}

bool Platform::loadFactory (int index, bool addToRecent)
{
    if (index < 0 || index >= getNumPrograms())
        return false;
    const auto target = factoryTarget (index);
    load (target);
    if (addToRecent && index > 0)
        addRecentPreset (false, target.name);
    return true;
}

bool Platform::loadFactoryByName (const juce::String& name) { return loadFactory (factoryPresetIndex (name), true); }

bool Platform::loadDefault() { return loadFactory (0, false); }

bool Platform::loadPresetFromFile (const juce::File& file)
{
    const auto pf = readPresetFile (file);
    if (! pf.has_value())
        return false;
    const bool isUser = isUserPresetFile (file);
    const juce::String name = (isUser || pf->name.trim().isEmpty()) ? file.getFileNameWithoutExtension() : pf->name.trim();
    load ({ pf->values, name, isUser ? PresetBank::user : PresetBank::file });
    if (isUser)
        addRecentPreset (true, name);
    return true;
}

bool Platform::loadUserPreset (const juce::String& name)
{
    // The preset is found by its name whatever its file is called, and keeps that name.
    const auto found = findUserPreset (name);
    if (! found.has_value())
        return false;
    const auto pf = readPresetFile (*found);
    if (! pf.has_value())
        return false;
    load ({ pf->values, found->name, PresetBank::user });
    addRecentPreset (true, found->name);
    return true;
}

void Platform::step (int delta)
{
    runWithMute (
        [this, delta]
        {
            const auto t = findStepTarget (delta);
            if (! t.has_value())
                return;
            applyLoad (*t);
            if (t->bank == PresetBank::user || t->name != "Init")
                addRecentPreset (t->bank == PresetBank::user, t->name);
        },
        true);
}

std::optional<Platform::Target> Platform::findStepTarget (int delta) const
{
    struct Entry
    {
        bool user;
        juce::String name;
    };

    const auto hidden = ivra::settings::readSettingsList ("hiddenPresets");
    const bool showHidden = ivra::settings::getSettings()->getBoolValue ("showHiddenPresets", false);

    std::vector<Entry> factory;
    for (const auto& entry : factoryPresetList())
        if (showHidden || ! hidden.contains (entry.name))
            factory.push_back ({ false, entry.name });

    PresetIdentity id;
    {
        const juce::ScopedLock sl (lock);
        id = identity;
    }

    const auto entryAfter = [&] (const juce::StringArray& userNames) -> std::optional<Entry>
    {
        auto catalogue = factory;
        for (const auto& name : userNames)
            catalogue.push_back ({ true, name });
        if (catalogue.empty() || delta == 0)
            return std::nullopt;

        const bool lookForUser = id.bank == PresetBank::user;
        int cur = -1;
        for (int i = 0; i < (int) catalogue.size(); ++i)
            if (catalogue[(size_t) i].user == lookForUser && catalogue[(size_t) i].name == id.name)
                cur = i;
        if (cur < 0)
            cur = delta > 0 ? -1 : 0;

        const int size = (int) catalogue.size();
        return catalogue[(size_t) (((cur + delta) % size + size) % size)];
    };

    // The user presets as the process last read them; a preset that was deleted since behind its
    // back sends the step to the folder itself.
    auto found = entryAfter (userPresetNames());
    if (found.has_value() && found->user && ! userPresetIsThere (found->name))
        found = entryAfter (userPresetNames (true));
    if (! found.has_value())
        return std::nullopt;
    const auto& e = *found;

    if (e.user)
    {
        const auto file = findUserPreset (e.name);
        const auto pf = file.has_value() ? readPresetFile (*file) : std::nullopt;
        if (! pf.has_value())
            return std::nullopt;
        return Target { pf->values, e.name, PresetBank::user };
    }
    const int index = factoryPresetIndex (e.name);
    return Target { factoryPresetValues (factoryPresetList()[(size_t) index]), e.name, PresetBank::factory };
}

PresetFile Platform::capturePreset() const
{
    PresetIdentity id;
    {
        const juce::ScopedLock sl (lock);
        id = identity;
    }

    PresetFile pf;
    const bool isInit = id.bank == PresetBank::factory && id.name == "Init";
    pf.name = isInit ? juce::String ("My preset") : id.name;

    if (id.bank == PresetBank::user)
    {
        if (const auto found = findUserPreset (id.name))
            if (const auto existing = readPresetFile (*found))
                pf.meta = existing->meta;
    }
    else if (id.bank == PresetBank::factory && ! isInit)
    {
        const int index = factoryPresetIndex (id.name);
        if (index > 0)
        {
            const auto& entry = factoryPresetList()[(size_t) index];
            pf.meta.category = entry.category;
            pf.meta.tags = entry.tags;
            pf.meta.description = entry.description;
        }
    }

    pf.values = collectPresetValues (apvts);
    return pf;
}

int Platform::saveUserPreset (const juce::String& name, const PresetMeta& meta, bool overwrite, ivra::readers::WriteProblem* why)
{
    commitPending();
    PresetFile pf;
    pf.name = name;
    pf.meta = meta;
    pf.values = collectPresetValues (apvts);
    juce::String savedName;
    const int code = saveUserPresetFile (pf, overwrite, savedName, why);
    if (code == 0)
    {
        auto id = getCurrentPreset();
        id.name = savedName;
        id.bank = PresetBank::user;
        applyIdentity (id, true);
    }
    return code;
}

int Platform::saveCurrentUserPreset (ivra::readers::WriteProblem* why)
{
    const auto id = getCurrentPreset();
    if (id.bank != PresetBank::user)
        return presetNameUnusable;
    const auto found = findUserPreset (id.name);
    const auto existing = found.has_value() ? readPresetFile (*found) : std::nullopt;
    if (! existing.has_value())
        return presetNameUnusable;
    return saveUserPreset (id.name, existing->meta, true, why);
}

bool Platform::savePresetToFile (const juce::File& file)
{
    commitPending();
    const juce::File target = file.hasFileExtension (".krob") ? file : file.withFileExtension (".krob");
    auto pf = capturePreset();
    pf.name = target.getFileNameWithoutExtension();
    if (! writePresetFile (target, pf))
        return false;

    if (isUserPresetFile (target))
    {
        auto id = getCurrentPreset();
        id.name = pf.name;
        id.bank = PresetBank::user;
        applyIdentity (id, true);
    }
    else
    {
        changes.sendChangeMessage();
    }
    return true;
}

PresetChange Platform::updatePresetMeta (const juce::String& name, const PresetMeta& meta)
{
    auto change = updatePresetFileMeta (name, meta);
    changes.sendChangeMessage();
    return change;
}

PresetChange Platform::renameUserPreset (const juce::String& oldName, const juce::String& newName)
{
    commitPending();
    const auto change = renameUserPresetFile (oldName, newName);
    if (! change.done())
        return change;
    const auto& final = change.name;

    PresetIdentity id;
    {
        const juce::ScopedLock sl (lock);
        for (auto& s : slots)
            if (s.valid && s.bank == PresetBank::user && s.name == oldName)
                s.name = final;
        id = identity;
    }
    if (id.bank == PresetBank::user && id.name == oldName)
        id.name = final;
    applyIdentity (id, true);
    return change;
}

PresetChange Platform::removeUserPreset (const juce::String& name, bool forGood)
{
    commitPending();
    const auto change = deleteUserPreset (name, forGood);
    if (! change.done())
        return change;
    auto id = getCurrentPreset();
    if (id.bank == PresetBank::user && id.name == name)
        id.bank = PresetBank::file;
    applyIdentity (id, true);
    return change;
}

// ---------------------------------------------------------------------------------------------
int Platform::getNumPrograms() const { return (int) factoryPresetList().size(); }

juce::String Platform::getProgramName (int index) const { return factoryProgramName (index); }

void Platform::setCurrentProgram (int index)
{
    if (index < 0 || index >= getNumPrograms())
        return;
    pendingProgram.store (index);
    if (onMessageThread())
        takePendingProgram();
    else
        triggerAsyncUpdate();
}

void Platform::handleAsyncUpdate() { takePendingProgram(); }

void Platform::takePendingProgram()
{
    const int p = pendingProgram.exchange (-1);
    if (p >= 0 && p != currentProgram.load())
        load (factoryTarget (p), true);
}
} // namespace solbrak
