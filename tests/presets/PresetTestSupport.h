#pragma once

#include "presets/PresetFiles.h"
#include "presets/PresetLists.h"
#include "presets/UserPresetCache.h"
#include "settings/Settings.h"
#include "support/SettingsFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace presettest
{
// The name a rename gave, or empty when it did not happen.
inline juce::String renamedTo (const juce::String& from, const juce::String& to)
{
    const auto change = solbrak::renameUserPresetFile (from, to);
    return change.done() ? change.name : juce::String();
}

// The listed presets' names, in their order.
inline juce::StringArray listedNames()
{
    juce::StringArray names;
    for (const auto& preset : solbrak::listUserPresets())
        names.add (preset.name);
    return names;
}

inline juce::File home()
{
    return juce::File (juce::CharPointer_UTF8 (std::getenv ("HOME")));
}

// Every file under a folder with its size and contents' hash, to prove what an operation left
// untouched.
using TreeSnapshot = std::map<juce::String, juce::String>;

inline TreeSnapshot snapshot (const juce::File& root, const juce::File& except = {})
{
    TreeSnapshot result;
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
    {
        const auto& f = entry.getFile();
        if (except != juce::File() && (f == except || f.isAChildOf (except)))
            continue;
        juce::String state = f.isDirectory() ? juce::String ("dir") : juce::String (f.getSize()) + ":";
        if (f.existsAsFile())
        {
            juce::MemoryBlock data;
            f.loadFileAsData (data);
            const std::string bytes (static_cast<const char*> (data.getData()), data.getSize());
            state << juce::String::toHexString ((juce::int64) std::hash<std::string>() (bytes));
        }
        result[f.getFullPathName()] = state;
    }
    return result;
}

// Each test starts with no presets, empty lists, the default trash location and a preset cache
// that has read nothing (the folder goes behind its back).
class PresetFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::unsetenv ("XDG_DATA_HOME");
        presetsFolder().deleteRecursively();
        solbrak::releaseUserPresetCache();
        for (auto* key : { solbrak::favouritesKey, solbrak::recentPresetsKey, solbrak::hiddenPresetsKey })
            krobtest::storeWholeList (key, {});
        solbrak::setHiddenPresetsShown (false);
    }

    void TearDown() override { ::unsetenv ("XDG_DATA_HOME"); }

    static juce::File presetsFolder() { return solbrak::presetsFolder(); }

    static juce::File writeRaw (const juce::String& fileName, const juce::String& text)
    {
        presetsFolder().createDirectory();
        auto f = presetsFolder().getChildFile (fileName);
        f.replaceWithText (text, false, false, "\n");
        return f;
    }

    static juce::File savePreset (const juce::String& name, float smash = 5.0f)
    {
        solbrak::PresetFile preset;
        preset.name = name;
        preset.values.set ("smash", (double) smash);
        juce::String saved;
        EXPECT_EQ (solbrak::saveUserPresetFile (preset, true, saved), solbrak::presetSaved) << name;
        return solbrak::presetFileFor (saved);
    }

    static juce::String contentOf (const juce::File& f) { return f.loadFileAsString(); }

    // What a hostile or careless preset pack can put into the folder, by file name without the
    // extension: links to devices and to nowhere, a pipe, a folder, and files made to cost a
    // reader time, memory or stack (a megabyte of distinct attributes, 100,000 nested elements).
    // None of them is a preset.
    static juce::StringArray addHostileFiles()
    {
        const auto folder = presetsFolder();
        folder.createDirectory();
        auto path = [&] (const char* name) { return folder.getChildFile (juce::String (name) + ".krob").getFullPathName(); };
        EXPECT_EQ (::symlink ("/dev/zero", path ("Zero").toRawUTF8()), 0);
        EXPECT_EQ (::symlink ("/dev/null", path ("Null").toRawUTF8()), 0);
        EXPECT_EQ (::symlink ("/nowhere/at/all.krob", path ("Dangling").toRawUTF8()), 0);
        EXPECT_EQ (::symlink (path ("Loop").toRawUTF8(), path ("Loop").toRawUTF8()), 0);
        EXPECT_EQ (::mkfifo (path ("Pipe").toRawUTF8(), 0600), 0);
        EXPECT_TRUE (folder.getChildFile ("Folder.krob").createDirectory().wasOk());

        std::string wide = "<KROBPRESET";
        for (int i = 0; wide.size() < 1000 * 1000; ++i)
            wide += " a" + std::to_string (i) + "=\"1\"";
        EXPECT_TRUE (folder.getChildFile ("Wide.krob").replaceWithText (wide + "/>"));

        std::string deep = "<KROBPRESET smash=\"5\">";
        for (int i = 0; i < 100000; ++i)
            deep += "<a>";
        EXPECT_TRUE (folder.getChildFile ("Deep.krob").replaceWithText (deep));

        return { "Zero", "Null", "Dangling", "Loop", "Pipe", "Folder", "Wide", "Deep" };
    }
};
} // namespace presettest
