#include "editor/ControlHelp.h"

#include <map>

namespace solbrak::ui
{
juce::String joinTitleAndText (const char* title, const char* text)
{
    return juce::String::fromUTF8 (title != nullptr ? title : "") + juce::String::fromUTF8 (" \xc2\xb7 ")
           + juce::String::fromUTF8 (text != nullptr ? text : "");
}

juce::String controlHelp (const juce::String& id)
{
    static const std::map<juce::String, juce::String> table = [] {
        struct Row { const char* id; const char* title; const char* text; };
        static constexpr Row rows[] = {
            { "smash", "SMASH", "drives the drums into the FET cell: more crush, more pumping" },
            { "grit", "GRIT", "makeup into the output stage: the dirt and the edge" },
            { "tone", "TONE", "left: darker top after the crush. Right: thins the lows before it" },
            { "floor", "FLOOR", "the noise floor that swells between hits as the gain comes down" },
            { "range", "RANGE", "NEAR / MID / FAR: threshold and timing together, in one selector" },
            { "bloom", "BLOOM", "release: tight and fixed, or long and growing the harder you hit" },
            { "core", "CORE", "transformer saturation, mostly in the lows" },
            { "mix", "MIX", "blend the dry drums back in (parallel), phase aligned" },
            { "output", "OUTPUT", "output level" },
            { "bypass", "ON", "lit: KROB is working. Click to bypass" },
            { "autogain", "AUTO GAIN", "keeps the output level close to the input, for a fair A/B" },
            { "schpf", "SC HPF", "keeps the kick from driving the pumping" },
            { "lowkeep", "LOW KEEP", "the lows below this stay clean and dry" },
            { "bite", "BITE", "attack: short grabs the stick, long lets it through" },
            { "sync", "TEMPO SYNC", "the release follows the song tempo" },
            { "div", "DIV", "the note value of the synced release" },
            { "divmode", "DIV MODE", "straight, dotted or triplet" },
            { "dry", "DRY", "level of the dry signal in the MIX" },
            { "corepos", "CORE", "the transformer before (PRE) or after (POST) the crush" },
            { "stmode", "STEREO", "LINK: one shared crush. L/R: each side alone. M/S: mid and side alone" },
            { "link", "LINK", "how much the two sides share their gain reduction" },
            { "os", "OS", "oversampling: cleaner top end, more CPU" },
            { "render", "RENDER", "oversampling for offline bounces" },
            { "zerolat", "ZERO LATENCY", "no oversampling, no latency (tracking)" },
            { "delta", "DELTA", "listen to only what KROB adds and takes away" },
            { "sclisten", "LISTEN", "hear what the detector hears (after SC HPF)" },
            { "stereoEdit", "LEFT = RIGHT", "set each side on its own (MID / SIDE in M/S); = makes both sides the same again" },
            { "stereoSplit", "Stereo split", "the two sides have their own settings" },
            { "clip", "PEAK", "lights when the output reaches 0 dBFS" },
        };
        std::map<juce::String, juce::String> m;
        for (auto& row : rows)
            m.emplace (row.id, joinTitleAndText (row.title, row.text));
        return m;
    }();
    auto it = table.find (id);
    return it == table.end() ? juce::String() : it->second;
}
} // namespace solbrak::ui
