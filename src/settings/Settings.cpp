#include "settings/Settings.h"

#include "readers/BoundedFile.h"
#include "readers/WriteProblemText.h"
#include "settings/SetAside.h"
#include "settings/SettingsDocument.h"
#include "settings/SettingsFileLock.h"
#include "settings/SettingsStore.h"

#include <cerrno>
#include <memory>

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
            released = std::move (state.store);
            state.releaserRegistered = false;
        }
        if (released != nullptr)
            writeUnwrittenBeforeRelease (*released);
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

    // A refused file is set aside only under the lock between processes, and only when it is still
    // the file that was read: another store may have set it aside and written a good one since.
    // Where the lock cannot be had now, the store's first write sets it aside.
    auto read = readSettingsFileAt (file);
    std::optional<AdmittedFile> admitted;
    if (read.kind == SettingsFileRead::refused)
    {
        const SettingsFileLock lock (file.getParentDirectory());
        if (lock.isHeld())
            admitted = admitSettingsFile (file, read);
    }

    auto store = std::make_unique<juce::PropertiesFile> (juce::File(), settingsOptions());
    const juce::ScopedLock sl (store->getLock());
    state.hasFile = true;
    state.stamp.reset();
    state.refusedStamp.reset();
    state.unwritten.clear();
    if (admitted.has_value())
    {
        store->getAllProperties() = std::move (admitted->values);
        // A store whose refused file could not be moved holds its values for this process only.
        state.hasFile = admitted->kind != AdmittedFile::stuck;
        state.stamp = admitted->stamp;
    }
    else if (read.kind == SettingsFileRead::refused)
    {
        state.refusedStamp = readers::stampOf (file);
    }
    else if (read.kind == SettingsFileRead::accepted)
    {
        store->getAllProperties() = std::move (read.values);
        state.stamp = read.stamp;
    }
    return store;
}

// The store's values under its lock, brought up to what the file holds now.
template <typename Read>
auto readFresh (Read&& read)
{
    auto& store = openedStore();
    const juce::ScopedLock sl (store.getLock());
    takeInWithoutSettingAside (store, storeState());
    return read (store);
}
} // namespace

StoreState& storeState()
{
    // Never destroyed: a worker thread may still read or write settings while the process exits.
    static auto& state = *new StoreState();
    return state;
}

juce::File settingsFile()
{
    const auto options = settingsOptions();
   #if JUCE_LINUX || JUCE_BSD
    // JUCE's own Linux default is a folder straight in the home directory; desktop tools and
    // users look for configuration under the user's configuration folder instead.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (options.folderName)
        .getChildFile (options.applicationName + options.filenameSuffix);
   #else
    return options.getDefaultFile();
   #endif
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
    if (! state.hasFile)
        return;
    const auto file = settingsFile();
    const auto now = readers::stampOf (file);
    if (now == state.stamp || (now.has_value() && now == state.refusedStamp))
        return;

    auto read = readSettingsFileAt (file);
    if (read.kind == SettingsFileRead::accepted)
    {
        auto& values = store.getAllProperties();
        values = std::move (read.values);
        values.addArray (state.unwritten);
        state.stamp = read.stamp;
        state.refusedStamp.reset();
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
    const juce::ScopedLock sl (state.creationLock);

    if (state.store == nullptr)
        state.store = openStore();

    if (! state.releaserRegistered && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        state.releaserRegistered = true;
        new Releaser(); // owned by JUCE's shutdown list
    }

    return *state.store;
}

const SettingsView* getSettings()
{
    static const SettingsView view;
    openedStore();
    return &view;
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
