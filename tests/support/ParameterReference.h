#pragma once

// The plug-in's 38 host parameters as hosts and users must see them, in host order, written out
// here once and by hand: the reference that the parameter table, the parameter layout built from
// it and both deliverables are checked against. It must never be derived from the table.

namespace krobtest
{
enum class Kind
{
    real,
    choice,
    toggle,
};

struct ExpectedParameter
{
    const char* id;
    const char* name;
    Kind kind;
    double min, max, defaultValue; // real values; for choices 0, items - 1 and the default index
    bool automatable;
    const char* defaultText;
    const char* label;
    const char* items; // choice items joined with '|'
};

inline constexpr ExpectedParameter expectedParameters[] = {
    { "smash", "Smash", Kind::real, 0, 10, 4, true, "4.0", "", "" },
    { "grit", "Grit", Kind::real, 0, 10, 3, true, "3.0", "", "" },
    { "tone", "Tone", Kind::real, -5, 5, 0, true, "0.0", "", "" },
    { "floor", "Floor", Kind::real, 0, 10, 2, true, "2.0", "", "" },
    { "range", "Range", Kind::choice, 0, 2, 1, true, "MID", "", "NEAR|MID|FAR" },
    { "bloom", "Bloom", Kind::real, 0, 10, 5, true, "5.0", "", "" },
    { "core", "Core", Kind::real, 0, 10, 3, true, "3.0", "", "" },
    { "mix", "Mix", Kind::real, 0, 100, 100, true, "100 %", "%", "" },
    { "output", "Output", Kind::real, -12, 12, 0, true, "0.0 dB", "dB", "" },
    { "bypass", "Bypass", Kind::toggle, 0, 1, 0, true, "Off", "", "" },
    { "autogain", "Auto Gain", Kind::toggle, 0, 1, 1, true, "On", "", "" },
    { "schpf", "SC HPF", Kind::real, 0, 300, 0, true, "Off", "Hz", "" },
    { "lowkeep", "Low Keep", Kind::real, 0, 200, 0, true, "Off", "Hz", "" },
    { "bite", "Bite", Kind::real, 0.1, 10, 1.3, true, "1.30 ms", "ms", "" },
    { "sync", "Tempo Sync", Kind::toggle, 0, 1, 0, true, "Off", "", "" },
    { "div", "Division", Kind::choice, 0, 3, 1, true, "1/8", "", "1/4|1/8|1/16|1/32" },
    { "divmode", "Division Mode", Kind::choice, 0, 2, 0, true, "STR", "", "STR|DOT|TRI" },
    { "dry", "Dry", Kind::real, 0, 6, 0, true, "0.0 dB", "dB", "" },
    { "corepos", "Core Position", Kind::choice, 0, 1, 1, true, "POST", "", "PRE|POST" },
    { "stmode", "Stereo", Kind::choice, 0, 2, 0, true, "LINK", "", "LINK|L/R|M/S" },
    { "link", "Link", Kind::real, 0, 100, 100, true, "100 %", "%", "" },
    { "os", "Oversampling", Kind::choice, 0, 3, 1, false, "2x", "", "1x|2x|4x|8x" },
    { "render", "Render", Kind::choice, 0, 2, 0, false, "SAME", "", "SAME|4x|8x" },
    { "zerolat", "Zero Latency", Kind::toggle, 0, 1, 0, false, "Off", "", "" },
    { "sideSmash", "Smash R/S", Kind::real, 0, 10, 4, true, "4.0", "", "" },
    { "sideGrit", "Grit R/S", Kind::real, 0, 10, 3, true, "3.0", "", "" },
    { "sideTone", "Tone R/S", Kind::real, -5, 5, 0, true, "0.0", "", "" },
    { "sideFloor", "Floor R/S", Kind::real, 0, 10, 2, true, "2.0", "", "" },
    { "sideRange", "Range R/S", Kind::choice, 0, 2, 1, true, "MID", "", "NEAR|MID|FAR" },
    { "sideBloom", "Bloom R/S", Kind::real, 0, 10, 5, true, "5.0", "", "" },
    { "sideCore", "Core R/S", Kind::real, 0, 10, 3, true, "3.0", "", "" },
    { "sideBite", "Bite R/S", Kind::real, 0.1, 10, 1.3, true, "1.30 ms", "ms", "" },
    { "sideMix", "Mix R/S", Kind::real, 0, 100, 100, true, "100 %", "%", "" },
    { "sideOutput", "Output R/S", Kind::real, -12, 12, 0, true, "0.0 dB", "dB", "" },
    { "stereoSplit", "Stereo Split", Kind::toggle, 0, 1, 0, true, "Off", "", "" },
    { "stereoEdit", "Stereo Edit", Kind::choice, 0, 2, 1, false, "Both", "", "L / Mid|Both|R / Side" },
    { "delta", "Delta", Kind::toggle, 0, 1, 0, false, "Off", "", "" },
    { "sclisten", "SC Listen", Kind::toggle, 0, 1, 0, false, "Off", "", "" },
};

inline constexpr int numExpectedParameters = (int) (sizeof (expectedParameters) / sizeof (expectedParameters[0]));

// Host index of a parameter id, -1 when unknown.
inline int expectedIndexOf (const char* id)
{
    for (int i = 0; i < numExpectedParameters; ++i)
    {
        const char* a = expectedParameters[i].id;
        const char* b = id;
        while (*a != 0 && *a == *b)
            ++a, ++b;
        if (*a == *b)
            return i;
    }
    return -1;
}

// The ten paired controls (main, right/side twin) in the order stereo editing copies them.
struct ExpectedPair
{
    const char* main;
    const char* side;
};

inline constexpr ExpectedPair expectedPairs[] = {
    { "smash", "sideSmash" }, { "grit", "sideGrit" }, { "tone", "sideTone" }, { "floor", "sideFloor" },
    { "range", "sideRange" }, { "bloom", "sideBloom" }, { "core", "sideCore" }, { "bite", "sideBite" },
    { "mix", "sideMix" },     { "output", "sideOutput" },
};

// Latency in samples of each "os" choice (1x, 2x, 4x, 8x).
inline constexpr int latencyForOs[] = { 0, 16, 24, 28 };
} // namespace krobtest
