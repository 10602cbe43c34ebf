#include "settings/Settings.h"

#include "readers/BoundedFile.h"
#include "settings/SettingsDocument.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include <unistd.h>

namespace ivra::settings
{
namespace
{
struct StoreState
{
    juce::CriticalSection creationLock;
    std::unique_ptr<juce::PropertiesFile> store;
    bool releaserRegistered = false;
};

StoreState& storeState()
{
    static StoreState state;
    return state;
}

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
        released.reset();
    }
};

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

// JUCE's store reads its file in its constructor, and reads it with what cannot take a hostile
// file: a binary form it gunzips without a limit, JUCE's XML parser, and a stream that blocks on a
// pipe. So it is only ever given a file that is missing, that this user may not read (its loader
// then reads nothing either), or that the hardened reader accepted. Any other file is moved aside,
// where it can still be looked at, and the store starts empty and writes a fresh file at its first
// save, as it does over a file it cannot parse. False when such a file could not be moved.
bool keepUnreadableFileFromStore (const juce::File& file)
{
    if (! file.exists())
        return true;

    const auto path = file.getFullPathName();
    if (readers::isRegularFile (file) && ::access (path.toRawUTF8(), R_OK) != 0)
        return true;

    if (const auto content = readers::readRegularFile (file, maxSettingsFileBytes))
        if (readSettingsDocument (content->getData(), content->getSize()).has_value())
            return true;

    // Another process may have moved it first; what it leaves there is its own store's file.
    const auto aside = file.getSiblingFile (file.getFileNameWithoutExtension() + ".refused" + file.getFileExtension());
    return std::rename (path.toRawUTF8(), aside.getFullPathName().toRawUTF8()) == 0 || errno == ENOENT;
}

std::unique_ptr<juce::PropertiesFile> openStore()
{
    const auto file = settingsFile();
    // A store without a file holds its values for this process only and never reads or writes.
    return std::make_unique<juce::PropertiesFile> (keepUnreadableFileFromStore (file) ? file : juce::File(), settingsOptions());
}
} // namespace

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

juce::StringArray readSettingsList (const juce::String& key)
{
    const auto text = getSettings()->getValue (key, {});

    juce::StringArray lines;
    lines.addLines (text); // ends at LF, CR or CR LF
    lines.removeEmptyStrings (true);
    return lines;
}

void writeSettingsList (const juce::String& key, const juce::StringArray& list)
{
    auto* store = getSettings();
    const juce::ScopedLock sl (store->getLock());
    store->setValue (key, list.joinIntoString ("\n"));
    store->saveIfNeeded();
}
} // namespace ivra::settings
