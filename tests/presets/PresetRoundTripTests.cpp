// Whatever the preset writer wrote, in this version or an earlier one, the reader reads back, and
// the writer never writes what the reader would refuse.
#include "PresetTestSupport.h"
#include "support/TextFromBytes.h"

using namespace solbrak;
using krobtest::fromBytes;
using krobtest::repeatedUpTo;
using presettest::PresetFolderTest;

namespace
{
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

juce::File fixture (const char* name) { return juce::File (KROB_PRESET_FIXTURES).getChildFile (name); }
} // namespace

TEST_F (PresetFolderTest, WhatThePresetWriterWritesReadsBackAndWritesAgainTheSame)
{
    const auto everyEscape = fromBytes ("&\"<>'\t\x01 \xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\xed\xa0\x80\xf4\x90\x80\x80\xff\xbf\xbf\xbf");

    struct Case
    {
        const char* what;
        juce::String name, description;
        std::vector<std::pair<juce::String, juce::String>> later;
    };
    const Case cases[] = {
        { "a name from a file name that is not UTF-8", fromBytes ("Kick \xed\xa0\x80"), fromBytes ("Room \xf4\x90\x80\x80"), {} },
        { "a lone Latin-1 byte", fromBytes ("Caf\xe9"), fromBytes ("\xe9t\xe9"), {} },
        // Near what a file name holds (255 bytes), less the extension and the temporary name that a
        // write goes through.
        { "every kind of character in a name", repeatedUpTo (fromBytes ("K\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\xed\xa0\x80\xf4\x90\x80\x80"), 78),
          repeatedUpTo (everyEscape, 2000), {} },
        { "a later version's values and texts", "Later", "Described.",
          { { "laterSwitch", "1" }, { "laterMode", "wide & \"warm\"" }, { "laterNote", everyEscape }, { "laterEmpty", "" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PresetFile preset;
        preset.name = c.name;
        preset.meta.category = "Drums";
        preset.meta.tags = { "kick", "room" };
        preset.meta.description = c.description;
        preset.values.set ("smash", 7.5);
        preset.otherValues = c.later;
        juce::String saved;
        ASSERT_EQ (saveUserPresetFile (preset, true, saved), presetSaved);
        const auto file = presetFileFor (saved);
        const auto written = bytesOf (file);

        const auto read = readPresetFile (file);
        ASSERT_TRUE (read.has_value());
        EXPECT_EQ (read->name, saved);
        EXPECT_EQ (read->meta.description, c.description.trim());
        EXPECT_EQ ((double) read->values["smash"], 7.5);
        EXPECT_EQ (read->otherValues, c.later);
        EXPECT_EQ (listUserPresets().size(), 1u);

        // Described again with what it holds, through the plate's path: the same bytes.
        ASSERT_TRUE (updatePresetFileMeta (saved, read->meta).done());
        EXPECT_EQ (bytesOf (file), written);
        file.deleteFile();
    }
}

// A description pasted a megabyte long would have made a file the reader refuses, and replaced the
// preset that was there with it.
TEST_F (PresetFolderTest, APresetTheReaderWouldRefuseIsNeverWritten)
{
    const auto file = savePreset ("Kit");
    const auto before = bytesOf (file);

    PresetMeta huge;
    huge.description = juce::String::repeatedString (fromBytes ("\xe4\xb8\xad"), (int) maxPresetFileBytes / 8 + 1);
    EXPECT_FALSE (updatePresetFileMeta ("Kit", huge).done());
    EXPECT_EQ (bytesOf (file), before);

    PresetFile preset;
    preset.name = "Kit";
    preset.meta = huge;
    juce::String saved;
    EXPECT_EQ (saveUserPresetFile (preset, true, saved), presetWriteFailed);
    EXPECT_EQ (bytesOf (file), before);
    EXPECT_EQ (presetsFolder().findChildFiles (juce::File::findFiles, false).size(), 1) << "no temporary file is left";

    // Just within the reader's cap is written, and read back.
    huge.description = juce::String::repeatedString ("x", (int) maxPresetFileBytes - 4096);
    ASSERT_TRUE (updatePresetFileMeta ("Kit", huge).done());
    ASSERT_TRUE (readPresetFile (file).has_value());
    EXPECT_EQ (readPresetFile (file)->meta.description, huge.description);
}

// Written by 1.1.4 (ca2ef86), whose own reader then refused them: a description holding names that
// are not UTF-8, and a preset renamed to such a name.
TEST_F (PresetFolderTest, PresetsAnEarlierVersionWroteReadAndRename)
{
    presetsFolder().createDirectory();
    const auto described = presetsFolder().getChildFile ("Snare.krob");
    ASSERT_TRUE (fixture ("ca2ef86-described-with-surrogate-and-beyond.krob").copyFileTo (described));
    const auto renamedName = fromBytes ("Snare \xed\xa0\x80");
    const auto renamed = presetsFolder().getChildFile (renamedName + ".krob");
    ASSERT_TRUE (fixture ("ca2ef86-renamed-to-a-surrogate.krob").copyFileTo (renamed));

    const auto first = readPresetFile (described);
    ASSERT_TRUE (first.has_value());
    EXPECT_EQ (juce::String (first->meta.description.toRawUTF8()), juce::String (fromBytes ("Room \xed\xa0\x80 tail \xf4\x90\x80\x80").toRawUTF8()))
        << "the very bytes the description was written from";
    EXPECT_EQ ((double) first->values["smash"], 7.5);
    EXPECT_NEAR ((double) first->values["bite"], 3.3, 1.0e-6);
    ASSERT_TRUE (updatePresetFileMeta ("Snare", first->meta).done());
    EXPECT_EQ (bytesOf (described), bytesOf (fixture ("ca2ef86-described-with-surrogate-and-beyond.krob")));

    // Listed under the very name earlier versions gave it, found by it, and renamed with its list
    // entries.
    const auto listed = listUserPresets();
    ASSERT_EQ (listed.size(), 2u);
    EXPECT_EQ (listed[0].name, "Snare");
    EXPECT_EQ (listed[1].name.toStdString(), renamedName.toStdString());
    EXPECT_EQ (listed[1].path, renamed.getFullPathName().toStdString());
    const auto second = readPresetFile (*findUserPreset (renamedName));
    ASSERT_TRUE (second.has_value());
    EXPECT_EQ (second->name, renamedName);
    ASSERT_EQ (setFavourite (presetListKey (true, renamedName), true), ivra::readers::WriteProblem::none);
    const auto change = renameUserPresetFile (renamedName, "Snare Two");
    EXPECT_EQ (change.name, "Snare Two");
    EXPECT_TRUE (change.listsKept());
    EXPECT_EQ (favouritePresets(), juce::StringArray ({ "U:Snare Two" }));
    EXPECT_FALSE (renamed.exists());
}
