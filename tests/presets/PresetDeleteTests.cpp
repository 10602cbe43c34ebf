/*
 * Tests that deleting a user preset moves its file into a trash laid out as Trash/files and
 * Trash/info, with a restore record, and that a delete no trash can take is refused and asked
 * about. Each test empties the folders it uses, points XDG_DATA_HOME at a folder under the
 * fixture's home (or leaves the default under that home), saves presets, calls deleteUserPreset,
 * and then inspects the trash's files and records, the modes of the folders it made, and the
 * favourites and recent lists. The helpers below read a record's Path and DeletionDate, check the
 * date's shape, and read a file's permission bits with stat. Cases that need file systems of their
 * own build them with FolderMount and skip when the mount cannot be made.
 */
#include "PresetTestSupport.h"
#include "presets/PresetMessages.h"
#include "support/FolderMount.h"

#include <algorithm>
#include <iostream>
#include <map>

#include <sys/stat.h>

using namespace solbrak;
using presettest::PresetFolderTest;

namespace
{
// The two values of a restore record that the tests check; the Path is kept exactly as written,
// still percent-escaped.
struct TrashRecord
{
    juce::String path, date;
};

// Splits the record into lines; the first line must be the header, and each value is what follows
// the first '='. If a key appears twice, the later line wins. A missing file loads as an empty
// string, which gives an empty record and a failed header check.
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

// Checks only the shape of a local time with no zone: 19 characters, '-' at positions 4 and 7, 'T'
// at 10, ':' at 13 and 16, and digits everywhere else. A trailing 'Z' or offset changes the
// length, so the check fails.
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

// The mask keeps the nine permission bits, so a sticky bit never shows. A failed stat gives -1,
// which matches no expected mode.
int modeOf (const juce::File& f)
{
    struct stat info;
    return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
}
} // namespace

// With no data home at first, the delete itself must create Trash, Trash/files and Trash/info,
// each with mode 0700, and move the file there unchanged.
TEST_F (PresetFolderTest, DeleteCreatesTheTrashAndLeavesARestoreRecord)
{
    const auto dataHome = presettest::home().getChildFile ("xdg-data");
    ::setenv ("XDG_DATA_HOME", dataHome.getFullPathName().toRawUTF8(), 1);
    // This precondition makes sure the folders checked below were made by the delete and were not
    // already there.
    ASSERT_FALSE (dataHome.exists());

    // The name has a non-ASCII letter, spaces and a percent sign. The record must escape all
    // three: the letter as its two UTF-8 bytes %C3%BC, each space as %20 and the percent sign as
    // %25.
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
    // Only unreserved characters, '/' and '%' may appear, so a raw space or a raw non-ASCII byte
    // fails the check.
    EXPECT_TRUE (record.path.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789%/-_.~")) << record.path;
    EXPECT_TRUE (record.path.contains ("Kit%20%C3%BC%20100%25.krob")) << record.path;
    // Unescaping gives back the full path, so the home trash stores an absolute Path.
    EXPECT_EQ (juce::URL::removeEscapeChars (record.path), file.getFullPathName());
    EXPECT_TRUE (looksLikeLocalTimestamp (record.date)) << record.date;
}

// "Kit.krob" is taken in both files and info, and "Kit 2.krob" is taken only in files. A trash
// name must be free in both places, so the two deletes must land as "Kit 3" and then "Kit 4".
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
    // "Kit 2" has no record but its file exists, so that name cannot be used, and no record may
    // stay behind for it.
    EXPECT_FALSE (trash.getChildFile ("info/Kit 2.krob.trashinfo").exists()) << "a claimed name that failed is released";

    // Both records point at the same original path, because both presets were named "Kit".
    for (auto* n : { "Kit 3.krob", "Kit 4.krob" })
        EXPECT_EQ (juce::URL::removeEscapeChars (readRecord (trash.getChildFile ("info").getChildFile (juce::String (n) + ".trashinfo")).path),
                   presetFileFor ("Kit").getFullPathName());
}

// Where the home trash is on another disk than the preset, the trash of the preset's own disk takes
// it; where no trash can take it, nothing is deleted and the reason is given for the question
// whether to delete it for good. A delete used to remove the file for good without a word.
TEST_F (PresetFolderTest, DeleteGoesToATrashOfThePresetsDiskOrAsksFirst)
{
    const auto home = presettest::home();
    const auto dataHome = home.getChildFile ("xdg-data");
    const auto library = home.getChildFile ("library");
    // The per-disk trash names use the real user id, as .Trash-<uid> and .Trash/<uid>.
    const auto uid = juce::String ((int) ::getuid());
    using Mounts = std::vector<krobtest::FolderMount>;

    // The home trash (in dataHome) on a disk of its own.
    const auto trashElsewhere = [dataHome] (Mounts& m) { m.push_back (krobtest::FolderMount::smallFileSystem (dataHome, 1 << 20)); };
    // The presets folder on a disk of its own, as a library on a USB disk is.
    const auto presetsElsewhere = [trashElsewhere] (Mounts& m)
    {
        trashElsewhere (m);
        m.push_back (krobtest::FolderMount::smallFileSystem (solbrak::presetsFolder(), 1 << 20));
    };
    // Besides, a folder of this name and mode at the top of the presets folder's disk, or a link
    // of that name to such a folder.
    const auto presetsElsewhereWith = [presetsElsewhere] (const char* name, mode_t mode, bool linked)
    {
        return [presetsElsewhere, name, mode, linked] (Mounts& m)
        {
            presetsElsewhere (m);
            const auto top = solbrak::presetsFolder();
            const auto folder = top.getChildFile (linked ? "shared" : name);
            ASSERT_TRUE (folder.createDirectory());
            // chmod sets the exact mode after the folder is created, because createDirectory's
            // mode can lose bits such as the sticky bit to the umask.
            ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), mode), 0);
            if (linked)
            {
                ASSERT_TRUE (folder.createSymbolicLink (top.getChildFile (name), true));
            }
        };
    };
    // An empty trashedAs selects the branch where the delete must refuse and leave everything in
    // place.
    struct Case
    {
        const char* what;
        std::function<void (Mounts&)> arrange; // before the preset is saved
        juce::String trashedAs;                // where the file goes, from home; empty: it stays
        juce::String recordPath;               // the restore record's Path
        juce::String reason;                   // why it stays
    };
    const auto folder = presetsFolder().getFullPathName();
    // A home trash records an absolute Path; a disk's own trash records the path from the top of
    // that disk, such as "Kit.krob" or "Presets/Kit.krob". A .Trash is used, through its <uid>
    // subfolder, only when it is a sticky real folder; otherwise .Trash-<uid> is made.
    const Case cases[] = {
        { "the home trash", [] (Mounts&) {}, "xdg-data/Trash/files/Kit.krob", folder + "/Kit.krob", {} },
        { "another disk: its own trash is made", presetsElsewhere, presetsFolder().getRelativePathFrom (home) + "/.Trash-" + uid + "/files/Kit.krob",
          "Kit.krob", {} },
        { "another disk with a sticky .Trash", presetsElsewhereWith (".Trash", 01777, false),
          presetsFolder().getRelativePathFrom (home) + "/.Trash/" + uid + "/files/Kit.krob", "Kit.krob", {} },
        { "another disk with a .Trash not sticky", presetsElsewhereWith (".Trash", 0777, false),
          presetsFolder().getRelativePathFrom (home) + "/.Trash-" + uid + "/files/Kit.krob", "Kit.krob", {} },
        { "another disk whose .Trash is a link to a sticky folder", presetsElsewhereWith (".Trash", 01777, true),
          presetsFolder().getRelativePathFrom (home) + "/.Trash-" + uid + "/files/Kit.krob", "Kit.krob", {} },
        { "a presets folder that is a link to a library on another disk",
          [trashElsewhere, library] (Mounts& m)
          {
              // The presets folder becomes a link into the library mount, so its disk must be
              // found from the link's target, and the trash goes to the top of the library mount.
              trashElsewhere (m);
              m.push_back (krobtest::FolderMount::smallFileSystem (library, 1 << 20));
              ASSERT_TRUE (library.getChildFile ("Presets").createDirectory());
              solbrak::presetsFolder().deleteRecursively();
              ASSERT_TRUE (library.getChildFile ("Presets").createSymbolicLink (solbrak::presetsFolder(), true));
          },
          "library/.Trash-" + uid + "/files/Kit.krob", "Presets/Kit.krob", {} },
        { "a presets folder mounted over itself, on the home trash's disk but a mount of its own",
          [] (Mounts& m) { m.push_back (krobtest::FolderMount::boundOverItself (solbrak::presetsFolder())); },
          presetsFolder().getRelativePathFrom (home) + "/.Trash-" + uid + "/files/Kit.krob", "Kit.krob", {} },
        { "another disk whose own trash cannot be made",
          [presetsElsewhere, uid] (Mounts& m)
          {
              presetsElsewhere (m);
              // A plain file in place of .Trash-<uid> keeps that trash from being made, and no
              // other trash on the disk qualifies.
              ASSERT_TRUE (solbrak::presetsFolder().getChildFile (".Trash-" + uid).replaceWithText ("in the way"));
          },
          {}, {}, "the trash is on another disk, and the disk of the presets folder has no trash that can take it" },
        { "Trash a file",
          [dataHome] (Mounts&)
          {
              ASSERT_TRUE (dataHome.createDirectory());
              // A plain file where the Trash folder belongs.
              ASSERT_TRUE (dataHome.getChildFile ("Trash").replaceWithText ("in the way"));
          },
          {}, {},
          "something that is no folder stands where a folder of the trash belongs" },
        { "Trash/files a file",
          [dataHome] (Mounts&)
          {
              ASSERT_TRUE (dataHome.getChildFile ("Trash").createDirectory());
              ASSERT_TRUE (dataHome.getChildFile ("Trash/files").replaceWithText ("in the way"));
          },
          {}, {}, "something that is no folder stands where a folder of the trash belongs" },
        { "Trash read-only",
          [dataHome] (Mounts& m)
          {
              ASSERT_TRUE (dataHome.getChildFile ("Trash/files").createDirectory());
              ASSERT_TRUE (dataHome.getChildFile ("Trash/info").createDirectory());
              // Trash is complete but read-only, so the move into it is refused.
              m.push_back (krobtest::FolderMount::readOnly (dataHome.getChildFile ("Trash")));
          },
          {}, {}, "the trash is not writable" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Every case starts with empty folders and sets XDG_DATA_HOME again, so nothing a case
        // made carries into the next one.
        dataHome.deleteRecursively();
        library.deleteRecursively();
        presetsFolder().deleteRecursively();
        ::setenv ("XDG_DATA_HOME", dataHome.getFullPathName().toRawUTF8(), 1);
        Mounts mounts;
        c.arrange (mounts);
        // When a mount cannot be made, only this case is skipped and the loop goes on, with a skip
        // line in the test runner's style; GTEST_SKIP would end the whole test.
        if (std::any_of (mounts.begin(), mounts.end(), [] (const auto& m) { return ! m.isMounted(); }))
        {
            std::cout << "[ SKIPPED  ] " << c.what << ": " << mounts.back().why() << std::endl;
            continue;
        }
        const auto file = savePreset ("Kit");
        const auto content = file.loadFileAsString();
        // The favourite is stored before the delete, so the lists show whether the delete took the
        // preset off them.
        krobtest::storeWholeList (favouritesKey, { "U:Kit" });

        const auto change = deleteUserPreset ("Kit");
        if (c.trashedAs.isNotEmpty())
        {
            EXPECT_TRUE (change.done());
            EXPECT_FALSE (file.exists());
            const auto trashed = home.getChildFile (c.trashedAs);
            EXPECT_EQ (trashed.loadFileAsString(), content);
            // Two levels up from the trashed file is the trash's root, which must have been made
            // with mode 0700.
            const auto trash = trashed.getParentDirectory().getParentDirectory();
            EXPECT_EQ (modeOf (trash), 0700);
            EXPECT_EQ (juce::URL::removeEscapeChars (readRecord (trash.getChildFile ("info/Kit.krob.trashinfo")).path), c.recordPath);
            EXPECT_TRUE (favouritePresets().isEmpty());
        }
        else
        {
            // Nothing went anywhere, no record was left, and the lists kept it.
            EXPECT_EQ (change.problem, PresetProblem::notTrashed);
            // The question ends with the given reason, so each reason in the cases must match the
            // wording exactly.
            EXPECT_EQ (presetDeleteForGoodQuestion (change), "\"Kit\" cannot be moved to the trash: " + c.reason + ". Delete it for good?");
            EXPECT_EQ (file.loadFileAsString(), content);
            for (const auto& where : { dataHome, library, presetsFolder() })
                EXPECT_TRUE (where.findChildFiles (juce::File::findFiles, true, "*.trashinfo").isEmpty()) << where.getFullPathName();
            EXPECT_EQ (favouritePresets(), juce::StringArray { "U:Kit" });

            // Only the user's say deletes it.
            EXPECT_TRUE (deleteUserPreset ("Kit", true).done());
            // After the confirmed delete, the file and its favourite entry are gone.
            EXPECT_FALSE (file.exists());
            EXPECT_TRUE (favouritePresets().isEmpty());
        }
    }
}

// A trash on a disk with no room left takes nothing, and says so.
TEST_F (PresetFolderTest, DeleteToAFullDiskAsksFirst)
{
    // The home trash on the presets folder's own small disk, then the disk filled.
    const auto mount = krobtest::FolderMount::smallFileSystem (presetsFolder(), 64 * 1024);
    // Without privileges for a mount this test is skipped, not failed.
    if (! mount.isMounted())
        GTEST_SKIP() << mount.why();
    const auto dataHome = presetsFolder().getChildFile ("data");
    ::setenv ("XDG_DATA_HOME", dataHome.getFullPathName().toRawUTF8(), 1);
    // The home trash is placed on the same small disk as the presets, so no other disk can give it
    // room.
    ASSERT_TRUE (dataHome.getChildFile ("Trash/files").createDirectory());
    ASSERT_TRUE (dataHome.getChildFile ("Trash/info").createDirectory());
    const auto file = savePreset ("Kit");
    ASSERT_TRUE (mount.leaveOnePageFree());
    // After leaveOnePageFree, a 4096-byte file is written into the room that is left, so the trash
    // has no space for its record.
    juce::FileOutputStream (presetsFolder().getChildFile ("last-page.bin")).write (std::string (4096, 'x').data(), 4096);

    const auto change = deleteUserPreset ("Kit");
    EXPECT_EQ (change.problem, PresetProblem::notTrashed);
    EXPECT_EQ (presetDeleteForGoodQuestion (change), "\"Kit\" cannot be moved to the trash: the disk is full. Delete it for good?");
    EXPECT_TRUE (file.existsAsFile());
    // Not even a partly written record may remain in info.
    EXPECT_EQ (dataHome.getChildFile ("Trash/info").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

// A delete killed at any moment (another process, killed at random moments of its deletes) leaves
// each preset in the presets folder or whole in the trash beside its restore record; a record
// without its file is all it may leave besides.
TEST_F (PresetFolderTest, ADeleteKilledAtAnyMomentLosesNoPreset)
{
    const auto dataHome = presettest::home().getChildFile ("xdg-data");
    ::setenv ("XDG_DATA_HOME", dataHome.getFullPathName().toRawUTF8(), 1);
    const auto files = dataHome.getChildFile ("Trash/files"), info = dataHome.getChildFile ("Trash/info");
    // 30 presets in each of 8 rounds gives 240 presets checked, each either still in the folder or
    // in the trash.
    constexpr int presets = 30, rounds = 8;
    // A fixed seed repeats the same kill delays from run to run.
    juce::Random random (33);
    int trashed = 0, kept = 0;

    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE (round);
        dataHome.deleteRecursively();
        presetsFolder().deleteRecursively();
        std::map<juce::String, juce::String> contents;
        for (int i = 0; i < presets; ++i)
            contents["P" + juce::String (i)] = savePreset ("P" + juce::String (i), (float) i).loadFileAsString();

        juce::ChildProcess other;
        ASSERT_TRUE (other.start (juce::StringArray { KROB_PRESET_WRITER, "trash", juce::String (presets) }));
        char said[10] {};
        // The read blocks until the other process has written nine bytes, so the random 0–39 ms
        // wait counts from a point it has surely reached.
        ASSERT_EQ (other.readProcessOutput (said, 9), 9);
        juce::Thread::sleep (random.nextInt (40));
        other.kill();
        other.waitForProcessToFinish (5000);

        for (const auto& [name, content] : contents)
        {
            const auto inFolder = presetFileFor (name);
            const auto inTrash = files.getChildFile (name + ".krob");
            const auto record = info.getChildFile (name + ".krob.trashinfo");
            // Exactly one copy must exist, in the presets folder or in the trash, never both and
            // never neither.
            EXPECT_NE (inFolder.existsAsFile(), inTrash.existsAsFile()) << name;
            EXPECT_EQ ((inFolder.existsAsFile() ? inFolder : inTrash).loadFileAsString(), content) << name;
            if (inTrash.existsAsFile())
            {
                // The record is checked only for a trashed file; a record whose file never arrived
                // is allowed.
                EXPECT_EQ (juce::URL::removeEscapeChars (readRecord (record).path), inFolder.getFullPathName()) << name;
            }
            (inFolder.existsAsFile() ? kept : trashed) += 1;
        }
    }
    // The kills fell while presets were still to go, and after some had gone.
    EXPECT_GT (trashed, 0);
    // Across all rounds, at least one preset must have gone and one must have stayed, which shows
    // the kills fell in the middle of the work.
    EXPECT_GT (kept, 0);
}

// Failed deletes (a missing name, an empty name, and a directory with the preset suffix) leave
// every list as it was. A successful delete removes only the "U:" keys for that name, so "F:Kit"
// stays in both lists.
TEST_F (PresetFolderTest, DeleteUpdatesTheListsOnlyWhenTheFileIsGone)
{
    savePreset ("Kit");
    krobtest::storeWholeList (favouritesKey, { "F:Kit", "U:Kit", "U:Snare" });
    krobtest::storeWholeList (recentPresetsKey, { "U:Kit", "F:Kit" });

    EXPECT_FALSE (deleteUserPreset ("Missing").done());
    EXPECT_FALSE (deleteUserPreset ("").done());
    presetsFolder().getChildFile ("Folder.krob").createDirectory();
    EXPECT_FALSE (deleteUserPreset ("Folder").done());
    // The directory was not removed or trashed in its place.
    EXPECT_TRUE (presetsFolder().getChildFile ("Folder.krob").isDirectory());
    EXPECT_EQ (favouritePresets(), juce::StringArray ({ "F:Kit", "U:Kit", "U:Snare" }));

    EXPECT_TRUE (deleteUserPreset ("Kit").done());
    EXPECT_EQ (favouritePresets(), juce::StringArray ({ "F:Kit", "U:Snare" }));
    EXPECT_EQ (recentPresetKeys(), juce::StringArray ({ "F:Kit" }));
    // The last user preset is gone, so the listing is empty.
    EXPECT_TRUE (listUserPresets().empty());
}
