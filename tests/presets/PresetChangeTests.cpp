// Rename and the plate's describe change what they change and nothing else; where the file system
// refuses them (read-only, nearly full), the preset file stays as it was, nothing is left beside
// it, and the reason comes back to be told.
#include "PresetTestSupport.h"
#include "presets/PresetMessages.h"
#include "support/FolderMount.h"
#include "support/RawFiles.h"
#include "support/SettingsWritesBlocked.h"

#include <set>

using namespace solbrak;
using ivra::readers::WriteProblem;
using presettest::PresetFolderTest;

namespace
{
std::string bytesIn (const juce::File& file) { return krobtest::bytesAt (file.getFullPathName().toStdString()); }

void putBytes (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
}

std::string replaced (std::string text, std::initializer_list<std::pair<std::string, std::string>> changes)
{
    for (const auto& [from, to] : changes)
    {
        const auto at = text.find (from);
        EXPECT_NE (at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace (at, from.size(), to);
    }
    return text;
}

// UTF-16 with its byte order mark, little-endian, as some editors save XML.
std::string utf16 (const std::string& utf8)
{
    std::string out = "\xff\xfe";
    const auto text = juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
    for (auto p = text.toUTF16(); ! p.isEmpty(); ++p)
    {
        const auto unit = (juce::uint16) *p.getAddress();
        out += (char) (unit & 0xff);
        out += (char) (unit >> 8);
    }
    return out;
}

std::set<std::string> entriesOf (const juce::File& folder) { return krobtest::entriesOf (folder.getFullPathName().toStdString()); }

PresetMeta describedAs()
{
    PresetMeta meta;
    meta.category = "Bus";
    meta.tags = { "Wide", "glue" };
    meta.description = " It's new. ";
    return meta;
}

const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";

// Preset files as later versions, other tools and people write them. "described" is the file after
// describedAs(), "renamed" the file after a rename from "Kit" to "Kit Two".
struct LaterFile
{
    const char* what;
    std::string original, described, renamed;
};

std::vector<LaterFile> laterFiles()
{
    const auto nested = declaration
                        + "<KROBPRESET smash=\"7.0\" presetName=\"Kit\" presetCategory=\"Drums\" presetTags=\"kick\"\r\n"
                          "            presetDescription=\"Old.\">\r\n"
                          "  <MODULATION>\r\n    <SLOT source=\"lfo1\" target=\"smash\" depth=\"0.5\"/>\r\n  </MODULATION>\r\n"
                          "  <MACROS>wide &amp; warm</MACROS>\r\n</KROBPRESET>\r\n";
    const auto words = declaration
                       + "<KROBPRESET smash=\"auto\" grit=\"-inf\" tone=\"1.5dB\" mix=\"45.0\" laterMode=\"wide\" presetName=\"Kit\"\r\n"
                         "            presetCategory=\"Drums\" presetTags=\"kick\" presetDescription=\"Old.\"/>\r\n";
    const auto byHand = "<?xml version='1.0'?>\n<!-- made by hand -->\n<KROBPRESET  presetName = 'Kit' smash='6'\n"
                        "   presetDescription='Old &amp; loud'><!-- keep me --><![CDATA[<raw>]]></KROBPRESET>\n";
    const auto bare = std::string ("<KROBPRESET smash=\"5\" />");
    const auto withMark = "\xef\xbb\xbf" + declaration + "<KROBPRESET presetName=\"Kit\" presetTags=\"#Kick; room\" presetCategory=\"Drums\"/>";
    const auto wide = declaration + "<KROBPRESET presetName=\"Kit\" smash=\"7.0\" presetDescription=\"Caf\xc3\xa9 \xe2\x82\xac\"><A>\xe4\xb8\xad</A></KROBPRESET>";

    const std::string described = "presetCategory=\"Bus\" presetTags=\"wide, glue\" presetDescription=\"It's new.\"";
    return {
        { "child elements and their text", nested,
          replaced (nested, { { "\"Drums\"", "\"Bus\"" }, { "\"kick\"", "\"wide, glue\"" }, { "\"Old.\"", "\"It's new.\"" } }),
          replaced (nested, { { "presetName=\"Kit\"", "presetName=\"Kit Two\"" } }) },
        { "values of parameters that are no plain numbers", words,
          replaced (words, { { "\"Drums\"", "\"Bus\"" }, { "\"kick\"", "\"wide, glue\"" }, { "\"Old.\"", "\"It's new.\"" } }),
          replaced (words, { { "presetName=\"Kit\"", "presetName=\"Kit Two\"" } }) },
        { "a hand-made file: apostrophes, spacing, comments, CDATA", byHand,
          replaced (byHand, { { "'Old &amp; loud'", "'It&apos;s new.' presetCategory=\"Bus\" presetTags=\"wide, glue\"" } }),
          replaced (byHand, { { "'Kit'", "'Kit Two'" } }) },
        { "no meta attributes at all", bare, replaced (bare, { { "\"5\"", "\"5\" " + described } }),
          replaced (bare, { { "\"5\"", "\"5\" presetName=\"Kit Two\"" } }) },
        { "a byte order mark", withMark,
          replaced (withMark, { { "\"#Kick; room\"", "\"wide, glue\"" }, { "\"Drums\"", "\"Bus\" presetDescription=\"It's new.\"" } }),
          replaced (withMark, { { "\"Kit\"", "\"Kit Two\"" } }) },
        { "characters beyond ASCII", wide,
          replaced (wide, { { "presetDescription=\"Caf\xc3\xa9 \xe2\x82\xac\"", "presetDescription=\"It's new.\" presetCategory=\"Bus\" presetTags=\"wide, glue\"" } }),
          replaced (wide, { { "\"Kit\"", "\"Kit Two\"" } }) },
        { "UTF-16", utf16 (nested),
          utf16 (replaced (nested, { { "\"Drums\"", "\"Bus\"" }, { "\"kick\"", "\"wide, glue\"" }, { "\"Old.\"", "\"It's new.\"" } })),
          utf16 (replaced (nested, { { "presetName=\"Kit\"", "presetName=\"Kit Two\"" } })) },
    };
}
} // namespace

// A preset a later version wrote lost its modulation slots, macros and every value that was no
// plain number when it was renamed or described here.
TEST_F (PresetFolderTest, RenameAndDescribeChangeOnlyWhatTheyChange)
{
    for (const auto& c : laterFiles())
    {
        SCOPED_TRACE (c.what);
        presetsFolder().deleteRecursively();
        const auto file = presetsFolder().getChildFile ("Kit.krob");
        putBytes (file, c.original);

        ASSERT_TRUE (updatePresetFileMeta ("Kit", describedAs()).done());
        EXPECT_EQ (bytesIn (file), c.described);
        const auto read = readPresetFile (file);
        ASSERT_TRUE (read.has_value());
        EXPECT_EQ (read->meta.category, "Bus");
        EXPECT_EQ (read->meta.tags, juce::StringArray ({ "wide", "glue" }));
        EXPECT_EQ (read->meta.description, "It's new.");

        putBytes (file, c.original);
        const auto change = renameUserPresetFile ("Kit", "Kit Two");
        ASSERT_TRUE (change.done());
        EXPECT_FALSE (file.exists());
        EXPECT_EQ (bytesIn (presetFileFor ("Kit Two")), c.renamed);
        EXPECT_EQ (readPresetFile (presetFileFor ("Kit Two"))->name, "Kit Two");
    }
}

namespace
{
// A preset of about 10 kB: three pages of a file system, and less than the 16 kB JUCE's file stream
// holds back to write at once (where it never saw a short write). Starred and recently used.
juce::File putLongPreset()
{
    PresetFile preset;
    preset.name = "Kit";
    preset.meta.description = juce::String::repeatedString ("long ", 2000);
    preset.values.set ("smash", 6.0);
    juce::String saved;
    EXPECT_EQ (saveUserPresetFile (preset, false, saved), presetSaved);
    EXPECT_EQ (setFavourite ("U:Kit", true), ivra::readers::WriteProblem::none);
    EXPECT_TRUE (addRecentPreset (true, "Kit"));
    return presetFileFor ("Kit");
}

struct Refusal
{
    const char* what;
    std::function<krobtest::FolderMount (const juce::File& folder)> refuse; // the preset is in the folder when it is called
    bool freshFileSystem; // the mount comes before the preset
    WriteProblem cause;
    const char* reason;
};
} // namespace

// A folder that cannot be written (read-only, which stops root as well) and a file system with less
// room than the file needs: saving over the preset, describing, renaming and deleting it each leave
// its file and the lists as they were, leave nothing beside it, and give the reason the message
// names. Rename and delete used to fail without a word, saving on a full disk said the folder was
// not writable.
TEST_F (PresetFolderTest, RefusedChangesLeaveThePresetAsItWasAndSayWhy)
{
    const Refusal refusals[] = {
        { "a read-only folder", [] (const juce::File& folder) { return krobtest::FolderMount::readOnly (folder); }, false,
          WriteProblem::readOnly, "the presets folder is not writable" },
        { "a nearly full file system", [] (const juce::File& folder) { return krobtest::FolderMount::smallFileSystem (folder, 64 * 1024); }, true,
          WriteProblem::diskFull, "the disk is full" },
    };

    for (const auto& r : refusals)
    {
        SCOPED_TRACE (r.what);
        presetsFolder().deleteRecursively();
        std::optional<krobtest::FolderMount> mount;
        if (r.freshFileSystem)
            mount.emplace (r.refuse (presetsFolder()));
        const auto file = putLongPreset();
        if (! r.freshFileSystem)
            mount.emplace (r.refuse (presetsFolder()));
        if (! mount->isMounted())
            GTEST_SKIP() << mount->why();
        if (r.cause == WriteProblem::diskFull)
        {
            ASSERT_TRUE (mount->leaveOnePageFree());
        }

        const auto before = bytesIn (file);
        const auto entries = entriesOf (presetsFolder());
        const auto favourites = favouritePresets();
        const auto recent = recentPresetKeys();
        auto expectAsItWas = [&] (const char* operation)
        {
            SCOPED_TRACE (operation);
            EXPECT_TRUE (bytesIn (file) == before) << "the file changed";
            EXPECT_EQ (entriesOf (presetsFolder()), entries) << "nothing left beside it";
            EXPECT_EQ (favouritePresets(), favourites);
            EXPECT_EQ (recentPresetKeys(), recent);
        };
        const auto reason = juce::String (r.reason) + ".";

        PresetFile preset = *readPresetFile (file);
        preset.values.set ("smash", 2.0);
        juce::String saved;
        auto why = WriteProblem::none;
        EXPECT_EQ (saveUserPresetFile (preset, true, saved, &why), presetWriteFailed);
        EXPECT_EQ (why, r.cause);
        EXPECT_EQ (presetNotSavedMessage (why), "The preset could not be saved: " + reason);
        expectAsItWas ("saved over");

        auto meta = preset.meta;
        meta.category = "Drums";
        const auto described = updatePresetFileMeta ("Kit", meta);
        EXPECT_EQ (described.problem, PresetProblem::notWritten);
        EXPECT_EQ (described.writeProblem, r.cause);
        EXPECT_EQ (presetMetaNotSavedMessage (described), "The preset's category, tags and description could not be saved: " + reason);
        expectAsItWas ("described");

        const auto renamed = renameUserPresetFile ("Kit", "Kit Two");
        EXPECT_EQ (renamed.problem, PresetProblem::notWritten);
        EXPECT_EQ (renamed.writeProblem, r.cause);
        EXPECT_EQ (presetRenameMessage (renamed, "Kit Two"), "The preset could not be renamed: " + reason);
        expectAsItWas ("renamed");

        // Only a read-only folder keeps a file from going.
        if (r.cause == WriteProblem::readOnly)
        {
            const auto deleted = deleteUserPreset ("Kit");
            EXPECT_EQ (deleted.problem, PresetProblem::notWritten);
            EXPECT_EQ (deleted.writeProblem, r.cause);
            EXPECT_EQ (presetDeleteMessage (deleted), "The preset could not be deleted: " + reason);
            expectAsItWas ("deleted");
            EXPECT_EQ (presettest::home().getChildFile (".local/share/Trash/info").getNumberOfChildFiles (juce::File::findFiles), 0)
                << "no restore record for a file that stayed";
        }
    }
}

// A delete that happens while the settings file cannot take the lists' change says so and why,
// and the file's change stands; the delete used to report nothing of the lists.
TEST_F (PresetFolderTest, ListsThatCannotFollowADeleteAreTold)
{
    savePreset ("Snare");
    ASSERT_EQ (setFavourite ("U:Snare", true), ivra::readers::WriteProblem::none);
    const krobtest::SettingsWritesBlocked blocked;
    ASSERT_TRUE (blocked.isHeld());

    const auto deleted = deleteUserPreset ("Snare");
    EXPECT_TRUE (deleted.done());
    EXPECT_FALSE (deleted.listsKept());
    EXPECT_EQ (presetDeleteMessage (deleted),
               "The preset was deleted, but it could not be taken off your favourites and recent presets: another instance of "
               "KROB kept the settings file busy; try again.");
    EXPECT_FALSE (presetFileFor ("Snare").exists());
}
