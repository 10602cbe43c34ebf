/*
 * Builds the list of presets that the browser shows and turns each entry into a browser row. The
 * factory presets come first, filtered by the hidden names. The readable user files follow from a
 * fresh listing. Every entry carries its parameter values resolved against the processor state.
 * Each row then gets a summary line and a range word, both worked out from a few of those values.
 */
#include "browser/PresetCatalogue.h"

#include "presets/FactoryPresets.h"
#include "presets/PresetFiles.h"
#include "presets/PresetLists.h"
#include "presets/UserPresetCache.h"
#include "processor/PresetValues.h"
#include "processor/KrobProcessor.h"

#include <algorithm>
#include <cmath>

namespace solbrak::ui
{
namespace
{
// Fixed one-decimal text that rounds halves up (4.25 reads 4.3) whatever the stream library
// does with a binary half; the values shown here are never negative.
juce::String oneDecimal (float value)
{
    // Rounds to whole tenths before splitting. 4.25 gives 42.5 + 0.5 = 43 tenths, printed as 4 and
    // 3. 12.04 gives 120.9, which is truncated to 120 and printed as 12.0. The abs drops any sign.
    const auto tenths = (juce::int64) (10.0 * std::abs ((double) value) + 0.5);
    return juce::String (tenths / 10) + "." + juce::String (tenths % 10);
}

// std::nearbyint rounds in the current floating-point mode, which by default sends a half to its
// even neighbour: 44.5 gives 44 and 45.5 gives 46.
int roundHalfToEven (float value)
{
    return (int) std::nearbyint (value);
}
} // namespace

float PresetListEntry::value (const juce::String& id, float fallback) const
{
    // getVarPointer gives null when the set has no such id, so a missing value falls back; a
    // present var is read through double.
    if (const auto* v = values.getVarPointer (juce::Identifier (id)))
        return (float) (double) *v;
    return fallback;
}

std::vector<PresetListEntry> factoryCatalogue (juce::AudioProcessorValueTreeState& state)
{
    return factoryCatalogue (state, hiddenPresetNames(), hiddenPresetsShown());
}

std::vector<PresetListEntry> factoryCatalogue (juce::AudioProcessorValueTreeState& state, const juce::StringArray& hidden,
                                               bool showHidden)
{
    const auto& tiles = quickStartTiles();
    const auto& list = factoryPresetList();

    std::vector<PresetListEntry> catalogue;
    for (int i = 0; i < (int) list.size(); ++i)
    {
        const auto& preset = list[(size_t) i];
        const bool isHidden = hidden.contains (preset.name);
        if (isHidden && ! showHidden)
            continue;

        // Tiles are matched to presets by name. The loop does not stop at a hit, so if several
        // tiles name the preset the last one wins; -1 means no tile names it.
        int quickStart = -1;
        for (int t = 0; t < (int) tiles.size(); ++t)
            if (tiles[(size_t) t].presetName == preset.name)
                quickStart = t;

        // i counts every preset in the factory list, skipped hidden ones included, so the index
        // stays a position in that list.
        catalogue.push_back ({ false, i, preset.name, preset.category, preset.description, preset.tags, isHidden, quickStart,
                               resolvePresetValues (state, factoryPresetValues (preset)) });
    }

    return catalogue;
}

std::vector<PresetListEntry> presetCatalogue (juce::AudioProcessorValueTreeState& state)
{
    auto catalogue = factoryCatalogue (state);
    const auto listing = readUserPresetsNow();
    for (size_t i = 0; i < listing->presets.size(); ++i)
    {
        // An unreadable file is left out but keeps its place in the numbering.
        const auto& file = *listing->presets[i];
        if (! file.readable)
            continue;

        catalogue.push_back ({ true, (int) i, file.name, file.meta.category, file.meta.description, file.meta.tags, false, -1,
                               resolvePresetValues (state, file.valueSet()) });
    }
    return catalogue;
}

ivra::PresetBrowserItem toBrowserItem (const PresetListEntry& entry)
{
    ivra::PresetBrowserItem item;
    item.user = entry.user;
    item.index = entry.index;
    item.name = entry.name;
    item.category = entry.category;
    item.description = entry.description;
    item.tags = entry.tags;
    item.hidden = entry.hidden;
    item.quickStart = entry.quickStart;
    // Only the two derived texts are worked out here; every other field is copied as it stands.
    item.summary = presetSummary (entry);
    item.range = rangeName (entry);
    return item;
}

std::vector<ivra::PresetBrowserItem> toBrowserItems (const std::vector<PresetListEntry>& catalogue)
{
    std::vector<ivra::PresetBrowserItem> items;
    items.reserve (catalogue.size());
    for (const auto& entry : catalogue)
        items.push_back (toBrowserItem (entry));
    return items;
}

juce::String presetSummary (const PresetListEntry& entry)
{
    juce::StringArray parts { "SMASH " + oneDecimal (entry.value ("smash", 4.0f)),
                              "GRIT " + oneDecimal (entry.value ("grit", 3.0f)),
                              "BLOOM " + oneDecimal (entry.value ("bloom", 5.0f)) };

    const auto mix = entry.value ("mix", 100.0f);
    // Mix is shown only below 99.5. For example, 45 adds "MIX 45 %", while 99.7 counts as full mix
    // and adds nothing.
    if (mix < 99.5f)
        parts.add ("MIX " + juce::String (roundHalfToEven (mix)) + " %");
    if (entry.value ("sync", 0.0f) >= 0.5f)
        parts.add ("SYNC");

    return parts.joinIntoString (juce::String::fromUTF8 (" \xc2\xb7 "));
}

juce::String rangeName (const PresetListEntry& entry)
{
    // Shared texts: thousands of rows carry one of three.
    static const juce::String names[] { "NEAR", "MID", "FAR" };
    // The range value is rounded, then held within 0..2. The fallback 1.0 gives MID, 2.6 rounds to
    // 3 and is held at FAR, and -0.4 gives NEAR.
    return names[std::clamp (roundHalfToEven (entry.value ("range", 1.0f)), 0, 2)];
}
} // namespace solbrak::ui
