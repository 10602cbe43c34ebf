#include "processor/Platform.h"

#include "presets/FactoryPresets.h"
#include "presets/PresetLists.h"
#include "presets/UserPresetCache.h"
#include "processor/MessageThread.h"
#include "readers/BoundedFile.h"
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
    // Another preset chosen: a step still waiting for the folder to be read would step from it.
    waitingStep = 0;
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
    // Each step asks for a reading, so that the next one finds the folder as it is now.
    rereadUserPresets();
    if (waitingStep != 0 || findStepTarget (delta, false).later)
    {
        waitingStep += delta;
        waitingStepListing = cachedUserPresets()->version;
        return;
    }
    runWithMute ([this, delta] { applyStep (delta); }, true);
}

void Platform::applyStep (int delta)
{
    const auto t = findStepTarget (delta, true);
    if (t.later)
    {
        waitingStep += delta;
        waitingStepListing = cachedUserPresets()->version;
        rereadUserPresets();
    }
    if (! t.target.has_value())
        return;
    applyLoad (*t.target);
    if (t.target->bank == PresetBank::user || t.target->name != "Init")
        addRecentPreset (t.target->bank == PresetBank::user, t.target->name);
}

void Platform::takeWaitingStep()
{
    if (waitingStep == 0 || cachedUserPresets()->version == waitingStepListing)
        return;
    step (std::exchange (waitingStep, 0));
}

Platform::StepTarget Platform::findStepTarget (int delta, bool withValues) const
{
    const auto hidden = ivra::settings::readSettingsList ("hiddenPresets");
    const bool showHidden = ivra::settings::getSettings()->getBoolValue ("showHiddenPresets", false);

    std::vector<juce::String> factory;
    for (const auto& entry : factoryPresetList())
        if (showHidden || ! hidden.contains (entry.name))
            factory.push_back (entry.name);

    PresetIdentity id;
    {
        const juce::ScopedLock sl (lock);
        id = identity;
    }

    // The user presets as the process has read them: in a first reading, the first of the list in
    // its order, so that a place among them is a place in the whole list.
    const auto listing = cachedUserPresets();
    const auto& user = listing->presets;
    const int factorySize = (int) factory.size();
    const int readSize = factorySize + (int) user.size();
    if (delta == 0 || (readSize == 0 && listing->complete))
        return {};

    // Where a step forward and a step back land. A preset that is not in the list steps from where
    // it would stand: a user preset gone from the folder from where its name sorts, any other from
    // the ends.
    int nextAt = 0, previousAt = -1;
    if (id.bank == PresetBank::factory)
    {
        if (const auto at = std::find (factory.begin(), factory.end(), id.name); at != factory.end())
        {
            nextAt = (int) (at - factory.begin()) + 1;
            previousAt = nextAt - 2;
        }
    }
    else if (id.bank == PresetBank::user)
    {
        const auto at = std::find_if (user.begin(), user.end(), [&] (const auto& record) { return record->name == id.name; });
        const auto sortsBefore = [] (const auto& record, const juce::String& name) { return record->name.compareNatural (name) < 0; };
        const auto place = at != user.end() ? at : std::lower_bound (user.begin(), user.end(), id.name, sortsBefore);
        // Past what was read so far, it may yet be read.
        if (place == user.end() && ! listing->complete)
            return { {}, true };
        const int here = factorySize + (int) (place - user.begin());
        nextAt = at != user.end() ? here + 1 : here;
        previousAt = here - 1;
    }

    // A user preset whose file went since the folder was read is stepped over, a few of them at most.
    constexpr int goneFilesSteppedOver = 16;
    const int direction = delta > 0 ? 1 : -1;
    int place = delta > 0 ? nextAt + delta - 1 : previousAt + delta + 1;
    for (int tries = 0; tries <= goneFilesSteppedOver; ++tries, place += direction)
    {
        // Past the end of what was read, or round from the start to an end not read yet.
        if (! listing->complete && (place < 0 || place >= readSize))
            return { {}, true };
        const int at = ((place % readSize) + readSize) % readSize;
        if (at < factorySize)
        {
            const int index = factoryPresetIndex (factory[(size_t) at]);
            const auto& entry = factoryPresetList()[(size_t) index];
            return { Target { withValues ? factoryPresetValues (entry) : juce::NamedValueSet(), entry.name, PresetBank::factory } };
        }
        const auto& record = *user[(size_t) (at - factorySize)];
        if (! record.readable)
            return {};
        if (! withValues)
            return { Target { {}, record.name, PresetBank::user } };
        if (const auto pf = readPresetFile (UserPresetFile { record.name, record.path }))
            return { Target { pf->values, record.name, PresetBank::user } };
        if (ivra::readers::stampOf (record.path).has_value())
            return {}; // there, but no longer a preset the reader takes
    }
    // More went than a step steps over: the folder is read again first.
    return { {}, true };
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
