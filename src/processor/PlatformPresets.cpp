#include "processor/Platform.h"

#include "presets/FactoryPresets.h"
#include "presets/PresetLists.h"
#include "presets/UserPresetCache.h"
#include "processor/MessageThread.h"
#include "readers/BoundedFile.h"
#include "processor/PresetValues.h"
#include "settings/Settings.h"

#include <algorithm>

namespace solbrak
{
namespace
{
// Enough for the presets an instance goes back and forth between: slots, undo and redo.
constexpr size_t loadedPresetsKept = 32;
} // namespace

void Platform::rememberLoaded (const juce::String& name, const LoadedPresetFile& file)
{
    const juce::ScopedLock sl (lock);
    auto& list = loadedUserPresets;
    list.erase (std::remove_if (list.begin(), list.end(), [&] (const LoadedUserPreset& p) { return p.name == name; }), list.end());
    list.insert (list.begin(), { name, file });
    if (list.size() > loadedPresetsKept)
        list.resize (loadedPresetsKept);
}

std::optional<LoadedPresetFile> Platform::loadedFileOf (const juce::String& name) const
{
    const juce::ScopedLock sl (lock);
    for (const auto& p : loadedUserPresets)
        if (p.name == name)
            return p.file;
    return std::nullopt;
}

void Platform::renameLoaded (const juce::String& oldName, const juce::String& newName)
{
    if (oldName == newName)
        return;
    PresetIdentity id;
    {
        const juce::ScopedLock sl (lock);
        auto& list = loadedUserPresets;
        list.erase (std::remove_if (list.begin(), list.end(), [&] (const LoadedUserPreset& p) { return p.name == newName; }), list.end());
        for (auto& p : list)
            if (p.name == oldName)
                p.name = newName;
        for (auto& s : slots)
            if (s.valid && s.bank == PresetBank::user && s.name == oldName)
                s.name = newName;
        id = identity;
    }
    if (id.bank == PresetBank::user && id.name == oldName)
        id.name = newName;
    applyIdentity (id, true);
}

std::optional<LoadedPresetWhereabouts> Platform::locateLoaded (bool readFolderNow)
{
    const auto id = getCurrentPreset();
    if (id.bank != PresetBank::user)
        return std::nullopt;

    auto loaded = loadedFileOf (id.name);
    if (! loaded.has_value())
    {
        // A name this instance knows no file of (one an undo brought back after its file was
        // renamed, say): whatever has that name now may be another preset, so it is asked about.
        const auto found = findUserPreset (id.name);
        return found.has_value() ? LoadedPresetWhereabouts { LoadedPresetState::changed, *found } : LoadedPresetWhereabouts {};
    }
    if (! loaded->known)
    {
        // A project named the file, or, from a version that kept no more than the name, the
        // preset: what is there now is what it meant.
        auto path = loaded->path;
        if (path.empty())
        {
            const auto found = findUserPreset (id.name);
            if (! found.has_value())
                return LoadedPresetWhereabouts {};
            path = found->path;
        }
        loaded = identifyPresetFile (path);
        rememberLoaded (id.name, *loaded);
    }

    const auto where = findLoadedPreset (*loaded, readFolderNow);
    if (where.state == LoadedPresetState::moved)
    {
        auto moved = identifyPresetFile (where.file.path);
        moved.meta = loaded->meta;
        rememberLoaded (id.name, moved);
    }
    if ((where.state == LoadedPresetState::same || where.state == LoadedPresetState::moved) && where.file.name.isNotEmpty()
        && where.file.name != id.name)
        renameLoaded (id.name, where.file.name);
    return where;
}

std::string Platform::loadedPresetPath() const
{
    const auto id = getCurrentPreset();
    const auto loaded = id.bank == PresetBank::user ? loadedFileOf (id.name) : std::nullopt;
    return loaded.has_value() ? loaded->path : std::string();
}

bool Platform::followLoadedPreset (bool readFolderNow)
{
    const auto before = getCurrentPresetName();
    locateLoaded (readFolderNow);
    return getCurrentPresetName() != before;
}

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

    // A step to a user preset (or one whose file changed since this instance knew it) knows its
    // file from here on.
    if (target.bank == PresetBank::user)
    {
        const auto known = loadedFileOf (target.name);
        if (! known.has_value() || ! known->known || ivra::readers::stampOf (known->path) != known->stamp)
            if (const auto found = findUserPreset (target.name))
                rememberLoaded (target.name, identifyPresetFile (found->path));
    }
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

bool Platform::loadUserPreset (const juce::String& name, PresetReadProblem* why)
{
    // The preset is found by its name whatever its file is called, and keeps that name.
    const auto found = findUserPreset (name);
    if (! found.has_value())
    {
        if (why != nullptr)
            *why = PresetReadProblem::missing;
        return false;
    }
    const auto read = readUserPresetForLoad (*found, why);
    if (! read.has_value())
        return false;
    rememberLoaded (found->name, read->file);
    load ({ read->preset.values, found->name, PresetBank::user });
    addRecentPreset (true, found->name);
    return true;
}

void Platform::step (int delta)
{
    // Each step asks for a reading, so that the next one finds the folder as it is now.
    rereadUserPresets();
    if (waitingStep != 0)
    {
        waitingStep += delta;
        return;
    }
    if (const auto t = findStepTarget (delta, false); t.later)
    {
        waitingStep = delta;
        // The listing the answer came from, not the newest: one handed out meanwhile is the news.
        waitingStepListing = t.listing;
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
        // The listing the answer came from, not the newest: one handed out meanwhile is the news.
        waitingStepListing = t.listing;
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
    const auto later = [&listing] { return StepTarget { {}, true, listing->version }; };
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
            return later();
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
            return later();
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
    return later();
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
        // The file's own description, also where it is gone or was renamed behind this instance.
        const auto loaded = loadedFileOf (id.name);
        if (loaded.has_value() && loaded->known)
            pf.meta = loaded->meta;
        else if (loaded.has_value() && ! loaded->path.empty())
            pf.meta = identifyPresetFile (loaded->path).meta;
        else if (const auto found = findUserPreset (id.name))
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
        if (const auto found = findUserPreset (savedName))
            rememberLoaded (savedName, identifyPresetFile (found->path));
        auto id = getCurrentPreset();
        id.name = savedName;
        id.bank = PresetBank::user;
        applyIdentity (id, true);
    }
    return code;
}

int Platform::saveCurrentUserPreset (ivra::readers::WriteProblem* why, bool replaceChanged)
{
    commitPending();
    const auto where = locateLoaded (true);
    if (! where.has_value())
        return presetNameUnusable;
    if (where->state == LoadedPresetState::gone)
        return presetGoneElsewhere;
    if (where->state == LoadedPresetState::changed && ! replaceChanged)
        return presetChangedElsewhere;

    const auto id = getCurrentPreset();
    const auto loaded = loadedFileOf (id.name);
    PresetFile pf;
    pf.meta = loaded.has_value() ? loaded->meta : PresetMeta();
    // Unchanged, the file's own description is the loaded one; replaced, the loaded one goes back.
    if (where->state != LoadedPresetState::changed)
        if (const auto existing = readPresetFile (where->file))
            pf.meta = existing->meta;
    pf.values = collectPresetValues (apvts);

    const UserPresetFile target { where->file.name.isNotEmpty() ? where->file.name : id.name, where->file.path };
    if (const auto problem = saveOverUserPresetFile (target, pf); problem != ivra::readers::WriteProblem::none)
    {
        if (why != nullptr)
            *why = problem;
        return presetWriteFailed;
    }
    auto saved = identifyPresetFile (target.path);
    if (target.name != id.name)
        renameLoaded (id.name, target.name);
    rememberLoaded (target.name, saved);
    return presetSaved;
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
        rememberLoaded (pf.name, identifyPresetFile (target.getFullPathName().toStdString()));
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
    const auto wasSame = [&]
    {
        const auto loaded = loadedFileOf (name);
        return loaded.has_value() && loaded->known && ivra::readers::stampOf (loaded->path) == loaded->stamp;
    }();
    auto change = updatePresetFileMeta (name, meta);
    // A description this instance gave the file it knows leaves it the file it knows.
    if (change.done() && wasSame)
        if (const auto found = findUserPreset (name))
            rememberLoaded (name, identifyPresetFile (found->path));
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
    const auto loaded = loadedFileOf (oldName);
    renameLoaded (oldName, final);
    if (loaded.has_value())
        if (const auto found = findUserPreset (final))
        {
            auto renamed = identifyPresetFile (found->path);
            renamed.meta = loaded->meta;
            rememberLoaded (final, renamed);
        }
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
