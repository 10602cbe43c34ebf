/*
 * Checks the factory preset table against expectations written out here. These are the list order
 * (Init, then seven categories), rows whose content must ship exactly, values that are real preset
 * parameters within their range and kind, and the table's authoring rules. They also show that no
 * two presets sound alike, and test the lookups, quick-start tiles, tag list and value sets built
 * on the table. factoryPresetList holds Init at index 0 followed by the 62 entries of
 * factoryPresets, so a preset's program index is its position in category order plus one. The
 * FactoryTable fixture builds a KrobProcessor, so each value can be checked against the parameter
 * it names.
 */
#include "presets/FactoryPresets.h"
#include "presets/PresetFiles.h"
#include "processor/KrobProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace solbrak;

namespace
{
// One category and its preset names, in list order.
struct CategoryNames
{
    const char* category;
    std::vector<const char*> names;
};

// The whole order after Init: 10 + 17 + 7 + 6 + 11 + 8 + 3 = 62 names, so Drum Bus Crunch lands at
// 1 + 10 = 11 and Mix Bus Push at 62.
const std::vector<CategoryNames>& expectedOrder()
{
    static const std::vector<CategoryNames> order {
        { "Room", { "Room Smash", "Room Breath", "Room Far", "Room Near Snap", "Mono Room Nuke", "Room Tight Punch",
                    "Room Hiss Wash", "Room Iron", "Wide Room Sides", "Room Far Dark" } },
        { "Drums", { "Drum Bus Crunch", "Kit Glue Dirt", "Pump To The Beat", "Breakbeat Grit", "Overheads Crush",
                     "Snare Fatten", "Kick Thump", "Toms Explode", "Stereo Kit Wide", "Kit Smack", "Kit Sustain",
                     "Snare Crack Room", "Kick Fuzz Layer", "Hats Tamed", "Left Right Kit", "Eighth Note Breath",
                     "Sixteenth Chop" } },
        { "Percussion", { "Loop Squash", "Shaker Hiss", "Hand Drums Body", "Tambourine Shine", "Clap Room", "Lofi Loop",
                          "Shaker Pulse" } },
        { "Bass", { "Bass Crunch Blend", "Bass Even", "Synth Bass Fuzz", "Bass Growl", "Bass Tape Iron", "Bass Pick Bite" } },
        { "Instruments", { "Vocal Telephone Crush", "Vocal Parallel Edge", "Guitar Room Amp", "Acoustic Strum Squash",
                           "Piano Bloom", "Dusty Keys", "Vocal Megaphone", "Vocal Glue Grit", "Guitar Fuzz Wall",
                           "Organ Push", "Synth Pump" } },
        { "Creative", { "Gated Room Fuzz", "Triplet Pump", "Dotted Swell", "Broken Radio", "Total Destruction",
                        "Ghost Room", "Side Fuzz Only", "Triplet Gate" } },
        { "Mix Bus", { "Mix Bus Grit", "Mix Bus Room Glow", "Mix Bus Push" } },
    };
    return order;
}

// A row to match field by field; values are parameter id and value pairs, compared in order and
// not as a set.
struct GivenRow
{
    const char* name;
    const char* category;
    bool quickStart;
    std::vector<std::pair<const char*, float>> values;
    const char* description;
    std::vector<const char*> tags;
};

// The rows whose content is fixed, exactly as they must ship.
const std::vector<GivenRow>& givenRows()
{
    static const std::vector<GivenRow> rows {
        { "Room Smash", "Room", true, { { "smash", 7 }, { "grit", 5 }, { "bloom", 7 }, { "mix", 45 }, { "schpf", 80 } },
          "The classic: room mics crushed flat and blended under the kit.", { "room", "parallel", "classic" } },
        { "Room Near Snap", "Room", false, { { "smash", 5.5f }, { "range", 0 }, { "bloom", 2 }, { "bite", 3 }, { "mix", 50 } },
          "NEAR timing, a short release and a slower bite: the snap stays.", { "room", "near", "snap" } },
        { "Wide Room Sides", "Room", false,
          { { "stmode", 2 }, { "stereoSplit", 1 }, { "smash", 3 }, { "mix", 60 }, { "sideSmash", 8 }, { "sideGrit", 5 },
            { "sideBloom", 8 }, { "sideMix", 80 } },
          "M/S split: the sides crushed hard, the middle barely touched. A wider room.", { "room", "wide", "midside", "split" } },
        { "Drum Bus Crunch", "Drums", true, { { "smash", 5 }, { "grit", 4 }, { "mix", 40 }, { "schpf", 100 }, { "lowkeep", 70 } },
          "Parallel crunch on the drum bus; the kick stays out of the pumping.", { "drums", "bus", "parallel" } },
        { "Pump To The Beat", "Drums", true,
          { { "smash", 6 }, { "grit", 4 }, { "sync", 1 }, { "div", 1 }, { "mix", 50 }, { "schpf", 60 } },
          "The release locked to 1/8 notes: the pumping grooves with the song.", { "drums", "pump", "tempo", "groove" } },
        { "Stereo Kit Wide", "Drums", false, { { "smash", 5 }, { "stmode", 2 }, { "grit", 4 }, { "mix", 45 } },
          "Mid and side crushed alone: the room opens wider.", { "drums", "wide", "midside" } },
        { "Left Right Kit", "Drums", false,
          { { "stmode", 1 }, { "stereoSplit", 1 }, { "smash", 5 }, { "mix", 45 }, { "sideSmash", 7 }, { "sideGrit", 5 },
            { "sideMix", 50 } },
          "L/R split: the right side crushed a little harder, for a lopsided, live kit.", { "drums", "split", "lr" } },
        { "Loop Squash", "Percussion", true, { { "smash", 6 }, { "grit", 4 }, { "bloom", 4 }, { "mix", 65 } },
          "Percussion loops flattened and pushed forward.", { "loop", "perc", "squash" } },
        { "Bass Crunch Blend", "Bass", true, { { "smash", 6 }, { "grit", 6 }, { "lowkeep", 120 }, { "mix", 50 } },
          "Crunch on the mids, the low end stays clean and dry.", { "bass", "parallel", "crunch" } },
        { "Bass Even", "Bass", false, { { "smash", 3.5f }, { "grit", 2 }, { "bloom", 3 }, { "core", 4 } },
          "Holds the bass steady with a little iron.", { "bass", "even" } },
        { "Bass Tape Iron", "Bass", false, { { "smash", 3 }, { "core", 8 }, { "corepos", 0 }, { "mix", 100 } },
          "The transformer before the crush: round, saturated lows.", { "bass", "core", "warm" } },
        { "Vocal Parallel Edge", "Instruments", true,
          { { "smash", 5 }, { "grit", 4 }, { "bloom", 3 }, { "mix", 30 }, { "schpf", 120 } },
          "A little crushed edge under a clean vocal.", { "vocal", "parallel", "edge" } },
        { "Triplet Pump", "Creative", false, { { "smash", 7 }, { "sync", 1 }, { "div", 1 }, { "divmode", 2 }, { "mix", 55 } },
          "Pumping on 1/8 triplets.", { "creative", "pump", "triplet" } },
        { "Dotted Swell", "Creative", false,
          { { "smash", 6 }, { "sync", 1 }, { "div", 0 }, { "divmode", 1 }, { "bloom", 8 }, { "mix", 50 } },
          "Dotted-quarter release: long swells against the beat.", { "creative", "swell", "dotted" } },
        { "Side Fuzz Only", "Creative", false,
          { { "stmode", 2 }, { "stereoSplit", 1 }, { "smash", 0 }, { "grit", 0 }, { "mix", 0 }, { "sideSmash", 9 },
            { "sideGrit", 9 }, { "sideMix", 100 } },
          "The middle stays clean, the sides turn to fuzz.", { "creative", "midside", "fuzz", "split" } },
    };
    return rows;
}

// A linear search of factoryPresets by exact name, returning a pointer into the table or nullptr
// when no entry has that name.
const FactoryPreset* tableEntry (const juce::String& name)
{
    for (const auto& p : factoryPresets())
        if (p.name == name)
            return &p;
    return nullptr;
}

// Whether the preset sets the parameter at all, as opposed to leaving it at its default.
bool names (const FactoryPresetInfo& p, const char* id)
{
    for (const auto& v : p.values)
        if (v.first == id)
            return true;
    return false;
}

// NaN for an id the preset does not set, so a test such as valueOf (p, "sync") == 1.0f is false
// for that preset.
float valueOf (const FactoryPresetInfo& p, const char* id)
{
    for (const auto& v : p.values)
        if (v.first == id)
            return v.second;
    return std::nanf ("");
}

// The real parameters, for checking every value against its range and kind.
class FactoryTable : public ::testing::Test
{
protected:
    KrobProcessor processor;
    // getParameter returns nullptr for an unknown id, which the range test asserts against.
    juce::RangedAudioParameter* parameter (const juce::String& id) { return processor.getParameterTree().getParameter (id); }
};
} // namespace

TEST (FactoryList, HoldsInitThenEveryCategoryInOrder)
{
    const auto& list = factoryPresetList();
    // 63 entries, Init plus 62 presets, and the program count includes Init.
    ASSERT_EQ (list.size(), 63u);
    EXPECT_EQ (factoryPresets().size(), 62u);
    EXPECT_EQ (factoryProgramCount(), 63);

    EXPECT_EQ (list[0].name, "Init");
    EXPECT_EQ (list[0].category, "Init");
    EXPECT_TRUE (list[0].values.empty());
    EXPECT_EQ (list[0].description, "Every control at its default.");
    EXPECT_EQ (list[0].tags, juce::StringArray ({ "default", "init" }));

    juce::StringArray categories;
    // Starts at 1 because Init holds index 0; after the loop it must equal the list size, so
    // nothing trails the last category.
    size_t index = 1;
    for (const auto& group : expectedOrder())
    {
        categories.add (group.category);
        for (const auto* name : group.names)
        {
            ASSERT_LT (index, list.size());
            EXPECT_EQ (list[index].name, name) << "at " << index;
            EXPECT_EQ (list[index].category, group.category) << name;
            ++index;
        }
    }
    EXPECT_EQ (index, list.size());
    // factoryCategories lists the seven categories in this order, without Init.
    EXPECT_EQ (factoryCategories(), categories);

    EXPECT_EQ (list[1].name, "Room Smash");
    EXPECT_EQ (list[11].name, "Drum Bus Crunch");
    EXPECT_EQ (list[62].name, "Mix Bus Push");
}

TEST (FactoryList, GivenRowsShipExactly)
{
    for (const auto& row : givenRows())
    {
        SCOPED_TRACE (row.name);
        const auto* p = tableEntry (row.name);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->category, row.category);
        EXPECT_EQ (p->quickStart, row.quickStart);
        EXPECT_EQ (p->description, row.description);

        juce::StringArray tags;
        for (const auto* t : row.tags)
            tags.add (t);
        EXPECT_EQ (p->tags, tags);

        // Equal counts first keep the pairwise loop within both vectors.
        ASSERT_EQ (p->values.size(), row.values.size());
        for (size_t i = 0; i < row.values.size(); ++i)
        {
            EXPECT_EQ (p->values[i].first, row.values[i].first) << "pair " << i;
            // Exact float equality: the table must hold the very values written here, for example
            // 5.5f for Room Near Snap's smash.
            EXPECT_EQ (p->values[i].second, row.values[i].second) << row.values[i].first;
        }
    }
}

TEST_F (FactoryTable, EveryValueIsARealPresetParameterInRange)
{
    for (const auto& p : factoryPresets())
    {
        SCOPED_TRACE (p.name.toStdString());
        // Each preset sets between four and eight parameters.
        EXPECT_GE (p.values.size(), 4u);
        EXPECT_LE (p.values.size(), 8u);

        std::set<juce::String> seen;
        for (const auto& [id, value] : p.values)
        {
            // set::insert's second member is false for an id already seen in this preset.
            EXPECT_TRUE (seen.insert (id).second) << "named twice: " << id;
            // Parameters kept out of presets must never appear in a factory row.
            EXPECT_FALSE (isNonPresetParameter (id)) << id;

            auto* param = parameter (id);
            ASSERT_NE (param, nullptr) << "no such parameter: " << id;
            const auto& range = param->getNormalisableRange();
            // Values are in plain units, so they are compared against the range's start and end,
            // not 0 to 1.
            EXPECT_GE (value, range.start) << id;
            EXPECT_LE (value, range.end) << id;

            if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
            {
                // A choice value is an index: a whole number below the number of choices.
                EXPECT_EQ (value, std::round (value)) << id;
                EXPECT_LT ((int) value, choice->choices.size()) << id;
            }
            if (dynamic_cast<juce::AudioParameterBool*> (param) != nullptr)
            {
                EXPECT_TRUE (value == 0.0f || value == 1.0f) << id;
            }
        }
    }
}

TEST_F (FactoryTable, TheTableFollowsItsRules)
{
    // Seeding Init means no preset may take its name.
    std::set<juce::String> allNames { "Init" };
    std::vector<juce::String> splits, synced, corePre, quickStart, withoutMix;

    for (const auto& p : factoryPresets())
    {
        SCOPED_TRACE (p.name.toStdString());
        EXPECT_TRUE (allNames.insert (p.name).second) << "duplicate name";
        EXPECT_TRUE (factoryCategories().contains (p.category));
        // Every preset sets smash.
        EXPECT_TRUE (names (p, "smash"));

        if (! names (p, "mix"))
            withoutMix.push_back (p.name);
        if (p.quickStart)
            quickStart.push_back (p.name);
        if (names (p, "corepos"))
        {
            // corepos may be set only to 0, and Bass Tape Iron is the one preset that sets it.
            EXPECT_EQ (valueOf (p, "corepos"), 0.0f) << "only the PRE position is worth naming";
            corePre.push_back (p.name);
        }

        // valueOf is NaN when stereoSplit is absent, so such a preset counts as not split.
        const bool split = valueOf (p, "stereoSplit") == 1.0f;
        bool anySide = false;
        // Any id starting with "side", such as sideSmash or sideMix, counts as a side value.
        for (const auto& v : p.values)
            anySide = anySide || v.first.startsWith ("side");
        if (split)
        {
            splits.push_back (p.name);
            // A split needs stmode 1 or 2: Left Right Kit uses 1, Wide Room Sides and Side Fuzz
            // Only use 2.
            EXPECT_TRUE (valueOf (p, "stmode") == 1.0f || valueOf (p, "stmode") == 2.0f);
        }
        EXPECT_TRUE (! anySide || split) << "side values without a split are never heard";

        if (valueOf (p, "sync") == 1.0f)
        {
            synced.push_back (p.name);
            EXPECT_TRUE (names (p, "div"));
        }
        else
        {
            EXPECT_FALSE (names (p, "div") || names (p, "divmode")) << "a division only matters with sync";
        }

        // One or two short sentences.
        const auto& d = p.description;
        // Between 23 and 76 characters, ending with a period.
        EXPECT_GE (d.length(), 23) << d;
        EXPECT_LE (d.length(), 76) << d;
        EXPECT_TRUE (d.endsWithChar ('.')) << d;
        int sentenceEnds = 0;
        // A sentence end is a period that ends the text or is followed by a space, so the slash in
        // "1/8" or a mid-word dot does not count; "Pumping on 1/8 triplets." has one.
        for (int i = 0; i < d.length(); ++i)
            if (d[i] == '.' && (i == d.length() - 1 || d[i + 1] == ' '))
                ++sentenceEnds;
        EXPECT_LE (sentenceEnds, 2) << d;

        EXPECT_GE (p.tags.size(), 2);
        EXPECT_LE (p.tags.size(), 4);
        // Tags are non-empty runs of lower-case ASCII letters: no spaces, digits or hyphens.
        for (const auto& tag : p.tags)
            EXPECT_TRUE (tag.isNotEmpty() && tag.containsOnly ("abcdefghijklmnopqrstuvwxyz")) << tag;
    }

    // The lists are collected in table order, so these comparisons also pin where such presets
    // appear.
    EXPECT_EQ (withoutMix, (std::vector<juce::String> { "Bass Even", "Vocal Megaphone" }));
    EXPECT_EQ (quickStart, (std::vector<juce::String> { "Room Smash", "Drum Bus Crunch", "Pump To The Beat", "Loop Squash",
                                                        "Bass Crunch Blend", "Vocal Parallel Edge" }));
    EXPECT_EQ (splits, (std::vector<juce::String> { "Wide Room Sides", "Left Right Kit", "Side Fuzz Only" }));
    EXPECT_EQ (corePre, (std::vector<juce::String> { "Bass Tape Iron" }));
    // Eight synced presets, among them Pump To The Beat, Triplet Pump and Dotted Swell from the
    // given rows.
    EXPECT_EQ (synced.size(), 8u);
}

TEST_F (FactoryTable, EveryPresetSoundsDifferentFromInitAndFromTheOthers)
{
    // Maps a fingerprint to the first preset having it. The fingerprint is each preset parameter's
    // id and effective value in the processor's order, taking the preset's value where it sets one
    // and the default otherwise. Init's fingerprint is all defaults, so a preset that only
    // restates defaults would collide with it.
    std::map<juce::String, juce::String> bySound;
    for (const auto& p : factoryPresetList())
    {
        juce::String sound;
        for (auto* param : processor.getParameterTree().processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
                if (! isNonPresetParameter (ranged->getParameterID()))
                {
                    // getDefaultValue is normalised, so it is converted to plain units to match
                    // the table's values.
                    auto value = ranged->convertFrom0to1 (ranged->getDefaultValue());
                    for (const auto& v : p.values)
                        if (v.first == ranged->getParameterID())
                            value = v.second;
                    sound << ranged->getParameterID() << "=" << value << " ";
                }

        // emplace does not overwrite: fresh is false when the fingerprint is already taken, and
        // it->second names the earlier preset.
        const auto [it, fresh] = bySound.emplace (sound, p.name);
        EXPECT_TRUE (fresh) << p.name << " sounds exactly like " << it->second;
    }
}

TEST (FactoryList, LookupsAndProgramNames)
{
    // Lookups match whole names exactly, case included; unknown or empty names give -1.
    EXPECT_EQ (factoryPresetIndex ("Init"), 0);
    EXPECT_EQ (factoryPresetIndex ("Room Smash"), 1);
    EXPECT_EQ (factoryPresetIndex ("Mix Bus Push"), 62);
    EXPECT_EQ (factoryPresetIndex ("init"), -1);
    EXPECT_EQ (factoryPresetIndex ("room smash"), -1);
    EXPECT_EQ (factoryPresetIndex (""), -1);

    // Program names are "Category - Name" except Init, which stands alone; indexes outside 0 to 62
    // give an empty name.
    EXPECT_EQ (factoryProgramName (0), "Init");
    EXPECT_EQ (factoryProgramName (1), "Room - Room Smash");
    EXPECT_EQ (factoryProgramName (11), "Drums - Drum Bus Crunch");
    EXPECT_EQ (factoryProgramName (62), "Mix Bus - Mix Bus Push");
    EXPECT_EQ (factoryProgramName (63), "");
    EXPECT_EQ (factoryProgramName (-1), "");
}

TEST (FactoryList, QuickStartTiles)
{
    // Six tiles, one per quickStart preset in table order, each titled with the preset name in
    // upper case and sharing its description.
    const auto& tiles = quickStartTiles();
    ASSERT_EQ (tiles.size(), 6u);
    EXPECT_EQ (tiles[0].title, "ROOM SMASH");
    EXPECT_EQ (tiles[0].presetName, "Room Smash");
    EXPECT_EQ (tiles[0].description, tableEntry ("Room Smash")->description);

    const char* expected[] = { "Room Smash", "Drum Bus Crunch", "Pump To The Beat", "Loop Squash", "Bass Crunch Blend", "Vocal Parallel Edge" };
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        EXPECT_EQ (tiles[i].presetName, expected[i]);
        EXPECT_EQ (tiles[i].title, juce::String (expected[i]).toUpperCase());
    }
}

TEST (FactoryList, TagsOnceEachSorted)
{
    // Every entry's tags, Init's included, once each and sorted without regard to case.
    const auto tags = factoryTags();
    EXPECT_TRUE (tags.contains ("default"));
    EXPECT_TRUE (tags.contains ("init"));
    EXPECT_TRUE (tags.contains ("midside"));

    for (int i = 0; i < tags.size(); ++i)
    {
        EXPECT_TRUE (tags[i].isNotEmpty());
        // indexOf returns the first match, so a tag listed twice fails at its second position.
        EXPECT_EQ (tags.indexOf (tags[i]), i) << "twice: " << tags[i];
        if (i > 0)
        {
            EXPECT_LE (tags[i - 1].compareIgnoreCase (tags[i]), 0);
        }
    }

    for (const auto& p : factoryPresetList())
    {
        for (const auto& tag : p.tags)
        {
            EXPECT_TRUE (tags.contains (tag)) << tag;
        }
    }
}

TEST (FactoryList, ValuesByParameterId)
{
    // Init sets nothing, so its value set is empty.
    EXPECT_EQ (factoryPresetValues (factoryPresetList()[0]).size(), 0);

    // Wide Room Sides has eight pairs; the set keeps the table's order, so index 0 is stmode, and
    // the values come back as doubles.
    const auto values = factoryPresetValues (*tableEntry ("Wide Room Sides"));
    ASSERT_EQ (values.size(), 8);
    EXPECT_EQ (values.getName (0).toString(), "stmode");
    EXPECT_TRUE (values.getValueAt (0).isDouble());
    EXPECT_EQ ((double) values.getValueAt (0), 2.0);
    EXPECT_EQ ((double) values["sideMix"], 80.0);

    // Widened from the float the table holds.
    EXPECT_EQ ((double) factoryPresetValues (*tableEntry ("Room Near Snap"))["smash"], (double) 5.5f);
}
