#pragma once

#include <initializer_list>
#include <string_view>

// The plug-in's 38 host parameters, once: ids, names, kinds, ranges, defaults, texts, side twins
// and the flags hosts and presets read. Plain C++ without JUCE, so that every layer above the
// engine reads the same rows: the parameter layout, the processor's per-block values, the preset
// code, the CLAP wrapper, the editor and the tests.
namespace solbrak
{
enum class ParameterKind
{
    real,
    choice,
    toggle,
};

// How the normalised 0..1 of a real parameter maps onto its range.
enum class RangeMapping
{
    linear,
    centreSkewed, // min 0; the middle of the travel sits at 0.3 x max
    logarithmic,  // min x (max / min)^x
};

// The text of a real parameter's value. Every unit comes with its label ("%", "dB", "Hz", "ms"),
// and the hertz texts read "off" back as 0. Choices and toggles use the framework's texts.
enum class ValueText
{
    framework,
    plain,        // 4.0
    signedNumber, // +1.5
    percent,      // 36 %
    decibels,     // -12.0 dB
    hertz,        // 90 Hz, or "Off" below 1 Hz
    milliseconds, // 1.30 ms below 10 ms, 10.0 ms above
};

struct ChoiceItems
{
    static constexpr int capacity = 4;
    const char* names[capacity] {};
    int count = 0;

    constexpr ChoiceItems() = default;
    constexpr ChoiceItems (std::initializer_list<const char*> list)
    {
        for (const char* item : list)
            if (count < capacity)
                names[count++] = item;
    }
};

struct ParameterInfo
{
    const char* id = "";
    const char* name = "";
    ParameterKind kind = ParameterKind::real;
    float min = 0.0f, max = 1.0f; // real values; choices 0 .. items - 1; toggles 0 .. 1
    float defaultValue = 0.0f;    // a real value, an item index, or 0 / 1
    RangeMapping mapping = RangeMapping::linear;
    ValueText text = ValueText::framework;
    ChoiceItems items {};
    const char* sideTwin = nullptr; // the id of its right/side value, for the ten paired controls
    bool automatable = true;
    bool storedInPresets = true; // false: never saved in or loaded from presets, never a difference

    constexpr ParameterInfo withTwin (const char* twinId) const
    {
        auto p = *this;
        p.sideTwin = twinId;
        return p;
    }

    constexpr ParameterInfo notAutomatable() const
    {
        auto p = *this;
        p.automatable = false;
        return p;
    }

    constexpr ParameterInfo notInPresets() const
    {
        auto p = *this;
        p.storedInPresets = false;
        return p;
    }

    // The unit label hosts show beside the value: the unit of its text.
    constexpr const char* label() const
    {
        switch (text)
        {
            case ValueText::percent: return "%";
            case ValueText::decibels: return "dB";
            case ValueText::hertz: return "Hz";
            case ValueText::milliseconds: return "ms";
            case ValueText::framework:
            case ValueText::plain:
            case ValueText::signedNumber: break;
        }
        return "";
    }
};

constexpr ParameterInfo real (const char* id, const char* name, float min, float max, float defaultValue,
                              ValueText text, RangeMapping mapping = RangeMapping::linear)
{
    ParameterInfo p;
    p.id = id;
    p.name = name;
    p.min = min;
    p.max = max;
    p.defaultValue = defaultValue;
    p.mapping = mapping;
    p.text = text;
    return p;
}

constexpr ParameterInfo choice (const char* id, const char* name, ChoiceItems items, int defaultIndex)
{
    ParameterInfo p;
    p.id = id;
    p.name = name;
    p.kind = ParameterKind::choice;
    p.max = (float) (items.count - 1);
    p.defaultValue = (float) defaultIndex;
    p.items = items;
    return p;
}

constexpr ParameterInfo toggle (const char* id, const char* name, bool on)
{
    ParameterInfo p;
    p.id = id;
    p.name = name;
    p.kind = ParameterKind::toggle;
    p.defaultValue = on ? 1.0f : 0.0f;
    return p;
}

// Host order: the index of a row is the parameter's index in the host's list.
inline constexpr ParameterInfo parameterTable[] = {
    real ("smash", "Smash", 0.0f, 10.0f, 4.0f, ValueText::plain).withTwin ("sideSmash"),
    real ("grit", "Grit", 0.0f, 10.0f, 3.0f, ValueText::plain).withTwin ("sideGrit"),
    real ("tone", "Tone", -5.0f, 5.0f, 0.0f, ValueText::signedNumber).withTwin ("sideTone"),
    real ("floor", "Floor", 0.0f, 10.0f, 2.0f, ValueText::plain).withTwin ("sideFloor"),
    choice ("range", "Range", { "NEAR", "MID", "FAR" }, 1).withTwin ("sideRange"),
    real ("bloom", "Bloom", 0.0f, 10.0f, 5.0f, ValueText::plain).withTwin ("sideBloom"),
    real ("core", "Core", 0.0f, 10.0f, 3.0f, ValueText::plain).withTwin ("sideCore"),
    real ("mix", "Mix", 0.0f, 100.0f, 100.0f, ValueText::percent).withTwin ("sideMix"),
    real ("output", "Output", -12.0f, 12.0f, 0.0f, ValueText::decibels).withTwin ("sideOutput"),
    toggle ("bypass", "Bypass", false).notInPresets(),
    toggle ("autogain", "Auto Gain", true),
    real ("schpf", "SC HPF", 0.0f, 300.0f, 0.0f, ValueText::hertz, RangeMapping::centreSkewed),
    real ("lowkeep", "Low Keep", 0.0f, 200.0f, 0.0f, ValueText::hertz, RangeMapping::centreSkewed),
    real ("bite", "Bite", 0.1f, 10.0f, 1.3f, ValueText::milliseconds, RangeMapping::logarithmic).withTwin ("sideBite"),
    toggle ("sync", "Tempo Sync", false),
    choice ("div", "Division", { "1/4", "1/8", "1/16", "1/32" }, 1),
    choice ("divmode", "Division Mode", { "STR", "DOT", "TRI" }, 0),
    real ("dry", "Dry", 0.0f, 6.0f, 0.0f, ValueText::decibels),
    choice ("corepos", "Core Position", { "PRE", "POST" }, 1),
    choice ("stmode", "Stereo", { "LINK", "L/R", "M/S" }, 0),
    real ("link", "Link", 0.0f, 100.0f, 100.0f, ValueText::percent),
    choice ("os", "Oversampling", { "1x", "2x", "4x", "8x" }, 1).notAutomatable().notInPresets(),
    choice ("render", "Render", { "SAME", "4x", "8x" }, 0).notAutomatable().notInPresets(),
    toggle ("zerolat", "Zero Latency", false).notAutomatable().notInPresets(),
    // The right/side values of the ten paired controls; "bite" keeps its place among the drive
    // controls here, while the main one sits later in host order.
    real ("sideSmash", "Smash R/S", 0.0f, 10.0f, 4.0f, ValueText::plain),
    real ("sideGrit", "Grit R/S", 0.0f, 10.0f, 3.0f, ValueText::plain),
    real ("sideTone", "Tone R/S", -5.0f, 5.0f, 0.0f, ValueText::signedNumber),
    real ("sideFloor", "Floor R/S", 0.0f, 10.0f, 2.0f, ValueText::plain),
    choice ("sideRange", "Range R/S", { "NEAR", "MID", "FAR" }, 1),
    real ("sideBloom", "Bloom R/S", 0.0f, 10.0f, 5.0f, ValueText::plain),
    real ("sideCore", "Core R/S", 0.0f, 10.0f, 3.0f, ValueText::plain),
    real ("sideBite", "Bite R/S", 0.1f, 10.0f, 1.3f, ValueText::milliseconds, RangeMapping::logarithmic),
    real ("sideMix", "Mix R/S", 0.0f, 100.0f, 100.0f, ValueText::percent),
    real ("sideOutput", "Output R/S", -12.0f, 12.0f, 0.0f, ValueText::decibels),
    toggle ("stereoSplit", "Stereo Split", false),
    choice ("stereoEdit", "Stereo Edit", { "L / Mid", "Both", "R / Side" }, 1).notAutomatable().notInPresets(),
    toggle ("delta", "Delta", false).notAutomatable().notInPresets(),
    toggle ("sclisten", "SC Listen", false).notAutomatable().notInPresets(),
};

inline constexpr int numParameters = (int) (sizeof (parameterTable) / sizeof (parameterTable[0]));

// The host index of an id; -1 when no parameter has it.
constexpr int parameterIndex (std::string_view id)
{
    for (int i = 0; i < numParameters; ++i)
        if (id == parameterTable[i].id)
            return i;
    return -1;
}

// The row of an id; nullptr when no parameter has it.
constexpr const ParameterInfo* findParameter (std::string_view id)
{
    const int i = parameterIndex (id);
    return i >= 0 ? &parameterTable[i] : nullptr;
}

constexpr const char* idOf (int index) { return parameterTable[index].id; }

namespace detail
{
// Only for the named indices below: an id the table lacks reads outside it, which is not a
// constant expression, so a misspelt name does not compile.
constexpr int knownIndex (std::string_view id)
{
    const int i = parameterIndex (id);
    return parameterTable[i].id == id ? i : -1;
}
} // namespace detail

// Every parameter's host index by name, for code that reads parameters by position (the
// processor's per-block values) or needs an id by name.
namespace param
{
inline constexpr int smash = detail::knownIndex ("smash");
inline constexpr int grit = detail::knownIndex ("grit");
inline constexpr int tone = detail::knownIndex ("tone");
inline constexpr int floor = detail::knownIndex ("floor");
inline constexpr int range = detail::knownIndex ("range");
inline constexpr int bloom = detail::knownIndex ("bloom");
inline constexpr int core = detail::knownIndex ("core");
inline constexpr int mix = detail::knownIndex ("mix");
inline constexpr int output = detail::knownIndex ("output");
inline constexpr int bypass = detail::knownIndex ("bypass");
inline constexpr int autogain = detail::knownIndex ("autogain");
inline constexpr int schpf = detail::knownIndex ("schpf");
inline constexpr int lowkeep = detail::knownIndex ("lowkeep");
inline constexpr int bite = detail::knownIndex ("bite");
inline constexpr int sync = detail::knownIndex ("sync");
inline constexpr int div = detail::knownIndex ("div");
inline constexpr int divmode = detail::knownIndex ("divmode");
inline constexpr int dry = detail::knownIndex ("dry");
inline constexpr int corepos = detail::knownIndex ("corepos");
inline constexpr int stmode = detail::knownIndex ("stmode");
inline constexpr int link = detail::knownIndex ("link");
inline constexpr int os = detail::knownIndex ("os");
inline constexpr int render = detail::knownIndex ("render");
inline constexpr int zerolat = detail::knownIndex ("zerolat");
inline constexpr int sideSmash = detail::knownIndex ("sideSmash");
inline constexpr int sideGrit = detail::knownIndex ("sideGrit");
inline constexpr int sideTone = detail::knownIndex ("sideTone");
inline constexpr int sideFloor = detail::knownIndex ("sideFloor");
inline constexpr int sideRange = detail::knownIndex ("sideRange");
inline constexpr int sideBloom = detail::knownIndex ("sideBloom");
inline constexpr int sideCore = detail::knownIndex ("sideCore");
inline constexpr int sideBite = detail::knownIndex ("sideBite");
inline constexpr int sideMix = detail::knownIndex ("sideMix");
inline constexpr int sideOutput = detail::knownIndex ("sideOutput");
inline constexpr int stereoSplit = detail::knownIndex ("stereoSplit");
inline constexpr int stereoEdit = detail::knownIndex ("stereoEdit");
inline constexpr int delta = detail::knownIndex ("delta");
inline constexpr int sclisten = detail::knownIndex ("sclisten");
} // namespace param

// A main parameter and its right/side twin.
struct ParameterPair
{
    const char* main;
    const char* side;
};

inline constexpr int numParameterPairs = []
{
    int n = 0;
    for (const auto& p : parameterTable)
        n += p.sideTwin != nullptr ? 1 : 0;
    return n;
}();

struct ParameterPairs
{
    ParameterPair pairs[numParameterPairs] {};
    constexpr const ParameterPair* begin() const { return pairs; }
    constexpr const ParameterPair* end() const { return pairs + numParameterPairs; }
    constexpr int size() const { return numParameterPairs; }
    constexpr const ParameterPair& operator[] (int i) const { return pairs[i]; }
};

// The pairs in the order of their twins in the table ("bite" before "mix"), which is the order
// in which stereo editing copies values between them.
inline constexpr ParameterPairs parameterPairs = []
{
    ParameterPairs result;
    int n = 0;
    for (const auto& twin : parameterTable)
        for (const auto& main : parameterTable)
            if (main.sideTwin != nullptr && std::string_view (main.sideTwin) == twin.id)
                result.pairs[n++] = { main.id, twin.id };
    return result;
}();

namespace detail
{
constexpr bool sameValues (const ParameterInfo& a, const ParameterInfo& b)
{
    if (a.kind != b.kind || a.min != b.min || a.max != b.max || a.defaultValue != b.defaultValue
        || a.mapping != b.mapping || a.text != b.text || a.items.count != b.items.count
        || a.automatable != b.automatable || a.storedInPresets != b.storedInPresets)
        return false;
    for (int i = 0; i < a.items.count; ++i)
        if (std::string_view (a.items.names[i]) != b.items.names[i])
            return false;
    return true;
}

constexpr bool idsAreUnique()
{
    for (int i = 0; i < numParameters; ++i)
        if (parameterIndex (parameterTable[i].id) != i)
            return false;
    return true;
}

constexpr bool everyTwinIsItsMainsCopy()
{
    for (const auto& p : parameterTable)
        if (p.sideTwin != nullptr)
            if (const auto* twin = findParameter (p.sideTwin); twin == nullptr || ! sameValues (p, *twin))
                return false;
    return true;
}
} // namespace detail

static_assert (detail::idsAreUnique(), "two parameters share an id");
static_assert (detail::everyTwinIsItsMainsCopy(), "a side twin differs from its main parameter");
} // namespace solbrak
