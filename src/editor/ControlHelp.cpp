/*
 * Maps a control's identifier string to one line of hover help, made from a title and a
 * description joined by a fixed separator. controlHelp builds its lookup map once, on its first
 * call, from a static list of rows. Most row ids come from idOf on parameter enumerators, and one
 * id has no parameter behind it. joinTitleAndText formats each row while the map is built, and
 * later calls only search the map.
 */
#include "editor/ControlHelp.h"

#include "parameters/ParameterTable.h"

#include <map>

namespace solbrak::ui
{
// Either pointer may be null, and a null part becomes empty while the separator stays. For
// example, title "OS" with a null text gives "OS" followed by the separator and nothing after it.
juce::String joinTitleAndText (const char* title, const char* text)
{
    // Each piece goes through fromUTF8, so the separator's multi-byte sequence is decoded as UTF-8
    // rather than taken as separate raw characters.
    return juce::String::fromUTF8 (title != nullptr ? title : "") + juce::String::fromUTF8 (" \xc2\xb7 ")
           + juce::String::fromUTF8 (text != nullptr ? text : "");
}

juce::String controlHelp (const juce::String& id)
{
    // The lambda runs only on the first call. C++ initialises a function-local static once even
    // when several threads make that first call together.
    static const std::map<juce::String, juce::String> table = [] {
        struct Row { const char* id; const char* title; const char* text; };
        static constexpr Row rows[] = {
            { idOf (param::smash), "SMASH", "drives the drums into the FET cell: more crush, more pumping" },
            { idOf (param::grit), "GRIT", "makeup into the output stage: the dirt and the edge" },
            { idOf (param::tone), "TONE", "left: darker top after the crush. Right: thins the lows before it" },
            { idOf (param::floor), "FLOOR", "the noise floor that swells between hits as the gain comes down" },
            { idOf (param::range), "RANGE", "NEAR / MID / FAR: threshold and timing together, in one selector" },
            { idOf (param::bloom), "BLOOM", "release: tight and fixed, or long and growing the harder you hit" },
            { idOf (param::core), "CORE", "transformer saturation, mostly in the lows" },
            { idOf (param::mix), "MIX", "blend the dry drums back in (parallel), phase aligned" },
            { idOf (param::output), "OUTPUT", "output level" },
            { idOf (param::bypass), "ON", "lit: KROB is working. Click to bypass" },
            { idOf (param::autogain), "AUTO GAIN", "keeps the output level close to the input, for a fair A/B" },
            { idOf (param::schpf), "SC HPF", "keeps the kick from driving the pumping" },
            { idOf (param::lowkeep), "LOW KEEP", "the lows below this stay clean and dry" },
            { idOf (param::bite), "BITE", "attack: short grabs the stick, long lets it through" },
            { idOf (param::sync), "TEMPO SYNC", "the release follows the song tempo" },
            { idOf (param::div), "DIV", "the note value of the synced release" },
            { idOf (param::divmode), "DIV MODE", "straight, dotted or triplet" },
            { idOf (param::dry), "DRY", "level of the dry signal in the MIX" },
            { idOf (param::corepos), "CORE", "the transformer before (PRE) or after (POST) the crush" },
            { idOf (param::stmode), "STEREO", "LINK: one shared crush. L/R: each side alone. M/S: mid and side alone" },
            { idOf (param::link), "LINK", "how much the two sides share their gain reduction" },
            { idOf (param::os), "OS", "oversampling: cleaner top end, more CPU" },
            { idOf (param::render), "RENDER", "oversampling for offline bounces" },
            { idOf (param::zerolat), "ZERO LATENCY", "no oversampling, no latency (tracking)" },
            { idOf (param::delta), "DELTA", "listen to only what KROB adds and takes away" },
            { idOf (param::sclisten), "LISTEN", "hear what the detector hears (after SC HPF)" },
            { idOf (param::stereoEdit), "LEFT = RIGHT", "set each side on its own (MID / SIDE in M/S); = makes both sides the same again" },
            { idOf (param::stereoSplit), "Stereo split", "the two sides have their own settings" },
            // The peak lamp has no parameter of its own.
            { "clip", "PEAK", "lights when the output reaches 0 dBFS" },
        };
        std::map<juce::String, juce::String> m;
        // emplace keeps the first row for an id and ignores any later row with the same id, so ids
        // must be unique. The two "CORE" rows differ in id, so both stay.
        for (auto& row : rows)
            m.emplace (row.id, joinTitleAndText (row.title, row.text));
        return m;
    }();
    // The lookup is an exact match on the whole id. An id with no row, such as an empty string,
    // returns an empty juce::String.
    auto it = table.find (id);
    return it == table.end() ? juce::String() : it->second;
}
} // namespace solbrak::ui
