#include "settings/Settings.h"

#include <memory>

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
        state.store = std::make_unique<juce::PropertiesFile> (settingsFile(), settingsOptions());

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
