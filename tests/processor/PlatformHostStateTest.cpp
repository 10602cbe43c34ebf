/*
 * Tests how the processor writes and reads its host state through getStateInformation and
 * setStateInformation, as a host would call them. It covers byte-identical round trips and
 * carrying back values of ids it does not know. It checks that damaged, hostile and random blocks
 * are rejected with no change, that bad values are cleaned, and that a restore empties the A/B
 * slots, clears history and drops changes queued behind a fade. Further cases cover the program
 * index a factory identity restores, the largest state staying within its computed bound, and user
 * presets whose file names are not UTF-8. Blocks are built either with JUCE's copyXmlToBinary or
 * byte by byte, and state beyond the parameters (MIDI learn, UI scale, preset identity) is read
 * back through the processor's Platform.
 */
#include "presets/PresetFiles.h"
#include "presets/PresetLists.h"
#include "presets/UserPresetKeys.h"
#include "processor/KrobProcessor.h"
#include "processor/Platform.h"
#include "readers/HostStateCap.h"

#include "support/HostileStates.h"
#include "support/TestSupport.h"
#include "support/TextFromBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <thread>

using namespace solbrak;

namespace
{
// MemoryBlock equality compares bytes, which the round-trip and "changes nothing" checks rely on.
juce::MemoryBlock saved (KrobProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

juce::MemoryBlock blockFromXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    // Text that does not parse leaves the block empty, which the processor must then reject like
    // any other bad block.
    if (auto xml = juce::parseXML (xmlText))
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

// A block in the host-state layout around any text, well-formed or not.
juce::MemoryBlock rawBlock (const juce::String& text)
{
    juce::MemoryBlock b;
    // Four magic bytes, the text's byte count appended in the machine's own byte order, the UTF-8
    // text, then a zero byte: nine bytes around the text.
    b.append ("VC2!", 4);
    const auto utf8 = text.toStdString();
    const auto n = (juce::uint32) utf8.size();
    b.append (&n, 4);
    b.append (utf8.data(), utf8.size());
    b.append ("", 1);
    return b;
}

void restore (KrobProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

void setReal (KrobProcessor& p, const char* id, float v)
{
    auto* prm = p.getParameterTree().getParameter (id);
    // setValueNotifyingHost takes a normalised value, so the real value goes through
    // convertTo0to1, which clamps anything outside the range.
    prm->setValueNotifyingHost (prm->convertTo0to1 (v));
}

// The largest character JUCE's decoder yields, which its writer spends ten bytes on.
const std::string widest = "\xff\xbf\xbf\xbf";

void learn (KrobProcessor& p, const char* id, int cc)
{
    // Drives learn the way the test expects it to run: arm names the parameter, scanMidi is handed
    // a controller event on the given CC (channel 1, value 10) in a MidiBuffer, and applyPending
    // is called afterwards as a separate step.
    p.getPlatform().getMidiLearn().arm (id);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, 10), 0);
    p.getPlatform().getMidiLearn().scanMidi (midi);
    p.getPlatform().getMidiLearn().applyPending();
}
} // namespace

TEST (HostState, SaveRestoreSaveGivesTheSameBytes)
{
    KrobProcessor a;
    // Each kind of state is set away from its default (values, MIDI mappings, UI scale, a user
    // identity), so a part that is not saved or not restored shows as a byte difference.
    setReal (a, "smash", 7.3f);
    setReal (a, "bite", 2.2f);
    setReal (a, "os", 3.0f);
    setReal (a, "stmode", 2.0f);
    learn (a, "grit", 21);
    learn (a, "mix", 7);
    a.getPlatform().setUiScale (1.5f);
    a.getPlatform().applyIdentity ({ "My Kit", PresetBank::user, 0 }, false);

    // A value of a parameter this version does not know rides along.
    auto first = saved (a);
    // A PARAM with an unknown id is added to the saved document and restored. Saving again makes
    // first hold the carried value, so b must reproduce it too.
    auto xml = juce::AudioProcessor::getXmlFromBinary (first.getData(), (int) first.getSize());
    ASSERT_NE (xml, nullptr);
    auto* future = xml->createNewChildElement ("PARAM");
    future->setAttribute ("id", "futureKnob");
    future->setAttribute ("value", "0.125");
    juce::MemoryBlock withFuture;
    juce::AudioProcessor::copyXmlToBinary (*xml, withFuture);
    restore (a, withFuture);
    first = saved (a);

    KrobProcessor b;
    restore (b, first);
    const auto second = saved (b);
    // Equal bytes mean every attribute, the order of the PARAM elements, the MIDI mappings and the
    // carried unknown value came back and were written in the same form.
    EXPECT_EQ (first, second);

    EXPECT_NEAR (b.getParameterValue ("smash"), 7.3f, 1e-4f);
    EXPECT_EQ (b.getParameterValue ("os"), 3.0f);
    EXPECT_EQ (b.getPlatform().getMidiLearn().ccOf ("grit"), 21);
    EXPECT_EQ (b.getPlatform().getMidiLearn().ccOf ("mix"), 7);
    EXPECT_FLOAT_EQ (b.getPlatform().getUiScale(), 1.5f);
    EXPECT_EQ (b.getPlatform().getCurrentPreset(), (PresetIdentity { "My Kit", PresetBank::user, 0 }));
    // A user identity maps to program 0, the same index Init has.
    EXPECT_EQ (b.getCurrentProgram(), 0);

    const auto text = juce::AudioProcessor::getXmlFromBinary (second.getData(), (int) second.getSize())->toString();
    EXPECT_TRUE (text.contains ("futureKnob")) << "unknown values are written back";
    EXPECT_TRUE (text.contains ("0.125"));
}

TEST (HostState, DocumentLayout)
{
    KrobProcessor p;
    const auto block = saved (p);
    // Nine bytes is the header plus terminator around an empty text, the least a valid block can
    // have.
    ASSERT_GE (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (block.getData(), "VC2!", 4), 0);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KROB");
    EXPECT_EQ (xml->getIntAttribute ("stateVersion"), 1);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Init");
    EXPECT_EQ (xml->getStringAttribute ("presetBank"), "factory");
    EXPECT_FALSE (xml->hasAttribute ("uiSize")) << "written only once the editor set a scale";
    // 39 children: one PARAM per parameter, 38 in the layout, followed by a single MIDI element at
    // the end.
    EXPECT_EQ (xml->getNumChildElements(), 39);
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("id"), "smash");
    EXPECT_EQ (xml->getChildElement (37)->getStringAttribute ("id"), "sclisten");
    EXPECT_EQ (xml->getChildElement (38)->getTagName(), "MIDI");
}

TEST (HostState, DamagedBlocksChangeNothing)
{
    KrobProcessor p;
    setReal (p, "smash", 8.0f);
    p.getPlatform().applyIdentity ({ "Kept", PresetBank::user, 0 }, false);
    learn (p, "grit", 30);
    const auto good = saved (p);

    // Each variant mutates its own copy of good, so the cases stay independent of one another.
    auto variant = [&] (auto mutate) { juce::MemoryBlock b = good; mutate (b); return b; };
    struct Case { const char* what; juce::MemoryBlock block; };
    // Bytes 4 to 7 hold the text length as JUCE writes it, little-endian. Zeroing them claims an
    // empty text, and setting byte 7 to 0x80 sets the top bit of a 32-bit length. "wrong root" is
    // well-formed XML whose root is not KROB.
    const Case cases[] = {
        { "empty", juce::MemoryBlock() },
        { "short", variant ([] (juce::MemoryBlock& b) { b.setSize (8); }) },
        { "wrong magic", variant ([] (juce::MemoryBlock& b) { static_cast<char*> (b.getData())[0] = 'X'; }) },
        { "zero length", variant ([] (juce::MemoryBlock& b) { std::memset (static_cast<char*> (b.getData()) + 4, 0, 4); }) },
        { "length with its top bit set", variant ([] (juce::MemoryBlock& b) { static_cast<unsigned char*> (b.getData())[7] = 0x80; }) },
        { "truncated", variant ([] (juce::MemoryBlock& b) { b.setSize (b.getSize() / 2); }) },
        { "not XML", rawBlock ("not xml!!") },
        { "wrong root", blockFromXml ("<OTHER presetName=\"X\"><PARAM id=\"smash\" value=\"1\"/></OTHER>") },
    };
    std::vector<Case> all (std::begin (cases), std::end (cases));
    for (const auto& hostile : krobtest::hostileStateBlocks())
        all.push_back ({ hostile.name, juce::MemoryBlock (hostile.bytes.data(), hostile.bytes.size()) });

    // The scale is set after good was saved, so before holds a scale that good and its variants do
    // not carry. Each check after a restore then also covers the scale.
    p.getPlatform().setUiScale (1.25f);
    const auto before = saved (p);
    for (const auto& c : all)
    {
        restore (p, c.block);
        // Any change in the saved bytes would mean part of the block had been applied before it
        // was rejected.
        EXPECT_EQ (saved (p), before) << c.what;
        EXPECT_EQ (p.getPlatform().getCurrentPresetName(), "Kept") << c.what;
        EXPECT_EQ (p.getPlatform().getMidiLearn().ccOf ("grit"), 30) << c.what;
        EXPECT_FLOAT_EQ (p.getPlatform().getUiScale(), 1.25f) << c.what;
    }

    // Nor does one drop a program the host chose from its own thread just before.
    std::thread host ([&] { p.setCurrentProgram (3); });
    host.join();
    // The host's program request is handled later on the message thread. A rejected block restored
    // in the meantime must not cancel it, so the wait below must still see program 3.
    restore (p, all.back().block);
    EXPECT_TRUE (krobtest::pumpUntil ([&] { return p.getCurrentProgram() == 3; }, 5000));
}

TEST (HostState, ValuesAreCleanedAndMissingAttributesDefault)
{
    KrobProcessor p;
    p.getPlatform().setUiScale (1.5f);
    setReal (p, "grit", 9.0f);
    // This block has no presetName, uiSize or MIDI element, and its bank is unknown. Its values
    // are out of range (25, −9), NaN, inf, not a number, or valid. grit is absent from the block.
    restore (p, blockFromXml ("<KROB presetBank=\"nonsense\">"
                              "<PARAM id=\"smash\" value=\"25\"/><PARAM id=\"tone\" value=\"-9\"/>"
                              "<PARAM id=\"bloom\" value=\"nan\"/><PARAM id=\"core\" value=\"inf\"/>"
                              "<PARAM id=\"mix\" value=\"hello\"/><PARAM id=\"range\" value=\"2\"/>"
                              "</KROB>"));
    struct Case { const char* id; float value; };
    // Out-of-range values clamp to the range ends (smash 25 to 10, tone −9 to −5). NaN, inf and
    // text each become the value listed. grit, missing from the block, keeps the 9 it had.
    for (const auto& c : { Case { "smash", 10.0f }, Case { "tone", -5.0f }, Case { "bloom", 5.0f }, Case { "core", 3.0f },
                           Case { "mix", 0.0f }, Case { "range", 2.0f }, Case { "grit", 9.0f } })
        EXPECT_NEAR (p.getParameterValue (c.id), c.value, 1e-4f) << c.id;

    // A missing name with an unknown bank falls back to the Init factory identity.
    EXPECT_EQ (p.getPlatform().getCurrentPreset(), (PresetIdentity { "Init", PresetBank::factory, 0 }));
    EXPECT_FLOAT_EQ (p.getPlatform().getUiScale(), 1.5f) << "a block without a scale leaves it";
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved (p).getData(), (int) saved (p).getSize());
    EXPECT_DOUBLE_EQ (xml->getDoubleAttribute ("uiSize"), 1.5);
    // A block without a MIDI element leaves no mappings.
    EXPECT_TRUE (p.getPlatform().getMidiLearn().getMappings().empty());
}

// From the message thread, and from a host's own thread, which holds the message thread for the
// call: the restore ends the same.
TEST (HostState, RestoreEmptiesSlotsClearsHistoryAndDropsQueuedChanges)
{
    KrobProcessor source;
    setReal (source, "smash", 2.0f);
    const auto block = saved (source);

    for (const bool fromHostThread : { false, true })
    {
        SCOPED_TRACE (fromHostThread ? "from the host's thread" : "on the message thread");
        KrobProcessor p;
        auto& platform = p.getPlatform();
        auto* smash = p.getParameterTree().getParameter ("smash");
        // The gesture turns this change into one undo step, and selecting slot 1 stores the
        // current state in slot 0, so the restore has history and slots to clear.
        smash->beginChangeGesture();
        smash->setValueNotifyingHost (0.9f);
        smash->endChangeGesture();
        platform.selectSlot (1);
        ASSERT_TRUE (platform.canUndo());

        // A change waiting behind a fade-out while audio runs.
        p.prepareToPlay (48000.0, 64);
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        bool ran = false;
        platform.runWithMute ([&] { ran = true; }, true);
        ASSERT_TRUE (platform.isMuting());

        if (fromHostThread)
        {
            std::atomic<bool> done { false };
            // The restore runs on another thread while this thread keeps pumping messages, so work
            // the restore hands to the message thread can finish. The wait is bounded at 20 s.
            std::thread host ([&] { restore (p, block); done = true; });
            EXPECT_TRUE (krobtest::pumpUntil ([&] { return done.load(); }, 20000));
            host.join();
        }
        else
        {
            restore (p, block);
        }
        // After a restore the fade is over, there is no undo step, both slots are empty, slot 0 is
        // current and the restored value is in place.
        EXPECT_FALSE (platform.isMuting());
        EXPECT_FALSE (platform.canUndo());
        EXPECT_FALSE (platform.getSlot (0).valid);
        EXPECT_FALSE (platform.getSlot (1).valid);
        EXPECT_EQ (platform.getCurrentSlot(), 0);
        EXPECT_NEAR (p.getParameterValue ("smash"), 2.0f, 1e-4f);
        // Messages are pumped so that a queued change still waiting would have had its chance to
        // run; ran must stay false.
        krobtest::pumpMessages (100);
        EXPECT_FALSE (ran) << "queued changes are dropped, not run";
        EXPECT_FALSE (platform.canUndo());
    }
}

TEST (HostState, FactoryIdentityRestoresTheProgramIndex)
{
    KrobProcessor p;
    // The factory identity Init maps to program 0.
    restore (p, blockFromXml ("<KROB presetName=\"Init\" presetBank=\"factory\"/>"));
    EXPECT_EQ (p.getCurrentProgram(), 0);
    KrobProcessor q;
    q.getPlatform().loadFactory (9, false);
    KrobProcessor r;
    // A factory identity restores the program index by name: preset 9 comes back as 9. A name with
    // no factory entry falls back to 0.
    restore (r, saved (q));
    EXPECT_EQ (r.getCurrentProgram(), 9);
    restore (r, blockFromXml ("<KROB presetName=\"Gone Preset\" presetBank=\"factory\"/>"));
    EXPECT_EQ (r.getCurrentProgram(), 0);
}

// Random and mutated blocks: never a crash or a hang, and a rejected block changes nothing.
TEST (HostState, BoundedFuzz)
{
    KrobProcessor p;
    setReal (p, "smash", 6.0f);
    learn (p, "tone", 40);
    const auto good = saved (p);
    // A fixed seed makes every round, and so any failure, reproducible.
    std::mt19937 gen (1234);
    for (int round = 0; round < 1500; ++round)
    {
        juce::MemoryBlock b = good;
        auto* bytes = static_cast<unsigned char*> (b.getData());
        // Four kinds of mutation take turns. Kind 0 overwrites one to eight random bytes. Kind 1
        // truncates to a random shorter size. Kind 2 replaces the block with fewer than 64 random
        // bytes. Kind 3 swaps one character of the valid XML text for an XML-significant one and
        // rewraps it.
        const int kind = round % 4;
        if (kind == 0)
            for (int k = 0; k < 1 + (int) (gen() % 8); ++k)
                bytes[gen() % b.getSize()] = (unsigned char) gen();
        else if (kind == 1)
            b.setSize (gen() % b.getSize());
        else if (kind == 2)
        {
            b.setSize (gen() % 64);
            // setSize may move the data, so the loop takes the pointer again before each write.
            for (size_t i = 0; i < b.getSize(); ++i)
                bytes = static_cast<unsigned char*> (b.getData()), bytes[i] = (unsigned char) gen();
        }
        else
        {
            juce::String text = juce::AudioProcessor::getXmlFromBinary (good.getData(), (int) good.getSize())->toString();
            // The text is never empty, since good always parses, so the modulo is safe.
            const int at = (int) (gen() % (unsigned) text.length());
            text = text.substring (0, at) + juce::String::charToString ((juce::juce_wchar) ("<>\"=/ x9\n"[gen() % 9])) + text.substring (at + 1);
            b = rawBlock (text);
        }

        const auto before = saved (p);
        restore (p, b);
        // JUCE's own reader decides whether the block was a KROB document. Only blocks it cannot
        // read, or whose root is not KROB, must leave the state unchanged; a mutated but readable
        // KROB block may change values.
        auto xml = juce::AudioProcessor::getXmlFromBinary (b.getData(), (int) b.getSize());
        if (xml == nullptr || ! xml->hasTagName ("KROB"))
        {
            ASSERT_EQ (saved (p), before) << "round " << round;
        }
        for (auto* prm : p.getParameterTree().processor.getParameters())
            ASSERT_TRUE (std::isfinite (prm->getValue()));
        // Restoring good puts each round back at the same starting state, which before is compared
        // against.
        restore (p, good);
    }
}

// A state carries back a later version's values, but only so many and only short ones, and a
// known value's text only while it is short: whatever the reader takes, the writer then writes
// far inside what the reader takes.
TEST (HostState, CarriesBackOnlyShortValuesOfIdsItDoesNotKnow)
{
    constexpr int most = HostState::maxCarriedValues;
    constexpr int longest = HostState::maxCarriedTextChars;

    juce::XmlElement root ("KROB");
    root.setAttribute ("presetName", "Later");
    auto addParam = [&] (const juce::String& id, const juce::String& value)
    {
        auto* p = root.createNewChildElement ("PARAM");
        p->setAttribute ("id", id);
        p->setAttribute ("value", value);
    };
    // Appends x characters until the text is length characters long.
    const auto pad = [&] (const juce::String& text, int length) { return text + krobtest::repeatedBytes ("x", length - text.length()); };
    // smash's text is one character over the limit and grit's exactly at it. One id and one value
    // are each one over and must be dropped. The loop adds ten more unknown ids than can be
    // carried, each at the limit, and only the first most are expected.
    addParam ("smash", pad ("7.5 ", longest + 1));
    addParam ("grit", pad ("2.25 ", longest));
    addParam (pad ("idTooLong", longest + 1), "1");
    addParam ("valueTooLong", pad ("1", longest + 1));
    std::vector<std::pair<juce::String, juce::String>> expected;
    for (int i = 0; i < most + 10; ++i)
    {
        const auto id = pad ("future" + juce::String (i) + "-", longest);
        addParam (id, "0.5");
        if (i < most)
            expected.emplace_back (id, "0.5");
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);

    KrobProcessor p;
    restore (p, block);
    const auto first = saved (p);
    const auto doc = juce::AudioProcessor::getXmlFromBinary (first.getData(), (int) first.getSize());
    ASSERT_NE (doc, nullptr);

    std::vector<std::pair<juce::String, juce::String>> carried;
    juce::StringPairArray known;
    // Children whose id the tree knows hold parameter values; the others are the values carried
    // back for ids it does not know.
    for (const auto* param : doc->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = param->getStringAttribute ("id");
        if (p.getParameterTree().getParameter (id) != nullptr)
            known.set (id, param->getStringAttribute ("value"));
        else
            carried.emplace_back (id, param->getStringAttribute ("value"));
    }
    EXPECT_EQ (carried, expected) << "the first " << most << " short ones, in order";
    EXPECT_EQ (known["smash"], "7.5") << "a value text too long to carry is written as its number";
    EXPECT_EQ (known["grit"], pad ("2.25 ", longest)) << "a restored value keeps its exact text";
    EXPECT_NEAR (p.getParameterValue ("smash"), 7.5f, 1e-5f);

    KrobProcessor q;
    // A second round trip gives the same bytes, so what is carried back is stable and not trimmed
    // again.
    restore (q, first);
    EXPECT_EQ (saved (q), first);
}

// Every text a state carries at its longest and of the characters JUCE's writer spends the most
// bytes on: the block stays within the worst case worked out for it, far inside the reader's cap,
// and reads back.
TEST (HostState, TheLongestStateItWritesStaysFarInsideTheCap)
{
    const auto longest = HostState::maxCarriedTextChars;
    juce::XmlElement root ("KROB");
    // The name is one character over the preset-name limit and built from the widest character, so
    // the reader must trim it and the writer spends the most bytes on it.
    root.setAttribute ("presetName", krobtest::repeatedBytes (widest, maxPresetNameChars + 1));
    root.setAttribute ("presetBank", "user");
    root.setAttribute ("uiSize", 1.2345678901234567);
    KrobProcessor p;
    auto* midi = root.createNewChildElement ("MIDI");
    int cc = 0;
    // One PARAM and one CC mapping per parameter, with CCs numbered 0 upward in host order. Each
    // value text starts with the parameter's default, so the restored values match what a fresh
    // processor has.
    for (auto* param : p.getParameterTree().processor.getParameters())
    {
        // Every parameter in this processor has an id, so the cast is not checked.
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (param)->getParameterID();
        auto* child = root.createNewChildElement ("PARAM");
        child->setAttribute ("id", id);
        // The number a text begins with is its value; the rest rides along while it is short.
        const auto number = juce::String (dynamic_cast<juce::RangedAudioParameter*> (param)->convertFrom0to1 (param->getDefaultValue()));
        child->setAttribute ("value", number + krobtest::repeatedBytes (widest, longest - number.length()));
        auto* entry = midi->createNewChildElement ("CC");
        entry->setAttribute ("cc", cc++);
        entry->setAttribute ("param", id);
    }
    for (int i = 0; i < HostState::maxCarriedValues; ++i)
    {
        auto* child = root.createNewChildElement ("PARAM");
        // A four-digit index prefix keeps the unknown ids distinct, and the rest of each id and
        // each value is filled to the limit with the widest character.
        child->setAttribute ("id", juce::String (i).paddedLeft ('0', 4) + krobtest::repeatedBytes (widest, longest - 4));
        child->setAttribute ("value", krobtest::repeatedBytes (widest, longest));
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);

    restore (p, block);
    const auto first = saved (p);
    EXPECT_EQ (p.getPlatform().getCurrentPresetName(), krobtest::repeatedBytes (widest, maxPresetNameChars));
    // The mapping from CC 0 being present shows the oversized document was accepted rather than
    // rejected as a whole.
    EXPECT_EQ (p.getPlatform().getMidiLearn().ccOf ("smash"), 0) << "the block was taken";
    // The written block must come within 90 % of the computed worst case, so this input really
    // exercises it, and must not exceed it. It also stays under half the reader's cap.
    EXPECT_GT (first.getSize(), HostState::worstCaseBlockBytes * 9 / 10) << "not the worst case";
    EXPECT_LE (first.getSize(), HostState::worstCaseBlockBytes);
    EXPECT_LT (first.getSize(), ivra::readers::maxHostStateTextBytes / 2);

    KrobProcessor q;
    restore (q, first);
    EXPECT_EQ (saved (q), first);
}

// A user preset whose file name is not UTF-8 (a pack from another system) loads under a name a
// person can read, or, where earlier versions' projects named it by its bytes, under those; the
// state names it so, and a project restored from it finds the same file and saves over it. A
// Latin-1 letter used to give a name that ran into the extension and loaded nothing; a Latin-1
// sign, a name that JUCE's writer changed into one that names no file.
TEST (HostState, AUserPresetWhoseFileNameIsNotUtf8IsFoundAgainAndSavedOver)
{
    const auto folder = presetsFolder();
    struct Case
    {
        std::string bytes;
        juce::String name;
    };
    // Each case pairs the raw bytes of a file name with the name the preset is expected to load
    // and be shown under.
    const Case cases[] = {
        { "Caf\xe9 Room", juce::String::fromUTF8 ("Caf\xc3\xa9 Room") },
        { "Room \xbd", juce::String::fromUTF8 ("Room \xc2\xbd") },
        { "Kick \xed\xa0\x80", krobtest::fromBytes ("Kick \xed\xa0\x80") },
        { "\xf4\x90\x80\x80 Snare", krobtest::fromBytes ("\xf4\x90\x80\x80 Snare") },
        { "\xff\xbf\xbf\xbf", krobtest::fromBytes ("\xff\xbf\xbf\xbf") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.toStdString());
        // Every case starts from an empty folder, so the single-file count at the end is exact.
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        // The path is built from raw bytes and opened with fopen, so the file on disk has exactly
        // those bytes in its name.
        const auto path = folder.getFullPathName().toStdString() + "/" + c.bytes + ".krob";
        auto* f = std::fopen (path.c_str(), "wb");
        ASSERT_NE (f, nullptr);
        std::fputs ("<KROBPRESET smash=\"6.5\"/>", f);
        std::fclose (f);

        KrobProcessor a;
        ASSERT_TRUE (a.getPlatform().loadUserPreset (c.name));
        ASSERT_EQ (a.getPlatform().getCurrentPreset(), (PresetIdentity { c.name, PresetBank::user, 0 }));
        // Remembered by its file: by its name where the name is its file's bytes.
        EXPECT_EQ (recentPresetKeys()[0].toStdString(), userPresetKey ({ c.name, path }).toStdString());
        // The recent key equals the plain list key only in the cases where reading the file's
        // bytes gives back the shown name itself.
        EXPECT_EQ (recentPresetKeys()[0] == presetListKey (true, c.name), krobtest::fromBytes (c.bytes.c_str()) == c.name);

        KrobProcessor b;
        restore (b, saved (a));
        // The name a restored project carries must lead findUserPreset back to the same file, and
        // that file's value 6.5 must be loaded.
        const auto restored = b.getPlatform().getCurrentPresetName();
        EXPECT_EQ (restored.toStdString(), c.name.toStdString());
        ASSERT_TRUE (findUserPreset (restored).has_value());
        EXPECT_EQ (findUserPreset (restored)->path, path);
        EXPECT_NEAR (b.getParameterValue ("smash"), 6.5f, 1e-5f);

        auto* smash = b.getParameterTree().getParameter ("smash");
        smash->setValueNotifyingHost (smash->convertTo0to1 (8.0f));
        // Saving the current user preset must write to the file it was found in, keep its name and
        // create no second file.
        ASSERT_EQ (b.getPlatform().saveCurrentUserPreset(), presetSaved);
        EXPECT_EQ (b.getPlatform().getCurrentPresetName().toStdString(), c.name.toStdString());
        EXPECT_EQ ((double) readPresetFile (*findUserPreset (c.name))->values["smash"], 8.0) << "saved over the same file";
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "and no new one";
    }
}
