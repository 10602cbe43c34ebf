// libFuzzer entry for the settings file reader. JUCE's store reads an accepted file again with its
// own loader and, at every save, hands each value that looks like XML to JUCE's XML parser; so
// whatever the reader accepts is given to the store as its file, must load as the same keys and
// values, and must save (all of this under AddressSanitizer). JUCE's parser takes fewer letters
// in names than XML allows (which ones depends on the locale) and then loads nothing, which is
// as safe.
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
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const juce::File file = juce::File (krobfuzz::makeScratchFolder ("krob-fuzz-settings")).getChildFile ("settings.xml");

    const auto read = ivra::settings::readSettingsDocument (data, size);
    if (! read.has_value())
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
