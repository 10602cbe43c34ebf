/*
 * Checks the adapters that turn the factory list and the user presets folder into browser rows and
 * settings changes. It covers the catalogue and its order, the one-line summaries and range names,
 * hidden presets, reading user files, making rows a few at a time, the current key, removing and
 * renaming, and the favourites, hidden and recent lists. The BrowserAdapters fixture gives each
 * test a temporary presets home and a fresh processor. Its helpers either build the catalogue from
 * the processor's parameter tree or wait for the callbacks' background reading before taking their
 * rows.
 */
#include "browser/PresetCatalogue.h"
#include "browser/UserPresetRows.h"

#include "look/Palette.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetTestSupport.h"
#include "processor/KrobProcessor.h"
#include "processor/Platform.h"

#include "browser/BrowserTestSupport.h"
#include "browser/PresetBrowser.h"
#include "support/SettingsWritesBlocked.h"

#include <gtest/gtest.h>

using namespace solbrak;
using namespace solbrak::ui;

namespace
{
// The separator the summaries put between their parts, with a space on either side. It is built
// from explicit UTF-8 bytes so each expected summary compares byte for byte.
const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");

// A temporary home with no presets and empty lists, and a fresh processor behind the adapters.
class BrowserAdapters : public presettest::PresetFolderTest
{
protected:
    // Returns the first entry with the given bank and name, or nullptr when none matches. The
    // pointer points into the caller's vector, so it is only good while that vector lives and is
    // not reassigned.
    const PresetListEntry* find (const std::vector<PresetListEntry>& catalogue, bool user, const juce::String& name)
    {
        for (const auto& e : catalogue)
            if (e.user == user && e.name == name)
                return &e;
        return nullptr;
    }

    // Builds a new catalogue on each call, so tests call it again after changing the hidden list
    // or the folder to see the change.
    std::vector<PresetListEntry> catalogue() { return presetCatalogue (processor.getParameterTree()); }

    // The browser's rows once the user presets are read: a first reading fills in from the
    // cache's thread.
    std::vector<ivra::PresetBrowserItem> items()
    {
        auto c = presetCallbacks (processor);
        // Waits, up to the limit passed to pumpUntil, for the user presets to be read. On timeout
        // the expectation fails, but the rows read so far are still returned.
        EXPECT_TRUE (krobtest::pumpUntil ([&c] { return ! c.stillReading(); }, 10000));
        return c.items();
    }

    // The identity the platform reports for the loaded preset: its name and bank, which rename and
    // remove update.
    PresetIdentity identity() { return processor.getPlatform().getCurrentPreset(); }

    KrobProcessor processor;
};

// A row for a user preset carrying just its name; rename and remove in these tests need nothing
// more from it.
ivra::PresetBrowserItem userItem (const juce::String& name)
{
    ivra::PresetBrowserItem i;
    i.user = true;
    i.name = name;
    return i;
}
} // namespace

TEST_F (BrowserAdapters, FactoryEntriesComeFirstWithTheirSummaries)
{
    // This user preset's name sorts before every factory name, yet it must come last: all factory
    // entries come first.
    savePreset ("Aaa First User");
    const auto list = items();
    ASSERT_EQ (list.size(), factoryPresetList().size() + 1);
    EXPECT_TRUE (list.back().user);

    struct Case
    {
        const char* name;
        int index;
        const char* category;
        int quickStart;
        const char* range;
        juce::String summary;
    };
    // A quickStart of -1 marks a preset without a quick-start slot. Init's summary stops after
    // BLOOM while the others add MIX, and only Pump To The Beat adds SYNC, so the cases cover each
    // optional part.
    const Case cases[] {
        { "Init", 0, "Init", -1, "MID", "SMASH 4.0" + dot + "GRIT 3.0" + dot + "BLOOM 5.0" },
        { "Room Smash", 1, "Room", 0, "MID", "SMASH 7.0" + dot + "GRIT 5.0" + dot + "BLOOM 7.0" + dot + "MIX 45 %" },
        { "Room Near Snap", 4, "Room", -1, "NEAR", "SMASH 5.5" + dot + "GRIT 3.0" + dot + "BLOOM 2.0" + dot + "MIX 50 %" },
        { "Pump To The Beat", factoryPresetIndex ("Pump To The Beat"), "Drums", 2, "MID",
          "SMASH 6.0" + dot + "GRIT 4.0" + dot + "BLOOM 5.0" + dot + "MIX 50 %" + dot + "SYNC" },
    };
    for (const auto& c : cases)
    {
        const auto it = std::find_if (list.begin(), list.end(), [&] (auto& i) { return ! i.user && i.name == c.name; });
        ASSERT_NE (it, list.end()) << c.name;
        EXPECT_EQ (it->index, c.index) << c.name;
        EXPECT_EQ (it->category, c.category) << c.name;
        EXPECT_EQ (it->quickStart, c.quickStart) << c.name;
        EXPECT_EQ (it->range, c.range) << c.name;
        EXPECT_EQ (it->summary, c.summary) << c.name;
        // The description is taken from the factory list at the row's index, so index and
        // description are checked together.
        EXPECT_EQ (it->description, factoryPresetList()[(size_t) c.index].description) << c.name;
        EXPECT_FALSE (it->hidden);
    }
    // Init has index 0, so it heads the whole list.
    EXPECT_EQ (list.front().name, "Init");
}

TEST (BrowserSummary, RoundingAndOptionalParts)
{
    struct Case
    {
        std::vector<std::pair<const char*, double>> values;
        juce::String summary;
        const char* range;
    };
    // An empty value set gives the fallbacks SMASH 4.0, GRIT 3.0, BLOOM 5.0 and range MID. The
    // one-decimal parts round halves up, so 4.25 gives 4.3. MIX and range round halves to even:
    // 12.5 gives 12 but 13.5 gives 14, and range 0.5 gives NEAR while 1.5 gives FAR. MIX is left
    // out at 99.5, SYNC shows from 0.5, and range values beyond 0 to 2 clamp to NEAR or FAR.
    const Case cases[] {
        { {}, "SMASH 4.0" + dot + "GRIT 3.0" + dot + "BLOOM 5.0", "MID" },                                      // fallbacks
        { { { "smash", 4.25 }, { "grit", 0.05 }, { "bloom", 9.96 } }, "SMASH 4.3" + dot + "GRIT 0.1" + dot + "BLOOM 10.0", "MID" }, // halves up
        { { { "mix", 99.5 } }, "SMASH 4.0" + dot + "GRIT 3.0" + dot + "BLOOM 5.0", "MID" },                     // full enough
        { { { "mix", 99.4 }, { "sync", 0.5 } }, "SMASH 4.0" + dot + "GRIT 3.0" + dot + "BLOOM 5.0" + dot + "MIX 99 %" + dot + "SYNC", "MID" },
        { { { "mix", 12.5 }, { "sync", 0.49 } }, "SMASH 4.0" + dot + "GRIT 3.0" + dot + "BLOOM 5.0" + dot + "MIX 12 %", "MID" }, // half to even
        { { { "mix", 13.5 }, { "range", 2.0 } }, "SMASH 4.0" + dot + "GRIT 3.0" + dot + "BLOOM 5.0" + dot + "MIX 14 %", "FAR" },
        { { { "range", 0.5 } }, "SMASH 4.0" + dot + "GRIT 3.0" + dot + "BLOOM 5.0", "NEAR" },                  // half to even
        { { { "range", 1.5 } }, "SMASH 4.0" + dot + "GRIT 3.0" + dot + "BLOOM 5.0", "FAR" },
        { { { "range", -4.0 } }, "SMASH 4.0" + dot + "GRIT 3.0" + dot + "BLOOM 5.0", "NEAR" },
        { { { "range", 7.0 } }, "SMASH 4.0" + dot + "GRIT 3.0" + dot + "BLOOM 5.0", "FAR" },
    };
    for (const auto& c : cases)
    {
        PresetListEntry e;
        for (auto& [id, v] : c.values)
            e.values.set (id, v);
        // The range name is checked with the summary in its message, so a failing case can be told
        // apart.
        EXPECT_EQ (presetSummary (e), c.summary);
        EXPECT_EQ (rangeName (e), c.range) << c.summary;
    }
}

TEST_F (BrowserAdapters, HiddenPresetsKeepTheOthersIndices)
{
    // Room Far lies before Room Near Snap in the factory list, so the index checks below show
    // whether hiding it shifts a later index.
    setPresetHidden ("Room Far", true);
    const auto farIndex = factoryPresetIndex ("Room Far");
    const auto snapIndex = factoryPresetIndex ("Room Near Snap");
    ASSERT_GT (snapIndex, farIndex);

    auto shown = catalogue();
    EXPECT_EQ (find (shown, false, "Room Far"), nullptr);
    // With hidden presets not shown, the catalogue holds one fewer factory entry and no gap is
    // closed up: Room Near Snap keeps its factory index.
    EXPECT_EQ (shown.size(), factoryPresetList().size() - 1);
    ASSERT_NE (find (shown, false, "Room Near Snap"), nullptr);
    EXPECT_EQ (find (shown, false, "Room Near Snap")->index, snapIndex);

    // Showing hidden presets brings Room Far back with its own index and the hidden flag, while
    // the others stay unflagged.
    setHiddenPresetsShown (true);
    shown = catalogue();
    ASSERT_NE (find (shown, false, "Room Far"), nullptr);
    EXPECT_TRUE (find (shown, false, "Room Far")->hidden);
    EXPECT_EQ (find (shown, false, "Room Far")->index, farIndex);
    EXPECT_FALSE (find (shown, false, "Room Near Snap")->hidden);

    // The adapter's own switch goes through the same list.
    auto c = presetCallbacks (processor);
    // A row with only its name set; unhiding Room Far through the callbacks empties the shared
    // hidden list.
    ivra::PresetBrowserItem far;
    far.name = "Room Far";
    c.setHidden (far, false);
    EXPECT_TRUE (hiddenPresetNames().isEmpty());
}

TEST_F (BrowserAdapters, UserFilesAreNamedByFileAndUnreadableOnesSkipped)
{
    // A file that is not a preset sorts first; it gets no entry but still takes index 0.
    writeRaw ("A Broken.krob", "<NOTAPRESET/>");
    // The name inside the file differs from the file name, and the entry must be named by the
    // file. Tags come back split at commas, trimmed, lower-cased and without the leading '#'.
    writeRaw ("Kit Glue.krob", "<KROBPRESET presetName=\"Something Else\" presetCategory=\"Drums\" presetTags=\"glue, #Kit\" "
                               "presetDescription=\"Glued.\" smash=\"25\" mix=\"30\"/>");
    // A user preset sharing a factory preset's name, saved as the third file and so given index 2.
    savePreset ("Room Smash", 2.0f);

    const auto all = catalogue();
    const auto* glue = find (all, true, "Kit Glue");
    ASSERT_NE (glue, nullptr);
    EXPECT_EQ (glue->index, 1); // the broken file keeps index 0
    EXPECT_EQ (glue->category, "Drums");
    EXPECT_EQ (glue->tags, (juce::StringArray { "glue", "kit" }));
    EXPECT_EQ (glue->description, "Glued.");
    EXPECT_EQ (glue->quickStart, -1);
    EXPECT_FLOAT_EQ (glue->value ("smash", -1.0f), 10.0f);    // resolved: clamped to the range
    EXPECT_FLOAT_EQ (glue->value ("grit", -1.0f), 3.0f);      // resolved: the default
    EXPECT_FLOAT_EQ (glue->value ("bypass", -1.0f), -1.0f);   // preset-neutral ids are not resolved
    // Neither the unreadable file nor the name written inside Kit Glue appears among the user
    // entries.
    EXPECT_EQ (find (all, true, "A Broken"), nullptr);
    EXPECT_EQ (find (all, true, "Something Else"), nullptr);

    // A user preset may share a factory preset's name; the keys keep them apart.
    const auto* user = find (all, true, "Room Smash");
    ASSERT_NE (user, nullptr);
    EXPECT_EQ (user->index, 2);
    // Each key is a bank prefix, F: or U:, before the name, which is how the favourites and recent
    // lists tell the two Room Smash presets apart.
    EXPECT_EQ (toBrowserItem (*user).key(), "U:Room Smash");
    EXPECT_EQ (toBrowserItem (*find (all, false, "Room Smash")).key(), "F:Room Smash");
}

// Rows for thousands of presets just read are made a few at a time: each call gets further, the
// rows keep the listing's order and places, and those made before are kept.
TEST_F (BrowserAdapters, UserRowsAreMadeAFewAtATimeInTheListingsOrder)
{
    // Four records in listing order. Broken is marked unreadable, so it must get no row, and its
    // place, 1, stays unused by the others.
    auto listing = std::make_shared<UserPresetListing>();
    for (const auto* name : { "Alpha", "Broken", "Gamma", "Kit" })
    {
        auto record = std::make_shared<UserPresetRecord>();
        record->name = name;
        record->readable = juce::String (name) != "Broken";
        listing->presets.push_back (record);
    }

    UserPresetRows rows;
    std::vector<size_t> counts;
    const std::vector<ivra::PresetBrowserItem>* made = nullptr;
    // At most ten calls, so a rows object that never becomes whole ends the loop instead of
    // hanging. The loop stops once a call has run and whole() is true.
    for (int call = 0; call < 10 && (made == nullptr || ! rows.whole()); ++call)
    {
        // A time budget of 0.0 allows the least work per call: one readable row each, with Broken
        // adding none, so three calls give 1, 2 and 3 rows.
        made = &rows.rowsFor (listing, processor.getParameterTree(), 0.0);
        counts.push_back (made->size());
    }
    EXPECT_EQ (counts, (std::vector<size_t> { 1, 2, 3 })) << "one more row every call with no time to spare";
    ASSERT_TRUE (rows.whole());
    std::vector<std::pair<juce::String, int>> listed;
    for (const auto& row : *made)
        listed.emplace_back (row.name, row.index);
    // Rows keep the listing's places: Gamma is 2 and Kit is 3, though Broken at 1 has no row.
    EXPECT_EQ (listed, (std::vector<std::pair<juce::String, int>> { { "Alpha", 0 }, { "Gamma", 2 }, { "Kit", 3 } }));
}

// Opening the browser over a preset pack of links to devices, pipes and files made to cost a
// reader dearly lists the presets beside them, counting the others' places, and returns.
TEST_F (BrowserAdapters, HostileFilesInTheFolderAreSkippedWithoutBlocking)
{
    // The special entries go into the folder first. The one real preset is saved afterwards and
    // must still be listed with its index and its smash value of 7.
    addHostileFiles();
    savePreset ("Zz Last", 7.0f);

    juce::StringArray users;
    for (const auto& entry : catalogue())
        if (entry.user)
            users.add (entry.name + " " + juce::String (entry.index) + " " + juce::String (entry.value ("smash", 0.0f)));
    // Seven of the special entries are files to the folder's listing (the folder is not) and keep
    // their places in the numbering.
    EXPECT_EQ (users, juce::StringArray ({ "Zz Last 7 7" }));
}

TEST_F (BrowserAdapters, CurrentKeyFollowsTheLoadedPreset)
{
    // A fresh processor starts on Init, so the key is F:Init before anything is loaded.
    auto c = presetCallbacks (processor);
    EXPECT_EQ (c.currentKey(), "F:Init");

    ASSERT_TRUE (processor.getPlatform().loadFactoryByName ("Room Smash"));
    EXPECT_EQ (c.currentKey(), "F:Room Smash");

    savePreset ("Mine");
    ASSERT_TRUE (processor.getPlatform().loadUserPreset ("Mine"));
    EXPECT_EQ (c.currentKey(), "U:Mine");

    // A preset written outside the presets folder and loaded from its path belongs to no bank the
    // browser lists, so no row is current and the key is empty.
    solbrak::PresetFile outside;
    outside.name = "Elsewhere";
    const auto file = presettest::home().getChildFile ("Elsewhere.krob");
    ASSERT_TRUE (writePresetFile (file, outside));
    ASSERT_TRUE (processor.getPlatform().loadPresetFromFile (file));
    EXPECT_EQ (c.currentKey(), "");
}

TEST_F (BrowserAdapters, RemoveKeepsTheLoadedPresetAsAFile)
{
    // A plain file standing where the trash would have to go. With XDG_DATA_HOME pointed at it, no
    // trash folder can be made, which gives the pass without a trash.
    const auto blocker = presettest::home().getChildFile ("no-trash-here");
    ASSERT_TRUE (blocker.replaceWithText ("in the way"));
    const auto dataHome = presettest::home().getChildFile ("xdg-data-browser");
    // The data home starts absent, so the first pass creates its trash from nothing and the later
    // check sees only this test's file.
    dataHome.deleteRecursively();

    auto c = presetCallbacks (processor);
    for (const bool withTrash : { true, false })
    {
        SCOPED_TRACE (withTrash ? "with a trash folder" : "without a trash folder");
        ::setenv ("XDG_DATA_HOME", (withTrash ? dataHome : blocker).getFullPathName().toRawUTF8(), 1);

        // Both presets are saved again in each pass, since the previous pass removed them.
        const auto loaded = savePreset ("Loaded");
        const auto other = savePreset ("Other");
        ASSERT_TRUE (processor.getPlatform().loadUserPreset ("Loaded"));
        // Both presets start as favourites, so each removal can be seen to drop its own key from
        // the stored list.
        krobtest::storeWholeList (favouritesKey, { "U:Other", "U:Loaded" });

        // Without a trash nothing goes until the second question's answer (forGood) says so.
        const auto remove = [&c, withTrash] (const char* name)
        {
            // The first call removes without going for good. With a trash, the file moves there at
            // once. Without one, nothing happens and a question comes back for the browser to put
            // to the user.
            const auto first = c.remove (userItem (name), false);
            EXPECT_EQ (first.removed, withTrash) << name;
            EXPECT_EQ (first.forGoodQuestion.isEmpty(), withTrash) << name;
            if (withTrash)
                return first.removed;
            EXPECT_TRUE (presetFileFor (name).existsAsFile()) << name;
            return c.remove (userItem (name), true).removed;
        };
        // Removing a preset other than the loaded one leaves the loaded identity alone and takes
        // only its own key from the favourites.
        EXPECT_TRUE (remove ("Other"));
        EXPECT_FALSE (other.exists());
        EXPECT_EQ (identity().name, "Loaded");
        EXPECT_EQ (identity().bank, PresetBank::user);
        EXPECT_EQ (favouritePresets(), juce::StringArray { "U:Loaded" });

        // Removing the loaded preset keeps it loaded but moves its identity to the file bank, so
        // it has no key and no row is current.
        EXPECT_TRUE (remove ("Loaded"));
        EXPECT_FALSE (loaded.exists());
        EXPECT_EQ (identity().name, "Loaded");
        EXPECT_EQ (identity().bank, PresetBank::file);
        EXPECT_EQ (c.currentKey(), "");
        EXPECT_TRUE (favouritePresets().isEmpty());

        // Only the pass with a trash finds the file there, and the blocking file's text shows it
        // was never written over.
        EXPECT_EQ (dataHome.getChildFile ("Trash/files/Loaded.krob").existsAsFile(), withTrash);
        EXPECT_EQ (blocker.loadFileAsString(), "in the way");
        // Cleared so the next pass starts without the trash made here.
        dataHome.deleteRecursively();
    }

    // Nothing to delete: false, and the identity stays.
    const auto never = c.remove (userItem ("Never Saved"), false);
    EXPECT_FALSE (never.removed);
    EXPECT_TRUE (never.forGoodQuestion.isEmpty());
    EXPECT_EQ (identity().bank, PresetBank::file);
}

// A rename or delete that does not happen says why, once; it used to say nothing, and leave a
// person to guess whether it had happened.
TEST_F (BrowserAdapters, RenameReturnsTheStoredNameAndWhatDoesNotHappenSaysWhy)
{
    juce::StringArray told;
    // The second argument collects every message the callbacks tell, so each check below can
    // expect exactly one.
    auto c = presetCallbacks (processor, [&told] (const juce::String& text) { told.add (text); });
    savePreset ("Old");
    savePreset ("Taken");
    presetFileFor ("Broken").replaceWithText ("not a preset");
    ASSERT_TRUE (processor.getPlatform().loadUserPreset ("Old"));

    // The new name is trimmed and loses characters a file name cannot take, and rename returns the
    // stored name. Because Old was loaded, the identity follows the rename.
    EXPECT_EQ (c.rename (userItem ("Old"), "  New: Name?  "), "New Name");
    EXPECT_EQ (identity().name, "New Name");
    EXPECT_TRUE (presetFileFor ("New Name").existsAsFile());
    EXPECT_TRUE (told.isEmpty());

    struct Case
    {
        const char* from;
        const char* to;
        const char* says;
    };
    // Each failing rename returns an empty string and tells one message. The causes are a taken
    // name, nothing usable left of the new name, a source file that is gone, or a source that
    // cannot be read as a preset.
    const Case cases[] = {
        { "New Name", "Taken", "The preset could not be renamed: a preset named \"Taken\" exists." },
        { "New Name", " ... ", "Please give the preset a name a file can have." },
        { "Missing", "Fresh", "The preset \"Missing\" is no longer in the presets folder: it was renamed or deleted." },
        { "Broken", "Fixed", "The preset could not be renamed: its file cannot be read as a preset." },
    };
    for (const auto& r : cases)
    {
        SCOPED_TRACE (r.to);
        told.clear();
        EXPECT_EQ (c.rename (userItem (r.from), r.to), "");
        EXPECT_EQ (told, juce::StringArray { r.says });
    }
    // After all the failures the earlier rename still stands, file and identity alike.
    EXPECT_TRUE (presetFileFor ("New Name").existsAsFile());
    EXPECT_EQ (identity().name, "New Name");

    told.clear();
    // Removing a missing preset tells the same missing-file message that renaming one does.
    const auto never = c.remove (userItem ("Never Saved"), false);
    EXPECT_FALSE (never.removed);
    EXPECT_TRUE (never.forGoodQuestion.isEmpty());
    EXPECT_EQ (told, juce::StringArray { "The preset \"Never Saved\" is no longer in the presets folder: it was renamed or deleted." });
}

TEST_F (BrowserAdapters, ListsReadAndWriteTheSettings)
{
    auto c = presetCallbacks (processor);
    // The adapters offer the factory categories, a quick-start column and a RANGE column.
    EXPECT_EQ (c.categories, factoryCategories());
    EXPECT_TRUE (c.hasQuickStart);
    EXPECT_EQ (c.rangeColumn, "RANGE");
    EXPECT_FALSE (c.load || c.editMeta || c.saveAs || c.close || c.keepOpen || c.setKeepOpen); // the editor's members

    savePreset ("Mine");
    // Setting a favourite that is already set still returns true but adds no second copy, while an
    // empty key is refused with false. The list keeps the order keys were added.
    EXPECT_TRUE (c.setFavourite ("F:Init", true));
    EXPECT_TRUE (c.setFavourite ("U:Mine", true));
    EXPECT_TRUE (c.setFavourite ("F:Init", true));
    EXPECT_FALSE (c.setFavourite ("", true));
    EXPECT_EQ (c.favourites(), (juce::StringArray { "F:Init", "U:Mine" }));
    EXPECT_TRUE (c.setFavourite ("F:Init", false));
    EXPECT_EQ (c.favourites(), (juce::StringArray { "U:Mine" }));

    // Each load puts its key at the front of the recent list, so the latest load comes first.
    ASSERT_TRUE (processor.getPlatform().loadFactoryByName ("Room Smash"));
    ASSERT_TRUE (processor.getPlatform().loadFactoryByName ("Kick Thump"));
    EXPECT_EQ (c.recent(), (juce::StringArray { "F:Kick Thump", "F:Room Smash" }));
}

// Each browser used to write back the whole list it read when it opened: the second instance's
// star took the first instance's favourite away.
TEST_F (BrowserAdapters, TwoBrowsersTogglingDifferentFavouritesKeepBoth)
{
    // Two processors, each with its own browser, sharing one settings file.
    KrobProcessor other;
    ivra::PresetBrowser first (presetCallbacks (processor)), second (presetCallbacks (other));
    const auto list = items();
    const auto roomSmash = std::find_if (list.begin(), list.end(), [] (const auto& i) { return i.name == "Room Smash"; });
    const auto kickThump = std::find_if (list.begin(), list.end(), [] (const auto& i) { return i.name == "Kick Thump"; });
    ASSERT_NE (roomSmash, list.end());
    ASSERT_NE (kickThump, list.end());

    // Finds the row menu's "Add to favourites" entry and runs its action, failing the test when
    // the row offers none.
    auto add = [] (ivra::PresetBrowser& b, const ivra::PresetBrowserItem& item)
    {
        auto menu = b.rowMenu (item);
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == "Add to favourites")
                return it.getItem().action();
        FAIL() << "no entry to add " << item.name;
    };
    add (first, *roomSmash);
    add (second, *kickThump);
    // Each browser's change is merged into the stored list, so both favourites survive in the
    // order they were added.
    EXPECT_EQ (favouritePresets(), (juce::StringArray { "F:Room Smash", "F:Kick Thump" }));

    // The second browser shows both now; the first shows the other's at its next refresh.
    EXPECT_TRUE (second.rowMenu (*roomSmash).containsAnyActiveItems());
    // The second browser's menu for Room Smash, starred by the first browser, must now offer to
    // remove it.
    juce::StringArray secondSays;
    auto menu = second.rowMenu (*roomSmash);
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        secondSays.add (it.getItem().text);
    EXPECT_TRUE (secondSays.contains ("Remove from favourites"));
}

// What the settings file could not take is told once, with what was not kept, and undone.
TEST_F (BrowserAdapters, ChangesThatCannotBeKeptAreTold)
{
    juce::StringArray told;
    auto c = presetCallbacks (processor, [&told] (const juce::String& text) { told.add (text); });
    savePreset ("Old");
    ASSERT_TRUE (c.setFavourite ("U:Old", true));
    ivra::PresetBrowserItem far;
    far.name = "Room Far";
    {
        // While the blocker is held, writes to the settings file fail. The favourite and hidden
        // changes return false, but the file rename goes ahead and returns the new name.
        const krobtest::SettingsWritesBlocked blocked;
        ASSERT_TRUE (blocked.isHeld());
        EXPECT_FALSE (c.setFavourite ("F:Room Smash", true));
        EXPECT_FALSE (c.setHidden (far, true));
        EXPECT_EQ (c.rename (userItem ("Old"), "New"), "New") << "the file was renamed all the same";
    }
    // One message is told per change that could not be kept, in the order the changes were made.
    // The rename's message begins by saying the preset was renamed.
    ASSERT_EQ (told.size(), 3);
    EXPECT_EQ (told[0], "The change to your favourites could not be kept: another instance of KROB kept the settings file busy; try again.");
    EXPECT_EQ (told[1], "The change to the hidden presets could not be kept: another instance of KROB kept the settings file busy; try again.");
    EXPECT_TRUE (told[2].startsWith ("The preset was renamed, but your favourites")) << told[2];
    // The changes the settings file could not take are undone: the favourites still hold U:Old
    // under the old name, and no preset is hidden.
    EXPECT_EQ (c.favourites(), (juce::StringArray { "U:Old" }));
    EXPECT_TRUE (hiddenPresetNames().isEmpty());

    // Once the blocker is released, the same favourite is kept and nothing is told.
    EXPECT_TRUE (c.setFavourite ("F:Room Smash", true));
    EXPECT_EQ (told.size(), 3) << "nothing told when the change is kept";
}

TEST_F (BrowserAdapters, RangeChipColours)
{
    namespace palette = ivra::palette;
    // chipLook gives a row's range chip its colours. NEAR gets gold on night and FAR gets blue on
    // ice. Anything else gets sky on navy, including an empty range and lower-case near, since the
    // match is case-sensitive.
    auto c = presetCallbacks (processor);
    ASSERT_TRUE (c.chipLook);
    struct Case
    {
        const char* range;
        juce::Colour fill, text;
    };
    for (const auto& k : { Case { "NEAR", palette::chipGold, palette::chipNight }, Case { "FAR", palette::chipBlue, palette::chipIce },
                           Case { "MID", palette::chipSky, palette::chipNavy }, Case { "", palette::chipSky, palette::chipNavy },
                           Case { "near", palette::chipSky, palette::chipNavy } })
    {
        ivra::PresetBrowserItem item;
        item.range = k.range;
        const auto look = c.chipLook (item);
        EXPECT_EQ (look.fill, k.fill) << k.range;
        EXPECT_EQ (look.text, k.text) << k.range;
    }
}
