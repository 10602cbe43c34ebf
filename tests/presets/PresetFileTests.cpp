/*
 * Checks how user preset files are written, read, saved, described and renamed, all inside the
 * fixture's presets folder. A preset built in memory by kitGlue is written with writePresetFile,
 * compared byte for byte, then read back with readPresetFile. Malformed, hostile or unusable files
 * must read as an empty optional. saveUserPresetFile reports its outcome as a result code, while
 * updatePresetFileMeta, renameUserPresetFile and deleteUserPreset return results whose done()
 * tells success. The rename tests also check the stored favourites and recent lists, because a
 * rename rewrites those entries or must leave them untouched.
 */
#include "PresetTestSupport.h"

#include <cmath>
#include <limits>
#include <sys/stat.h>

using namespace solbrak;
using presettest::PresetFolderTest;

namespace
{
// Builds a preset that exercises what writing drops or normalises: padded name and description, a
// blank category, a float widened to double, and two ids the expected file shows are never written
// as values (bypass, and presetName, which is written as the real name instead).
PresetFile kitGlue()
{
    PresetFile preset;
    preset.name = " Kit Glue ";
    preset.meta.category = "  ";
    preset.meta.tags = { "drums", "glue" };
    preset.meta.description = " Warm & dry. ";
    preset.values.set ("smash", 7.0);
    preset.values.set ("mix", 45.0);
    // Widening 1.3f gives the double 1.2999999523162842. The file stores it as 1.299999952316284,
    // and that text narrows back to exactly 1.3f.
    preset.values.set ("bite", (double) 1.3f);
    preset.values.set ("bypass", 1.0);      // never stored
    preset.values.set ("presetName", 5.0);  // a meta attribute, never a value
    preset.values.set ("tone", -2.5);
    return preset;
}
} // namespace

TEST_F (PresetFolderTest, WrittenFileMatchesTheFormatByteForByte)
{
    const auto file = presetsFolder().getChildFile ("golden.krob");
    presetsFolder().createDirectory();
    ASSERT_TRUE (writePresetFile (file, kitGlue()));

    // Values keep their insertion order (smash, mix, bite, tone), and the meta attributes follow
    // them. Lines end in CRLF and the wrapped line is indented under the first attribute. The
    // blank category becomes "User", the padding is trimmed, and & is escaped as &amp;.
    const char* expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<KROBPRESET smash=\"7.0\" mix=\"45.0\" bite=\"1.299999952316284\" tone=\"-2.5\" presetName=\"Kit Glue\"\r\n"
        "            presetCategory=\"User\" presetTags=\"drums, glue\" presetDescription=\"Warm &amp; dry.\"/>\r\n";

    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    // Comparing the whole file as text catches any change in spacing, line endings or attribute
    // order.
    EXPECT_EQ (written.toString(), juce::String (expected));

    const auto read = readPresetFile (file);
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->name, "Kit Glue");
    EXPECT_EQ (read->meta.category, "User");
    EXPECT_EQ (read->meta.tags, juce::StringArray ({ "drums", "glue" }));
    EXPECT_EQ (read->meta.description, "Warm & dry.");
    // Only four values survive: bypass and presetName are dropped, so the order is smash, mix,
    // bite, tone and index 2 must be bite.
    ASSERT_EQ (read->values.size(), 4);
    EXPECT_EQ (read->values.getName (2).toString(), "bite");
    EXPECT_EQ ((float) (double) read->values["bite"], 1.3f) << "the float comes back exactly";
    EXPECT_EQ ((double) read->values["tone"], -2.5);

    // A default juce::File has no path, so the write must report failure rather than create
    // anything.
    EXPECT_FALSE (writePresetFile (juce::File(), kitGlue()));
}

TEST_F (PresetFolderTest, UnusableFilesReadAsNothing)
{
    struct Case
    {
        const char* label;
        juce::String content;
    };
    // Covers text that is not markup, a root other than a top-level KROBPRESET, a document type
    // declaration, broken tags and references, and a malformed attribute name. Every one must give
    // an empty optional, never a partial preset.
    const Case cases[] = {
        { "empty", "" },
        { "junk", "\x01\x02\x03 no markup here" },
        { "text", "smash=7\nmix=45\n" },
        { "wrong root", "<?xml version=\"1.0\"?>\n<PRESET smash=\"7.0\"/>" },
        { "root inside another", "<WRAP><KROBPRESET smash=\"7.0\"/></WRAP>" },
        { "document type", "<?xml version=\"1.0\"?>\n<!DOCTYPE KROBPRESET [<!ENTITY a \"&a;&a;\">]>\n<KROBPRESET presetName=\"&a;\"/>" },
        { "no tag name", "< smash=\"7\"/>" },
        { "cut off in a reference", "<KROBPRESET smash=\"7\" presetName=\"&#x41" },
        // Character references that are none: to NUL, or longer than any JUCE's writer emits.
        // (Surrogates and values beyond U+10FFFF are read: JUCE's writer emits them for names
        // that are not UTF-8.)
        { "reference to NUL", "<KROBPRESET smash=\"7\" presetName=\"&#x0;\"/>" },
        { "reference of nine digits", "<KROBPRESET smash=\"7\" presetName=\"&#x0000D8000;\"/>" },
        { "decimal reference of nine digits", "<KROBPRESET smash=\"7\" presetTags=\"&#001114112;\"/>" },
        { "over-long UTF-8", "<KROBPRESET smash=\"7\" mi\xc1\xadx=\"45\"/>" },
    };
    // Every case is written to the same bad.krob, so each one replaces the previous content.
    for (const auto& c : cases)
        EXPECT_FALSE (readPresetFile (writeRaw ("bad.krob", c.content)).has_value()) << c.label;

    // NUL is never part of XML text; JUCE's parser would step past it into whatever follows.
    const std::string withNul ("<KROBPRESET presetName=\"&#x41\0\xff\xff\xff\xff\" smash=\"1\"/>", 47);
    // The explicit length keeps the embedded NUL and the bytes after it; a juce::String literal
    // would stop at the NUL. That is why the bytes go to disk through replaceWithData.
    const auto nulFile = presetsFolder().getChildFile ("nul.krob");
    ASSERT_TRUE (nulFile.replaceWithData (withNul.data(), withNul.size()));
    EXPECT_FALSE (readPresetFile (nulFile).has_value());

    // A missing file, a folder that carries the preset extension, and a default File with no path
    // must all read as nothing.
    EXPECT_FALSE (readPresetFile (presetsFolder().getChildFile ("missing.krob")).has_value());
    presetsFolder().getChildFile ("folder.krob").createDirectory();
    EXPECT_FALSE (readPresetFile (presetsFolder().getChildFile ("folder.krob")).has_value());
    EXPECT_FALSE (readPresetFile (juce::File()).has_value());

    // Far larger than any preset: not read at all.
    EXPECT_FALSE (readPresetFile (writeRaw ("huge.krob", "<KROBPRESET smash=\"7\" presetDescription=\""
                                                           + juce::String::repeatedString ("x", 2 * 1024 * 1024) + "\"/>"))
                      .has_value());
}

// A preset pack unpacked from an archive: every hostile entry reads as nothing at once, without
// blocking on the pipe or reading the device, and the good presets beside them still read, one
// through a link and one whose exponent runs to a million digits.
TEST_F (PresetFolderTest, HostileFilesInTheFolderReadAsNothingWithoutBlocking)
{
    // addHostileFiles returns the stems of the hostile entries it made; each stem is checked below
    // with the extension added.
    const auto hostile = addHostileFiles();
    savePreset ("Good", 6.0f);
    const auto shared = presettest::home().getChildFile ("Shared.krob");
    ASSERT_TRUE (shared.replaceWithText ("<KROBPRESET smash=\"3\"/>"));
    // A link inside the presets folder that points at a file outside it; the listing and the read
    // must both follow it to smash 3.
    ASSERT_EQ (::symlink (shared.getFullPathName().toRawUTF8(), presetsFolder().getChildFile ("Shared.krob").getFullPathName().toRawUTF8()), 0);
    // The exponent is a minus sign, a million zeros, then 1, which is -1. The value is therefore
    // 1e-1, and the listing shows it as 0.1.
    writeRaw ("Exponent.krob", "<KROBPRESET smash=\"1e-" + juce::String::repeatedString ("0", 1000 * 1000) + "1\"/>");

    for (const auto& name : hostile)
        EXPECT_FALSE (readPresetFile (presetsFolder().getChildFile (name + ".krob")).has_value()) << name;

    juce::StringArray readable;
    for (const auto& file : listUserPresets())
        if (const auto preset = readPresetFile (file))
            readable.add (file.name + " " + juce::String ((double) preset->values["smash"]));
    // Entries come in name order and none of the hostile files appear. juce::String prints 6.0 as
    // "6".
    EXPECT_EQ (readable, juce::StringArray ({ "Exponent 0.1", "Good 6", "Shared 3" }));
}

TEST_F (PresetFolderTest, ReadingIsLenientAboutFormButStrictAboutNumbers)
{
    // The lowercase root element is accepted, and so are the child element and the text inside it.
    // For the numbers: " 45 " trims to 45, "4.5.6" reads as 4.5, "1e1" as 10, "+2" as 2, and
    // "1e999" as infinity. "abc", "-", "0x1" and the empty text are dropped.
    const auto file = writeRaw ("Kit Glue.krob",
                                "<krobpreset mix=\" 45 \" grit=\"abc\" tone=\"-\" bloom=\"4.5.6\" core=\"1e1\" "
                                "floor=\"+2\" range=\"0x1\" link=\"\" bite=\"1e999\" unknownThing=\"3\" os=\"3\" "
                                "presetCategory=\"  \" other=\"text\">"
                                "<child smash=\"1\"/>some text</krobpreset>");
    const auto read = readPresetFile (file);
    ASSERT_TRUE (read.has_value());

    // With no presetName attribute, the name comes from the file name "Kit Glue.krob" with its
    // extension removed.
    EXPECT_EQ (read->name, "Kit Glue") << "no presetName: the file's name";
    EXPECT_EQ (read->meta.category, "User");
    EXPECT_TRUE (read->meta.tags.isEmpty());
    EXPECT_EQ (read->meta.description, "");

    const auto& v = read->values;
    EXPECT_EQ ((double) v["mix"], 45.0);
    EXPECT_FALSE (v.contains ("grit"));
    EXPECT_FALSE (v.contains ("tone"));
    EXPECT_EQ ((double) v["bloom"], 4.5);
    EXPECT_EQ ((double) v["core"], 10.0);
    EXPECT_EQ ((double) v["floor"], 2.0);
    EXPECT_FALSE (v.contains ("range"));
    EXPECT_FALSE (v.contains ("link"));
    EXPECT_TRUE (std::isinf ((double) v["bite"])) << "kept as read; resolving falls back to the default";
    EXPECT_FALSE (v.contains ("unknownThing")) << "only the parameters' ids are read as values";
    // Attributes that are neither parameter ids nor meta are kept as raw text, in file order.
    // Rewriting the file can then carry them forward.
    EXPECT_EQ (read->otherValues, (std::vector<std::pair<juce::String, juce::String>> { { "unknownThing", "3" }, { "other", "text" } }))
        << "a later version's attributes are kept as they were written";
    EXPECT_EQ ((double) v["os"], 3.0) << "a parameter presets never apply is still read";
    EXPECT_FALSE (v.contains ("other")) << "not a number, and no parameter";
    EXPECT_FALSE (v.contains ("smash")) << "child elements are not part of a preset";

    // Exponents far beyond a double's range still read as infinity or zero.
    const auto extreme = readPresetFile (writeRaw ("Extreme.krob", "<KROBPRESET smash=\"1e99999999999999\" grit=\"2e-0000099999999999\" "
                                                                   "core=\"-1E+400\"/>"));
    ASSERT_TRUE (extreme.has_value());
    // The exponents are too large for an ordinary integer. The results still follow the exponent's
    // sign: a huge positive exponent gives infinity, a huge negative one gives zero, and the
    // leading minus carries through to -infinity.
    EXPECT_TRUE (std::isinf ((double) extreme->values["smash"]));
    EXPECT_EQ ((double) extreme->values["grit"], 0.0);
    EXPECT_EQ ((double) extreme->values["core"], -std::numeric_limits<double>::infinity());

    // Hex, decimal and named references decode to 'A', é, a code point beyond the basic plane, and
    // &. The expected value spells out their UTF-8 bytes.
    const auto references = readPresetFile (writeRaw ("Refs.krob", "<KROBPRESET presetName=\"&#x41;&#233;&#x1F600;&amp;\"/>"));
    ASSERT_TRUE (references.has_value());
    EXPECT_EQ (references->name, juce::String::fromUTF8 ("A\xc3\xa9\xf0\x9f\x98\x80&"));

    // An empty presetName stays empty instead of falling back to "Named". The tags "#A; b" split
    // at the semicolon, lose the # and are lowercased, giving "a" and "b".
    const auto blankName = readPresetFile (writeRaw ("Named.krob", "<KROBPRESET presetName=\"\" presetTags=\"#A; b\"/>"));
    ASSERT_TRUE (blankName.has_value());
    EXPECT_EQ (blankName->name, "");
    EXPECT_EQ (blankName->meta.tags, juce::StringArray ({ "a", "b" }));
}

TEST_F (PresetFolderTest, SaveResultCodesOnDisk)
{
    PresetFile preset = kitGlue();
    preset.name = "Lead: Vox?";
    juce::String saved = "unchanged";

    // Colon and question mark are removed from "Lead: Vox?". The cleaned name "Lead Vox" is
    // reported through saved and used for both the file name and the name stored inside.
    EXPECT_EQ (saveUserPresetFile (preset, false, saved), presetSaved);
    EXPECT_EQ (saved, "Lead Vox");
    const auto file = presetsFolder().getChildFile ("Lead Vox.krob");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (readPresetFile (file)->name, "Lead Vox");
    const auto first = file.loadFileAsString();

    preset.values.set ("smash", 2.0);
    saved = "unchanged";
    // Without the overwrite flag an existing preset is left byte for byte as it was, and saved is
    // not touched.
    EXPECT_EQ (saveUserPresetFile (preset, false, saved), presetExists);
    EXPECT_EQ (saved, "unchanged");
    EXPECT_EQ (file.loadFileAsString(), first);

    EXPECT_EQ (saveUserPresetFile (preset, true, saved), presetSaved);
    EXPECT_EQ ((double) readPresetFile (file)->values["smash"], 2.0);

    presetsFolder().deleteRecursively();
    preset.name = " ... ";
    // " ... " leaves no usable name, so the call stops before it creates the presets folder.
    EXPECT_EQ (saveUserPresetFile (preset, true, saved), presetNameUnusable);
    EXPECT_FALSE (presetsFolder().exists()) << "nothing written for an unusable name";

    // A plain file where the folder belongs.
    ASSERT_TRUE (presetsFolder().replaceWithText ("in the way"));
    preset.name = "Kit";
    // A plain file sits where the folder should be, so the folder cannot be made and the write
    // fails.
    EXPECT_EQ (saveUserPresetFile (preset, true, saved), presetWriteFailed);
    presetsFolder().deleteFile();

    // A folder where the file belongs.
    presetsFolder().getChildFile ("Kit.krob/inside").createDirectory();
    // Kit.krob is now a non-empty directory, so writing the preset file over it fails.
    EXPECT_EQ (saveUserPresetFile (preset, true, saved), presetWriteFailed);
}

TEST_F (PresetFolderTest, MetaUpdateKeepsNameAndValues)
{
    // A later version's parameter is carried through the rewrite as it stands.
    writeRaw ("Kit.krob", "<KROBPRESET presetName=\"Kit\" smash=\"6\" laterParameter=\"0.25\" laterMode=\"wide\"/>");
    PresetMeta meta;
    meta.category = " Drums ";
    // " #Snare" becomes "snare" and the second "snare" is then a duplicate that is dropped.
    // "ROOM;Wet" splits into "room" and "wet", giving the three tags expected below.
    meta.tags = { " #Snare", "snare", "ROOM;Wet" };
    meta.description = "Tight.";
    ASSERT_TRUE (updatePresetFileMeta ("Kit", meta).done());

    const auto read = readPresetFile (presetFileFor ("Kit"));
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->name, "Kit");
    EXPECT_EQ (read->meta.category, "Drums");
    EXPECT_EQ (read->meta.tags, juce::StringArray ({ "snare", "room", "wet" }));
    EXPECT_EQ (read->meta.description, "Tight.");
    EXPECT_EQ ((double) read->values["smash"], 6.0);
    EXPECT_EQ (read->otherValues, (std::vector<std::pair<juce::String, juce::String>> { { "laterParameter", "0.25" }, { "laterMode", "wide" } }))
        << "a later version's numbers and texts alike";

    // No file named Missing exists, so the update reports that nothing was done.
    EXPECT_FALSE (updatePresetFileMeta ("Missing", meta).done());
}

// A preset kept in a synced folder through a link stays a link when saved over, described or
// renamed; its target takes the new bytes. Saving over it used to replace the link by a file.
TEST_F (PresetFolderTest, APresetThatIsALinkStaysALink)
{
    const auto synced = presettest::home().getChildFile ("synced");
    synced.deleteRecursively();
    ASSERT_TRUE (synced.createDirectory());
    const auto kept = synced.getChildFile ("Kit.krob");
    {
        const auto original = savePreset ("Kit", 1.0f);
        ASSERT_TRUE (original.moveFileTo (kept));
        // createSymbolicLink is called on the target, so this makes the old path in the presets
        // folder a link to the moved file in synced.
        ASSERT_TRUE (kept.createSymbolicLink (original, true));
    }

    PresetFile preset;
    preset.name = "Kit";
    preset.values.set ("smash", 9.0);
    juce::String saved;
    // The save, the meta update and the rename all go through the link. Each must write the
    // target's bytes and leave the link in place.
    ASSERT_EQ (saveUserPresetFile (preset, true, saved), presetSaved);
    PresetMeta meta;
    meta.category = "Drums";
    ASSERT_TRUE (updatePresetFileMeta ("Kit", meta).done());
    ASSERT_TRUE (renameUserPresetFile ("Kit", "Kit Two").done());

    const auto link = presetFileFor ("Kit Two");
    // After the rename the new entry is still a link, and it points at the same file in synced.
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (link.getLinkedTarget(), kept);
    const auto read = readPresetFile (kept);
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->name, "Kit Two");
    EXPECT_EQ (read->meta.category, "Drums");
    EXPECT_DOUBLE_EQ ((double) read->values["smash"], 9.0);
    // A write that went through a temporary file must not leave that file beside the target.
    EXPECT_EQ (synced.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "no temporary file is left";
    synced.deleteRecursively();
}

TEST_F (PresetFolderTest, RenameMovesTheFileAndItsListEntries)
{
    const auto old = savePreset ("Kit");
    // Only entries with the U: prefix name this user preset; the F: entries keep their text
    // through the rename.
    krobtest::storeWholeList (favouritesKey, { "F:Kit", "U:Kit", "U:Other" });
    krobtest::storeWholeList (recentPresetsKey, { "U:Kit", "F:Kit", "U:Kit" });

    // renamedTo returns the name the preset ended up with. Here "  Big: Kit  " is trimmed and
    // loses its colon, giving "Big Kit".
    EXPECT_EQ (presettest::renamedTo ("Kit", "  Big: Kit  "), "Big Kit");
    EXPECT_FALSE (old.exists());
    const auto read = readPresetFile (presetFileFor ("Big Kit"));
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->name, "Big Kit");

    EXPECT_EQ (favouritePresets(), juce::StringArray ({ "F:Kit", "U:Big Kit", "U:Other" }));
    // Only the first U:Kit in the recent list is rewritten; the later duplicate stays as it was
    // stored.
    EXPECT_EQ (recentPresetKeys(), juce::StringArray ({ "U:Big Kit", "F:Kit", "U:Kit" })) << "first occurrence only";

    // Renaming to its own name keeps it in the lists.
    EXPECT_EQ (presettest::renamedTo ("Big Kit", "Big Kit"), "Big Kit");
    EXPECT_EQ (favouritePresets(), juce::StringArray ({ "F:Kit", "U:Big Kit", "U:Other" }));
}

TEST_F (PresetFolderTest, RenameRefusesWhatItCannotDoAndChangesNothing)
{
    savePreset ("Kit", 3.0f);
    savePreset ("Snare", 4.0f);
    writeRaw ("Broken.krob", "not a preset");
    krobtest::storeWholeList (favouritesKey, { "U:Kit", "U:Snare" });
    // A snapshot of the whole folder, taken so any change made by a refused rename shows up below.
    const auto before = presettest::snapshot (presetsFolder());

    struct Case
    {
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        { "Kit", "Snare" },    // another preset's name
        { "Kit", " ?: " },     // nothing usable
        { "Missing", "New" },
        { "Broken", "Fixed" }, // unreadable
        { "", "New" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (presettest::renamedTo (c.from, c.to), "") << c.from << " -> " << c.to;

    // None of the refused renames may change a file in the folder or a favourite.
    EXPECT_EQ (presettest::snapshot (presetsFolder()), before);
    EXPECT_EQ (favouritePresets(), juce::StringArray ({ "U:Kit", "U:Snare" }));
}

TEST_F (PresetFolderTest, RenameChangesLetterCaseOnly)
{
    const auto old = savePreset ("kit");
    EXPECT_EQ (presettest::renamedTo ("kit", "Kit"), "Kit");
    // The new name differs only in letter case, yet the rename must still happen and leave
    // Kit.krob on disk.
    EXPECT_TRUE (presetsFolder().getChildFile ("Kit.krob").existsAsFile());
    EXPECT_EQ (readPresetFile (presetFileFor ("Kit"))->name, "Kit");
    EXPECT_FALSE (old.exists());
}

// Where the file system tells letter case apart, "kit" and "Kit" are two presets: renaming one
// to the other's name used to replace it.
TEST_F (PresetFolderTest, RenameNeverReplacesAPresetDifferingOnlyInCase)
{
    savePreset ("kit", 2.0f);
    savePreset ("Kit", 8.0f);
    // The test is skipped when both names resolve to one path, or when saving both left only one
    // file. Either way the file system folds letter case.
    if (presetsFolder().getChildFile ("kit.krob").getFullPathName() == presetsFolder().getChildFile ("Kit.krob").getFullPathName()
        || presetsFolder().findChildFiles (juce::File::findFiles, false).size() != 2)
        GTEST_SKIP() << "this file system does not tell letter case apart";

    const auto before = presettest::snapshot (presetsFolder());
    EXPECT_EQ (presettest::renamedTo ("kit", "Kit"), "");
    EXPECT_EQ (presettest::snapshot (presetsFolder()), before);
    EXPECT_EQ ((double) readPresetFile (presetFileFor ("Kit"))->values["smash"], 8.0);
    EXPECT_EQ ((double) readPresetFile (presetFileFor ("kit"))->values["smash"], 2.0);
}

// A move that fails after the old file was rewritten used to leave it carrying the new name.
TEST_F (PresetFolderTest, FailedMoveRestoresTheOldFile)
{
    const auto old = savePreset ("Kit");
    krobtest::storeWholeList (favouritesKey, { "U:Kit" });
    const auto before = old.loadFileAsString();

    // 128 two-byte letters: a legal preset name whose file name is longer than the file system allows.
    const auto tooLong = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 128);
    // The name survives cleaning unchanged, so the failure below comes from the file system, not
    // from the name check. Its 256 bytes come before the extension is even added.
    ASSERT_EQ (sanitisePresetName (tooLong), tooLong);

    // The move fails after the old file was rewritten with the new name. The old file must get its
    // former bytes, name and list entries back.
    EXPECT_EQ (presettest::renamedTo ("Kit", tooLong), "");
    EXPECT_EQ (old.loadFileAsString(), before);
    EXPECT_EQ (readPresetFile (old)->name, "Kit");
    EXPECT_EQ (favouritePresets(), juce::StringArray ({ "U:Kit" }));
    EXPECT_EQ (listUserPresets().size(), 1u);
}

// Files put into the folder by hand keep working even when their names would not be chosen today.
TEST_F (PresetFolderTest, ExistingFilesWithUnusualNamesCanBeRenamedAndDeleted)
{
    // These names contain characters a save would remove, yet the files are found by the names
    // they have on disk.
    writeRaw ("Lead: Vox.krob", "<KROBPRESET smash=\"6\"/>");
    writeRaw ("Pad #2.krob", "<KROBPRESET smash=\"3\"/>");

    EXPECT_TRUE (readPresetFile (presetFileFor ("Lead: Vox")).has_value());
    // Renaming to the same raw name still cleans it, so the file moves to "Lead Vox.krob".
    EXPECT_EQ (presettest::renamedTo ("Lead: Vox", "Lead: Vox"), "Lead Vox");
    EXPECT_TRUE (presetFileFor ("Lead Vox").existsAsFile());
    // Deleting works with the raw name, "#" included, without cleaning it first.
    EXPECT_TRUE (deleteUserPreset ("Pad #2").done());
    EXPECT_FALSE (presetFileFor ("Pad #2").exists());
}
