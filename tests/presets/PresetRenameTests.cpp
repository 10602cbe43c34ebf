#include "presets/FileMoves.h"
#include "presets/PresetTestSupport.h"

#include <random>
#include <thread>

using namespace solbrak;
using presettest::PresetFolderTest;

namespace
{
juce::String bytesOf (const juce::File& f)
{
    juce::MemoryBlock data;
    f.loadFileAsData (data);
    return data.toString();
}

// The next start after a rename was cut short: the preset is there under one of its names, and
// the favourites and the recent list name it by that name.
void expectStarAndRecentEntryKept()
{
    releaseUserPresetCache();
    const auto names = presettest::listedNames();
    ASSERT_EQ (names.size(), 1) << names.joinIntoString ("|").toStdString();
    ASSERT_TRUE (names[0] == "Kick" || names[0] == "Renamed") << names[0];
    const auto key = "U:" + names[0];
    EXPECT_TRUE (favouritePresets().contains (key)) << favouritePresets().joinIntoString ("|");
    EXPECT_TRUE (recentPresetKeys().contains (key)) << recentPresetKeys().joinIntoString ("|");
    EXPECT_TRUE (readPresetFile (*findUserPreset (names[0])).has_value());
}
} // namespace

// Another host renames a starred preset and is killed: at each step of the rename, then at random
// moments of renames back and forth.
TEST_F (PresetFolderTest, ARenameKilledAtAnyMomentKeepsTheStarAndTheRecentEntry)
{
    for (const auto step : { RenameStep::listsNameBoth, RenameStep::nameInsideChanged, RenameStep::fileMoved })
    {
        SCOPED_TRACE ((int) step);
        SetUp();
        savePreset ("Kick");
        ASSERT_EQ (setFavourite ("U:Kick", true), ivra::readers::WriteProblem::none);
        ASSERT_TRUE (addRecentPreset (true, "Kick"));
        juce::ChildProcess renamer;
        ASSERT_TRUE (renamer.start (juce::StringArray { KROB_PRESET_WRITER, "rename-killed", "Kick", "Renamed", juce::String ((int) step) }));
        ASSERT_EQ (renamer.readAllProcessOutput(), "") << "killed at that step";
        expectStarAndRecentEntryKept();
    }

    std::mt19937 random (33);
    constexpr int kills = 40;
    for (int kill = 0; kill < kills; ++kill)
    {
        SCOPED_TRACE (kill);
        juce::ChildProcess renamer;
        ASSERT_TRUE (renamer.start (juce::StringArray { KROB_PRESET_WRITER, "rename-loop", "Kick", "Renamed" }));
        char said[10] {};
        ASSERT_EQ (renamer.readProcessOutput (said, 9), 9);
        ASSERT_STREQ (said, "renaming\n");
        std::this_thread::sleep_for (std::chrono::microseconds (std::uniform_int_distribution<int> (0, 15000) (random)));
        ASSERT_TRUE (renamer.kill());
        renamer.waitForProcessToFinish (5000);
        expectStarAndRecentEntryKept();
    }
}

// A rename whose move is refused after the name inside the file changed puts the file back as it
// was, byte for byte, and the lists as they were.
TEST_F (PresetFolderTest, ARenameWhoseMoveFailsPutsEverythingBack)
{
    const auto kick = savePreset ("Kick");
    ASSERT_EQ (setFavourite ("U:Kick", true), ivra::readers::WriteProblem::none);
    ASSERT_TRUE (addRecentPreset (true, "Kick"));
    const auto before = bytesOf (kick);
    const auto favourites = favouritePresets();
    const auto recent = recentPresetKeys();

    // A folder is no preset, so the name looks free until the move meets it.
    ASSERT_TRUE (presetsFolder().getChildFile ("Taken.krob").createDirectory());
    const auto change = renameUserPresetFile ("Kick", "Taken");
    EXPECT_EQ (change.problem, PresetProblem::nameTaken);
    EXPECT_FALSE (change.oldNameNotRestored);
    EXPECT_EQ (bytesOf (kick), before);
    EXPECT_EQ (favouritePresets(), favourites);
    EXPECT_EQ (recentPresetKeys(), recent);
}

// A library on a file system that ignores case (exFAT or FAT on a USB stick, through FUSE) cannot
// be mounted here, so the decisions are tested at their seam: which entry of the folder the file
// system found under a name, whether a rename only changes letter case, and which spelling a save
// replaced. Such file systems number each spelling's inode apart, so the folder's own entries are
// all that tells them.
TEST (CaseInsensitiveFolders, TheFolderSaysWhichFileANameFound)
{
    using Entries = std::vector<std::string>;
    struct Rename
    {
        const char* what;
        const char* source;
        const char* target;
        Entries entries;
        bool sameFile;
    };
    const Rename renames[] = {
        { "a change of case, found under the old spelling", "kick.krob", "Kick.krob", { ".", "..", "kick.krob", "snare.krob" }, true },
        { "letters beyond ASCII", "caf\xc3\xa9.krob", "CAF\xc3\x89.krob", { "caf\xc3\xa9.krob" }, true },
        { "a name in other bytes changes its ASCII letters", "Caf\xe9.krob", "CAF\xe9.krob", { "Caf\xe9.krob" }, true },
        { "the target has an entry of its own", "kick.krob", "Kick.krob", { "kick.krob", "Kick.krob" }, false },
        { "two entries answer to the name", "kick.krob", "KICK.krob", { "kick.krob", "Kick.krob" }, false },
        { "another preset answers to the name", "kick.krob", "SNARE.krob", { "kick.krob", "snare.krob" }, false },
        { "more than case differs", "kick.krob", "kicks.krob", { "kick.krob" }, false },
        { "no change at all", "kick.krob", "kick.krob", { "kick.krob" }, false },
    };
    for (const auto& r : renames)
        EXPECT_EQ (isOtherSpellingOf (r.source, r.target, r.entries), r.sameFile) << r.what;

    struct Save
    {
        const char* what;
        Entries before, after;
        const char* replaced;
    };
    const Save saves[] = {
        { "\"KICK\" saved over \"kick\" where case is ignored", { "kick.krob", "snare.krob" }, { "KICK.krob", "snare.krob" }, "kick.krob" },
        { "a new \"KICK\" beside \"kick\" where case counts", { "kick.krob" }, { "kick.krob", "KICK.krob" }, "" },
        { "saved over itself", { "KICK.krob" }, { "KICK.krob" }, "" },
        { "a new preset", {}, { "KICK.krob" }, "" },
    };
    for (const auto& s : saves)
        EXPECT_EQ (spellingReplaced ("KICK.krob", s.before, s.after), s.replaced) << s.what;
}
