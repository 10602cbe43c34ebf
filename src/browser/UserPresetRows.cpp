#include "browser/UserPresetRows.h"

#include "browser/PresetCatalogue.h"
#include "presets/UserPresetKeys.h"
#include "processor/PresetValues.h"

namespace solbrak::ui
{
ivra::PresetBrowserItem userPresetRow (const UserPresetRecord& record, int place, juce::AudioProcessorValueTreeState& state)
{
    // The summary and the range chip read a handful of values; only those are resolved.
    PresetListEntry entry { true, place, record.name, record.meta.category, record.meta.description, record.meta.tags, false, -1, {} };
    juce::NamedValueSet stored;
    for (const auto* id : summaryParameterIds)
        if (const auto value = record.value (id))
            stored.set (juce::Identifier (id), (double) *value);
    for (const auto* id : summaryParameterIds)
        if (const auto* parameter = state.getParameter (id))
            entry.values.set (juce::Identifier (id), (double) presetValueFor (*parameter, stored));
    auto item = toBrowserItem (entry);
    // A name read from other bytes is no key: the lists know such a preset by its file.
    if (const auto key = userPresetKey ({ record.name, record.path }); key != item.key())
        item.listKey = key;
    return item;
}

const std::vector<ivra::PresetBrowserItem>& UserPresetRows::rowsFor (std::shared_ptr<const UserPresetListing> next,
                                                                     juce::AudioProcessorValueTreeState& state, double budgetMs)
{
    if (next == listing && complete)
        return rows;
    const auto until = juce::Time::getMillisecondCounterHiRes() + budgetMs;
    complete = true;
    // One new row at least, however short the budget, so that every call gets further.
    bool madeOne = false;

    // A record that was read before keeps its row; the listing held until now keeps the records
    // the map points at alive.
    std::vector<ivra::PresetBrowserItem> nextRows;
    std::unordered_map<const UserPresetRecord*, size_t> nextRowOf;
    nextRows.reserve (next->presets.size());
    nextRowOf.reserve (next->presets.size());
    for (size_t place = 0; place < next->presets.size(); ++place)
    {
        const auto* record = next->presets[place].get();
        if (! record->readable)
            continue;
        if (const auto made = rowOf.find (record); made != rowOf.end())
        {
            nextRows.push_back (std::move (rows[made->second]));
            nextRows.back().index = (int) place;
        }
        else if (! madeOne || juce::Time::getMillisecondCounterHiRes() < until)
        {
            nextRows.push_back (userPresetRow (*record, (int) place, state));
            madeOne = true;
        }
        else
        {
            complete = false;
            continue;
        }
        nextRowOf.emplace (record, nextRows.size() - 1);
    }

    rows = std::move (nextRows);
    rowOf = std::move (nextRowOf);
    listing = std::move (next);
    return rows;
}

std::shared_ptr<UserPresetRows> UserPresetRows::shared()
{
    static std::weak_ptr<UserPresetRows> open;
    auto rows = open.lock();
    if (rows == nullptr)
    {
        rows = std::make_shared<UserPresetRows>();
        open = rows;
    }
    return rows;
}
} // namespace solbrak::ui
