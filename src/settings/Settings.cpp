#include "settings/Settings.h"

#include "readers/BoundedFile.h"
#include "readers/WriteProblemText.h"
#include "settings/SetAside.h"
#include "settings/SettingsDocument.h"
#include "settings/SettingsFileLock.h"
#include "settings/SettingsStore.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

#include <sys/stat.h>

namespace ivra::settings
{
namespace
{
// A refused file that keeps changing under the reader (another writer at work) is read again this
// many times before the store gives up on it.
constexpr int maxAdmitAttempts = 4;

// Hands the store back when JUCE deletes its shutdown list, so unsaved values reach the disk
// while the framework is still alive.
struct Releaser : juce::DeletedAtShutdown
{
    ~Releaser() override
    {
        auto& state = storeState();
        std::unique_ptr<juce::PropertiesFile> released;
        {
            const juce::ScopedLock sl (state.creationLock);
            // What the file does not hold yet goes to disk before the store goes.
            if (state.store != nullptr)
            {
                auto last = std::make_shared<PendingChange>();
                last->store = state.store.get();
                state.writer.hand (std::move (last));
            }
            state.writer.stop();
            released = std::move (state.store);
            state.releaserRegistered = false;
        }
        released.reset();
    }
};

// JUCE's store is given no file: it would read it with JUCE's parser, which cannot take a hostile
// file and takes minutes over a long list of non-Latin names. It holds the values and their lock;
// the file is read and written here and by the writers, in the form JUCE's store uses.
std::unique_ptr<juce::PropertiesFile> openStore()
{
    auto& state = storeState();
    const auto file = settingsFile();
    removeStaleSettingsLeftovers (file.getParentDirectory());

    // A refused file is set aside only under the lock between processes, by the writer, and only
    // when it is still the file that was read: another store may have set it aside and written a
    // good one since.
    auto read = readSettingsFileAt (file);
    auto store = std::make_unique<juce::PropertiesFile> (juce::File(), settingsOptions());
    const juce::ScopedLock sl (store->getLock());
    state.hasFile = true;
    state.stamp.reset();
    state.refusedStamp.reset();
    state.unwritten.clear();
    state.onDisk.clear();
    state.pending.clear();
    ++state.generation;
    if (read.kind == SettingsFileRead::refused)
    {
        state.refusedStamp = readers::stampOf (file);
    }
    else if (read.kind == SettingsFileRead::accepted)
    {
        state.onDisk = std::move (read.values);
        state.stamp = read.stamp;
    }
    store->getAllProperties() = state.onDisk;
    return store;
}

// The store's values under its lock, brought up to what the file holds now.
template <typename Read>
auto readFresh (Read&& read)
{
    auto& store = openedStore();
    takeInWithoutSettingAside (store, storeState());
    const juce::ScopedLock sl (store.getLock());
    return read (store);
}

std::mutex listenersMutex;
std::vector<LateNotKeptListener*> lateListeners;
} // namespace

StoreState& storeState()
{
    // Never destroyed: a worker thread may still read or write settings while the process exits.
    static auto& state = *new StoreState();
    return state;
}

juce::File settingsFile()
{
    auto& state = storeState();
    std::call_once (state.fileFound, [&state]
    {
        const auto options = settingsOptions();
       #if JUCE_LINUX || JUCE_BSD
        // JUCE's own Linux default is a folder straight in the home directory; desktop tools and
        // users look for configuration under the user's configuration folder instead.
        state.file = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                         .getChildFile (options.folderName)
                         .getChildFile (options.applicationName + options.filenameSuffix);
       #else
        state.file = options.getDefaultFile();
       #endif
    });
    return state.file;
}

WriteProblem makeSettingsFolder (const juce::File& folder)
{
    if (folder.isDirectory() || folder.createDirectory().wasOk())
        return WriteProblem::none;
    // What stood in the way, as the system names it.
    const auto path = folder.getFullPathName();
    struct stat info {};
    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) == 0)
        return WriteProblem::failed;
    return readers::writeProblemFromErrno (::mkdir (path.toRawUTF8(), 0777) == 0 ? 0 : errno);
}

// Only what the hardened reader accepts is read. A regular file that cannot be read now (this user
// may not read it, or no descriptor is left) is left alone; any other file the reader refuses
// (another writer's binary or gzipped form, a pipe, a link to a device, a document type, too large
// a file) is refused.
SettingsFileRead readSettingsFileAt (const juce::File& file)
{
    SettingsFileRead result;
    result.entry = readers::stampOfEntry (file);
    if (! result.entry.has_value())
        return result;

    readers::FileStamp read;
    const auto content = readers::readRegularFile (file, maxSettingsFileBytes, &read);
    if (content.has_value())
    {
        if (auto values = readSettingsDocument (content->getData(), content->getSize()))
        {
            result.kind = SettingsFileRead::accepted;
            result.stamp = read;
            result.values = std::move (*values);
            return result;
        }
        result.kind = SettingsFileRead::refused;
        return result;
    }

    // Not read: what is there now says why. Nothing, or a link that leads nowhere: a write puts the
    // file there. A regular file within the reader's bound: it could not be read just now.
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
    {
        result.entry.reset();
        return result;
    }
    const bool readable = S_ISREG (info.st_mode) && (juce::uint64) info.st_size <= (juce::uint64) maxSettingsFileBytes;
    result.kind = readable ? SettingsFileRead::unreadable : SettingsFileRead::refused;
    return result;
}

AdmittedFile admitSettingsFile (const juce::File& file, std::optional<SettingsFileRead> earlier)
{
    AdmittedFile admitted;
    for (int attempt = 0; attempt < maxAdmitAttempts; ++attempt)
    {
        auto read = earlier.has_value() && earlier->kind == SettingsFileRead::refused ? std::move (*earlier) : readSettingsFileAt (file);
        earlier.reset();
        switch (read.kind)
        {
            case SettingsFileRead::missing: admitted.kind = AdmittedFile::missing; return admitted;
            case SettingsFileRead::unreadable: admitted.kind = AdmittedFile::unreadable; return admitted;
            case SettingsFileRead::accepted:
                admitted.kind = AdmittedFile::accepted;
                admitted.stamp = read.stamp;
                admitted.values = std::move (read.values);
                return admitted;
            case SettingsFileRead::refused: break;
        }

        switch (setFileAside (file, *read.entry))
        {
            case SetAside::done: admitted.kind = AdmittedFile::setAside; return admitted;
            case SetAside::stuck: admitted.kind = AdmittedFile::stuck; return admitted;
            case SetAside::changed: break; // read what is there now
        }
    }
    admitted.kind = AdmittedFile::stuck;
    return admitted;
}

void takeInWithoutSettingAside (juce::PropertiesFile& store, StoreState& state)
{
    std::optional<readers::FileStamp> known, refused;
    std::uint64_t generation = 0;
    {
        const juce::ScopedLock sl (store.getLock());
        if (! state.hasFile)
            return;
        known = state.stamp;
        refused = state.refusedStamp;
        generation = state.generation;
    }
    const auto file = settingsFile();
    const auto now = readers::stampOf (file);
    if (now == known || (now.has_value() && now == refused))
        return;

    auto read = readSettingsFileAt (file);
    const juce::ScopedLock sl (store.getLock());
    // The writer wrote, or another read took a file in, meanwhile: what this read found may be
    // older than that.
    if (generation != state.generation)
        return;
    if (read.kind == SettingsFileRead::accepted)
    {
        state.onDisk = std::move (read.values);
        state.stamp = read.stamp;
        state.refusedStamp.reset();
        ++state.generation;
        rebuildValues (store, state);
    }
    else if (read.kind == SettingsFileRead::refused)
    {
        state.refusedStamp = now;
    }
    // Nothing readable is there: what this store holds is all that is left of the settings, and
    // its next write puts it back or says why it cannot.
}

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "settings";
    options.filenameSuffix = ".xml";
    options.folderName = juce::String ("Ivra DSP") + "/" + "KROB";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 0;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // Processes are kept apart by the writers' own lock file (SettingsFileLock): JUCE's lock lives
    // in a folder every user shares, where another user's file of the same name would stop every
    // save.
    options.processLock = nullptr;
    return options;
}

juce::File settingsFolder()
{
    return settingsFile().getParentDirectory();
}

juce::PropertiesFile& openedStore()
{
    auto& state = storeState();
    std::shared_ptr<PendingChange> setAside;
    juce::PropertiesFile* opened = nullptr;
    {
        const juce::ScopedLock sl (state.creationLock);

        if (state.store == nullptr)
        {
            state.store = openStore();
            if (state.refusedStamp.has_value())
            {
                setAside = std::make_shared<PendingChange>();
                setAside->store = state.store.get();
                state.writer.hand (setAside);
            }
        }

        if (! state.releaserRegistered && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        {
            state.releaserRegistered = true;
            new Releaser(); // owned by JUCE's shutdown list
        }
        opened = state.store.get();
    }
    // A refused file is set aside at once where the lock between processes is free.
    if (setAside != nullptr)
        state.writer.waitFor (*setAside, state.writer.callerWaitMs.load());
    return *opened;
}

const SettingsView* getSettings()
{
    static const SettingsView view;
    openedStore();
    return &view;
}

void waitForSettingsWrites()
{
    storeState().writer.waitForAll();
}

void addLateNotKeptListener (LateNotKeptListener* listener)
{
    const std::scoped_lock sl (listenersMutex);
    lateListeners.push_back (listener);
}

void removeLateNotKeptListener (LateNotKeptListener* listener)
{
    const std::scoped_lock sl (listenersMutex);
    lateListeners.erase (std::remove (lateListeners.begin(), lateListeners.end(), listener), lateListeners.end());
}

void tellLateNotKept (const juce::String& key, WriteProblem problem)
{
    juce::MessageManager::callAsync ([key, problem]
    {
        LateNotKeptListener* listener = nullptr;
        {
            const std::scoped_lock sl (listenersMutex);
            if (! lateListeners.empty())
                listener = lateListeners.back();
        }
        // Listeners are added and removed on the message thread, where this runs too.
        if (listener != nullptr)
            listener->settingNotKept (key, problem);
    });
}

bool SettingsView::getBoolValue (juce::StringRef key, bool defaultValue) const
{
    return readFresh ([&] (juce::PropertiesFile& store) { return store.getBoolValue (key, defaultValue); });
}

juce::String SettingsView::getValue (juce::StringRef key, const juce::String& defaultValue) const
{
    return readFresh ([&] (juce::PropertiesFile& store) { return store.getValue (key, defaultValue); });
}

bool SettingsView::containsKey (juce::StringRef key) const
{
    return readFresh ([&] (juce::PropertiesFile& store) { return store.containsKey (key); });
}

juce::StringPairArray SettingsView::getAllProperties() const
{
    return readFresh ([] (juce::PropertiesFile& store) { return store.getAllProperties(); });
}

juce::StringArray splitSettingsList (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text);
    lines.removeEmptyStrings (true);
    return lines;
}

juce::StringArray readSettingsList (const juce::String& key)
{
    return splitSettingsList (getSettings()->getValue (key, {}));
}

juce::String settingsWriteReason (WriteProblem problem)
{
    return readers::writeProblemReason (problem, "the settings file", "remove some favourites");
}

juce::String notKeptMessage (WriteProblem problem, const juce::String& what)
{
    return what + " could not be kept: " + settingsWriteReason (problem) + ".";
}
} // namespace ivra::settings
