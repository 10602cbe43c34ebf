/*
 * Holds the factory presets as a table built once in code, and derives from it the views the rest
 * of the plug-in reads: the browser list with "Init" first and the presets grouped in category
 * order, the quick-start tiles, the sorted tag list and the host's program numbers. Each preset
 * stores only the parameters it sets, as (id, value) pairs in each parameter's own units, and
 * factoryPresetValues turns them into a NamedValueSet keyed by id. The lists are function-local
 * statics built on first use, so an index into factoryPresetList is also the program number that
 * factoryProgramName and factoryPresetIndex work with.
 */
#include "presets/FactoryPresets.h"

namespace solbrak
{
namespace
{
using Values = std::vector<std::pair<juce::String, float>>;

// Tags are lower-cased and split on single spaces; "room  Parallel" gives "room" and "parallel",
// with the empty token between the two spaces removed. A word repeated in one text stays twice.
juce::StringArray tagsFromText (const juce::String& text)
{
    auto tags = juce::StringArray::fromTokens (text.toLowerCase(), " ", "");
    tags.removeEmptyStrings (true);
    return tags;
}

// Choice values are item indices: range 0 NEAR / 1 MID / 2 FAR, div 0 1/4 .. 3 1/32,
// divmode 0 STR / 1 DOT / 2 TRI, stmode 0 LINK / 1 L/R / 2 M/S, corepos 0 PRE / 1 POST.
std::vector<FactoryPreset> buildTable()
{
    std::vector<FactoryPreset> table;
    // The table below adds 62 presets; a different count only changes how often the vector grows.
    table.reserve (62);

    // The order of the add calls is the order of the presets within their category in the browser,
    // and the order of the quick-start tiles.
    auto add = [&table] (const char* category, const char* name, bool quickStart, Values values,
                         const char* description, const char* tags)
    {
        FactoryPreset p;
        p.category = category;
        p.name = name;
        p.values = std::move (values);
        p.description = description;
        p.tags = tagsFromText (tags);
        p.quickStart = quickStart;
        table.push_back (std::move (p));
    };

    // Room: room mics and ambience, mostly blended in parallel under the close mics.
    add ("Room", "Room Smash", true,
         { { "smash", 7 }, { "grit", 5 }, { "bloom", 7 }, { "mix", 45 }, { "schpf", 80 } },
         "The classic: room mics crushed flat and blended under the kit.", "room parallel classic");
    // Values are plain parameter values, not normalised 0..1: mix 50 is 50 %, schpf 60 is 60 Hz
    // and bloom 2 sits on its 0..10 scale.
    add ("Room", "Room Breath", false,
         { { "smash", 6 }, { "floor", 5 }, { "bloom", 2 }, { "mix", 50 }, { "schpf", 60 } },
         "A fast release lets the room swell back between hits, with soft hiss.", "room breath swell");
    // range 2 is the FAR item, as the description says.
    add ("Room", "Room Far", false,
         { { "smash", 6.5f }, { "range", 2 }, { "bloom", 6 }, { "mix", 50 } },
         "FAR timing: the room squashed deeper and held longer, for a distant sound.", "room far distant");
    add ("Room", "Room Near Snap", false,
         { { "smash", 5.5f }, { "range", 0 }, { "bloom", 2 }, { "bite", 3 }, { "mix", 50 } },
         "NEAR timing, a short release and a slower bite: the snap stays.", "room near snap");
    add ("Room", "Mono Room Nuke", false,
         { { "smash", 10 }, { "grit", 7 }, { "floor", 4 }, { "bloom", 7 }, { "mix", 40 }, { "schpf", 90 } },
         "A mono room mic nuked flat and dirty. Tuck it low under the kit.", "room mono extreme");
    add ("Room", "Room Tight Punch", false,
         { { "smash", 6 }, { "bloom", 7 }, { "bite", 5 }, { "schpf", 100 }, { "mix", 45 } },
         "A slow bite lets the hits punch; a long release keeps the room tight.", "room punch tight");
    add ("Room", "Room Hiss Wash", false,
         { { "smash", 7 }, { "floor", 8 }, { "bloom", 7 }, { "tone", -2 }, { "mix", 40 } },
         "A held, dark room with a wash of hiss riding under every hit.", "room hiss noise");
    add ("Room", "Room Iron", false,
         { { "smash", 5 }, { "core", 8 }, { "grit", 2 }, { "bloom", 5 }, { "mix", 50 } },
         "The core pushed hard: a thick, heavy room with round lows.", "room core iron");
    // stmode 2 picks M/S and stereoSplit 1 switches the split on, so the side* values drive the
    // side channel: sideSmash 8 against a mid smash of 3.
    add ("Room", "Wide Room Sides", false,
         { { "stmode", 2 }, { "stereoSplit", 1 }, { "smash", 3 }, { "mix", 60 }, { "sideSmash", 8 },
           { "sideGrit", 5 }, { "sideBloom", 8 }, { "sideMix", 80 } },
         "M/S split: the sides crushed hard, the middle barely touched. A wider room.",
         "room wide midside split");
    add ("Room", "Room Far Dark", false,
         { { "smash", 7 }, { "range", 2 }, { "tone", -3 }, { "bloom", 7 }, { "mix", 45 } },
         "FAR timing and a dark tone: a distant, smoky room behind the kit.", "room far dark");

    // Drums: whole kits, buses and single drums.
    add ("Drums", "Drum Bus Crunch", true,
         { { "smash", 5 }, { "grit", 4 }, { "mix", 40 }, { "schpf", 100 }, { "lowkeep", 70 } },
         "Parallel crunch on the drum bus; the kick stays out of the pumping.", "drums bus parallel");
    add ("Drums", "Kit Glue Dirt", false,
         { { "smash", 3.5f }, { "grit", 5 }, { "bite", 3 }, { "bloom", 4 }, { "schpf", 80 }, { "mix", 60 } },
         "Slow-biting compression glues the kit together; the grit adds dirt.", "drums glue dirt");
    // div 1 is the "1/8" item, which with sync 1 gives the 1/8-note release the description names.
    add ("Drums", "Pump To The Beat", true,
         { { "smash", 6 }, { "grit", 4 }, { "sync", 1 }, { "div", 1 }, { "mix", 50 }, { "schpf", 60 } },
         "The release locked to 1/8 notes: the pumping grooves with the song.", "drums pump tempo groove");
    add ("Drums", "Breakbeat Grit", false,
         { { "smash", 6 }, { "grit", 6 }, { "tone", 1 }, { "bloom", 3 }, { "mix", 70 } },
         "Sampled breaks driven gritty and forward, like an old sampler.", "drums break grit lofi");
    add ("Drums", "Overheads Crush", false,
         { { "smash", 7 }, { "grit", 3 }, { "tone", -1.5f }, { "schpf", 150 }, { "mix", 35 } },
         "Overheads crushed under the dry pair; a darker tone tames the cymbals.",
         "drums overheads parallel");
    add ("Drums", "Snare Fatten", false,
         { { "smash", 6 }, { "core", 6 }, { "bite", 4 }, { "bloom", 4 }, { "mix", 45 } },
         "Snare body and ring pulled up; the slower bite keeps the crack.", "drums snare fat");
    add ("Drums", "Kick Thump", false,
         { { "smash", 5 }, { "core", 6 }, { "bite", 6 }, { "bloom", 2 }, { "mix", 60 } },
         "A slow bite lets the beater through, then the core adds the thump.", "drums kick low");
    add ("Drums", "Toms Explode", false,
         { { "smash", 8 }, { "grit", 4 }, { "bloom", 2 }, { "mix", 55 } },
         "Toms hit hard, then swell into long, explosive sustain.", "drums toms sustain");
    add ("Drums", "Stereo Kit Wide", false,
         { { "smash", 5 }, { "stmode", 2 }, { "grit", 4 }, { "mix", 45 } },
         "Mid and side crushed alone: the room opens wider.", "drums wide midside");
    add ("Drums", "Kit Smack", false,
         { { "smash", 6 }, { "range", 0 }, { "bloom", 1 }, { "grit", 5 }, { "mix", 50 } },
         "NEAR timing and a fast release: every hit of the kit smacks harder.", "drums smack punch");
    // bite 0.3 is in milliseconds, close to the 0.1 ms floor of bite's logarithmic 0.1..10 range,
    // which is the fast bite described.
    add ("Drums", "Kit Sustain", false,
         { { "smash", 7 }, { "bite", 0.3f }, { "bloom", 1 }, { "grit", 2 }, { "mix", 45 } },
         "A fast bite clamps the hits; a fast release lifts the ring and room.", "drums sustain ambience");
    add ("Drums", "Snare Crack Room", false,
         { { "smash", 7 }, { "range", 0 }, { "bite", 2.5f }, { "grit", 4 }, { "schpf", 150 }, { "mix", 45 } },
         "The room rings out after every snare crack; the kick is ignored.", "drums snare room");
    add ("Drums", "Kick Fuzz Layer", false,
         { { "smash", 5 }, { "grit", 8 }, { "core", 5 }, { "tone", -2 }, { "mix", 30 } },
         "A dark fuzz layer under the kick; blend it in for weight and growl.", "drums kick fuzz");
    add ("Drums", "Hats Tamed", false,
         { { "smash", 3 }, { "grit", 1 }, { "bite", 0.2f }, { "bloom", 2 }, { "tone", -2 }, { "mix", 70 } },
         "A fast bite and a darker tone take the sting out of bright hats.", "drums hats gentle");
    // stmode 1 is L/R, so sideSmash 7 and sideMix 50 apply to the right channel.
    add ("Drums", "Left Right Kit", false,
         { { "stmode", 1 }, { "stereoSplit", 1 }, { "smash", 5 }, { "mix", 45 }, { "sideSmash", 7 },
           { "sideGrit", 5 }, { "sideMix", 50 } },
         "L/R split: the right side crushed a little harder, for a lopsided, live kit.", "drums split lr");
    add ("Drums", "Eighth Note Breath", false,
         { { "smash", 6 }, { "sync", 1 }, { "div", 1 }, { "bloom", 0 }, { "floor", 5 }, { "mix", 45 } },
         "Release on 1/8 notes and a little floor: the kit breathes in time.", "drums tempo breath");
    // div 2 is "1/16" and range 0 is NEAR.
    add ("Drums", "Sixteenth Chop", false,
         { { "smash", 8 }, { "sync", 1 }, { "div", 2 }, { "range", 0 }, { "grit", 5 }, { "mix", 60 } },
         "Hard crush released on 1/16 notes: a choppy, stuttering groove.", "drums tempo chop");

    // Percussion: loops and hand percussion.
    add ("Percussion", "Loop Squash", true,
         { { "smash", 6 }, { "grit", 4 }, { "bloom", 4 }, { "mix", 65 } },
         "Percussion loops flattened and pushed forward.", "loop perc squash");
    add ("Percussion", "Shaker Hiss", false,
         { { "smash", 5 }, { "floor", 7 }, { "tone", -1 }, { "bloom", 3 }, { "mix", 50 } },
         "Shakers and hats grow a soft bed of hiss between the hits.", "perc shaker hiss");
    add ("Percussion", "Hand Drums Body", false,
         { { "smash", 4.5f }, { "core", 6 }, { "bite", 4 }, { "bloom", 4 }, { "mix", 60 } },
         "A slow bite and the core give congas and bongos a rounder body.", "perc hand body");
    add ("Percussion", "Tambourine Shine", false,
         { { "smash", 4 }, { "grit", 4 }, { "tone", 2 }, { "bite", 0.8f }, { "mix", 50 } },
         "Lows cut before the drive: tambourine and jingles gain a bright edge.", "perc bright shine");
    add ("Percussion", "Clap Room", false,
         { { "smash", 7 }, { "range", 2 }, { "bloom", 2 }, { "floor", 3 }, { "schpf", 120 }, { "mix", 45 } },
         "Claps grow a crushed room tail that blooms after each hit.", "perc clap room");
    add ("Percussion", "Lofi Loop", false,
         { { "smash", 6 }, { "grit", 6 }, { "tone", -3 }, { "floor", 5 }, { "mix", 80 } },
         "A dark, gritty, hissing loop, like a worn-out sampler.", "perc loop lofi");
    add ("Percussion", "Shaker Pulse", false,
         { { "smash", 6 }, { "sync", 1 }, { "div", 2 }, { "tone", 1 }, { "bloom", 3 }, { "mix", 55 } },
         "Shakers pumped on 1/16 notes for a steady, driving pulse.", "perc shaker tempo pulse");

    // Bass.
    add ("Bass", "Bass Crunch Blend", true,
         { { "smash", 6 }, { "grit", 6 }, { "lowkeep", 120 }, { "mix", 50 } },
         "Crunch on the mids, the low end stays clean and dry.", "bass parallel crunch");
    add ("Bass", "Bass Even", false,
         { { "smash", 3.5f }, { "grit", 2 }, { "bloom", 3 }, { "core", 4 } },
         "Holds the bass steady with a little iron.", "bass even");
    add ("Bass", "Synth Bass Fuzz", false,
         { { "smash", 5 }, { "grit", 8 }, { "core", 4 }, { "lowkeep", 80 }, { "mix", 60 } },
         "Thick fuzz on synth bass with the sub kept clean underneath.", "bass synth fuzz");
    add ("Bass", "Bass Growl", false,
         { { "smash", 6 }, { "grit", 6 }, { "core", 6 }, { "tone", 1.5f }, { "lowkeep", 100 }, { "mix", 65 } },
         "The mids snarl into a growl while the low end stays clean.", "bass growl dirt");
    // corepos 0 is PRE, the core before the crush, as the description says.
    add ("Bass", "Bass Tape Iron", false,
         { { "smash", 3 }, { "core", 8 }, { "corepos", 0 }, { "mix", 100 } },
         "The transformer before the crush: round, saturated lows.", "bass core warm");
    add ("Bass", "Bass Pick Bite", false,
         { { "smash", 5 }, { "grit", 3 }, { "bite", 5 }, { "range", 0 }, { "bloom", 2 }, { "mix", 80 } },
         "A slow bite lets every pick attack through, then holds the notes.", "bass pick attack");

    // Instruments: vocals, guitars, keys and synths.
    add ("Instruments", "Vocal Telephone Crush", false,
         { { "smash", 7 }, { "grit", 7 }, { "tone", 5 }, { "core", 0 }, { "floor", 4 }, { "mix", 100 } },
         "Thin, crushed and distorted: the vocal down a cheap phone line.", "vocal telephone lofi");
    add ("Instruments", "Vocal Parallel Edge", true,
         { { "smash", 5 }, { "grit", 4 }, { "bloom", 3 }, { "mix", 30 }, { "schpf", 120 } },
         "A little crushed edge under a clean vocal.", "vocal parallel edge");
    add ("Instruments", "Guitar Room Amp", false,
         { { "smash", 5 }, { "grit", 5 }, { "core", 5 }, { "bloom", 6 }, { "range", 2 }, { "mix", 55 } },
         "Amp-in-a-room squash and grit for clean or crunchy guitars.", "guitar room amp");
    add ("Instruments", "Acoustic Strum Squash", false,
         { { "smash", 6 }, { "grit", 1 }, { "bite", 2 }, { "bloom", 3 }, { "mix", 50 } },
         "Acoustic strums squashed even; the slower bite keeps the pick.", "acoustic guitar squash");
    add ("Instruments", "Piano Bloom", false,
         { { "smash", 4 }, { "grit", 0.5f }, { "bloom", 9 }, { "range", 2 }, { "floor", 0 }, { "mix", 40 } },
         "Gentle compression with a long release that lets piano chords bloom.", "piano keys bloom");
    add ("Instruments", "Dusty Keys", false,
         { { "smash", 4.5f }, { "grit", 3 }, { "tone", -3.5f }, { "floor", 6 }, { "bloom", 6 }, { "mix", 70 } },
         "Keys with a dark, dusty edge and hiss rising behind the notes.", "keys lofi dusty");
    add ("Instruments", "Vocal Megaphone", false,
         { { "smash", 6 }, { "grit", 9 }, { "tone", 4 }, { "core", 1 } },
         "Thin, fuzzed and loud: a vocal barked through a megaphone.", "vocal megaphone fuzz");
    add ("Instruments", "Vocal Glue Grit", false,
         { { "smash", 3.5f }, { "grit", 3 }, { "bite", 2 }, { "bloom", 4 }, { "schpf", 100 }, { "mix", 45 } },
         "Light glue and a touch of grit sit a lead vocal in a busy mix.", "vocal glue grit");
    add ("Instruments", "Guitar Fuzz Wall", false,
         { { "smash", 8 }, { "grit", 10 }, { "core", 6 }, { "tone", -1 }, { "mix", 100 } },
         "Guitars crushed into a dense, dark wall of fuzz.", "guitar fuzz wall");
    add ("Instruments", "Organ Push", false,
         { { "smash", 5.5f }, { "grit", 2.5f }, { "core", 6 }, { "bloom", 7 }, { "floor", 1 }, { "mix", 60 } },
         "Organ pushed into warm, breathing compression with a little grit.", "organ keys warm");
    add ("Instruments", "Synth Pump", false,
         { { "smash", 7 }, { "sync", 1 }, { "div", 0 }, { "bloom", 4 }, { "mix", 70 } },
         "Synth pads and chords pumped on quarter notes, the classic duck.", "synth pump tempo");

    // Creative: effects rather than dynamics.
    add ("Creative", "Gated Room Fuzz", false,
         { { "smash", 9 }, { "range", 2 }, { "bloom", 10 }, { "grit", 7 }, { "floor", 0 }, { "mix", 50 } },
         "Crushed, fuzzed room cut short after each hit, like an 80s gate.", "creative gated fuzz room");
    // div 1 with divmode 2 (TRI) gives 1/8 triplets.
    add ("Creative", "Triplet Pump", false,
         { { "smash", 7 }, { "sync", 1 }, { "div", 1 }, { "divmode", 2 }, { "mix", 55 } },
         "Pumping on 1/8 triplets.", "creative pump triplet");
    // div 0 with divmode 1 (DOT) gives a dotted quarter.
    add ("Creative", "Dotted Swell", false,
         { { "smash", 6 }, { "sync", 1 }, { "div", 0 }, { "divmode", 1 }, { "bloom", 8 }, { "mix", 50 } },
         "Dotted-quarter release: long swells against the beat.", "creative swell dotted");
    add ("Creative", "Broken Radio", false,
         { { "smash", 8 }, { "grit", 8 }, { "tone", 3 }, { "floor", 9 }, { "core", 0 }, { "mix", 100 } },
         "Hiss, grit and a thin band: a signal from a broken radio.", "creative radio lofi noise");
    // output -6 is in decibels, inside output's -12..12 dB range.
    add ("Creative", "Total Destruction", false,
         { { "smash", 10 }, { "grit", 10 }, { "core", 10 }, { "floor", 8 }, { "output", -6 }, { "mix", 100 } },
         "Everything at the top. Ride the mix and the output with care.", "creative extreme destroy");
    add ("Creative", "Ghost Room", false,
         { { "smash", 10 }, { "floor", 8 }, { "bloom", 0 }, { "tone", -4 }, { "mix", 35 } },
         "A dark, hissing room that rises only as the hits die away.", "creative ghost ambience");
    // With stmode 2 and the split on, a mid mix of 0 leaves the middle dry while sideMix 100 sends
    // the sides fully through.
    add ("Creative", "Side Fuzz Only", false,
         { { "stmode", 2 }, { "stereoSplit", 1 }, { "smash", 0 }, { "grit", 0 }, { "mix", 0 },
           { "sideSmash", 9 }, { "sideGrit", 9 }, { "sideMix", 100 } },
         "The middle stays clean, the sides turn to fuzz.", "creative midside fuzz split");
    add ("Creative", "Triplet Gate", false,
         { { "smash", 9 }, { "sync", 1 }, { "div", 2 }, { "divmode", 2 }, { "range", 0 }, { "bloom", 0 }, { "mix", 80 } },
         "Hard crush released on 1/16 triplets: a stuttering, choppy feel.", "creative gate triplet");

    // Mix Bus: gentle, mostly parallel.
    add ("Mix Bus", "Mix Bus Grit", false,
         { { "smash", 2.5f }, { "grit", 4 }, { "bite", 5 }, { "lowkeep", 60 }, { "mix", 25 } },
         "A little parallel grit to wake up a full mix; the lows stay clean.", "mixbus grit parallel");
    add ("Mix Bus", "Mix Bus Room Glow", false,
         { { "smash", 3 }, { "core", 5 }, { "bloom", 6 }, { "range", 2 }, { "floor", 1 }, { "mix", 30 } },
         "Slow, warm glue that adds a glow of room and iron to the mix.", "mixbus warm glow");
    // bite 8 ms is near the slow end of bite's range, which lets transients pass before the gain
    // comes down.
    add ("Mix Bus", "Mix Bus Push", false,
         { { "smash", 3 }, { "grit", 2 }, { "bite", 8 }, { "schpf", 120 }, { "bloom", 3 }, { "mix", 40 } },
         "Pushes the whole mix louder and denser; the transients pass.", "mixbus loud push");

    return table;
}
} // namespace

const std::vector<FactoryPreset>& factoryPresets()
{
    // Built on the first call and shared afterwards; the language makes this one-time
    // initialisation safe when several threads call it first.
    static const std::vector<FactoryPreset> table = buildTable();
    return table;
}

const juce::StringArray& factoryCategories()
{
    // The browser's category order. A preset whose category is not named here still appears in
    // factoryPresets() and the tiles, but factoryPresetList() leaves it out.
    static const juce::StringArray categories { "Room", "Drums", "Percussion", "Bass", "Instruments", "Creative", "Mix Bus" };
    return categories;
}

const std::vector<FactoryPresetInfo>& factoryPresetList()
{
    static const std::vector<FactoryPresetInfo> list = []
    {
        std::vector<FactoryPresetInfo> result;
        // Init sets no values and is always entry 0; every factory preset comes after it.
        result.push_back ({ "Init", "Init", {}, "Every control at its default.", tagsFromText ("default init") });

        // Categories form the outer loop, so presets are grouped by category, and within each one
        // they keep table order. With the table shown this makes 63 entries: Init, then 10 Room
        // presets, then Drums and so on.
        for (const auto& category : factoryCategories())
            for (const auto& preset : factoryPresets())
                if (preset.category == category)
                    result.push_back (static_cast<const FactoryPresetInfo&> (preset));

        return result;
    }();
    return list;
}

const std::vector<QuickStartEntry>& quickStartTiles()
{
    static const std::vector<QuickStartEntry> tiles = []
    {
        std::vector<QuickStartEntry> result;
        // Tiles follow the table order, not the category list. Six presets carry the flag, so six
        // tiles appear: Room Smash, Drum Bus Crunch, Pump To The Beat, Loop Squash, Bass Crunch
        // Blend and Vocal Parallel Edge.
        for (const auto& preset : factoryPresets())
            if (preset.quickStart)
                result.push_back ({ preset.name.toUpperCase(), preset.description, preset.name });
        return result;
    }();
    return tiles;
}

// A linear, case-sensitive search of the browser list; the first match wins. "Init" gives 0 and
// "Room Breath" gives 2, since Room Smash sits at 1. Unknown names give -1.
int factoryPresetIndex (const juce::String& name)
{
    const auto& list = factoryPresetList();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return (int) i;
    return -1;
}

juce::NamedValueSet factoryPresetValues (const FactoryPresetInfo& preset)
{
    juce::NamedValueSet values;
    // Each float is widened to double and stored under its parameter id. A preset with no values,
    // such as Init, gives an empty set.
    for (const auto& [id, value] : preset.values)
        values.set (juce::Identifier (id), (double) value);
    return values;
}

// Rebuilt on every call rather than cached. Tags from all list entries are merged without
// duplicates, Init's "default" and "init" among them, and sorted without regard to case.
juce::StringArray factoryTags()
{
    juce::StringArray tags;
    for (const auto& preset : factoryPresetList())
        for (const auto& tag : preset.tags)
            if (! tags.contains (tag))
                tags.add (tag);
    tags.sort (true);
    return tags;
}

int factoryProgramCount()
{
    // Init plus every listed preset: 63 with the table shown.
    return (int) factoryPresetList().size();
}

juce::String factoryProgramName (int index)
{
    // Out-of-range indices, negative ones included, give an empty name instead of reading past the
    // list.
    if (index < 0 || index >= factoryProgramCount())
        return {};
    if (index == 0)
        return "Init";
    const auto& preset = factoryPresetList()[(size_t) index];
    // Programs after Init are named "Category - Name", so index 1 reads "Room - Room Smash".
    return preset.category + " - " + preset.name;
}
} // namespace solbrak
