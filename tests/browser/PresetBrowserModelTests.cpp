#include "browser/PresetBrowserModel.h"

#include "browser/BrowserTestSupport.h"

#include <gtest/gtest.h>

using namespace ivra;
using ivra::browser::Item;

namespace
{
Item item (bool user, const char* name, const char* category, int quickStart = -1, const char* description = "",
           juce::StringArray tags = {})
{
    Item i;
    i.user = user;
    i.name = name;
    i.category = category;
    i.quickStart = quickStart;
    i.description = description;
    i.tags = tags;
    return i;
}

// A factory and a user preset share a name; two quick-start presets share a position; one user
// preset names a factory category, another a category of its own.
std::vector<Item> fixture()
{
    return {
        item (false, "Init", "Init"),
        item (false, "Room Smash", "Room", 0, "Room mics crushed flat.", { "room", "parallel" }),
        item (false, "Kick Thump", "Drums", 2, "Short and round."),
        item (false, "Loop Squash", "Percussion", 2, "Loops pushed forward."),
        item (false, "Bass Growl", "Bass", -1, "Growls from NEAR to FAR."),
        item (false, "Pump", "Drums", 1, "", { "Dark", "tempo" }),
        item (true, "Room Smash", "Room"),
        item (true, "Wobble", "Mine", -1, "", { "bass" }),
    };
}

juce::StringArray keysOf (const std::vector<Item>& items)
{
    juce::StringArray keys;
    for (const auto& i : items)
        keys.add (i.key());
    return keys;
}
} // namespace

TEST (BrowserModel, FiltersAndSearchPickRowsInTheirOrder)
{
    const auto items = fixture();
    const juce::StringArray favourites { "U:Room Smash", "F:Pump", "F:Gone" };
    const juce::StringArray recent { "F:Pump", "U:Deleted Long Ago", "F:Init", "U:Room Smash" };

    struct Case
    {
        const char* filter;
        const char* search;
        juce::StringArray expected;
    };
    const Case cases[] {
        { "All", "", { "F:Init", "F:Room Smash", "F:Kick Thump", "F:Loop Squash", "F:Bass Growl", "F:Pump", "U:Room Smash", "U:Wobble" } },
        { "Favourites", "", { "F:Pump", "U:Room Smash" } },                              // list order, not the favourites' order
        { "Recent", "", { "F:Pump", "F:Init", "U:Room Smash" } },                         // recent order; a missing key adds nothing
        { "Quick Start", "", { "F:Room Smash", "F:Pump", "F:Kick Thump", "F:Loop Squash" } }, // equal positions keep list order
        { "User", "", { "U:Room Smash", "U:Wobble" } },
        { "Drums", "", { "F:Kick Thump", "F:Pump" } },
        { "drums", "", {} },                                                                 // categories compare exactly
        { "Room", "", { "F:Room Smash", "U:Room Smash" } },
        { "All", "#BASS", { "F:Bass Growl", "U:Wobble" } },                                  // category and tag, any case, '#' dropped
        { "All", "#bass far", { "F:Bass Growl" } },                                          // every word must occur
        { "All", "  ##dark   #  ", { "F:Pump" } },                                           // blanks and lone '#' are no words
        { "All", "room parallel", { "F:Room Smash" } },                                      // tags are searched joined
        { "All", "smash room", { "F:Room Smash", "U:Room Smash" } },                        // words may come from different fields
        { "All", "zzz", {} },
        { "Quick Start", "oo", { "F:Room Smash", "F:Loop Squash" } },                         // search keeps the order
        { "Recent", "init", { "F:Init" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (keysOf (browser::filterItems (items, c.filter, c.search, favourites, recent)), c.expected)
            << c.filter << " / \"" << c.search << "\"";
}

TEST (BrowserModel, SearchTokens)
{
    struct Case
    {
        const char* text;
        juce::StringArray expected;
    };
    const Case cases[] {
        { "#bass far", { "bass", "far" } },
        { "   ", {} },
        { "# ## #", {} },
        { " ##Dark   x ", { "Dark", "x" } },
        { "a#b", { "a#b" } },          // only leading '#' goes
        { "\"two words\"", { "\"two", "words\"" } }, // quotes group nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ (browser::searchTokens (c.text), c.expected) << c.text;
}

TEST (BrowserModel, FilterNames)
{
    const auto items = fixture();

    // Given categories first (each once, exact), then the factory items' own categories in item
    // order; "Init" and user categories never; "User" moved to the end.
    EXPECT_EQ (browser::filterNames (items, { "Room", "User", "Drums", "Room", "room" }, true),
               (juce::StringArray { "All", "Favourites", "Recent", "Quick Start", "Room", "Drums", "room", "Percussion", "Bass", "User" }));

    EXPECT_EQ (browser::filterNames (items, {}, false),
               (juce::StringArray { "All", "Favourites", "Recent", "Room", "Drums", "Percussion", "Bass", "User" }));

    EXPECT_EQ (browser::filterNames ({}, {}, false), (juce::StringArray { "All", "Favourites", "Recent", "User" }));
}

TEST (BrowserModel, GeometryAndRowClamp)
{
    struct RowsCase
    {
        float height;
        int rows;
    };
    for (auto c : { RowsCase { 560.0f, 8 }, RowsCase { 252.0f, 1 }, RowsCase { 251.9f, 1 }, RowsCase { 0.0f, 1 },
                    RowsCase { 571.9f, 8 }, RowsCase { 572.0f, 9 } })
        EXPECT_EQ (browser::visibleRowCount (c.height), c.rows) << c.height;

    // The 2-unit gap under a row belongs to no row; right and bottom edges are outside.
    const auto row0 = browser::rowBounds (0, 1560.0f);
    EXPECT_TRUE (browser::holds (row0, { 262.0f, 140.0f }));
    EXPECT_FALSE (browser::holds (row0, { 262.0f, 178.0f }));
    EXPECT_FALSE (browser::holds (browser::rowBounds (1, 1560.0f), { 262.0f, 179.0f }));
    EXPECT_FALSE (browser::holds (row0, { 1522.0f, 150.0f }));
    EXPECT_EQ (browser::starBounds (0, 310.0f).getWidth(), 10.0f);

    struct ClampCase
    {
        int first, count, shown, expected;
    };
    for (auto c : { ClampCase { -3, 80, 8, 0 }, ClampCase { 9, 80, 8, 9 }, ClampCase { 75, 80, 8, 72 }, ClampCase { 4, 5, 8, 0 } })
        EXPECT_EQ (browser::clampFirstRow (c.first, c.count, c.shown), c.expected) << c.first << " " << c.count;
}

// The list is searched in an index of upper-cased texts rather than item by item; it must find
// exactly what each item's own test finds: case as JUCE folds it, beyond ASCII too, and never a
// word that only exists where two fields meet.
TEST (BrowserModel, TheIndexFindsWhatEachItemsOwnTestFinds)
{
    std::vector<Item> items {
        item (false, "Kick Snare", "Room", -1, "Tight.", { "punch", "dry" }),
        item (true, "", "User"),
        item (true, "Two Lines", "Mine", -1, "line one\nline two", { "big room", "x" }),
        item (false, "Init", "Init"),
        item (true, "", "", -1, "", { "", "  " }),
    };
    items[1].name = juce::String::fromUTF8 ("Stra\xc3\x9f" "e \xc3\x84rger");
    items[1].description = juce::String::fromUTF8 ("\xce\xb1\xce\xb2 Caf\xc3\xa9");
    const juce::String searches[] {
        "", "kick", "KICK room", "snareroom", "snare\nroom", "kick\nroom", "tight.room", "drypunch", "punch dry",
        juce::String::fromUTF8 ("stra\xc3\x9f" "e"), "strasse", juce::String::fromUTF8 ("\xc3\xa4rger"), juce::String::fromUTF8 ("\xc3\x84RGER"),
        juce::String::fromUTF8 ("\xce\x91\xce\x92"), juce::String::fromUTF8 ("CAF\xc3\x89"), "one\nline", "two\nbig", "big room", "g r",
        "#init", "x", "mine\nline",
    };

    const browser::ItemIndex index (items);
    for (const auto& search : searches)
    {
        const auto tokens = browser::searchTokens (search);
        std::vector<int> expected;
        for (int i = 0; i < (int) items.size(); ++i)
            if (items[(size_t) i].matches (tokens))
                expected.push_back (i);
        EXPECT_EQ (browser::filterIndices (items, index, "All", tokens, {}, {}), expected) << search;
    }
}

// An index made from the previous one takes over what it made for items that are still there; it
// must answer as one made afresh when items come, go, move or change.
TEST (BrowserModel, AnIndexMadeFromThePreviousOneAnswersAsAFreshOne)
{
    const auto start = fixture();
    auto withCategory = start;
    withCategory[2].category = "Bass";
    auto withTags = start;
    withTags[5].tags = { "light" };
    auto twice = start;
    twice.push_back (start[1]);

    struct Case
    {
        const char* what;
        std::vector<Item> items;
    };
    const Case cases[] {
        { "one gone near the start", { start.begin() + 2, start.end() } },
        { "one come at the start", [&] { auto v = start; v.insert (v.begin(), item (false, "New", "Drums")); return v; }() },
        { "a category changed", withCategory },
        { "tags changed", withTags },
        { "a key twice", twice },
        { "in reverse", { start.rbegin(), start.rend() } },
        { "none", {} },
    };
    const juce::StringArray favourites { "U:Room Smash", "F:Pump", "F:New" };
    const juce::StringArray recent { "F:Pump", "F:Room Smash" };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const browser::ItemIndex previous (start);
        const browser::ItemIndex taken (c.items, start, previous);
        const browser::ItemIndex fresh (c.items);
        for (const auto& i : c.items)
        {
            EXPECT_EQ (taken.find (i.key()), fresh.find (i.key())) << i.key();
            EXPECT_EQ (taken.categoryCount (i.category), fresh.categoryCount (i.category)) << i.category;
        }
        const auto favouriteSet = browser::keySet (favourites);
        for (const juce::String filter : { "All", "Favourites", "Recent", "Quick Start", "User", "Drums", "Bass" })
            for (const juce::String search : { "", "room", "light", "dark", "o" })
            {
                const auto tokens = browser::searchTokens (search);
                EXPECT_EQ (browser::filterIndices (c.items, taken, filter, tokens, favouriteSet, recent),
                           browser::filterIndices (c.items, fresh, filter, tokens, favouriteSet, recent))
                    << filter << " / " << search;
            }
    }
}

// The column's counts are counted without listing the rows; they must be what the filters list.
TEST (BrowserModel, CountsAreWhatTheFiltersList)
{
    auto items = fixture();
    items.push_back (item (true, "Wobble", "Mine")); // a key twice
    const browser::ItemIndex index (items);
    const auto favourites = browser::keySet ({ "U:Room Smash", "F:Pump", "F:Pump", "U:Wobble", "F:Gone" });
    const juce::StringArray recent { "F:Pump", "U:Wobble", "F:Pump", "U:Gone" };
    for (const auto& name : browser::filterNames (items, { "Room", "Nowhere" }, true))
        EXPECT_EQ (browser::filterCount (items, index, name, favourites, recent),
                   (int) browser::filterIndices (items, index, name, {}, favourites, recent).size())
            << name;
}
