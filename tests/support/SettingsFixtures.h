#pragma once

#include "readers/BoundedFile.h"
#include "readers/FileWrites.h"
#include "settings/Settings.h"
#include "settings/SettingsDocument.h"

namespace krobtest
{
// Puts a whole list in place through the store's own writer, as a test needs it before it starts,
// and waits until it is on disk; the plug-in itself changes one entry at a time.
inline ivra::readers::WriteProblem storeWholeList (const juce::String& key, const juce::StringArray& list)
{
    const auto problem = ivra::settings::changeSettingsList (key, [list] (juce::StringArray& stored) { stored = list; });
    ivra::settings::waitForSettingsWrites();
    return problem;
}

// Changes the settings file as another process would, behind the store's back: edit gets the
// values on disk now (none when there is no file) and changes them. The store takes the change in
// at its next read.
template <typename Edit>
bool editSettingsFileAsAnotherProcess (Edit&& edit)
{
    // This process's own changes reach the file first: the edit takes no lock, and one still being
    // written would land between its read and its write, and be lost under it.
    ivra::settings::waitForSettingsWrites();
    const auto file = ivra::settings::settingsFolder().getChildFile ("settings.xml");
    juce::StringPairArray values (false);
    if (const auto content = ivra::readers::readRegularFile (file, ivra::settings::maxSettingsFileBytes))
        values = ivra::settings::readSettingsDocument (content->getData(), content->getSize()).value_or (values);
    edit (values);
    const auto text = ivra::settings::writeSettingsDocument (values);
    return ivra::settings::settingsFolder().createDirectory().wasOk()
           && ivra::readers::replaceFileContent (file, text.getData(), text.getSize()) == ivra::readers::WriteProblem::none;
}

// The plug-in never takes a key away; a test that starts afresh takes it out of the file.
inline bool removeSetting (const juce::String& key)
{
    return editSettingsFileAsAnotherProcess ([&key] (juce::StringPairArray& values) { values.remove (juce::StringRef (key)); });
}
} // namespace krobtest
