#pragma once

#include <juce_core/juce_core.h>

namespace solbrak
{
// Where a loaded preset comes from; stored as an int in host state and undo steps.
enum class PresetBank : int
{
    factory = 0,
    user = 1, // a ".krob" file in the presets folder
    file = 2  // a preset file anywhere else
};

inline juce::String bankName (PresetBank bank)
{
    switch (bank)
    {
        case PresetBank::user: return "user";
        case PresetBank::file: return "file";
        case PresetBank::factory: break;
    }
    return "factory";
}

inline PresetBank bankFromName (const juce::String& name)
{
    if (name == "user") return PresetBank::user;
    if (name == "file") return PresetBank::file;
    return PresetBank::factory;
}

// Which preset is loaded and which A/B slot is being edited (0 = A, 1 = B).
struct PresetIdentity
{
    juce::String name { "Init" };
    PresetBank bank = PresetBank::factory;
    int slot = 0;

    bool operator== (const PresetIdentity& o) const { return name == o.name && bank == o.bank && slot == o.slot; }
    bool operator!= (const PresetIdentity& o) const { return ! operator== (o); }
};

// One stored set of settings of the A/B comparison.
struct AbSlot
{
    bool valid = false;
    juce::NamedValueSet values;
    juce::String name;
    PresetBank bank = PresetBank::factory;
};
} // namespace solbrak
