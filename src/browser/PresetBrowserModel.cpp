/*
 * Builds and queries the preset list behind the browser: item keys and search matching, the filter
 * column's names, and an index that keeps each item's key, hash and upper-cased search text in
 * flat arrays. ItemIndex can be rebuilt from a previous index, copying the entries of items that
 * search the same instead of encoding them again, and finds keys through an open-addressed table
 * with a chain for items that share a key. filterIndices uses the index to pick the rows for a
 * filter and search tokens, and filterCount gives counts without searching. The rest are fixed
 * layout rectangles and scroll clamping.
 */
#include "browser/PresetBrowserModel.h"

#include <algorithm>
#include <cmath>

namespace ivra
{
juce::String PresetBrowserItem::key() const
{
    // A set listKey wins; otherwise the user flag prefixes the name, so a factory and a user
    // preset both named "Pad" get "F:Pad" and "U:Pad".
    return listKey.isNotEmpty() ? listKey : browser::presetKey (user, name);
}

bool PresetBrowserItem::matches (const juce::StringArray& tokens) const
{
    // No tokens lets every item through.
    if (tokens.isEmpty())
        return true;

    const auto tagText = tags.joinIntoString (" ");
    // Every token must appear, case-blind, in at least one field; since tags are joined with
    // spaces, a token such as "a b" can match across two tags.
    for (const auto& token : tokens)
        if (! (name.containsIgnoreCase (token) || category.containsIgnoreCase (token)
               || description.containsIgnoreCase (token) || tagText.containsIgnoreCase (token)))
            return false;
    return true;
}

namespace browser
{
juce::String presetKey (bool user, const juce::String& name)
{
    return (user ? "U:" : "F:") + name;
}

juce::StringArray filterNames (const std::vector<Item>& items, const juce::StringArray& categories, bool hasQuickStart)
{
    // The fixed filters always lead, in this order.
    juce::StringArray names { allFilter, favouritesFilter, recentFilter };
    if (hasQuickStart)
        names.add (quickStartFilter);

    for (const auto& c : categories)
        names.addIfNotAlreadyThere (c);

    // Only factory items add categories; empty ones and "Init" are skipped, and the caller's
    // categories keep their places ahead of these.
    for (const auto& item : items)
        if (! item.user && item.category.isNotEmpty() && item.category != "Init")
            names.addIfNotAlreadyThere (item.category);

    // "User" always closes the column, even when a caller listed it as a category.
    names.removeString (userFilter);
    names.add (userFilter);
    return names;
}

juce::StringArray searchTokens (const juce::String& text)
{
    juce::StringArray tokens;
    // A leading '#' is stripped, so "#pad" searches "pad"; a lone "#" leaves nothing and is
    // dropped.
    for (auto piece : juce::StringArray::fromTokens (text.trim(), " ", ""))
    {
        piece = piece.trimCharactersAtStart ("#").trim();
        if (piece.isNotEmpty())
            tokens.add (piece);
    }
    return tokens;
}

KeySet keySet (const juce::StringArray& keys)
{
    KeySet set;
    set.reserve ((size_t) keys.size());
    for (const auto& key : keys)
        set.insert (key);
    return set;
}

namespace
{
bool sameText (const juce::String& a, const juce::String& b)
{
    // Rows copied from one another share their texts, which makes most comparisons one of addresses.
    return a.getCharPointer().getAddress() == b.getCharPointer().getAddress() || a == b;
}

// Compares the user flag and every text that add() writes into the search text, so a match means
// the previous entry can be copied as it is.
bool searchedTheSame (const Item& a, const Item& b)
{
    if (a.user != b.user || ! sameText (a.name, b.name) || ! sameText (a.category, b.category)
        || ! sameText (a.description, b.description) || a.tags.size() != b.tags.size())
        return false;
    for (int t = 0; t < a.tags.size(); ++t)
        if (! sameText (a.tags[t], b.tags[t]))
            return false;
    return true;
}
} // namespace

ItemIndex::ItemIndex (const std::vector<Item>& items)
    : ItemIndex (items, {}, ItemIndex())
{
}

ItemIndex::ItemIndex (const std::vector<Item>& items, const std::vector<Item>& previousItems, const ItemIndex& previous)
{
    // Upper case of every code point below the table size, looked up instead of computed for each
    // character.
    for (juce::juce_wchar c = 0; c < (juce::juce_wchar) asciiUpper.size(); ++c)
        asciiUpper[(size_t) c] = juce::CharacterFunctions::toUpperCase (c);
    // What the previous index made follows the same case mapping, or is made again.
    const bool reuse = previous.asciiUpper == asciiUpper && previous.size() == (int) previousItems.size();
    if (reuse)
    {
        // The previous categories keep their places, so that a reused item's place stays right.
        categories = previous.categories;
        categoryPlace = previous.categoryPlace;
    }
    categoryOf.reserve (items.size());

    const auto n = items.size();
    keys.reserve (n);
    keyHash.reserve (n);
    nextSameKey.assign (n, -1);
    // A power of two, at least 16 and at least twice the items, so the mask works and probing
    // always reaches an empty slot; for 20 items it grows 16, 32, 64.
    size_t slotCount = 16;
    while (slotCount < 2 * n)
        slotCount *= 2;
    slots.assign (slotCount, -1);
    searchStart.reserve (n + 1);
    // Reserves the previous average of bytes per item times the new count.
    searchText.reserve (reuse ? previous.searchText.size() + 64 * n / std::max<size_t> (1, previousItems.size()) : 64 * n);

    // Items that are still there mostly keep their order, shifted by what came or went before them.
    long shift = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const auto& item = items[i];
        const auto j = (long) i + shift;
        if (reuse && j >= 0 && j < (long) previousItems.size() && searchedTheSame (item, previousItems[(size_t) j]))
        {
            keys.push_back (previous.keys[(size_t) j]);
            keyHash.push_back (previous.keyHash[(size_t) j]);
            searchStart.push_back (searchText.size());
            const auto from = previous.searchStart[(size_t) j];
            searchText.append (previous.searchText, from, previous.searchStart[(size_t) j + 1] - from);
            categoryOf.push_back (previous.categoryOf[(size_t) j]);
        }
        else
        {
            add (item);
            // A new category takes the next place; one already known keeps its place.
            const auto [place, isNew] = categoryPlace.emplace (item.category, (int) categories.size());
            if (isNew)
                categories.push_back (item.category);
            categoryOf.push_back (place->second);
            if (reuse)
                if (const auto found = previous.findHashed (keys.back(), keyHash.back());
                    found >= 0 && searchedTheSame (item, previousItems[(size_t) found]))
                    shift = found - (long) i;
        }

        // Every item goes into the key table, whether its entry was copied or made.
        placeKey ((int) i);
    }
    // The closing start lets holds() take the last item's span like any other.
    searchStart.push_back (searchText.size());

    // Totals are recounted from scratch, so categories kept from the previous index but now unused
    // count zero.
    categoryTotal.assign (categories.size(), 0);
    for (auto place : categoryOf)
        ++categoryTotal[(size_t) place];
}

int ItemIndex::categoryCount (const juce::String& category) const
{
    const auto found = categoryPlace.find (category);
    // A category no item has counts zero.
    return found != categoryPlace.end() ? categoryTotal[(size_t) found->second] : 0;
}

void ItemIndex::placeKey (int i)
{
    const auto mask = slots.size() - 1;
    // Linear probing; the slot keeps the first item of a key and later items of that key are
    // chained after it in list order, since i only grows.
    for (auto slot = keyHash[(size_t) i] & mask;; slot = (slot + 1) & mask)
    {
        auto& first = slots[slot];
        if (first < 0)
        {
            first = i;
            return;
        }
        if (keyHash[(size_t) first] == keyHash[(size_t) i] && keys[(size_t) first] == keys[(size_t) i])
        {
            // Two items of one key are rare: the chain is walked to its end.
            auto last = first;
            while (nextSameKey[(size_t) last] >= 0)
                last = nextSameKey[(size_t) last];
            nextSameKey[(size_t) last] = i;
            return;
        }
    }
}

int ItemIndex::findHashed (const juce::String& key, size_t hash) const
{
    // An index made from no items has no slots.
    if (slots.empty())
        return -1;
    const auto mask = slots.size() - 1;
    // Probing stops at the first empty slot; the first item with the key is returned.
    for (auto slot = hash & mask; slots[slot] >= 0; slot = (slot + 1) & mask)
    {
        const auto first = slots[slot];
        if (keyHash[(size_t) first] == hash && keys[(size_t) first] == key)
            return first;
    }
    return -1;
}

void ItemIndex::add (const Item& item)
{
    keys.push_back (item.key());
    keyHash.push_back (keys.back().hash());
    searchStart.push_back (searchText.size());
    // Name, category and description each end in the separator, then the tags follow space-joined
    // and end in one too, so a word without the separator cannot match across two fields.
    for (const auto* field : { &item.name, &item.category, &item.description })
    {
        appendUpperCased (searchText, *field);
        searchText += separator;
    }
    for (int t = 0; t < item.tags.size(); ++t)
    {
        if (t > 0)
            searchText += ' ';
        appendUpperCased (searchText, item.tags[t]);
    }
    searchText += separator;
}

int ItemIndex::find (const juce::String& key) const
{
    return findHashed (key, key.hash());
}

// The word must already be upper-cased with this index's table, as upperCased() does.
bool ItemIndex::holds (int i, std::string_view upperText) const
{
    const auto start = searchStart[(size_t) i];
    return std::string_view (searchText).substr (start, searchStart[(size_t) i + 1] - start).find (upperText) != std::string_view::npos;
}

std::string ItemIndex::upperCased (const juce::String& text) const
{
    std::string result;
    appendUpperCased (result, text);
    return result;
}

void ItemIndex::appendUpperCased (std::string& out, const juce::String& text) const
{
    // Room for one code point's UTF-8 bytes.
    char bytes[8];
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        auto c = p.getAndAdvance();
        c = c < (juce::juce_wchar) asciiUpper.size() ? asciiUpper[(size_t) c] : juce::CharacterFunctions::toUpperCase (c);
        // ASCII goes straight in as one byte.
        if (c < 0x80)
        {
            out += (char) c;
            continue;
        }
        juce::CharPointer_UTF8 written (bytes);
        written.write (c);
        out.append (bytes, (size_t) (written.getAddress() - bytes));
    }
}

std::vector<int> filterIndices (const std::vector<Item>& items, const ItemIndex& index, const juce::String& filter,
                                const juce::StringArray& tokens, const KeySet& favourites, const juce::StringArray& recent)
{
    // A case-blind search compares characters by their upper case, so searching the upper-cased
    // texts byte for byte finds the same. A word that holds the separator cannot be searched in
    // the joined texts; the item's own test takes it.
    std::vector<std::string> words;
    juce::StringArray spanning;
    for (const auto& token : tokens)
    {
        if (token.containsChar (ItemIndex::separator))
            spanning.add (token);
        else
            words.push_back (index.upperCased (token));
    }

    std::vector<int> rows;
    const auto n = (int) items.size();
    // Cheap byte searches on the index first; only tokens holding the separator fall back to the
    // item's own test.
    const auto take = [&] (int i)
    {
        for (const auto& word : words)
            if (! index.holds (i, word))
                return;
        if (spanning.isEmpty() || items[(size_t) i].matches (spanning))
            rows.push_back (i);
    };

    // Rows follow the recent keys' order, each key's items in list order.
    if (filter == recentFilter)
    {
        // Newest first, whatever the list order; a key whose preset is gone adds nothing.
        for (const auto& key : recent)
            for (int i = index.find (key); i >= 0; i = index.nextWithKey (i))
                take (i);
        return rows;
    }

    // The key set has no order of its own, so the found places are sorted back into list order.
    if (filter == favouritesFilter)
    {
        // In list order: the favourites are looked up, not every item in the favourites.
        std::vector<int> listed;
        for (const auto& key : favourites)
            for (int i = index.find (key); i >= 0; i = index.nextWithKey (i))
                listed.push_back (i);
        std::sort (listed.begin(), listed.end());
        for (auto i : listed)
            take (i);
        return rows;
    }

    // A quickStart of zero or more marks a quick start item; the stable sort ranks by it and keeps
    // list order among equal ranks.
    if (filter == quickStartFilter)
    {
        for (int i = 0; i < n; ++i)
            if (items[(size_t) i].quickStart >= 0)
                take (i);
        std::stable_sort (rows.begin(), rows.end(),
                          [&] (int a, int b) { return items[(size_t) a].quickStart < items[(size_t) b].quickStart; });
        return rows;
    }

    for (int i = 0; i < n; ++i)
    {
        const auto& item = items[(size_t) i];
        // Anything else is the user filter or an exact category name.
        const bool listed = filter == allFilter ? true
                          : filter == userFilter ? item.user
                          : item.category == filter;
        if (listed)
            take (i);
    }
    return rows;
}

int filterCount (const std::vector<Item>& items, const ItemIndex& index, const juce::String& filter, const KeySet& favourites,
                 const juce::StringArray& recent)
{
    if (filter == allFilter)
        return (int) items.size();
    // Recent goes through filterIndices with no tokens, so it counts the listed keys' items that
    // still exist.
    if (filter == recentFilter)
        return (int) filterIndices (items, index, filter, {}, favourites, recent).size();

    int count = 0;
    if (filter == favouritesFilter)
    {
        // Every item of each favourite key counts, with no search applied.
        for (const auto& key : favourites)
            for (int i = index.find (key); i >= 0; i = index.nextWithKey (i))
                ++count;
        return count;
    }
    if (filter == quickStartFilter || filter == userFilter)
    {
        const bool quickStart = filter == quickStartFilter;
        for (const auto& item : items)
            count += (quickStart ? item.quickStart >= 0 : item.user) ? 1 : 0;
        return count;
    }
    // Counts every item of that category, user ones included.
    return index.categoryCount (filter);
}

std::vector<Item> filterItems (const std::vector<Item>& items, const juce::String& filter, const juce::String& searchText,
                               const juce::StringArray& favourites, const juce::StringArray& recent)
{
    std::vector<Item> result;
    // Builds a new index for this one call, with nothing reused.
    const auto rows = filterIndices (items, ItemIndex (items), filter, searchTokens (searchText), keySet (favourites), recent);
    result.reserve (rows.size());
    for (auto i : rows)
        result.push_back (items[(size_t) i]);
    return result;
}

int clampFirstRow (int firstRow, int listedCount, int rowsShown)
{
    // Past the end the first row is pulled back so the last screen stays full: 50 rows, 10 shown
    // and 45 give 40.
    if (firstRow < 0)
        return 0;
    return std::min (firstRow, std::max (0, listedCount - rowsShown));
}

juce::Rectangle<float> filterBounds (int i)
{
    // Filter rows are 29 high on a 31 pitch.
    return { 28.0f, 108.0f + 31.0f * (float) i, 210.0f, 29.0f };
}

juce::Rectangle<float> listBounds (float width, float height)
{
    return { 262.0f, 108.0f, width - 290.0f, height - 180.0f };
}

juce::Rectangle<float> rowBounds (int onScreenRow, float width)
{
    // Rows are 38 high on a 40 pitch, starting 32 below the list's top.
    return { 262.0f, 140.0f + 40.0f * (float) onScreenRow, width - 300.0f, 38.0f };
}

juce::Rectangle<float> starBounds (int onScreenRow, float width)
{
    // The star cell is the row's leading 34 units, narrower only when the row is.
    return { 262.0f, 140.0f + 40.0f * (float) onScreenRow, std::min (34.0f, width - 300.0f), 38.0f };
}

int visibleRowCount (float height)
{
    // A height of 612 gives (612 - 212) / 40 = 10 rows; never fewer than one.
    return std::max (1, (int) std::trunc ((height - 108.0 - 72.0 - 32.0) / 40.0));
}

bool holds (const juce::Rectangle<float>& r, juce::Point<float> p)
{
    // The right and bottom edges are excluded, so a point on a shared edge belongs to one
    // rectangle.
    return p.x >= r.getX() && p.y >= r.getY() && p.x < r.getX() + r.getWidth() && p.y < r.getY() + r.getHeight();
}
} // namespace browser
} // namespace ivra
