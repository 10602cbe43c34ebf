#pragma once

#include "browser/PresetBrowserModel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

class KrobProcessor;

// The processor's side of the preset browser: every listed factory and user preset with its
// values resolved against the parameters, the browser rows made from them, and the callbacks
// that reach the preset library, the settings and the state platform.
namespace solbrak::ui
{
// One preset of the catalogue; the first eight fields are those of a browser row.
struct PresetListEntry
{
    bool user = false;
    int index = 0;             // factory: in factoryPresetList(); user: in listUserPresets(), unreadable files counted
    juce::String name;
    juce::String category;
    juce::String description;
    juce::StringArray tags;
    bool hidden = false;
    int quickStart = -1;
    juce::NamedValueSet values; // every preset parameter, resolved

    // The value stored under the id, or the fallback when the entry has none.
    float value (const juce::String& id, float fallback) const;
};

// Factory presets ("Init" first, hidden ones only while they are shown), then the readable user
// preset files. Built anew on every call, so changes on disk show at the next refresh.
std::vector<PresetListEntry> presetCatalogue (juce::AudioProcessorValueTreeState& state);

ivra::PresetBrowserItem toBrowserItem (const PresetListEntry& entry);
std::vector<ivra::PresetBrowserItem> toBrowserItems (const std::vector<PresetListEntry>& catalogue);

// "SMASH 4.0 · GRIT 3.0 · BLOOM 5.0", then "MIX 45 %" below full mix and "SYNC" when synced.
juce::String presetSummary (const PresetListEntry& entry);

// "NEAR", "MID" or "FAR".
juce::String rangeName (const PresetListEntry& entry);

// The colours of a range chip: gold for NEAR, dark blue for FAR, sky blue for anything else.
ivra::PresetBrowserChipLook rangeChipLook (const juce::String& range);

// The callbacks that reach the preset library; the editor fills load, editMeta, saveAs, close,
// keepOpen and setKeepOpen. The members that hold the processor rely on the browser living in
// the editor, which the host always deletes before the processor. A change to the favourites, the
// hidden presets or, after a rename, the lists that the settings file could not take is told
// through tell, once, with a text for the user.
ivra::PresetBrowserCallbacks presetCallbacks (KrobProcessor& processor, std::function<void (const juce::String&)> tell = {});
} // namespace solbrak::ui
