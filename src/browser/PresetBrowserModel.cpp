#include "browser/PresetBrowserModel.h"

#include <algorithm>
#include <cmath>

namespace ivra
{
juce::String PresetBrowserItem::key() const
{
    return browser::presetKey (user, name);
}

bool PresetBrowserItem::matches (const juce::StringArray& tokens) const
{
    if (tokens.isEmpty())
        return true;

    const auto tagText = tags.joinIntoString (" ");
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
    juce::StringArray names { allFilter, favouritesFilter, recentFilter };
    if (hasQuickStart)
        names.add (quickStartFilter);

    for (const auto& c : categories)
        names.addIfNotAlreadyThere (c);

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
    for (auto piece : juce::StringArray::fromTokens (text.trim(), " ", ""))
    {
        piece = piece.trimCharactersAtStart ("#").trim();
        if (piece.isNotEmpty())
            tokens.add (piece);
    }
    return tokens;
}

std::vector<int> filterIndices (const std::vector<Item>& items, const juce::String& filter, const juce::StringArray& tokens,
                                const juce::StringArray& favourites, const juce::StringArray& recent)
{
    std::vector<int> rows;
    const auto n = (int) items.size();
    const auto take = [&] (int i)
    {
        if (items[(size_t) i].matches (tokens))
            rows.push_back (i);
    };

    if (filter == recentFilter)
    {
        // Newest first, whatever the list order; a key whose preset is gone adds nothing.
        for (const auto& key : recent)
            for (int i = 0; i < n; ++i)
                if (items[(size_t) i].key() == key)
                    take (i);
        return rows;
    }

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
        const bool listed = filter == allFilter ? true
                          : filter == favouritesFilter ? favourites.contains (item.key())
                          : filter == userFilter ? item.user
                          : item.category == filter;
        if (listed)
            take (i);
    }
    return rows;
}

std::vector<Item> filterItems (const std::vector<Item>& items, const juce::String& filter, const juce::String& searchText,
                               const juce::StringArray& favourites, const juce::StringArray& recent)
{
    std::vector<Item> result;
    const auto rows = filterIndices (items, filter, searchTokens (searchText), favourites, recent);
    result.reserve (rows.size());
    for (auto i : rows)
        result.push_back (items[(size_t) i]);
    return result;
}

int clampFirstRow (int firstRow, int listedCount, int rowsShown)
{
    if (firstRow < 0)
        return 0;
    return std::min (firstRow, std::max (0, listedCount - rowsShown));
}

juce::Rectangle<float> filterBounds (int i)
{
    return { 28.0f, 108.0f + 31.0f * (float) i, 210.0f, 29.0f };
}

juce::Rectangle<float> listBounds (float width, float height)
{
    return { 262.0f, 108.0f, width - 290.0f, height - 180.0f };
}

juce::Rectangle<float> rowBounds (int onScreenRow, float width)
{
    return { 262.0f, 140.0f + 40.0f * (float) onScreenRow, width - 300.0f, 38.0f };
}

juce::Rectangle<float> starBounds (int onScreenRow, float width)
{
    return { 262.0f, 140.0f + 40.0f * (float) onScreenRow, std::min (34.0f, width - 300.0f), 38.0f };
}

int visibleRowCount (float height)
{
    return std::max (1, (int) std::trunc ((height - 108.0 - 72.0 - 32.0) / 40.0));
}

bool holds (const juce::Rectangle<float>& r, juce::Point<float> p)
{
    return p.x >= r.getX() && p.y >= r.getY() && p.x < r.getX() + r.getWidth() && p.y < r.getY() + r.getHeight();
}
} // namespace browser
} // namespace ivra
