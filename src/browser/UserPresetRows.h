#pragma once

#include "browser/PresetBrowserModel.h"
#include "presets/UserPresetCache.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace solbrak::ui
{
// The browser rows of the user presets the cache has read, each made once for as long as an
// editor or a browser holds them: a library of thousands comes back with every change any
// instance makes, and making a row resolves its values and writes its summary. Shared by every
// browser of the process. Message thread only.
class UserPresetRows
{
public:
    // The rows of the readable presets of the listing, in its order, each with its place in it.
    // Values resolve against the state's parameters, which are the same in every instance. New rows
    // are made for about budgetMs at most, so that thousands just read hold the message thread only
    // a moment; the presets past that have no row yet, and the next call goes on with them.
    const std::vector<ivra::PresetBrowserItem>& rowsFor (std::shared_ptr<const UserPresetListing> listing,
                                                         juce::AudioProcessorValueTreeState& state, double budgetMs);

    // Whether every readable preset of the listing last given has its row.
    bool whole() const { return complete; }
    size_t rowCount() const { return rows.size(); }

    // The rows every browser shares; they go when the last holder does.
    static std::shared_ptr<UserPresetRows> shared();

private:
    std::shared_ptr<const UserPresetListing> listing; // what rows were made from; keeps the records alive
    std::vector<ivra::PresetBrowserItem> rows;
    std::unordered_map<const UserPresetRecord*, size_t> rowOf;
    bool complete = true;
};

// The browser row of one user preset, at its place in the listing.
ivra::PresetBrowserItem userPresetRow (const UserPresetRecord& record, int place, juce::AudioProcessorValueTreeState& state);
} // namespace solbrak::ui
