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
// preset files. The folder is read at every call, so changes on disk show at once; only files
// whose stamp changed since the process last read them are read again.
std::vector<PresetListEntry> presetCatalogue (juce::AudioProcessorValueTreeState& state);

// The factory part of the catalogue alone, which reads no file.
std::vector<PresetListEntry> factoryCatalogue (juce::AudioProcessorValueTreeState& state);
// The same with the given hidden names and switch instead of the stored ones.
std::vector<PresetListEntry> factoryCatalogue (juce::AudioProcessorValueTreeState& state, const juce::StringArray& hidden,
                                               bool showHidden);

ivra::PresetBrowserItem toBrowserItem (const PresetListEntry& entry);
std::vector<ivra::PresetBrowserItem> toBrowserItems (const std::vector<PresetListEntry>& catalogue);

// "SMASH 4.0 · GRIT 3.0 · BLOOM 5.0", then "MIX 45 %" below full mix and "SYNC" when synced.
juce::String presetSummary (const PresetListEntry& entry);

// "NEAR", "MID" or "FAR".
juce::String rangeName (const PresetListEntry& entry);

// The parameters that presetSummary and rangeName read, and nothing else.
inline constexpr const char* summaryParameterIds[] { "smash", "grit", "bloom", "mix", "sync", "range" };

// The colours of a range chip: gold for NEAR, dark blue for FAR, sky blue for anything else.
ivra::PresetBrowserChipLook rangeChipLook (const juce::String& range);

// The callbacks that reach the preset library; the editor fills load, editMeta, saveAs, close,
// keepOpen and setKeepOpen. The members that hold the processor rely on the browser living in
// the editor, which the host always deletes before the processor. A change to the favourites, the
// hidden presets or, after a rename, the lists that the settings file could not take is told
// through tell, once, with a text for the user.
ivra::PresetBrowserCallbacks presetCallbacks (KrobProcessor& processor, std::function<void (const juce::String&)> tell = {});

// True, having told the user why through tell, when the item is a user preset that is no longer
// there (another instance or process renamed or deleted it); the lists then forget it.
bool toldPresetIsGone (const ivra::PresetBrowserItem& item, const std::function<void (const juce::String&)>& tell);
} // namespace solbrak::ui
