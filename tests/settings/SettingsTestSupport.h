#pragma once

#include "settings/Settings.h"
#include "support/SettingsFixtures.h"

#include <ostream>

// Lists show as their entries when a comparison fails.
namespace juce
{
inline void PrintTo (const StringArray& list, std::ostream* out)
{
    if (list.size() <= 8)
        *out << list.joinIntoString (" | ").quoted();
    else
        *out << list.size() << " entries: " << list.joinIntoString (" | ", 0, 3).quoted() << " ... " << list[list.size() - 1].quoted();
}
inline void PrintTo (const StringPairArray& values, std::ostream* out) { *out << values.getDescription(); }
} // namespace juce

namespace settingstest
{
inline juce::File settingsFile() { return ivra::settings::settingsFolder().getChildFile ("settings.xml"); }

// Releases the store the way JUCE's shutdown does, optionally puts a file on disk, and lets the
// next getSettings() read it afresh.
inline const ivra::settings::SettingsView* freshStore (const juce::String* fileContent = nullptr)
{
    juce::DeletedAtShutdown::deleteAll();
    ivra::settings::settingsFolder().deleteRecursively();
    if (fileContent != nullptr)
    {
        ivra::settings::settingsFolder().createDirectory();
        settingsFile().replaceWithText (*fileContent);
    }
    return ivra::settings::getSettings();
}

// The files and folders set aside beside the settings file.
inline juce::Array<juce::File> refusedFiles()
{
    auto files = ivra::settings::settingsFolder().findChildFiles (juce::File::findFilesAndDirectories, false, "settings.refused*");
    files.sort();
    return files;
}
} // namespace settingstest
