#include "PresetTestSupport.h"
#include "presets/PresetMessages.h"

using namespace solbrak;
using presettest::PresetFolderTest;

TEST (PresetNames, SanitiseMakesAPortableFileName)
{
    struct Case
    {
        juce::String in, out;
    };
    const Case cases[] = {
        { "  Lead: Vox?  ", "Lead Vox" },
        { "a . .", "a" },
        { "...", "" },
        { "nul", "" },
        { "COM7", "" },
        { "Com7 Kit", "Com7 Kit" },
        { "\"Big\" <Room> #2 | a/b\\c *^@,;", "Big Room 2  abc" },
        { "Kick\nSnare", "KickSnare" },                 // a line feed would split the preset lists
        { "\tPad\r\x7f", "Pad" },
        { juce::String::fromUTF8 ("Caf\xc3\xa9 \xc2\x85Keys"), juce::String::fromUTF8 ("Caf\xc3\xa9 Keys") },
        { "   ", "" },
        { "../../x", "....x" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (sanitisePresetName (c.in), c.out) << c.in.quoted();

    // Never cut: a name too long for a file name is refused where it would be written.
    EXPECT_EQ (sanitisePresetName (juce::String::repeatedString ("a", 250)), juce::String::repeatedString ("a", 250));

    // A name of characters that draw nothing is no name, like a blank one.
    for (auto* invisible : { "\xc2\xa0\xc2\xa0", "\xe2\x80\x8b", "\xe3\x80\x80\xe2\x81\xa0", " \xef\xbb\xbf\xe2\x80\xaf " })
        EXPECT_EQ (sanitisePresetName (juce::String::fromUTF8 (invisible)), "") << invisible;
    EXPECT_EQ (sanitisePresetName (juce::String::fromUTF8 ("Kit\xe2\x80\x8b")), juce::String::fromUTF8 ("Kit\xe2\x80\x8b"));
}

// Every name within the name limit is saved whole (file name and name inside alike), or refused
// before anything is written with the reason, in SAVE AS and rename alike. A name too long in
// bytes was reported as a folder that is not writable, and a long ASCII name was cut to 128
// characters without a word.
TEST_F (PresetFolderTest, LongNamesAreSavedWholeOrRefusedWithTheReason)
{
    const auto repeated = [] (const char* utf8, int times) { return juce::String::repeatedString (juce::String::fromUTF8 (utf8), times); };
    struct Case
    {
        const char* what;
        juce::String name;
        bool fits;
    };
    const Case cases[] = {
        { "250 ASCII characters", juce::String::repeatedString ("a", 250), true },
        { "83 CJK characters, 249 bytes", repeated ("\xe9\xbc\x93", 83), true },
        { "70 CJK characters, 210 bytes", repeated ("\xe9\xbc\x93", 70), true },
        { "85 CJK characters, 255 bytes", repeated ("\xe9\xbc\x93", 85), false },
        { "100 emoji", repeated ("\xf0\x9f\xa5\x81", 100), false },
        { "127 Cyrillic characters", repeated ("\xd0\x91", 127), false },
        { "250 CJK characters", repeated ("\xe9\xbc\x93", 250), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        presetsFolder().deleteRecursively();
        savePreset ("Kit");
        const auto before = presettest::snapshot (presetsFolder());

        PresetFile preset;
        preset.name = c.name;
        juce::String saved;
        auto why = ivra::readers::WriteProblem::none;
        const auto result = saveUserPresetFile (preset, false, saved, &why);
        const auto renamed = renameUserPresetFile ("Kit", c.name);
        if (c.fits)
        {
            ASSERT_EQ (result, presetSaved);
            EXPECT_EQ (saved, c.name);
            EXPECT_EQ (readPresetFile (presetFileFor (c.name))->name, c.name);
            // Its details can be edited and it can be saved over.
            PresetMeta meta;
            meta.category = "Drums";
            EXPECT_TRUE (updatePresetFileMeta (c.name, meta).done());
            EXPECT_EQ (saveUserPresetFile (preset, true, saved), presetSaved);
            // The rename finds the name taken by the preset just saved.
            EXPECT_EQ (renamed.problem, PresetProblem::nameTaken);
            presetFileFor (c.name).deleteFile();
            const auto again = renameUserPresetFile ("Kit", c.name);
            EXPECT_TRUE (again.done());
            EXPECT_EQ (readPresetFile (presetFileFor (c.name))->name, c.name);
            EXPECT_EQ (presettest::listedNames(), juce::StringArray { c.name });
        }
        else
        {
            EXPECT_EQ (result, presetWriteFailed);
            EXPECT_EQ (presetNotSavedMessage (why), "The preset could not be saved: the name is too long for a file name.");
            EXPECT_EQ (presetRenameMessage (renamed, c.name), "The preset could not be renamed: the name is too long for a file name.");
            EXPECT_EQ (presettest::snapshot (presetsFolder()), before);
        }
    }

    // Only invisible characters: refused as a blank name is.
    PresetFile blank;
    blank.name = juce::String::fromUTF8 ("\xc2\xa0\xe2\x80\x8b");
    juce::String saved;
    EXPECT_EQ (saveUserPresetFile (blank, true, saved), presetNameUnusable);
    EXPECT_EQ (renameUserPresetFile ("Kit", blank.name).problem, PresetProblem::nameUnusable);
}

TEST (PresetNames, TagsAreSplitTrimmedLoweredAndUnique)
{
    EXPECT_EQ (parsePresetTags ("#Drums; Room, room ,,  "), juce::StringArray ({ "drums", "room" }));
    EXPECT_EQ (parsePresetTags ("  ##Kick ;#  ;BUS"), juce::StringArray ({ "kick", "bus" }));
    EXPECT_TRUE (parsePresetTags ("").isEmpty());
    EXPECT_TRUE (parsePresetTags (" , ; # ").isEmpty());
}

TEST (PresetNames, ListKeysAndNeutralParameters)
{
    EXPECT_EQ (presetListKey (true, "Kit"), "U:Kit");
    EXPECT_EQ (presetListKey (false, "Room Smash"), "F:Room Smash");

    for (auto* id : { "bypass", "delta", "sclisten", "os", "render", "zerolat", "stereoEdit" })
        EXPECT_TRUE (isNonPresetParameter (id)) << id;
    for (auto* id : { "smash", "stereoSplit", "Bypass", "mix", "" })
        EXPECT_FALSE (isNonPresetParameter (id)) << id;
}

TEST_F (PresetFolderTest, PresetFilesStayDirectlyInsideThePresetsFolder)
{
    EXPECT_EQ (presetsFolder(), ivra::settings::settingsFolder().getChildFile ("Presets"));
    EXPECT_EQ (presetFileFor ("Kit"), presetsFolder().getChildFile ("Kit.krob"));

    // Legal names that merely look odd still name a file inside the folder.
    for (auto* name : { "~Kit", "..Kit", "Kit.", " Kit ", "-rf", "Lead: Vox" })
    {
        const auto f = presetFileFor (name);
        EXPECT_EQ (f.getParentDirectory(), presetsFolder()) << name;
        EXPECT_EQ (f.getFileName(), juce::String (name) + ".krob") << name;
    }

    for (auto* name : { "../../x", "../x", "a/b", "a\\b", "/tmp/x", ".", "..", "", "x/..", "./x" })
        EXPECT_EQ (presetFileFor (name), juce::File()) << name;
}

TEST_F (PresetFolderTest, NamesFromOutsideCannotReachFilesOutsideTheFolder)
{
    // The settings folder's own parent holds a preset file an escaping name would reach.
    const auto outside = ivra::settings::settingsFolder().getChildFile ("x.krob");
    const auto further = presettest::home().getChildFile ("x.krob");
    const juce::String text = "<?xml version=\"1.0\"?>\n<KROBPRESET smash=\"9.0\" presetName=\"outside\"/>\n";
    ASSERT_TRUE (outside.replaceWithText (text, false, false, "\n"));
    ASSERT_TRUE (further.replaceWithText (text, false, false, "\n"));
    savePreset ("Kit");
    krobtest::storeWholeList (favouritesKey, { "U:../x", "U:Kit" });

    const auto before = presettest::snapshot (presettest::home(), presetsFolder());

    for (auto* name : { "../x", "../../../x" })
    {
        EXPECT_FALSE (readPresetFile (presetFileFor (name)).has_value()) << name;
        PresetMeta meta;
        meta.category = "Hacked";
        EXPECT_FALSE (updatePresetFileMeta (name, meta).done()) << name;
        EXPECT_EQ (presettest::renamedTo (name, "Stolen"), "") << name;
        EXPECT_FALSE (deleteUserPreset (name).done()) << name;
    }

    // A new name is always made a plain file name, so it cannot leave the folder either.
    EXPECT_EQ (presettest::renamedTo ("Kit", "../x"), "..x");
    EXPECT_TRUE (presetsFolder().getChildFile ("..x.krob").existsAsFile());

    PresetFile preset;
    preset.name = "../../x";
    juce::String saved;
    EXPECT_EQ (saveUserPresetFile (preset, true, saved), presetSaved);
    EXPECT_EQ (presetFileFor (saved).getParentDirectory(), presetsFolder());

    const auto after = presettest::snapshot (presettest::home(), presetsFolder());
    // Only the settings file may have changed (the lists were written), and with it the count its
    // writers keep to take turns.
    auto withoutSettings = [] (presettest::TreeSnapshot s)
    {
        s.erase (ivra::settings::settingsFolder().getChildFile ("settings.xml").getFullPathName());
        s.erase (ivra::settings::settingsFolder().getChildFile (".settings.queue").getFullPathName());
        return s;
    };
    EXPECT_EQ (withoutSettings (before), withoutSettings (after));
    EXPECT_EQ (outside.loadFileAsString(), text);
    EXPECT_EQ (further.loadFileAsString(), text);
    EXPECT_EQ (favouritePresets(), juce::StringArray ({ "U:../x", "U:..x" }));
}

TEST_F (PresetFolderTest, UserPresetFilesAreKrobFilesDirectlyInTheFolder)
{
    struct Case
    {
        juce::File file;
        bool user;
    };
    const Case cases[] = {
        { presetsFolder().getChildFile ("Kit.krob"), true },
        { presetsFolder().getChildFile ("Kit.KROB"), true },
        { presetsFolder().getChildFile ("Kit.txt"), false },
        { presetsFolder().getChildFile ("Sub/Kit.krob"), false },
        { ivra::settings::settingsFolder().getChildFile ("Kit.krob"), false },
        { presettest::home().getChildFile ("Presets/Kit.krob"), false },
        { juce::File(), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isUserPresetFile (c.file), c.user) << c.file.getFullPathName();
}

TEST_F (PresetFolderTest, ListingIsInNaturalOrderAndIgnoresEverythingElse)
{
    EXPECT_TRUE (listUserPresets().empty()) << "a missing folder holds no presets";

    for (auto* name : { "Kit 10.krob", "Kit 2.krob", "kit 3.krob", "Abc.krob", "notes.txt", "Kit 1.krob.bak" })
        writeRaw (name, "<KROBPRESET/>");
    presetsFolder().getChildFile ("Sub").createDirectory();
    presetsFolder().getChildFile ("Sub/Zed.krob").replaceWithText ("<KROBPRESET/>");
    presetsFolder().getChildFile ("Folder.krob").createDirectory();

    EXPECT_EQ (presettest::listedNames(), juce::StringArray ({ "Abc", "Kit 2", "kit 3", "Kit 10" }));
}
