// User presets whose file names are not UTF-8, as preset packs unpacked with unzip from archives
// made on other systems, or files copied from a FAT or SMB mount with a Latin-1 charset, bring
// them: each is listed under a name a person can read, and that name leads back to the very file
// for every operation, its star and its recent entry.
#include "PresetTestSupport.h"
#include "presets/UserPresetKeys.h"
#include "readers/FileWrites.h"
#include "support/RawFiles.h"
#include "support/TextFromBytes.h"

#include <set>

using namespace solbrak;
using krobtest::bytesAt;
using krobtest::entriesOf;
using krobtest::fromBytes;
using presettest::PresetFolderTest;

namespace
{
std::string bytesOf (const juce::String& text) { return text.toStdString(); }

std::string folderPath() { return presetsFolder().getFullPathName().toStdString(); }

// A preset file under exactly these bytes, with smash as given and no name of its own inside.
std::string putPreset (const std::string& stem, int smash)
{
    const auto path = folderPath() + "/" + stem + ".krob";
    presetsFolder().createDirectory();
    EXPECT_TRUE (krobtest::putBytesAt (path, "<KROBPRESET smash=\"" + std::to_string (smash) + "\"/>"));
    return path;
}

struct ForeignName
{
    const char* what;
    std::string bytes;  // the file's name less ".krob"
    juce::String listed; // the name it is known by
};

// JUCE read the first four to names that ran into their extension or lost a character, which
// neither loaded nor kept a star; earlier versions named the last two by their bytes, which
// projects and lists still hold.
const ForeignName foreignNames[] = {
    { "a Latin-1 letter", "Caf\xe9 Room", juce::String::fromUTF8 ("Caf\xc3\xa9 Room") },
    { "a Latin-1 sign", "Room \xbd", juce::String::fromUTF8 ("Room \xc2\xbd") },
    { "windows-1252's own signs", "\x80 \x96 \x9f", juce::String::fromUTF8 ("\xe2\x82\xac \xe2\x80\x93 \xc5\xb8") },
    { "places windows-1252 leaves empty", "Odd \x81\x9d", juce::String::fromUTF8 ("Odd \xc2\x81\xc2\x9d") },
    { "UTF-8 and Latin-1 in one name", "\xc3\xa9t\xe9", juce::String::fromUTF8 ("\xc3\x83\xc2\xa9t\xc3\xa9") },
    { "an over-long form", "Over \xc0\xaf", juce::String::fromUTF8 ("Over \xc3\x80\xc2\xaf") },
    { "a surrogate's bytes", "Kick \xed\xa0\x80", fromBytes ("Kick \xed\xa0\x80") },
    { "past U+10FFFF", "\xf4\x90\x80\x80 Snare", fromBytes ("\xf4\x90\x80\x80 Snare") },
};
} // namespace

TEST_F (PresetFolderTest, NamesThatAreNotUtf8AreReadableAndLeadToTheirFiles)
{
    const auto dataHome = presettest::home().getChildFile ("xdg-data");
    ::setenv ("XDG_DATA_HOME", dataHome.getFullPathName().toRawUTF8(), 1);
    dataHome.getChildFile ("Trash").deleteRecursively();

    int smash = 1;
    for (const auto& n : foreignNames)
        putPreset (n.bytes, smash++);
    const auto listed = listUserPresets();
    ASSERT_EQ (listed.size(), std::size (foreignNames));
    // The lists look a name up in what the process read of the folder.
    rereadUserPresets();
    ASSERT_TRUE (awaitUserPresets (10000));

    smash = 1;
    for (const auto& n : foreignNames)
    {
        SCOPED_TRACE (n.what);
        const auto path = folderPath() + "/" + n.bytes + ".krob";
        const auto entry = std::find_if (listed.begin(), listed.end(), [&] (const UserPresetFile& p) { return p.path == path; });
        ASSERT_NE (entry, listed.end());
        EXPECT_EQ (bytesOf (entry->name), bytesOf (n.listed));

        // Found by that name, read under it, and starred and remembered under it.
        const auto found = findUserPreset (n.listed);
        ASSERT_TRUE (found.has_value());
        EXPECT_EQ (found->path, path);
        const auto read = readPresetFile (*found);
        ASSERT_TRUE (read.has_value());
        EXPECT_EQ (bytesOf (read->name), bytesOf (n.listed));
        EXPECT_EQ ((double) read->values["smash"], (double) smash++);
        // The lists know it by its file: a name read from other bytes can move to another file.
        // What earlier versions stored, the name, reads as that key while it leads to the file.
        const auto key = userPresetKey (*found);
        EXPECT_EQ (key.startsWith ("U:/"), ! n.listed.startsWith (fromBytes (n.bytes)));
        ASSERT_EQ (setFavourite (presetListKey (true, n.listed), true), ivra::readers::WriteProblem::none);
        ASSERT_TRUE (addRecentPreset (true, n.listed));
        EXPECT_EQ (bytesOf (favouritePresets()[favouritePresets().size() - 1]), bytesOf (key));
        EXPECT_EQ (bytesOf (recentPresetKeys()[0]), bytesOf (key));

        // Described and saved over in the same file, never in a new one beside it.
        const auto entries = entriesOf (folderPath());
        PresetMeta meta;
        meta.description = "Described.";
        ASSERT_TRUE (updatePresetFileMeta (n.listed, meta).done());
        EXPECT_EQ (readPresetFile (*found)->meta.description, "Described.");
        PresetFile preset;
        preset.name = n.listed;
        preset.values.set ("smash", 9.5);
        juce::String saved;
        EXPECT_EQ (saveUserPresetFile (preset, false, saved), presetExists);
        ASSERT_EQ (saveUserPresetFile (preset, true, saved), presetSaved);
        EXPECT_EQ (bytesOf (saved), bytesOf (n.listed));
        EXPECT_EQ ((double) readPresetFile (*found)->values["smash"], 9.5);
        EXPECT_EQ (entriesOf (folderPath()), entries) << "no file appeared or went";
    }

    // Renamed to a name of UTF-8, with its star; deleted into the trash under its own bytes.
    const auto& renamed = foreignNames[1];
    const auto change = renameUserPresetFile (renamed.listed, "Room Half");
    ASSERT_TRUE (change.done());
    EXPECT_TRUE (presetFileFor ("Room Half").existsAsFile());
    EXPECT_EQ (entriesOf (folderPath()).count (renamed.bytes + ".krob"), 0u);
    EXPECT_TRUE (favouritePresets().contains ("U:Room Half"));

    const auto& deleted = foreignNames[0];
    const auto gone = deleteUserPreset (deleted.listed);
    ASSERT_TRUE (gone.done());
    EXPECT_TRUE (gone.listsKept());
    EXPECT_EQ (entriesOf (folderPath()).count (deleted.bytes + ".krob"), 0u);
    const auto trash = dataHome.getChildFile ("Trash").getFullPathName().toStdString();
    EXPECT_EQ (entriesOf (trash + "/files"), std::set<std::string> { deleted.bytes + ".krob" });
    const auto record = bytesAt (trash + "/info/" + deleted.bytes + ".krob.trashinfo");
    EXPECT_NE (record.find ("/Presets/Caf%E9%20Room.krob\n"), std::string::npos) << record;
    EXPECT_FALSE (favouritePresets().contains (presetListKey (true, deleted.listed)));
    EXPECT_EQ (ivra::settings::readSettingsList (favouritesKey).size(), (int) std::size (foreignNames) - 1)
        << "the deleted preset's star went, whichever way it was stored";
}

// The list is in the order of the names it shows, natural and ignoring case, whatever follows
// them in the file's name: a space sorts before the dot of ".krob", so an order of file names puts
// "Shared Gamma Renamed" before "Shared Gamma". The cache puts a preset saved here in the same place.
TEST_F (PresetFolderTest, PresetsAreListedInTheOrderOfTheirNames)
{
    const std::vector<std::string> expected { "alpha", "Beta", "Kick 2", "Kick 10", "Shared Gamma", "Shared Gamma Renamed",
                                              "Snare", "Snare-1", "Tom", "Tom (old)" };
    for (auto name = expected.rbegin(); name != expected.rend(); ++name)
        if (*name != "Shared Gamma")
            putPreset (*name, 1);
    ASSERT_TRUE (readUserPresetsNow()->complete);
    savePreset ("Shared Gamma");

    std::vector<std::string> listed, cached;
    for (const auto& preset : listUserPresets())
        listed.push_back (bytesOf (preset.name));
    for (const auto& record : cachedUserPresets()->presets)
        cached.push_back (bytesOf (record->name));
    EXPECT_EQ (listed, expected);
    EXPECT_EQ (cached, expected);
}

// Where a name read as windows-1252 is one a file has of its own, the file whose name says it
// keeps it; the other is told apart by a number, the same every time the folder is read.
TEST_F (PresetFolderTest, ANameReadFromOtherBytesNeverTakesAnotherPresetsName)
{
    const auto utf8 = putPreset ("Caf\xc3\xa9", 1);
    const auto latin1 = putPreset ("Caf\xe9", 2);
    const auto numbered = putPreset ("Caf\xe9 (2)", 3);
    const auto upper = putPreset ("CAF\xc9", 4);

    const auto cafe = juce::String::fromUTF8 ("Caf\xc3\xa9");
    const std::pair<juce::String, std::string> expected[] = {
        { cafe, utf8 },
        { cafe + " (2)", numbered },
        { cafe + " (3)", latin1 },
        { juce::String::fromUTF8 ("CAF\xc3\x89"), upper },
    };
    for (int reading = 0; reading < 2; ++reading)
    {
        const auto listed = listUserPresets();
        ASSERT_EQ (listed.size(), std::size (expected));
        for (const auto& [name, path] : expected)
        {
            const auto entry = std::find_if (listed.begin(), listed.end(), [&] (const UserPresetFile& p) { return p.path == path; });
            ASSERT_NE (entry, listed.end());
            EXPECT_EQ (bytesOf (entry->name), bytesOf (name));
            EXPECT_EQ (findUserPreset (name)->path, path);
        }
    }

    // A new preset of that name is no new file: the one whose name says it is asked about.
    PresetFile preset;
    preset.name = cafe;
    juce::String saved;
    EXPECT_EQ (saveUserPresetFile (preset, false, saved), presetExists);
    // Renaming another preset to a listed name is refused like any taken name.
    EXPECT_EQ (renameUserPresetFile (cafe + " (3)", cafe + " (2)").problem, PresetProblem::nameTaken);
    EXPECT_EQ (bytesAt (latin1), "<KROBPRESET smash=\"2\"/>");
}

// Earlier versions stored a star and a recent entry by the name shown: the only file whose name
// is "Caf\xe9" was starred as "Caf\xc3\xa9". Once the process read the folder that reads as its
// star, whether the lists were first read before or after, and stays with it once a UTF-8 file of
// the same text comes, which then takes that name.
TEST_F (PresetFolderTest, ListsEarlierVersionsStoredByNameStayWithTheFileTheyNamed)
{
    for (const bool folderRead : { false, true })
    {
        SCOPED_TRACE (folderRead ? "lists first read after the folder" : "lists first read before the folder");
        SetUp();
        const auto latin1 = putPreset ("Caf\xe9", 2);
        const auto cafe = juce::String::fromUTF8 ("Caf\xc3\xa9");
        for (const auto* list : { favouritesKey, recentPresetsKey })
            ASSERT_EQ (krobtest::storeWholeList (list, { "F:Room Far", presetListKey (true, cafe) }), ivra::readers::WriteProblem::none);
        // Before the folder was read the entry is not looked for in the whole folder.
        if (! folderRead)
        {
            const juce::StringArray stored { "F:Room Far", presetListKey (true, cafe) };
            EXPECT_EQ (favouritePresets(), stored);
        }
        rereadUserPresets();
        ASSERT_TRUE (awaitUserPresets (10000));
        const auto key = userPresetKey (*findUserPreset (cafe));
        const juce::StringArray expected { "F:Room Far", key };
        EXPECT_EQ (favouritePresets(), expected);
        EXPECT_EQ (recentPresetKeys(), expected);

        putPreset ("Caf\xc3\xa9", 1);
        releaseUserPresetCache();
        EXPECT_EQ (favouritePresets(), expected);
        EXPECT_EQ (recentPresetKeys(), expected);
        EXPECT_EQ (userPresetOfKey (key)->path, latin1);

        EXPECT_EQ (setFavourite (key, false), ivra::readers::WriteProblem::none);
        EXPECT_EQ (favouritePresets(), juce::StringArray ({ "F:Room Far" }));
    }
}

// Earlier versions wrote through "<name>_temp<hex>.krob", which every listing took for a preset:
// another instance listed it while a write ran, and a write killed half-way left it for good.
TEST_F (PresetFolderTest, WritesInAnotherProcessNeverShowAsPresetsNorLeaveOneWhenKilled)
{
    savePreset ("Kit");
    savePreset ("Snare");
    const juce::String presets = "Kit|Snare";

    juce::ChildProcess writer;
    ASSERT_TRUE (writer.start (juce::StringArray { KROB_PRESET_WRITER, "save-loop", "Kit", "100000" }));
    // A test that stops early must not leave the writer saving.
    const std::unique_ptr<juce::ChildProcess, void (*) (juce::ChildProcess*)> stopped (&writer, [] (juce::ChildProcess* p) { if (p->isRunning()) p->kill(); });
    char said[8] {};
    ASSERT_EQ (writer.readProcessOutput (said, 7), 7);
    ASSERT_STREQ (said, "saving\n");

    int listings = 0, writesSeen = 0;
    const auto end = juce::Time::getMillisecondCounter() + 1000;
    while (juce::Time::getMillisecondCounter() < end || writesSeen == 0)
    {
        ASSERT_EQ (presettest::listedNames().joinIntoString ("|"), presets) << "listing " << listings;
        ++listings;
        for (const auto& name : entriesOf (folderPath()))
            writesSeen += ivra::readers::isTemporaryFileName (name) ? 1 : 0;
        ASSERT_LT (listings, 200000) << "no write of the other process was ever seen";
    }
    ASSERT_TRUE (writer.kill());
    writer.waitForProcessToFinish (5000);

    EXPECT_EQ (presettest::listedNames().joinIntoString ("|"), presets);
    EXPECT_TRUE (readPresetFile (*findUserPreset ("Kit")).has_value()) << "the preset is whole, before or after a save";
    for (const auto& name : entriesOf (folderPath()))
        EXPECT_TRUE (name == "Kit.krob" || name == "Snare.krob" || ivra::readers::isTemporaryFileName (name)) << name;
}

namespace
{
struct Leftover
{
    const char* what;
    std::string name, content;
    bool old, goes;
};

void setAge (const std::string& path, bool old)
{
    const auto when = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (old ? 16 : 5);
    EXPECT_TRUE (juce::File (juce::String::fromUTF8 (path.c_str())).setLastModificationTime (when)) << path;
}
} // namespace

// What writes cut short left goes at the folder's first reading in a process, once it is older than
// any write takes; earlier versions' leftovers only where nothing but a leftover can be meant, and
// into the trash.
TEST_F (PresetFolderTest, LeftoversOfWritesGoAtTheFirstReadingInAProcessWhenOld)
{
    const auto dataHome = presettest::home().getChildFile ("xdg-data");
    ::setenv ("XDG_DATA_HOME", dataHome.getFullPathName().toRawUTF8(), 1);
    dataHome.getChildFile ("Trash").deleteRecursively();
    for (const auto* name : { "Kit", "Kick", "Pad" })
        savePreset (name);
    const auto named = [] (const char* name) { return juce::String ("<KROBPRESET smash=\"2\" presetName=\"") + name + "\"/>"; };

    const Leftover leftovers[] = {
        { "this version's, old", ".Kit.krob.tmp-0123456789abcdef", "cut", true, true },
        { "this version's, young: a write may still own it", ".Kit.krob.tmp-fedcba9876543210", "cut", false, false },
        { "an earlier version's, old, beside its preset", "Kit_temp1a2b3c.krob", named ("Kit").toStdString(), true, true },
        { "an earlier version's, young", "Kit_temp9f.krob", named ("Kit").toStdString(), false, false },
        { "the only copy of a first save", "Snare_temp1.krob", named ("Snare").toStdString(), true, false },
        { "a preset named so by its user", "Kick_tempabc.krob", named ("Kick_tempabc").toStdString(), true, false },
        { "a preset without a name inside", "Pad_temp77.krob", "<KROBPRESET smash=\"2\"/>", true, false },
        { "no hex digits", "Kit_tempxyz.krob", named ("Kit").toStdString(), true, false },
        { "more digits than JUCE writes", "Kit_temp123456789.krob", named ("Kit").toStdString(), true, false },
    };

    // This process has read the folder already: what appears now stays until another one starts.
    presettest::listedNames();
    for (const auto& l : leftovers)
    {
        const auto path = folderPath() + "/" + l.name;
        ASSERT_TRUE (juce::File (juce::String::fromUTF8 (path.c_str())).replaceWithText (l.content));
        setAge (path, l.old);
    }
    const auto link = folderPath() + "/Kit_temp2.krob";
    ASSERT_EQ (::symlink ((folderPath() + "/Kit_temp1a2b3c.krob").c_str(), link.c_str()), 0);
    const auto entries = entriesOf (folderPath());
    presettest::listedNames();
    EXPECT_EQ (entriesOf (folderPath()), entries) << "not the first reading";

    juce::ChildProcess other;
    ASSERT_TRUE (other.start (juce::StringArray { KROB_PRESET_WRITER, "list" }));
    juce::StringArray listedThere;
    listedThere.addLines (other.readAllProcessOutput().trimEnd());
    ASSERT_TRUE (other.waitForProcessToFinish (10000));

    for (const auto& l : leftovers)
    {
        SCOPED_TRACE (l.what);
        EXPECT_EQ (entriesOf (folderPath()).count (l.name), l.goes ? 0u : 1u);
        if (l.name.back() == 'b')
        {
            EXPECT_EQ (listedThere.contains (juce::String (l.name).dropLastCharacters (5)), ! l.goes);
        }
    }
    EXPECT_EQ (entriesOf (folderPath()).count ("Kit_temp2.krob"), 1u) << "a link is never taken for a leftover";
    EXPECT_EQ (entriesOf (dataHome.getChildFile ("Trash/files").getFullPathName().toStdString()), std::set<std::string> { "Kit_temp1a2b3c.krob" })
        << "an earlier version's leftover goes to the trash, where it can be restored";
}
