#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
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

    // "U:" or "F:" followed by the name: two items with the same key are the same preset.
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
    // Returns the name the preset now has, empty when it keeps its old one.
    std::function<juce::String (const Item&, const juce::String&)> rename;
    std::function<bool (const Item&)> remove;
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

// Positions in items of the rows one filter lists, in the order it lists them, each matching
// every token.
std::vector<int> filterIndices (const std::vector<Item>& items, const juce::String& filter, const juce::StringArray& tokens,
                                const juce::StringArray& favourites, const juce::StringArray& recent);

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
