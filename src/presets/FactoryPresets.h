#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace solbrak
{
// One preset of the full factory list. Values are plain parameter values by parameter id
// (choices as item index, switches as 0 or 1); every parameter not named stays at its default.
struct FactoryPresetInfo
{
    juce::String category;
    juce::String name;
    std::vector<std::pair<juce::String, float>> values;
    juce::String description;
    juce::StringArray tags;
};

// One entry of the factory table: the list fields plus whether the quick-start panel offers it.
struct FactoryPreset : FactoryPresetInfo
{
    bool quickStart = false;
};

// One suggestion of the quick-start panel.
struct QuickStartEntry
{
    juce::String title;       // the preset name in upper case
    juce::String description;
    juce::String presetName;
};

// The data is built once, on first use from any thread, and never changes afterwards.
const std::vector<FactoryPreset>& factoryPresets();          // the 62 table entries
const std::vector<FactoryPresetInfo>& factoryPresetList();   // "Init", then the table by category
const juce::StringArray& factoryCategories();
const std::vector<QuickStartEntry>& quickStartTiles();

// Index in factoryPresetList() of the entry with exactly this name; -1 when none.
int factoryPresetIndex (const juce::String& name);

// The entry's values keyed by parameter id, each a double, in the entry's order.
juce::NamedValueSet factoryPresetValues (const FactoryPresetInfo& preset);

// Every tag of the full list once, sorted ignoring case.
juce::StringArray factoryTags();

int factoryProgramCount();
// "Init" for 0, "category - name" for the others, empty out of range.
juce::String factoryProgramName (int index);
} // namespace solbrak
