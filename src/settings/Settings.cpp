#include "settings/Settings.h"

#include "readers/BoundedFile.h"
#include "settings/SetAside.h"
#include "settings/SettingsDocument.h"
#include "settings/SettingsStore.h"

#include <memory>

#include <unistd.h>

namespace ivra::settings
{
namespace
{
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
    auto admitted = admitSettingsFile (settingsFile());
    auto store = std::make_unique<juce::PropertiesFile> (juce::File(), settingsOptions());

    const juce::ScopedLock sl (store->getLock());
    store->getAllProperties() = std::move (admitted.values);
    // A store whose refused file could not be moved holds its values for this process only.
    state.hasFile = admitted.kind != AdmittedFile::stuck;
    state.stamp = admitted.stamp;
    state.unwritten.clear();
    return store;
}
} // namespace

StoreState& storeState()
{
    static StoreState state;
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

// Only what the hardened reader accepts is read. A file this user may not read is left alone (the
// store starts empty); any other file it refuses (another writer's binary or gzipped form, a pipe,
// a link to a device, a document type, too large a file) is set aside, where it can still be
// looked at, and the store starts empty and writes a fresh file at its first write.
AdmittedFile admitSettingsFile (const juce::File& file)
{
    AdmittedFile admitted;
    if (! file.exists())
        return admitted;

    if (readers::isRegularFile (file) && ::access (file.getFullPathName().toRawUTF8(), R_OK) != 0)
    {
        admitted.kind = AdmittedFile::unreadable;
        admitted.stamp = readers::stampOf (file);
        return admitted;
    }

    readers::FileStamp read;
    if (const auto content = readers::readRegularFile (file, maxSettingsFileBytes, &read))
    {
        if (auto values = readSettingsDocument (content->getData(), content->getSize()))
        {
            admitted.kind = AdmittedFile::accepted;
            admitted.stamp = read;
            admitted.values = std::move (*values);
            return admitted;
        }
    }

    admitted.kind = setFileAside (file) ? AdmittedFile::setAside : AdmittedFile::stuck;
    return admitted;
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

juce::PropertiesFile* getSettings()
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

    return state.store.get();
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
} // namespace ivra::settings
