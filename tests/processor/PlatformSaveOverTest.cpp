#include "presets/PresetFiles.h"
#include "presets/PresetLists.h"
#include "presets/UserPresetCache.h"
#include "presets/UserPresetKeys.h"
#include "processor/KrobProcessor.h"
#include "processor/Platform.h"
#include "support/SettingsFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <unistd.h>

using namespace solbrak;

// SAVE writes over the loaded preset only while its file is the one the instance loaded or last
// saved: another instance, another host (a second process) or a file manager may have renamed,
// replaced or deleted it meanwhile.
namespace
{
std::string folderPath() { return presetsFolder().getFullPathName().toStdString(); }
std::string pathOf (const std::string& stem) { return folderPath() + "/" + stem + ".krob"; }

void setSmash (KrobProcessor& p, float v)
{
    auto* prm = p.getParameterTree().getParameter ("smash");
    prm->setValueNotifyingHost (prm->convertTo0to1 (v));
}

// The smash value of each preset file in the folder, by its file's name less ".krob".
std::map<std::string, double> smashByFile()
{
    std::map<std::string, double> values;
    for (const auto& p : listUserPresets())
        if (const auto read = readPresetFile (p))
        {
            const auto name = p.path.substr (folderPath().size() + 1);
            values[name.substr (0, name.size() - 5)] = (double) read->values["smash"];
        }
    return values;
}

void writeRaw (const std::string& path, const std::string& text)
{
    auto* f = std::fopen (path.c_str(), "wb");
    ASSERT_NE (f, nullptr);
    std::fputs (text.c_str(), f);
    std::fclose (f);
}

// Runs the preset writer, another host on the same folder; true when it says it did what it was asked.
bool inAnotherProcess (const juce::StringArray& arguments)
{
    juce::ChildProcess other;
    juce::StringArray command { KROB_PRESET_WRITER };
    command.addArray (arguments);
    if (! other.start (command))
        return false;
    return other.waitForProcessToFinish (10000) && other.getExitCode() == 0;
}

juce::MemoryBlock saved (KrobProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

class SaveOver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        presetsFolder().deleteRecursively();
        releaseUserPresetCache();
        for (auto* key : { favouritesKey, recentPresetsKey, hiddenPresetsKey })
            krobtest::storeWholeList (key, {});
        ASSERT_TRUE (presetsFolder().createDirectory());
    }
    void TearDown() override { presetsFolder().deleteRecursively(); }
};
} // namespace

TEST_F (SaveOver, SaveWritesOnlyTheFileThisInstanceLoadedAndFollowsItWhereItWasRenamed)
{
    struct Case
    {
        const char* what;
        std::function<void (KrobProcessor& other)> elsewhere;
        int saved;                 // what SAVE gives
        const char* nameAfter;     // the instance's preset afterwards
        std::map<std::string, double> files; // afterwards (the instance's values are 9)
    };
    const Case cases[] = {
        { "nothing happened", [] (KrobProcessor&) {}, presetSaved, "X", { { "X", 9.0 } } },
        { "another instance renamed it and saved a new X",
          [] (KrobProcessor& a)
          {
              ASSERT_TRUE (a.getPlatform().renameUserPreset ("X", "Y").done());
              setSmash (a, 5.0f);
              ASSERT_EQ (a.getPlatform().saveUserPreset ("X", {}, false), presetSaved);
          },
          presetSaved, "Y", { { "X", 5.0 }, { "Y", 9.0 } } },
        { "another host renamed it and saved a new X",
          [] (KrobProcessor&)
          {
              ASSERT_TRUE (inAnotherProcess ({ "rename", "X", "Y" }));
              ASSERT_TRUE (inAnotherProcess ({ "save", "X", "5" }));
          },
          presetSaved, "Y", { { "X", 5.0 }, { "Y", 9.0 } } },
        { "a file manager moved it", [] (KrobProcessor&) { ASSERT_EQ (::rename (pathOf ("X").c_str(), pathOf ("Z").c_str()), 0); },
          presetSaved, "Z", { { "Z", 9.0 } } },
        { "another instance saved over it",
          [] (KrobProcessor& a)
          {
              ASSERT_TRUE (a.getPlatform().loadUserPreset ("X"));
              setSmash (a, 5.0f);
              ASSERT_EQ (a.getPlatform().saveCurrentUserPreset(), presetSaved);
          },
          presetChangedElsewhere, "X", { { "X", 5.0 } } },
        { "another host saved over it", [] (KrobProcessor&) { ASSERT_TRUE (inAnotherProcess ({ "save", "X", "5" })); },
          presetChangedElsewhere, "X", { { "X", 5.0 } } },
        { "a file of another preset was put in its place",
          [] (KrobProcessor&)
          {
              writeRaw (pathOf ("Other"), "<KROBPRESET presetName=\"Other\" smash=\"5\"/>");
              ASSERT_EQ (::rename (pathOf ("Other").c_str(), pathOf ("X").c_str()), 0);
          },
          presetChangedElsewhere, "X", { { "X", 5.0 } } },
        { "another instance deleted it", [] (KrobProcessor& a) { ASSERT_TRUE (a.getPlatform().removeUserPreset ("X").done()); },
          presetGoneElsewhere, "X", {} },
        { "another host deleted it", [] (KrobProcessor&) { ASSERT_TRUE (inAnotherProcess ({ "delete", "X" })); },
          presetGoneElsewhere, "X", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SetUp();
        PresetFile x;
        x.name = "X";
        x.meta.category = "Drums";
        x.meta.tags = { "room" };
        x.meta.description = "Big room.";
        x.values.set ("smash", 1.0);
        ASSERT_TRUE (writePresetFile (presetFileFor ("X"), x));

        KrobProcessor a, b;
        ASSERT_TRUE (b.getPlatform().loadUserPreset ("X"));
        c.elsewhere (a);
        setSmash (b, 9.0f);

        EXPECT_EQ (b.getPlatform().saveCurrentUserPreset(), c.saved);
        EXPECT_EQ (b.getPlatform().getCurrentPresetName(), c.nameAfter);
        EXPECT_EQ (smashByFile(), c.files);

        if (c.saved == presetChangedElsewhere)
        {
            // The user agreed to replace it.
            EXPECT_EQ (b.getPlatform().saveCurrentUserPreset (nullptr, true), presetSaved);
            EXPECT_EQ (smashByFile(), (std::map<std::string, double> { { "X", 9.0 } }));
            EXPECT_EQ (b.getPlatform().saveCurrentUserPreset(), presetSaved) << "the file it saved is the one it knows";
        }
        if (c.saved == presetGoneElsewhere)
        {
            // SAVE AS starts from what the preset was.
            const auto captured = b.getPlatform().capturePreset();
            EXPECT_EQ (captured.name, "X");
            EXPECT_EQ (captured.meta.category, "Drums");
            EXPECT_EQ (captured.meta.tags, juce::StringArray ({ "room" }));
            EXPECT_EQ (captured.meta.description, "Big room.");
        }
        if (c.saved == presetSaved)
        {
            EXPECT_EQ (readPresetFile (*findUserPreset (c.nameAfter))->meta.description, "Big room.") << "the description stays";
        }
    }
}

// Every instance that has the preset loaded shows the name another instance or host gave it as
// soon as it hears of the change (the editor asks at every notice, from what the process read of
// the folder; another host's change comes in when the folder is read again).
TEST_F (SaveOver, ARenameElsewhereIsFollowedWithoutASave)
{
    PresetFile kick;
    kick.name = "Kick";
    kick.values.set ("smash", 1.0);
    ASSERT_TRUE (writePresetFile (presetFileFor ("Kick"), kick));

    rereadUserPresets();
    ASSERT_TRUE (awaitUserPresets (5000));
    KrobProcessor a, b;
    ASSERT_TRUE (b.getPlatform().loadUserPreset ("Kick"));
    b.getPlatform().selectSlot (1); // slot A now holds "Kick" too
    EXPECT_FALSE (b.getPlatform().followLoadedPreset()) << "nothing to follow";

    ASSERT_TRUE (a.getPlatform().renameUserPreset ("Kick", "Big Kick").done());
    EXPECT_TRUE (b.getPlatform().followLoadedPreset());
    EXPECT_EQ (b.getPlatform().getCurrentPreset(), (PresetIdentity { "Big Kick", PresetBank::user, 1 }));
    EXPECT_EQ (b.getPlatform().getSlot (0).name, "Big Kick");

    ASSERT_TRUE (inAnotherProcess ({ "rename", "Big Kick", "Kick 2" }));
    readUserPresetsNow(); // as a browser opening reads the folder again
    EXPECT_TRUE (b.getPlatform().followLoadedPreset());
    EXPECT_EQ (b.getPlatform().getCurrentPresetName(), "Kick 2");

    // A project saved now names the file it is.
    KrobProcessor c;
    const auto state = saved (b);
    c.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (c.getPlatform().getCurrentPresetName(), "Kick 2");
    setSmash (c, 7.0f);
    EXPECT_EQ (c.getPlatform().saveCurrentUserPreset(), presetSaved);
    EXPECT_EQ (smashByFile(), (std::map<std::string, double> { { "Kick 2", 7.0 } }));
}

// A file whose name is not UTF-8 is shown with its bytes read as windows-1252, and with " (2)"
// where a UTF-8 file shows the same text: one shown name can move between files as files come or
// go. A star, a recent entry, a project's preset and SAVE stay with the file they were made on.
TEST_F (SaveOver, WhatWasMadeOnAFileStaysWithItWhateverFilesComeOrGoBeside)
{
    const std::string utf8 = "Caf\xc3\xa9", latin1 = "Caf\xe9";
    struct Case
    {
        const char* what;
        std::map<std::string, double> files; // by the bytes of their names less ".krob"
        std::string madeOn;
        std::function<void()> change;
        int save; // what the project's SAVE gives
    };
    const Case cases[] = {
        { "(a) the UTF-8 file of the same text was deleted", { { utf8, 1.0 }, { latin1, 2.0 } }, utf8,
          [&] { ASSERT_TRUE (deleteUserPreset (juce::String::fromUTF8 (utf8.c_str())).done()); }, presetGoneElsewhere },
        { "(b) a UTF-8 file of the same text came", { { latin1, 2.0 } }, latin1,
          [&] { writeRaw (pathOf (utf8), "<KROBPRESET smash=\"1\"/>"); }, presetSaved },
        { "(c) the UTF-8 file was deleted and a preset saved under the number", { { utf8, 1.0 }, { latin1, 2.0 } }, latin1,
          [&]
          {
              ASSERT_TRUE (deleteUserPreset (juce::String::fromUTF8 (utf8.c_str())).done());
              PresetFile numbered;
              numbered.name = juce::String::fromUTF8 ((utf8 + " (2)").c_str());
              numbered.values.set ("smash", 3.0);
              juce::String saved;
              ASSERT_EQ (saveUserPresetFile (numbered, false, saved), presetSaved);
          },
          presetSaved },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SetUp();
        for (const auto& [stem, smash] : c.files)
            writeRaw (pathOf (stem), "<KROBPRESET smash=\"" + std::to_string ((int) smash) + "\"/>");
        const auto madeOn = pathOf (c.madeOn);

        // Loaded, starred (as the browser stars its row) and saved in a project.
        KrobProcessor a;
        const auto listedAs = listedNameAt (madeOn, true);
        ASSERT_TRUE (a.getPlatform().loadUserPreset (listedAs));
        ASSERT_EQ (a.getPlatform().loadedPresetPath(), madeOn);
        ASSERT_EQ (setFavourite (userPresetKey ({ listedAs, madeOn }), true), ivra::readers::WriteProblem::none);
        const auto project = saved (a);

        c.change();
        releaseUserPresetCache(); // the next start
        const bool stillThere = ivra::readers::stampOf (madeOn).has_value();

        // The star and the recent entry lead to that file, or, where it is gone, to none.
        for (const auto& list : { favouritePresets(), recentPresetKeys() })
        {
            ASSERT_EQ (list.size(), stillThere ? 1 : 0) << list.joinIntoString ("|");
            if (stillThere)
            {
                EXPECT_EQ (userPresetOfKey (list[0])->path, madeOn);
            }
        }

        auto files = smashByFile();
        KrobProcessor b;
        b.setStateInformation (project.getData(), (int) project.getSize());
        setSmash (b, 9.0f);
        EXPECT_EQ (b.getPlatform().saveCurrentUserPreset(), c.save);
        if (c.save == presetSaved)
            files[c.madeOn] = 9.0;
        EXPECT_EQ (smashByFile(), files) << "no other file was written";
        if (stillThere)
        {
            EXPECT_EQ (b.getPlatform().getCurrentPresetName(), listedNameAt (madeOn, true)) << "shown as it is listed now";
        }
    }
}
