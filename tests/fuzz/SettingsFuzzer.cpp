// libFuzzer entry for the settings file reader, the only reader of the store's file. Whatever it
// accepts, the store's writer writes back to a file it reads as the same keys and values. Earlier
// versions, which share the file, read it with JUCE's store and, at every save, hand each value that
// looks like XML to JUCE's XML parser; so an accepted file is also given to JUCE's store, must load
// there as the same keys and values, and must save (all of this under AddressSanitizer). Two
// exceptions: JUCE's parser takes fewer letters in names than XML allows (which ones depends on
// the locale) and then loads nothing, which is as safe; and a character reference beyond any that
// JUCE's writer makes reads here as U+FFFD, where JUCE makes bytes that are no character at all.
#include "ScratchFolder.h"
#include "settings/SettingsDocument.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <cstdlib>

namespace
{
juce::PropertiesFile::Options storeOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "settings";
    options.filenameSuffix = ".xml";
    options.millisecondsBeforeSaving = -1;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

bool holdsReplacementCharacter (const juce::StringPairArray& values)
{
    const auto replacement = juce::String::charToString (0xfffd);
    for (int i = 0; i < values.size(); ++i)
        if (values.getAllKeys()[i].contains (replacement) || values.getAllValues()[i].contains (replacement))
            return true;
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const juce::File file = juce::File (krobfuzz::makeScratchFolder ("krob-fuzz-settings")).getChildFile ("settings.xml");

    const auto read = ivra::settings::readSettingsDocument (data, size);
    if (! read.has_value())
        return 0;

    const auto written = ivra::settings::writeSettingsDocument (*read);
    const auto again = ivra::settings::readSettingsDocument (written.getData(), written.getSize());
    if (! again.has_value() || ! (*again == *read) || again->size() != read->size())
        std::abort();

    if (holdsReplacementCharacter (*read))
        return 0;
    if (! file.replaceWithData (data, size))
        std::abort();
    juce::PropertiesFile store (file, storeOptions());
    const auto& loaded = store.getAllProperties();
    if (loaded.size() != 0 && (! (loaded == *read) || loaded.size() != read->size()))
        std::abort();
    if (! store.save())
        std::abort();
    return 0;
}
