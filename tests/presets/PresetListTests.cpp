/*
 * Tests the preset lists kept in the settings file: recent presets, favourites, hidden factory
 * presets and the show-hidden flag. Recent and favourite entries are keys made of a bank prefix
 * and a name. The tests pin down ordering, duplicates, keys refused because they could break the
 * stored list, and how a write the settings file refuses is reported. storeWholeList seeds a list
 * directly, so a test can start from a list with duplicates, which setFavourite alone does not
 * produce.
 */
#include "PresetTestSupport.h"
#include "support/SettingsWritesBlocked.h"

using namespace solbrak;
using ivra::readers::WriteProblem;
using krobtest::storeWholeList;
using presettest::PresetFolderTest;

TEST_F (PresetFolderTest, RecentKeepsTenNewestFirstWithoutDuplicates)
{
    // Even i gives a user preset, so the keys alternate F:P1, U:P2, and so on up to F:P11. Eleven
    // adds against a cap of ten drop only F:P1, leaving F:P11 first and U:P2 last.
    for (int i = 1; i <= 11; ++i)
        addRecentPreset (i % 2 == 0, "P" + juce::String (i));

    auto recent = recentPresetKeys();
    ASSERT_EQ (recent.size(), 10);
    EXPECT_EQ (recent[0], "F:P11");
    EXPECT_EQ (recent[9], "U:P2");
    EXPECT_FALSE (recent.contains ("F:P1")) << "the oldest is dropped";

    addRecentPreset (false, "P9"); // third
    recent = recentPresetKeys();
    EXPECT_EQ (recent.size(), 10);
    EXPECT_EQ (recent[0], "F:P9");
    EXPECT_EQ (recent[1], "F:P11");
    // Searching from index 1 for F:P9 finds nothing, so the earlier copy was moved to the front
    // rather than left behind as a duplicate.
    EXPECT_EQ (recent.indexOf ("F:P9", false, 1), -1);

    // Same name, other bank: a different preset.
    addRecentPreset (true, "P9");
    EXPECT_EQ (recentPresetKeys()[0], "U:P9");
    EXPECT_EQ (recentPresetKeys()[1], "F:P9");
}

TEST_F (PresetFolderTest, FavouritesAreStoredOnceInTheirFirstOrder)
{
    // The empty key is ignored and repeats keep their first position. U:kit stays separate from
    // U:Kit because keys compare case-sensitively.
    for (const auto* key : { "U:Kit", "", "F:Room Smash", "U:Kit", "F:Room Smash", "U:kit" })
        setFavourite (key, true);
    EXPECT_EQ (favouritePresets(), juce::StringArray ({ "U:Kit", "F:Room Smash", "U:kit" }));

    for (const auto* key : { "U:Kit", "F:Room Smash", "U:kit" })
        EXPECT_EQ (setFavourite (key, false), WriteProblem::none);
    EXPECT_TRUE (favouritePresets().isEmpty());
}

// The browser's star: the one key changes in the list as stored, whatever else is in it.
TEST_F (PresetFolderTest, OneFavouriteChangesItsOwnKeyOnly)
{
    // The stored list starts with U:A twice. Adding F:B, which is already present, leaves the list
    // as it was, while U:C is appended at the end.
    storeWholeList (favouritesKey, { "U:A", "F:B", "U:A" });
    EXPECT_EQ (setFavourite ("U:C", true), WriteProblem::none);
    EXPECT_EQ (setFavourite ("F:B", true), WriteProblem::none);
    EXPECT_EQ (favouritePresets(), juce::StringArray ({ "U:A", "F:B", "U:A", "U:C" }));
    // Removing U:A drops both of its copies. Removing a key that is not in the list still reports
    // no problem.
    EXPECT_EQ (setFavourite ("U:A", false), WriteProblem::none);
    EXPECT_EQ (setFavourite ("U:Absent", false), WriteProblem::none);
    EXPECT_EQ (favouritePresets(), juce::StringArray ({ "F:B", "U:C" }));

    // Nothing that could not name a preset, nor split the list, is stored.
    const auto longest = "U:" + juce::String::repeatedString ("x", maxPresetNameChars);
    // Each of these is refused with failed: the empty key, a key holding a line feed, a key
    // holding a carriage return, and a name one character over maxPresetNameChars. A name of
    // exactly maxPresetNameChars is accepted below.
    for (const auto& key : { juce::String(), juce::String ("U:Two\nF:Lines"), juce::String ("U:Carriage\rReturn"), longest + "x" })
        EXPECT_EQ (setFavourite (key, true), WriteProblem::failed) << key.quoted();
    EXPECT_EQ (setFavourite (longest, true), WriteProblem::none);
    juce::StringArray expected ({ "F:B", "U:C" });
    expected.add (longest);
    EXPECT_EQ (favouritePresets(), expected);
}

// A change a person made that the settings file could not take is reported and undone; the
// recent list, which nobody asked for, goes to disk with the next change that is kept.
TEST_F (PresetFolderTest, ListChangesThatCannotBeWrittenSaySoAndChangeNothing)
{
    storeWholeList (favouritesKey, { "F:Room Far" });
    {
        // While the blocker is held, every change a person asked for reports busy. addRecentPreset
        // still returns true because the recent entry is kept in memory instead of being waited
        // on.
        const krobtest::SettingsWritesBlocked blocked;
        ASSERT_TRUE (blocked.isHeld());
        EXPECT_EQ (setFavourite ("F:Kit Smack", true), WriteProblem::busy);
        EXPECT_EQ (setPresetHidden ("Room Far", true), WriteProblem::busy);
        EXPECT_EQ (setHiddenPresetsShown (true), WriteProblem::busy);
        EXPECT_TRUE (addRecentPreset (false, "Room Far")) << "a record is not waited for";
    }
    EXPECT_EQ (favouritePresets(), juce::StringArray ({ "F:Room Far" }));
    EXPECT_TRUE (hiddenPresetNames().isEmpty());
    EXPECT_FALSE (hiddenPresetsShown());
    EXPECT_EQ (recentPresetKeys(), juce::StringArray ({ "F:Room Far" })) << "kept for the next write";

    EXPECT_EQ (setFavourite ("F:Kit Smack", true), WriteProblem::none);
    // Deleting the singletons drops what is held in memory, so the reads below come from the file.
    // The recent entry is in the file only because the later favourite write, which succeeded,
    // carried it along.
    juce::DeletedAtShutdown::deleteAll(); // the next session reads the file
    EXPECT_EQ (recentPresetKeys(), juce::StringArray ({ "F:Room Far" }));
    EXPECT_EQ (favouritePresets(), juce::StringArray ({ "F:Room Far", "F:Kit Smack" }));
}

// A key holding a line break used to come back from the settings file as two entries.
TEST_F (PresetFolderTest, KeysThatWouldSplitTheListAreNotStored)
{
    addRecentPreset (true, "Good");
    addRecentPreset (true, "Bad\nF:Injected");
    EXPECT_EQ (recentPresetKeys(), juce::StringArray ({ "U:Good" }));

    setFavourite ("U:Good", true);
    // The carriage return is refused in favourites, just as the line feed was refused in the
    // recent list above.
    setFavourite ("U:Bad\rOne", true);
    EXPECT_EQ (favouritePresets(), juce::StringArray ({ "U:Good" }));
}

TEST_F (PresetFolderTest, HiddenHoldsFactoryNamesOtherThanInit)
{
    setPresetHidden ("Room Far", true);
    setPresetHidden ("Room Far", true);
    setPresetHidden ("Kit Smack", true);
    EXPECT_EQ (hiddenPresetNames(), juce::StringArray ({ "Room Far", "Kit Smack" }));

    // Init, a name that is not a factory preset and a differently cased Room Far are all ignored.
    // The repeated hide of Room Far above also stored nothing extra.
    setPresetHidden ("Init", true);
    setPresetHidden ("Not A Preset", true);
    setPresetHidden ("room far", true);
    EXPECT_EQ (hiddenPresetNames(), juce::StringArray ({ "Room Far", "Kit Smack" }));

    setPresetHidden ("Room Far", false);
    EXPECT_EQ (hiddenPresetNames(), juce::StringArray ({ "Kit Smack" }));
}

TEST_F (PresetFolderTest, ShowingHiddenPresetsIsStoredAtOnce)
{
    EXPECT_FALSE (hiddenPresetsShown());
    setHiddenPresetsShown (true);
    EXPECT_TRUE (hiddenPresetsShown());

    auto xml = juce::parseXML (ivra::settings::settingsFolder().getChildFile ("settings.xml"));
    ASSERT_NE (xml, nullptr);
    bool found = false;
    // If several VALUE elements share this name, the last one decides found.
    for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
        if (e->getStringAttribute ("name") == "showHiddenPresets")
            found = e->getStringAttribute ("val") == "1";
    EXPECT_TRUE (found);
}

TEST_F (PresetFolderTest, ReplaceKeyTouchesTheFirstOccurrenceOnly)
{
    struct Case
    {
        juce::StringArray before;
        const char* oldKey;
        const char* newKey;
        juce::StringArray after;
    };
    // Each case stores before, replaces once and expects after. In the first case only the first
    // U:A changes. When the new key is already present, or is empty, the old key is removed rather
    // than duplicated. An absent old key, or a key replaced by itself, leaves the list alone.
    const Case cases[] = {
        { { "U:A", "F:A", "U:A" }, "U:A", "U:B", { "U:B", "F:A", "U:A" } },
        { { "U:A", "U:B" }, "U:A", "U:B", { "U:B" } }, // the new key is already there
        { { "U:A", "U:B" }, "U:A", "", { "U:B" } },
        { { "U:B" }, "U:A", "U:C", { "U:B" } },
        { { "U:A" }, "U:A", "U:A", { "U:A" } },
    };
    for (const auto& c : cases)
    {
        storeWholeList (favouritesKey, c.before);
        replacePresetKey (favouritesKey, c.oldKey, c.newKey);
        EXPECT_EQ (favouritePresets(), c.after) << c.oldKey << " -> " << c.newKey;
    }
}
