#include "PresetTestSupport.h"

#include <sys/stat.h>

using namespace solbrak;
using presettest::PresetFolderTest;

namespace
{
struct TrashRecord
{
    juce::String path, date;
};

TrashRecord readRecord (const juce::File& info)
{
    juce::StringArray lines;
    lines.addLines (info.loadFileAsString());
    TrashRecord r;
    EXPECT_EQ (lines[0], "[Trash Info]");
    for (const auto& line : lines)
    {
        if (line.startsWith ("Path="))
            r.path = line.fromFirstOccurrenceOf ("=", false, false);
        if (line.startsWith ("DeletionDate="))
            r.date = line.fromFirstOccurrenceOf ("=", false, false);
    }
    return r;
}

bool looksLikeLocalTimestamp (const juce::String& s)
{
    // YYYY-MM-DDThh:mm:ss
    if (s.length() != 19)
        return false;
    for (int i = 0; i < 19; ++i)
    {
        const auto c = s[i];
        const bool ok = (i == 4 || i == 7) ? c == '-' : i == 10 ? c == 'T' : (i == 13 || i == 16) ? c == ':' : juce::CharacterFunctions::isDigit (c);
        if (! ok)
            return false;
    }
    return true;
}

int modeOf (const juce::File& f)
{
    struct stat info;
    return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
}
} // namespace

TEST_F (PresetFolderTest, DeleteCreatesTheTrashAndLeavesARestoreRecord)
{
    const auto dataHome = presettest::home().getChildFile ("xdg-data");
    ::setenv ("XDG_DATA_HOME", dataHome.getFullPathName().toRawUTF8(), 1);
    ASSERT_FALSE (dataHome.exists());

    const juce::String name = juce::String::fromUTF8 ("Kit \xc3\xbc 100%");
    const auto file = savePreset (name, 7.0f);
    const auto content = file.loadFileAsString();

    ASSERT_TRUE (deleteUserPreset (name).done());
    EXPECT_FALSE (file.exists());

    const auto trash = dataHome.getChildFile ("Trash");
    const auto trashed = trash.getChildFile ("files").getChildFile (file.getFileName());
    ASSERT_TRUE (trashed.existsAsFile());
    EXPECT_EQ (trashed.loadFileAsString(), content);
    EXPECT_EQ (modeOf (trash), 0700);
    EXPECT_EQ (modeOf (trash.getChildFile ("files")), 0700);
    EXPECT_EQ (modeOf (trash.getChildFile ("info")), 0700);

    const auto record = readRecord (trash.getChildFile ("info").getChildFile (file.getFileName() + ".trashinfo"));
    EXPECT_TRUE (record.path.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789%/-_.~")) << record.path;
    EXPECT_TRUE (record.path.contains ("Kit%20%C3%BC%20100%25.krob")) << record.path;
    EXPECT_EQ (juce::URL::removeEscapeChars (record.path), file.getFullPathName());
    EXPECT_TRUE (looksLikeLocalTimestamp (record.date)) << record.date;
}

TEST_F (PresetFolderTest, DeleteIntoAnExistingTrashPicksAFreeName)
{
    const auto trash = presettest::home().getChildFile (".local/share/Trash");
    ASSERT_TRUE (trash.getChildFile ("files").createDirectory());
    ASSERT_TRUE (trash.getChildFile ("info").createDirectory());
    // Something already trashed under the same names, by the record or by the file alone.
    trash.getChildFile ("files/Kit.krob").replaceWithText ("older");
    trash.getChildFile ("info/Kit.krob.trashinfo").replaceWithText ("[Trash Info]\nPath=/elsewhere/Kit.krob\n");
    trash.getChildFile ("files/Kit 2.krob").replaceWithText ("stray");

    const auto first = savePreset ("Kit", 1.0f).loadFileAsString();
    ASSERT_TRUE (deleteUserPreset ("Kit").done());
    const auto second = savePreset ("Kit", 2.0f).loadFileAsString();
    ASSERT_TRUE (deleteUserPreset ("Kit").done());

    EXPECT_EQ (trash.getChildFile ("files/Kit.krob").loadFileAsString(), "older");
    EXPECT_EQ (trash.getChildFile ("files/Kit 2.krob").loadFileAsString(), "stray");
    EXPECT_EQ (trash.getChildFile ("files/Kit 3.krob").loadFileAsString(), first);
    EXPECT_EQ (trash.getChildFile ("files/Kit 4.krob").loadFileAsString(), second);
    EXPECT_FALSE (trash.getChildFile ("info/Kit 2.krob.trashinfo").exists()) << "a claimed name that failed is released";

    for (auto* n : { "Kit 3.krob", "Kit 4.krob" })
        EXPECT_EQ (juce::URL::removeEscapeChars (readRecord (trash.getChildFile ("info").getChildFile (juce::String (n) + ".trashinfo")).path),
                   presetFileFor ("Kit").getFullPathName());
}

TEST_F (PresetFolderTest, DeleteFallsBackToRemovingWhenNoTrashCanBeMade)
{
    const auto blocker = presettest::home().getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("in the way"));
    ::setenv ("XDG_DATA_HOME", blocker.getFullPathName().toRawUTF8(), 1);

    const auto file = savePreset ("Kit");
    EXPECT_TRUE (deleteUserPreset ("Kit").done());
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (blocker.loadFileAsString(), "in the way");
}

TEST_F (PresetFolderTest, DeleteUpdatesTheListsOnlyWhenTheFileIsGone)
{
    savePreset ("Kit");
    krobtest::storeWholeList (favouritesKey, { "F:Kit", "U:Kit", "U:Snare" });
    krobtest::storeWholeList (recentPresetsKey, { "U:Kit", "F:Kit" });

    EXPECT_FALSE (deleteUserPreset ("Missing").done());
    EXPECT_FALSE (deleteUserPreset ("").done());
    presetsFolder().getChildFile ("Folder.krob").createDirectory();
    EXPECT_FALSE (deleteUserPreset ("Folder").done());
    EXPECT_TRUE (presetsFolder().getChildFile ("Folder.krob").isDirectory());
    EXPECT_EQ (favouritePresets(), juce::StringArray ({ "F:Kit", "U:Kit", "U:Snare" }));

    EXPECT_TRUE (deleteUserPreset ("Kit").done());
    EXPECT_EQ (favouritePresets(), juce::StringArray ({ "F:Kit", "U:Snare" }));
    EXPECT_EQ (recentPresetKeys(), juce::StringArray ({ "F:Kit" }));
    EXPECT_TRUE (listUserPresets().empty());
}
