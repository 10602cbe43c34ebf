#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The data the preset browser shows and the rules that pick its rows. Kept apart from the
// component so the adapters can fill it without pulling in any drawing, and so the rules can be
// checked without a window.
namespace ivra
{
// One preset as the browser lists it.
struct PresetBrowserItem
{
    bool user = false;
    int index = 0;               // position in its own source list; only the callbacks read it
    juce::String name;
    juce::String category;
    juce::String description;
    juce::StringArray tags;
    bool hidden = false;         // a factory preset on the hidden list
    int quickStart = -1;         // position on the quick-start panel, -1 when none
    juce::String summary;        // the SETTINGS column
    juce::String range;          // the range chip; empty: no chip

    // The key the favourites and recent lists know the preset by, where the adapter gives one;
    // empty: "U:" or "F:" followed by the name.
    juce::String listKey;

    // The key: two items with the same key are the same preset.
    juce::String key() const;

    // Every token occurs, ignoring case, in the name, category, description or the tags joined
    // with single spaces. No tokens: true.
    bool matches (const juce::StringArray& tokens) const;
};

// The two colours of a range chip.
struct PresetBrowserChipLook
{
    juce::Colour fill;
    juce::Colour text;
};

// Everything the browser reads or triggers. Any function may be empty; the browser then skips
// what it would have done with it.
struct PresetBrowserCallbacks
{
    using Item = PresetBrowserItem;

    std::function<std::vector<Item>()> items;
    juce::StringArray categories;
    bool hasQuickStart = false;
    juce::String rangeColumn;
    std::function<PresetBrowserChipLook (const Item&)> chipLook;
    std::function<juce::StringArray()> favourites;
    // Makes one preset a favourite or not, leaving the rest of the stored list as it is (another
    // instance may have changed it meanwhile); false when the change could not be kept.
    std::function<bool (const juce::String& key, bool favourite)> setFavourite;
    // Changes whenever items would give other items; the browser asks items again only then.
    // Empty: it asks at every refresh.
    std::function<juce::String()> itemsVersion;
    // True while the user presets are still being read and items gives only those read so far.
    std::function<bool()> stillReading;
    // Returns the name the preset now has, empty when it keeps its old one.
    std::function<juce::String (const Item&, const juce::String&)> rename;
    // Moves the preset to the trash, or with forGood deletes it. removed: the preset is gone. A
    // delete the trash could not take changes nothing and gives the question (with the reason)
    // whether to delete it for good; anything else that did not happen was told.
    struct Removal
    {
        bool removed = false;
        juce::String forGoodQuestion;
    };
    std::function<Removal (const Item&, bool forGood)> remove;
    std::function<void (const Item&)> reveal;
    std::function<juce::String()> currentKey;
    std::function<void (const Item&)> load;
    std::function<void (const Item&)> editMeta;
    // False when the change could not be kept.
    std::function<bool (const Item&, bool)> setHidden;
    std::function<juce::StringArray()> recent;
    std::function<void()> saveAs;
    // Asks the owner to close the browser; the owner deletes it later, never inside this call.
    std::function<void()> close;
    std::function<bool()> keepOpen;
    std::function<void (bool)> setKeepOpen;
};

namespace browser
{
using Item = PresetBrowserItem;

inline const juce::String allFilter { "All" };
inline const juce::String favouritesFilter { "Favourites" };
inline const juce::String recentFilter { "Recent" };
inline const juce::String quickStartFilter { "Quick Start" };
inline const juce::String userFilter { "User" };

juce::String presetKey (bool user, const juce::String& name);

// The names of the filter column: the fixed ones, the given categories, the factory items' own
// categories, and "User" last.
juce::StringArray filterNames (const std::vector<Item>& items, const juce::StringArray& categories, bool hasQuickStart);

// The search text split at spaces, each word without leading '#'.
juce::StringArray searchTokens (const juce::String& text);

using KeySet = std::unordered_set<juce::String>;
KeySet keySet (const juce::StringArray& keys);

// What filtering asks of every item, made once for a list of items so that no row needs a text
// built while a list of thousands is filtered, counted or painted: each item's key, where each key
// is, and the texts the search looks in, upper-cased as the search compares them.
class ItemIndex
{
public:
    ItemIndex() = default;
    explicit ItemIndex (const std::vector<Item>& items);
    // The same, taking over what the previous index made for items that are still there
    // unchanged: a list of thousands comes back whole when a few of its items changed.
    ItemIndex (const std::vector<Item>& items, const std::vector<Item>& previousItems, const ItemIndex& previous);

    int size() const noexcept { return (int) keys.size(); }
    const juce::String& key (int i) const { return keys[(size_t) i]; }
    // The first item with this key, or -1; then the next with the same key after item i, or -1.
    int find (const juce::String& key) const;
    int nextWithKey (int i) const { return nextSameKey[(size_t) i]; }
    // Whether one of item i's searched texts holds this text, both upper-cased by upperCased.
    bool holds (int i, std::string_view upperText) const;
    // How many items have this category.
    int categoryCount (const juce::String& category) const;

    // The text as UTF-8 with every character upper-cased as JUCE's case-blind comparison does it,
    // so that a byte search finds what a case-blind search of the text would.
    std::string upperCased (const juce::String& text) const;
    // What separates an item's texts in the index; a search for text holding it is not for holds.
    static constexpr char separator = '\n';

private:
    void appendUpperCased (std::string& out, const juce::String& text) const;
    void add (const Item& item);
    int findHashed (const juce::String& key, size_t hash) const;
    void placeKey (int i);

    // The upper case of the first 128 characters, as the system's case mapping gives it now.
    std::array<juce::juce_wchar, 128> asciiUpper {};
    std::vector<juce::String> keys;
    // Open addressing over the items' key hashes, which an item that is still there brings
    // along: slots hold the first item of each key, -1 when free.
    std::vector<size_t> keyHash;
    std::vector<int> slots;
    std::vector<int> nextSameKey;
    // The name, category, description and tags of every item, one after the other.
    std::string searchText;
    std::vector<size_t> searchStart;
    // Every category once, the place of each item's in that list, and how many items have it.
    std::vector<juce::String> categories;
    std::unordered_map<juce::String, int> categoryPlace;
    std::vector<int> categoryOf, categoryTotal;
};

// Positions in items of the rows one filter lists, in the order it lists them, each matching
// every token. The index is the one made from items.
std::vector<int> filterIndices (const std::vector<Item>& items, const ItemIndex& index, const juce::String& filter,
                                const juce::StringArray& tokens, const KeySet& favourites, const juce::StringArray& recent);

// How many rows a filter lists without a search: the size of filterIndices with no tokens,
// counted without listing them.
int filterCount (const std::vector<Item>& items, const ItemIndex& index, const juce::String& filter, const KeySet& favourites,
                 const juce::StringArray& recent);

std::vector<Item> filterItems (const std::vector<Item>& items, const juce::String& filter, const juce::String& searchText,
                               const juce::StringArray& favourites, const juce::StringArray& recent);

// The one rule that keeps the topmost row inside the list after every change.
int clampFirstRow (int firstRow, int listedCount, int rowsShown);

// Geometry that painting and hit-testing share, in the browser's own units.
juce::Rectangle<float> filterBounds (int i);
juce::Rectangle<float> listBounds (float width, float height);
juce::Rectangle<float> rowBounds (int onScreenRow, float width);
juce::Rectangle<float> starBounds (int onScreenRow, float width);
int visibleRowCount (float height);

// Right and bottom edges are outside, so adjacent rectangles never both hold a point.
bool holds (const juce::Rectangle<float>& r, juce::Point<float> p);
} // namespace browser
} // namespace ivra
