/*
 * Tests the preset browser component by calling its mouse, key, wheel and button handlers directly
 * and checking what it asked of its callbacks. An inspector struct reaches the browser's private
 * members, so tests can read the selection, filter and scroll position and can also set the first
 * row. Recorder's fields do two jobs: they answer the browser's callbacks, and they store every
 * load, close, rename, delete and hide the browser requested. A test therefore sets a field before
 * acting and reads the same fields afterwards. Each test opens a focused window in SetUp, builds a
 * browser with open(), pumps messages so that queued clicks and dialogs run, and TearDown destroys
 * the browser before dismissing leftover menus.
 */
#include "browser/PresetBrowser.h"

#include "browser/BrowserTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace ivra
{
// Reads and sets the browser's private state for the tests.
struct PresetBrowserInspector
{
    static const juce::String& selectedKey (const PresetBrowser& b) { return b.selectedKey; }
    // Returns a non-const reference so a test can put the list at any scroll position before it
    // sends a key, a resize or a wheel event.
    static int& firstRow (PresetBrowser& b) { return b.firstRow; }
    static const juce::String& filter (const PresetBrowser& b) { return b.filter; }
    static bool showFactory (const PresetBrowser& b) { return b.showFactory; }
    static bool showUser (const PresetBrowser& b) { return b.showUser; }
    static int hoveredRow (const PresetBrowser& b) { return b.hoveredRow; }
    static juce::TextEditor& searchBox (PresetBrowser& b) { return b.searchBox; }
    // Returns by value, so the test keeps its own copy of the rows the current filter, search and
    // kind toggles let through.
    static std::vector<PresetBrowser::Item> visible (const PresetBrowser& b) { return b.visibleItems(); }
    // Goes through the browser's own filterCount, which gives the counts the filter column shows,
    // not a fresh count of the recorder's items.
    static int count (const PresetBrowser& b, const juce::String& filter) { return b.filterCount (filter); }
    static GlassButton& key (PresetBrowser& b, const juce::String& text)
    {
        // Finds the browser button whose text matches exactly; if none matches, it falls through
        // to the FACTORY button.
        for (auto* k : { &b.factoryKey, &b.userKey, &b.deleteKey, &b.saveAsKey, &b.loadKey, &b.keepOpenKey })
            if (k->getButtonText() == text)
                return *k;
        return b.factoryKey;
    }
};
} // namespace ivra

using namespace ivra;
using Inspect = ivra::PresetBrowserInspector;
using Item = PresetBrowser::Item;
using browsertest::mouseAt;
using browsertest::pump;

namespace
{
// "Init", 19 factory presets over three categories, then five user presets: 25 rows, of which
// a 1560 x 560 browser shows 8.
std::vector<Item> sampleItems()
{
    // Item order gives fixed positions: Init is item 0, "Factory i" is item i, and "Mine k" is
    // item 19 + k. So items[20] is Mine 1, items[21] Mine 2 and items[22] Mine 3, and the tests
    // below index on that.
    std::vector<Item> items;
    const char* categories[] { "Room", "Drums", "Bass" };
    Item init;
    init.name = "Init";
    init.category = "Init";
    items.push_back (init);
    for (int i = 1; i < 20; ++i)
    {
        Item f;
        f.index = i;
        // The two-digit padding makes names like "Factory 05", which is exactly what factoryKey
        // builds, so keys from either side match.
        f.name = "Factory " + juce::String (i).paddedLeft ('0', 2);
        // Categories cycle by i % 3: item 1 is Drums, 2 Bass, 3 Room, 4 Drums again, and so on.
        f.category = categories[i % 3];
        f.description = "Factory preset number " + juce::String (i) + ".";
        items.push_back (f);
    }
    for (int i = 1; i <= 5; ++i)
    {
        Item u;
        u.user = true;
        // User indices start at 0, while factory indices start at 1 because Init occupies row 0.
        u.index = i - 1;
        u.name = "Mine " + juce::String (i);
        u.category = "User";
        items.push_back (u);
    }
    return items;
}

// Callbacks that record what the browser asked for.
struct Recorder
{
    std::vector<Item> items = sampleItems();
    juce::String current;
    bool keepOpen = false;
    bool withClose = true;
    bool withKeepOpenSetter = true;
    juce::StringArray favourites, recent;
    juce::StringArray loads;
    // itemsCalls counts every read of the item list, so a test can tell whether a refresh (or a
    // delete or rename) took the list again.
    int closes = 0, itemsCalls = 0;
    std::vector<std::pair<juce::String, bool>> hides;
    juce::StringArray removes;
    std::vector<std::pair<juce::String, juce::String>> renames;
    juce::String renameAnswer; // empty: refuse
    bool removeAnswer = true;  // false: the delete did not happen
    juce::String forGoodQuestion; // asked after a delete that did not happen: the trash could not take it
    bool keepsChanges = true;  // false: the store cannot take a favourite or a hidden preset
    std::function<void (const Item&)> onLoad;

    PresetBrowser::Callbacks make()
    {
        PresetBrowser::Callbacks c;
        // Each call returns a copy of items as they are now, so a test can change rec.items and
        // then refresh to show the browser a changed library.
        c.items = [this] { ++itemsCalls; return items; };
        // The same three categories as the sample items, so the filter column reads All,
        // Favourites, Recent, Quick Start, Room, Drums, Bass, User.
        c.categories = { "Room", "Drums", "Bass" };
        c.hasQuickStart = true;
        c.rangeColumn = "RANGE";
        c.favourites = [this] { return favourites; };
        // Changes only the one key it is given, never adding it twice, so favourites stored
        // meanwhile by someone else survive the click; with keepsChanges false it refuses and
        // stores nothing.
        c.setFavourite = [this] (const juce::String& key, bool favourite)
        {
            if (! keepsChanges)
                return false;
            if (! favourite)
                favourites.removeString (key);
            else if (! favourites.contains (key))
                favourites.add (key);
            return true;
        };
        c.rename = [this] (const Item& item, const juce::String& to)
        {
            renames.push_back ({ item.name, to });
            return renameAnswer;
        };
        // Records the name, with " for good" appended for the final kind of delete. The
        // forGoodQuestion is offered only on an ordinary delete, so a delete for good never asks
        // again.
        c.remove = [this] (const Item& item, bool forGood)
        {
            removes.add (item.name + (forGood ? " for good" : ""));
            ivra::PresetBrowserCallbacks::Removal removal;
            removal.removed = forGood || removeAnswer;
            if (! forGood)
                removal.forGoodQuestion = forGoodQuestion;
            return removal;
        };
        c.currentKey = [this] { return current; };
        // Records the key before running onLoad, so a test can refresh the browser from inside the
        // load and still see that the load was asked for.
        c.load = [this] (const Item& item)
        {
            loads.add (item.key());
            if (onLoad)
                onLoad (item);
        };
        c.editMeta = [] (const Item&) {};
        c.reveal = [] (const Item&) {};
        // Records every request, even refused ones; the return value tells the browser whether the
        // store kept the hidden state.
        c.setHidden = [this] (const Item& item, bool hidden)
        {
            hides.push_back ({ item.name, hidden });
            return keepsChanges;
        };
        c.recent = [this] { return recent; };
        // Leaving close empty is how a case makes Escape go unconsumed; the keyboard table's
        // "without a close function" case relies on it.
        if (withClose)
            c.close = [this] { ++closes; };
        c.keepOpen = [this] { return keepOpen; };
        // Without a setter the KEEP OPEN key is hidden, as KeysFollowTheSelection checks.
        if (withKeepOpenSetter)
            c.setKeepOpen = [this] (bool on) { keepOpen = on; };
        return c;
    }
};

// The browser sits in an active window, as in the editor: menus and dialogs need one.
class Browser : public ::testing::Test
{
protected:
    // The window is a bare component opened as a desktop window of its own. The test stops at once
    // if it cannot get the keyboard focus within three seconds or the process is not in the
    // foreground, since menus and dialogs would misbehave.
    void SetUp() override
    {
        window.setSize (1560, 560);
        ASSERT_TRUE (browsertest::openFocusedWindow (window));
    }

    // Destroys the browser first, then closes any popup menu a test left open, such as the one
    // from a right click. The pump handles those dismissals before the next test opens its window.
    void TearDown() override
    {
        browser.reset();
        juce::PopupMenu::dismissAllActiveMenus();
        pump();
    }

    // current is set before make() so that the browser's currentKey callback already returns it
    // while the browser is being built. Assigning the unique_ptr destroys any browser a previous
    // call made.
    PresetBrowser& open (const juce::String& current = {})
    {
        rec.current = current;
        browser = std::make_unique<PresetBrowser> (rec.make());
        browser->setSize (1560, 560);
        window.addAndMakeVisible (*browser);
        return *browser;
    }

    juce::String selected() { return Inspect::selectedKey (*browser); }
    int& first() { return Inspect::firstRow (*browser); }

    // Centre of on-screen row i, and of its star cell.
    static juce::Point<float> rowPoint (int i) { return { 700.0f, 140.0f + 40.0f * (float) i + 19.0f }; }
    // Rows start at y 140 with a 40-unit pitch and are 38 high, so +19 is the middle: row 1's
    // centre is y 199. x 700 lies in the row's text and x 270 in its star cell.
    static juce::Point<float> starPoint (int i) { return { 270.0f, 140.0f + 40.0f * (float) i + 19.0f }; }

    juce::Component window;
    Recorder rec;
    std::unique_ptr<PresetBrowser> browser;
};

// Builds a factory preset's key the way sampleItems names it; for example, factoryKey (7) is
// "F:Factory 07".
juce::String factoryKey (int i) { return "F:Factory " + juce::String (i).paddedLeft ('0', 2); }
} // namespace

TEST_F (Browser, KeyboardTable)
{
    using K = juce::KeyPress;
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
    struct Case
    {
        const char* what;
        juce::String selected;
        int firstRow;
        bool keepOpen;
        bool withClose;
        const char* search;
        K key;
        bool consumed;
        juce::String expectSelected;
        int expectFirst;
        juce::StringArray loads;
        int closes;
    };
    // With 25 rows and 8 shown, the last top row is 17. For example, Factory 07 is row 7, the last
    // row on screen with first row 0; Down selects row 8 and scrolls by one, to 1. Factory 03 at
    // the top with first row 3 moves up to row 2, so the window follows to 2.
    const Case cases[] {
        { "Down without a selection picks the first row", "", 0, false, true, "", K (K::downKey), true, "F:Init", 0, {}, 0 },
        { "Up with a vanished selection picks the first row", "U:Gone", 3, false, true, "", K (K::upKey), true, "F:Init", 0, {}, 0 },
        { "Up on the first row stays", "F:Init", 0, false, true, "", K (K::upKey), true, "F:Init", 0, {}, 0 },
        { "Down on the last row stays", "U:Mine 5", 17, false, true, "", K (K::downKey), true, "U:Mine 5", 17, {}, 0 },
        { "Down below the window scrolls one row", factoryKey (7), 0, false, true, "", K (K::downKey), true, factoryKey (8), 1, {}, 0 },
        { "Up above the window scrolls to it", factoryKey (3), 3, false, true, "", K (K::upKey), true, factoryKey (2), 2, {}, 0 },
        { "Moving inside the window keeps it", factoryKey (4), 2, false, true, "", K (K::downKey), true, factoryKey (5), 2, {}, 0 },
        { "Keep-open loads as the selection moves", factoryKey (4), 0, true, true, "", K (K::downKey), true, factoryKey (5), 0, { factoryKey (5) }, 0 },
        { "Moves within the search result", factoryKey (10), 0, false, true, "factory 1", K (K::downKey), true, factoryKey (11), 0, {}, 0 },
        { "Return loads and closes", factoryKey (4), 0, false, true, "", K (K::returnKey), true, factoryKey (4), 0, { factoryKey (4) }, 1 },
        { "Return closes also when kept open", factoryKey (4), 0, true, true, "", K (K::returnKey), true, factoryKey (4), 0, { factoryKey (4) }, 1 },
        { "Return without a selection only closes", "", 0, false, true, "", K (K::returnKey), true, "", 0, {}, 1 },
        { "Return on an empty list is not used", factoryKey (4), 0, false, true, "zzz", K (K::returnKey), false, factoryKey (4), 0, {}, 0 },
        { "Down on an empty list is not used", "", 0, false, true, "zzz", K (K::downKey), false, "", 0, {}, 0 },
        { "Escape closes", factoryKey (4), 0, false, true, "", K (K::escapeKey), true, factoryKey (4), 0, {}, 1 },
        { "Escape closes an empty list too", "", 0, false, true, "zzz", K (K::escapeKey), true, "", 0, {}, 1 },
        { "Escape without a close function is not used", "", 0, false, false, "", K (K::escapeKey), false, "", 0, {}, 0 },
        { "Shift+Escape is not used", "", 0, false, true, "", K (K::escapeKey, shift, 0), false, "", 0, {}, 0 },
        { "Shift+Down is not used", factoryKey (4), 0, false, true, "", K (K::downKey, shift, 0), false, factoryKey (4), 0, {}, 0 },
        { "Other keys are not used", factoryKey (4), 0, false, true, "", K ('a'), false, factoryKey (4), 0, {}, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Assigning a fresh Recorder resets every answer and every record but keeps the object's
        // address, so lambdas that captured this in earlier make() calls still point at it.
        rec = Recorder();
        rec.keepOpen = c.keepOpen;
        rec.withClose = c.withClose;
        auto& b = open (c.selected);
        // With no change message, the browser's typing handler does not run and so does not scroll
        // to the top; the first row set next stays as the case asks.
        Inspect::searchBox (b).setText (c.search, false);
        first() = c.firstRow;

        // The return value is whether the browser consumed the key; unconsumed keys would go on to
        // the parent.
        EXPECT_EQ (b.keyPressed (c.key), c.consumed);
        EXPECT_EQ (selected(), c.expectSelected);
        EXPECT_EQ (first(), c.expectFirst);
        EXPECT_EQ (rec.loads, c.loads);
        EXPECT_EQ (rec.closes, c.closes);
    }
}

TEST_F (Browser, FirstLayoutShowsTheLoadedPresetAsTheThirdRow)
{
    struct Case
    {
        juce::String current;
        int expectFirst;
    };
    // Row 9 is the tenth row; the list has 25 rows and shows 8, so 17 is the last top row.
    for (const auto& c : { Case { factoryKey (9), 7 }, Case { factoryKey (1), 0 }, Case { "F:Init", 0 }, Case { "U:Mine 4", 17 },
                           Case { "U:Gone", 0 }, Case { "", 0 } })
    {
        // The loaded preset becomes the third row: Factory 09 at row 9 gives first row 7, and
        // Factory 01 gives max (0, 1 - 2) = 0. Mine 4 at row 23 would give 21, which is clamped to
        // 17. A key not in the list gives 0, and the selection still holds that key.
        open (c.current);
        EXPECT_EQ (first(), c.expectFirst) << c.current;
        EXPECT_EQ (selected(), c.current);

        // Later layouts only clamp.
        first() = 3;
        // Resizing by one pixel lays the browser out again while it still shows 8 rows, so the
        // first row set by hand must survive.
        browser->setSize (1560, 561);
        EXPECT_EQ (first(), 3) << c.current;
    }
}

TEST_F (Browser, MouseOnRowsAndStars)
{
    auto& b = open (factoryKey (4));
    // Factory 04 is row 4, so the first layout puts row 2 at the top: on-screen row 0 is Factory
    // 02 and row 1 is Factory 03.
    ASSERT_EQ (first(), 2);

    // The star toggles the favourite without selecting or loading.
    b.mouseDown (mouseAt (b, starPoint (0)));
    EXPECT_EQ (rec.favourites, juce::StringArray { factoryKey (2) });
    EXPECT_EQ (selected(), factoryKey (4));
    EXPECT_TRUE (rec.loads.isEmpty());
    b.mouseDown (mouseAt (b, starPoint (0)));
    EXPECT_TRUE (rec.favourites.isEmpty());

    // Only the clicked key changes in what is stored, and what another instance stored meanwhile
    // shows at once; a change the store could not keep leaves the star as it was.
    rec.favourites = { "U:Mine 3" };
    // The store already holds a favourite the browser never set. The star click must add Factory
    // 02 beside it rather than write the browser's own list over it.
    b.mouseDown (mouseAt (b, starPoint (0)));
    EXPECT_EQ (rec.favourites, (juce::StringArray { "U:Mine 3", factoryKey (2) }));
    rec.keepsChanges = false;
    // With the store refusing, neither adding Factory 03 nor removing Factory 02 changes what is
    // stored.
    b.mouseDown (mouseAt (b, starPoint (1)));
    EXPECT_EQ (rec.favourites, (juce::StringArray { "U:Mine 3", factoryKey (2) }));
    b.mouseDown (mouseAt (b, starPoint (0)));
    EXPECT_EQ (rec.favourites, (juce::StringArray { "U:Mine 3", factoryKey (2) }));
    rec.keepsChanges = true;
    // Removes Factory 02 again, then empties the store and refreshes so the browser starts the
    // next checks with no favourites.
    b.mouseDown (mouseAt (b, starPoint (0)));
    rec.favourites.clear();
    b.refresh();

    // A double click on a star never closes, even kept open.
    rec.keepOpen = true;
    b.mouseDoubleClick (mouseAt (b, starPoint (1), {}, 2));
    EXPECT_EQ (rec.closes, 0);

    // Kept open: a click selects and loads, the double click closes.
    b.mouseDown (mouseAt (b, rowPoint (1)));
    EXPECT_EQ (selected(), factoryKey (3));
    EXPECT_EQ (rec.loads, juce::StringArray { factoryKey (3) });
    EXPECT_EQ (rec.closes, 0);
    b.mouseDoubleClick (mouseAt (b, rowPoint (1), {}, 2));
    EXPECT_EQ (rec.closes, 1);

    // Not kept open: the click alone closes, and the double click adds nothing.
    rec.keepOpen = false;
    b.mouseDown (mouseAt (b, rowPoint (2)));
    // Row 2 on screen is Factory 04; the single click loads it and closes, so the double click
    // that follows has nothing left to do.
    EXPECT_EQ (rec.loads, (juce::StringArray { factoryKey (3), factoryKey (4) }));
    EXPECT_EQ (rec.closes, 2);
    b.mouseDoubleClick (mouseAt (b, rowPoint (2), {}, 2));
    EXPECT_EQ (rec.closes, 2);

    // The gap under a row and the space beside the list hit nothing.
    b.mouseDown (mouseAt (b, { 700.0f, 178.5f }));
    // x 1540 is past the rows' right edge, and y 178.5 falls in the 2-unit gap under row 0;
    // neither counts as a hit.
    b.mouseDown (mouseAt (b, { 1540.0f, 150.0f }));
    EXPECT_EQ (rec.loads.size(), 2);

    // A right click selects the row and opens its menu, without loading.
    b.mouseDown (mouseAt (b, rowPoint (5), browsertest::rightButton));
    // On-screen row 5 with first row 2 is item 7.
    EXPECT_EQ (selected(), factoryKey (7));
    EXPECT_EQ (rec.loads.size(), 2);
    // JUCE returns true only when it dismissed an open menu, so this checks that the right click
    // really opened one.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());

    // Hover gives the row's description as the tooltip; leaving clears it.
    b.mouseMove (mouseAt (b, rowPoint (3)));
    // On-screen row 3 is item 5, whose description is the hover tooltip.
    EXPECT_EQ (b.getTooltip(), "Factory preset number 5.");
    b.mouseMove (mouseAt (b, { 700.0f, 178.5f }));
    EXPECT_EQ (b.getTooltip(), "");
}

TEST_F (Browser, FilterClicksAndTheWheel)
{
    auto& b = open (factoryKey (4));
    Inspect::searchBox (b).setText ("factory", false);

    // Filter rows: All, Favourites, Recent, Quick Start, Room, Drums, Bass, User.
    b.mouseDown (mouseAt (b, browser::filterBounds (5).getCentre()));
    // Filter row 5 is Drums. Switching filters resets the scroll to the top but leaves the
    // selection and the search text alone.
    EXPECT_EQ (Inspect::filter (b), "Drums");
    EXPECT_EQ (first(), 0);
    EXPECT_EQ (selected(), factoryKey (4));
    EXPECT_EQ (Inspect::searchBox (b).getText(), "factory");
    // Filter index 8 is below User, the eighth and last filter, so the click hits nothing and
    // Drums stays.
    b.mouseDown (mouseAt (b, browser::filterBounds (8).getCentre())); // below the last filter
    EXPECT_EQ (Inspect::filter (b), "Drums");

    b.mouseDown (mouseAt (b, browser::filterBounds (0).getCentre(), browsertest::rightButton)); // any button
    EXPECT_EQ (Inspect::filter (b), "All");
    Inspect::searchBox (b).setText ({}, false);

    struct Step
    {
        float dx, dy;
        int expectFirst;
    };
    first() = 0;
    // Each wheel event moves one row, whatever its size: -0.1 and -1.0 both scroll down by one,
    // and +0.5 scrolls back up by one. Sideways and zero deltas change nothing.
    for (auto s : { Step { 0.0f, -0.1f, 1 }, Step { 0.0f, -1.0f, 2 }, Step { 0.0f, 0.5f, 1 }, Step { 0.7f, 0.0f, 0 },
                    Step { -0.7f, 0.0f, 0 }, Step { 0.0f, 0.0f, 0 } })
    {
        juce::MouseWheelDetails wheel {};
        wheel.deltaX = s.dx;
        wheel.deltaY = s.dy;
        b.mouseWheelMove (mouseAt (b, rowPoint (0)), wheel);
        EXPECT_EQ (first(), s.expectFirst) << s.dx << " " << s.dy;
    }

    juce::MouseWheelDetails down {};
    down.deltaY = -1.0f;
    for (int i = 0; i < 40; ++i)
        b.mouseWheelMove (mouseAt (b, rowPoint (0)), down);
    // Forty downward steps stop at 25 - 8 = 17, the last first row that still fills the window.
    EXPECT_EQ (first(), 25 - 8);
}

TEST_F (Browser, KindTogglesNeverHideBoth)
{
    auto& b = open ("U:Mine 2");
    auto& factory = Inspect::key (b, "FACTORY");
    auto& user = Inspect::key (b, "USER");
    const auto click = [] (juce::Button& key)
    {
        key.triggerClick();
        pump();
    };

    // Hiding factory presets leaves the five user presets and sends the scroll back to the top.
    click (factory);
    EXPECT_FALSE (Inspect::showFactory (b));
    EXPECT_FALSE (factory.active);
    EXPECT_TRUE (user.active);
    EXPECT_EQ (Inspect::visible (b).size(), 5u);
    EXPECT_EQ (first(), 0);

    click (user); // the only kind shown stays shown
    EXPECT_TRUE (Inspect::showUser (b));
    EXPECT_FALSE (Inspect::showFactory (b));

    // Factory back on, then user off: Init and the 19 factory presets remain, 20 rows, and a
    // further factory click is refused because it would hide both kinds.
    click (factory);
    click (user);
    EXPECT_TRUE (Inspect::showFactory (b));
    EXPECT_FALSE (Inspect::showUser (b));
    EXPECT_EQ (Inspect::visible (b).size(), 20u);
    click (factory);
    EXPECT_TRUE (Inspect::showFactory (b));
}

TEST_F (Browser, KeysFollowTheSelection)
{
    struct Case
    {
        juce::String current;
        bool deleteOn, loadOn;
    };
    for (const auto& c : { Case { "U:Mine 1", true, true }, Case { "F:Init", false, true }, Case { "U:Gone", false, false },
                           Case { "", false, false } })
    {
        // DELETE is lit only for a selected user preset that is in the list. LOAD is lit for any
        // selected preset in the list, so it is off for a vanished key or no selection.
        auto& b = open (c.current);
        EXPECT_EQ (Inspect::key (b, "DELETE").isEnabled(), c.deleteOn) << c.current;
        EXPECT_EQ (Inspect::key (b, "LOAD").isEnabled(), c.loadOn) << c.current;

        // A disabled LOAD does nothing at all.
        Inspect::key (b, "LOAD").triggerClick();
        pump();
        // A lit LOAD loads exactly once; an unlit one records nothing.
        EXPECT_EQ (rec.loads.size(), c.loadOn ? 1 : 0);
        rec.loads.clear();
    }

    // KEEP OPEN shows only with a setter, lit from the setting, and flips it.
    rec.keepOpen = true;
    // The KEEP OPEN key is lit from the keepOpen callback when the browser is built, and a click
    // both flips the stored setting and relights the key.
    auto& b = open();
    auto& keep = Inspect::key (b, "KEEP OPEN");
    EXPECT_TRUE (keep.isVisible());
    EXPECT_TRUE (keep.active);
    keep.triggerClick();
    pump();
    EXPECT_FALSE (rec.keepOpen);
    EXPECT_FALSE (keep.active);

    rec.withKeepOpenSetter = false;
    // open() calls make() again, so this browser gets no setKeepOpen, and its KEEP OPEN key must
    // be hidden.
    EXPECT_FALSE (Inspect::key (open(), "KEEP OPEN").isVisible());
}

TEST_F (Browser, LoadGetsACopyThatSurvivesARefresh)
{
    auto& b = open ("U:Mine 3");
    // Loading makes the owner refresh the list, which replaces the items the browser holds.
    juce::String seenAfterRefresh;
    // The load callback replaces the list with Init alone and refreshes inside the load. The item
    // it was handed must still read as Mine 3, so the browser cannot pass a reference into its own
    // list.
    rec.onLoad = [&] (const Item& item)
    {
        rec.items = { sampleItems().front() };
        b.refresh();
        seenAfterRefresh = item.name + "|" + item.category;
    };
    EXPECT_TRUE (b.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (seenAfterRefresh, "Mine 3|User");
}

TEST_F (Browser, SearchBoxEscapeClosesAndTypingScrollsToTop)
{
    auto& b = open (factoryKey (12));
    // Factory 12 is row 12, so the first layout puts row 10 at the top.
    ASSERT_EQ (first(), 10);
    auto& search = Inspect::searchBox (b);
    // Unlike the quiet setText calls elsewhere, this one sends the change message, so the browser
    // reacts to the typing and scrolls to the top.
    search.setText ("factory", true);
    pump();
    EXPECT_EQ (first(), 0);

    // The key goes straight to the search box; Escape there still reaches the browser's close
    // callback.
    search.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pump();
    EXPECT_EQ (rec.closes, 1);
}

TEST_F (Browser, RowMenuEntries)
{
    auto& b = open();
    // The favourite only shows after the refresh, which makes Factory 02's menu offer removal
    // instead.
    rec.favourites = { "F:Factory 02" };
    b.refresh();

    const auto entries = [&] (const Item& item)
    {
        juce::StringArray out;
        auto menu = browser->rowMenu (item);
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& entry = it.getItem();
            // Flattens the menu to text: a separator becomes "-" and a section header gets a
            // leading "#", so the order and grouping can be compared as one array.
            out.add (entry.isSeparator ? "-" : entry.isSectionHeader ? "#" + entry.text : entry.text);
        }
        return out;
    };

    auto items = sampleItems();
    auto hidden = items[3];
    hidden.hidden = true;
    struct Case
    {
        Item item;
        juce::StringArray expected;
    };
    const Case cases[] {
        { items[0], { "#Init", "Load", "Add to favourites" } }, // Init cannot be hidden
        { items[1], { "#Factory 01", "Load", "Add to favourites", "-", "Hide" } },
        { items[2], { "#Factory 02", "Load", "Remove from favourites", "-", "Hide" } },
        { hidden, { "#Factory 03", "Load", "Add to favourites", "-", "Unhide" } },
        { items[20], { "#Mine 1", "Load", "Add to favourites", "-", "Edit category / tags...", "Rename...", "Delete...", "Show in folder" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (entries (c.item), c.expected) << c.item.name;

    // Without the optional callbacks their entries go.
    auto bare = rec.make();
    bare.editMeta = nullptr;
    bare.reveal = nullptr;
    bare.setHidden = nullptr;
    browser = std::make_unique<PresetBrowser> (bare);
    window.addAndMakeVisible (*browser);
    EXPECT_EQ (entries (items[20]), (juce::StringArray { "#Mine 1", "Load", "Add to favourites", "-", "Rename...", "Delete..." }));
    EXPECT_EQ (entries (items[1]), (juce::StringArray { "#Factory 01", "Load", "Add to favourites" }));
}

namespace
{
// A key as the window itself receives it (the alert window's own override is not public).
bool press (juce::Component& window, const juce::KeyPress& key)
{
    // Calling through a Component reference still reaches the alert window's override by virtual
    // dispatch; the result is whether the window consumed the key.
    return window.keyPressed (key);
}

// Runs the first entry with exactly this text by calling its action directly, without showing the
// menu. A failed ASSERT or FAIL here ends only this helper, not the test that called it.
void runEntry (juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
        {
            ASSERT_TRUE (it.getItem().action != nullptr) << text;
            it.getItem().action();
            return;
        }
    FAIL() << "no entry " << text;
}
} // namespace

TEST_F (Browser, RowMenuActionsUseTheirOwnCopyAndStopWithTheBrowser)
{
    auto& b = open (factoryKey (1));
    const auto items = sampleItems();

    // The menu is built for Factory 05, and the list is then emptied while the menu is still held.
    // Load must still load Factory 05 from the menu's own copy of the item.
    auto menu = b.rowMenu (items[5]);
    rec.items.clear(); // the list changes while the menu is open
    b.refresh();
    runEntry (menu, "Load");
    EXPECT_EQ (rec.loads, juce::StringArray { factoryKey (5) });
    EXPECT_EQ (rec.closes, 0); // the browser stays open

    rec.items = sampleItems();
    b.refresh();
    menu = b.rowMenu (items[5]);
    runEntry (menu, "Add to favourites");
    EXPECT_EQ (rec.favourites, juce::StringArray { factoryKey (5) });

    // Hide is the entry here that reads the list again afterwards; the recorder's call count must
    // go up by exactly one.
    const auto calls = rec.itemsCalls;
    menu = b.rowMenu (items[5]);
    runEntry (menu, "Hide");
    ASSERT_EQ (rec.hides.size(), 1u);
    EXPECT_EQ (rec.hides[0], std::make_pair (juce::String ("Factory 05"), true));
    EXPECT_EQ (rec.itemsCalls, calls + 1); // refreshed

    // Every entry does nothing once the browser is gone.
    std::vector<juce::PopupMenu> menus { b.rowMenu (items[20]), b.rowMenu (items[5]) };
    browser.reset();
    for (auto* text : { "Load", "Add to favourites", "Rename...", "Delete..." })
        runEntry (menus[0], text);
    runEntry (menus[1], "Hide");
    EXPECT_EQ (rec.loads.size(), 1);
    EXPECT_EQ (rec.favourites.size(), 1);
    EXPECT_EQ (rec.hides.size(), 1u);
    EXPECT_EQ (browsertest::modalAlert(), nullptr);
}

TEST_F (Browser, DeleteDialog)
{
    auto& b = open ("U:Mine 2");
    // items[21] is Mine 2, the preset that is also selected.
    const auto mine2 = sampleItems()[21];

    auto menu = b.rowMenu (mine2);
    runEntry (menu, "Delete...");
    auto* alert = browsertest::modalAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Delete preset");
    EXPECT_EQ (alert->getDescription(), "Delete preset. Move \"Mine 2\" to the recycle bin?");
    EXPECT_EQ (browsertest::buttonTexts (*alert), (juce::StringArray { "Delete", "Cancel" }));

    // Return must not delete; Escape cancels.
    EXPECT_FALSE (press (*alert, juce::KeyPress (juce::KeyPress::returnKey)));
    pump();
    EXPECT_TRUE (press (*alert, juce::KeyPress (juce::KeyPress::escapeKey)));
    pump();
    EXPECT_EQ (browsertest::modalAlert(), nullptr);
    EXPECT_TRUE (rec.removes.isEmpty());

    // DELETE key of the browser, then the dialog's Delete: removed, refreshed, selection kept.
    const auto calls = rec.itemsCalls;
    Inspect::key (b, "DELETE").triggerClick();
    pump();
    alert = browsertest::modalAlert();
    ASSERT_NE (alert, nullptr);
    browsertest::buttonNamed (*alert, "Delete")->triggerClick();
    pump();
    // The removal refreshes once, and the selection keeps the deleted preset's key rather than
    // moving to a neighbour.
    EXPECT_EQ (rec.removes, juce::StringArray { "Mine 2" });
    EXPECT_EQ (rec.itemsCalls, calls + 1);
    EXPECT_EQ (selected(), "U:Mine 2");
    EXPECT_EQ (browsertest::modalAlert(), nullptr);

    // A delete that did not happen changed nothing: the list is not read again for it.
    rec.removeAnswer = false;
    Inspect::key (b, "DELETE").triggerClick();
    pump();
    browsertest::buttonNamed (*browsertest::modalAlert(), "Delete")->triggerClick();
    pump();
    EXPECT_EQ (rec.removes, (juce::StringArray { "Mine 2", "Mine 2" }));
    EXPECT_EQ (rec.itemsCalls, calls + 1);

    // A delete the trash could not take asks again, with the reason; Return is Cancel's there, and
    // only Delete deletes for good.
    rec.forGoodQuestion = "\"Mine 2\" cannot be moved to the trash: the trash is not writable. Delete it for good?";
    // Each pass answers the first dialog with Delete; the recorder refuses it, and that refusal
    // opens a second dialog with its reason. Declining adds one plain removal, agreeing adds a
    // plain one and then one for good. Two earlier plus three here gives five entries, and only
    // the delete for good read the list again.
    for (const bool agree : { false, true })
    {
        Inspect::key (b, "DELETE").triggerClick();
        pump();
        browsertest::buttonNamed (*browsertest::modalAlert(), "Delete")->triggerClick();
        pump();
        alert = browsertest::modalAlert();
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getDescription(), "Delete preset. " + rec.forGoodQuestion);
        EXPECT_EQ (browsertest::buttonTexts (*alert), (juce::StringArray { "Delete", "Cancel" }));
        if (agree)
            browsertest::buttonNamed (*alert, "Delete")->triggerClick();
        else
            EXPECT_TRUE (press (*alert, juce::KeyPress (juce::KeyPress::returnKey)));
        pump();
        EXPECT_EQ (browsertest::modalAlert(), nullptr);
    }
    EXPECT_EQ (rec.removes, (juce::StringArray { "Mine 2", "Mine 2", "Mine 2", "Mine 2", "Mine 2 for good" }));
    EXPECT_EQ (rec.itemsCalls, calls + 2);
}

TEST_F (Browser, RenameDialog)
{
    const auto items = sampleItems();
    const auto mine1 = items[20];
    const auto mine3 = items[22];
    rec.renameAnswer = "Renamed";

    struct Case
    {
        const char* what;
        juce::String selected;
        Item item;
        juce::String typed;
        juce::KeyPress key;
        bool renamed;
        juce::String expectSelected;
    };
    // The recorder always answers "Renamed". The selection follows only when the renamed preset is
    // the selected one, so renaming Mine 3 leaves Mine 1 selected. Names are compared after
    // trimming, so "  Mine 1 " counts as unchanged and blanks count as empty.
    const Case cases[] {
        { "Return renames the selected preset and follows it", "U:Mine 1", mine1, "  Renamed  ", juce::KeyPress (juce::KeyPress::returnKey), true, "U:Renamed" },
        { "Another preset is renamed, the selection stays", "U:Mine 1", mine3, "Other", juce::KeyPress (juce::KeyPress::returnKey), true, "U:Mine 1" },
        { "The same name with blanks does nothing", "U:Mine 1", mine1, "  Mine 1 ", juce::KeyPress (juce::KeyPress::returnKey), false, "U:Mine 1" },
        { "An empty name does nothing", "U:Mine 1", mine1, "   ", juce::KeyPress (juce::KeyPress::returnKey), false, "U:Mine 1" },
        { "Escape cancels", "U:Mine 1", mine1, "Renamed", juce::KeyPress (juce::KeyPress::escapeKey), false, "U:Mine 1" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        rec.renames.clear();
        auto& b = open (c.selected);
        auto menu = b.rowMenu (c.item);
        runEntry (menu, "Rename...");
        auto* alert = browsertest::modalAlert();
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getName(), "Rename preset");
        EXPECT_EQ (browsertest::buttonTexts (*alert), (juce::StringArray { "Rename", "Cancel" }));
        auto* field = alert->getTextEditor ("name");
        ASSERT_NE (field, nullptr);
        // The field opens filled with the preset's current name.
        EXPECT_EQ (field->getText(), c.item.name);

        field->setText (c.typed);
        EXPECT_TRUE (press (*alert, c.key));
        pump();
        EXPECT_EQ (browsertest::modalAlert(), nullptr);
        EXPECT_EQ (rec.renames.size(), c.renamed ? 1u : 0u);
        if (c.renamed)
        {
            // The rename callback gets the trimmed text, never the blanks around it.
            EXPECT_EQ (rec.renames[0], std::make_pair (c.item.name, c.typed.trim()));
        }
        EXPECT_EQ (selected(), c.expectSelected);
    }

    // A refused rename keeps the selection.
    rec.renameAnswer = {};
    rec.renames.clear();
    auto& b = open ("U:Mine 1");
    auto menu = b.rowMenu (mine1);
    runEntry (menu, "Rename...");
    browsertest::modalAlert()->getTextEditor ("name")->setText ("Taken");
    const auto calls = rec.itemsCalls;
    browsertest::buttonNamed (*browsertest::modalAlert(), "Rename")->triggerClick();
    pump();
    EXPECT_EQ (rec.renames.size(), 1u);
    EXPECT_EQ (selected(), "U:Mine 1");
    EXPECT_EQ (rec.itemsCalls, calls) << "nothing changed to read again";
}

TEST_F (Browser, DialogAnswersAfterTheBrowserIsGoneDoNothing)
{
    const auto mine1 = sampleItems()[20];
    for (const juce::String entry : { "Delete...", "Rename..." })
    {
        SCOPED_TRACE (entry);
        rec = Recorder();
        rec.renameAnswer = "New";
        auto& b = open ("U:Mine 1");
        auto menu = b.rowMenu (mine1);
        runEntry (menu, entry);
        auto* alert = browsertest::modalAlert();
        ASSERT_NE (alert, nullptr);
        // Only the rename dialog has a "name" field; for the delete dialog this is null and is
        // skipped.
        if (auto* field = alert->getTextEditor ("name"))
            field->setText ("New");

        // The browser is destroyed while its dialog is still modal. The button click afterwards
        // must close the dialog without calling remove or rename.
        browser.reset();
        browsertest::buttonNamed (*alert, entry == "Delete..." ? "Delete" : "Rename")->triggerClick();
        pump();
        EXPECT_EQ (browsertest::modalAlert(), nullptr);
        EXPECT_TRUE (rec.removes.isEmpty());
        EXPECT_TRUE (rec.renames.empty());
    }
}

TEST_F (Browser, TagsText)
{
    Item item;
    item.tags = { "Bass", " dark ", "  ", "#x" };
    // Tags are trimmed and lower-cased, blank ones are dropped, and each remaining tag gets a "#"
    // in front, even one that already starts with "#", which gives "##x".
    EXPECT_EQ (PresetBrowser::tagsText (item), "#bass #dark ##x");
}

// The owner refreshes the list at every change any instance makes to presets or lists; a library
// of thousands is taken again only when the callbacks say it is another one, while the favourites
// are read every time.
TEST_F (Browser, ARefreshTakesTheItemsAgainOnlyWhenTheyAreOthers)
{
    juce::String version = "1";
    auto callbacks = rec.make();
    callbacks.itemsVersion = [&version] { return version; };
    // Built without being added to the window, so only construction and refresh read the list; the
    // first read happens in the constructor.
    browser = std::make_unique<PresetBrowser> (callbacks);
    browser->setSize (1560, 560);
    auto& b = *browser;
    EXPECT_EQ (rec.itemsCalls, 1);

    rec.favourites = { factoryKey (2) };
    rec.items.back().name = "Renamed";
    // The version is unchanged, so these refreshes must not read the items: the browser keeps its
    // own copy, and the name edited in rec.items stays unseen. The favourites are still taken
    // again.
    for (int i = 0; i < 3; ++i)
        b.refresh();
    EXPECT_EQ (rec.itemsCalls, 1);
    EXPECT_EQ (Inspect::count (b, "Favourites"), 1) << "the favourites are read at every refresh";
    EXPECT_EQ (Inspect::visible (b).back().name, "Mine 5");

    version = "2";
    b.refresh();
    EXPECT_EQ (rec.itemsCalls, 2);
    EXPECT_EQ (Inspect::visible (b).back().name, "Renamed");
}

// The column's counts are kept between paints; each change they depend on shows at once.
TEST_F (Browser, FilterCountsFollowFavouritesRecentAndNewPresets)
{
    auto& b = open();
    const auto count = [&b] (const juce::String& f) { return Inspect::count (b, f); };
    struct Step
    {
        const char* what;
        std::function<void()> change;
        int all, favourites, recent, user;
    };
    // Opened with no current preset, so the first row is 0 and on-screen star row 1 is Factory 01.
    // The recent list set elsewhere shows without a refresh, while favourites set elsewhere and a
    // newly saved preset show after one.
    const Step steps[] = {
        { "as opened", [] {}, 25, 0, 0, 5 },
        { "a star from a click", [&] { b.mouseDown (mouseAt (b, starPoint (1))); }, 25, 1, 0, 5 },
        { "the star taken away", [&] { b.mouseDown (mouseAt (b, starPoint (1))); }, 25, 0, 0, 5 },
        { "a preset loaded elsewhere", [&] { rec.recent = { factoryKey (3), "U:Mine 2" }; }, 25, 0, 2, 5 },
        { "favourites set elsewhere, then a refresh", [&] { rec.favourites = { factoryKey (4), factoryKey (5), "U:Mine 1" }; b.refresh(); }, 25, 3, 2, 5 },
        { "a preset saved, then a refresh", [&] {
              Item u;
              u.user = true;
              u.index = 5;
              u.name = "Mine 6";
              u.category = "User";
              rec.items.push_back (u);
              b.refresh();
          }, 26, 3, 2, 6 },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.change();
        EXPECT_EQ (count ("All"), step.all);
        EXPECT_EQ (count ("Favourites"), step.favourites);
        EXPECT_EQ (count ("Recent"), step.recent);
        EXPECT_EQ (count ("User"), step.user);
    }
}
