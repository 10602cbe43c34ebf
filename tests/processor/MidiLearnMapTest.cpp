/*
 * Tests solbrak::MidiLearnMap against a real KrobProcessor. Helpers build MIDI blocks from raw
 * events and MIDI value trees, and each test drives the map as the plug-in would: arming a learn,
 * scanning blocks where the audio thread would, and applying pending values as a message-thread
 * tick would. The tests then check mappings, parameter values, change messages and gestures. The
 * fixture listens to the map's broadcaster for its whole life, and expectConsistent is the shared
 * invariant check after tables and the thread race.
 */
#include "processor/KrobProcessor.h"
#include "processor/MidiLearnMap.h"

#include "support/AllocationCounter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;
using Mappings = std::vector<std::pair<int, juce::String>>;

// Each event sits one sample after the previous one, so a block keeps its listed order; for
// {cc(21,100), cc(21,30,2)} the positions are 0 and 1.
juce::MidiBuffer block (const std::vector<Bytes>& events)
{
    juce::MidiBuffer midi;
    int position = 0;
    for (const auto& e : events)
        midi.addEvent (e.data(), (int) e.size(), position++);
    return midi;
}

// Control change on a 1-based MIDI channel.
Bytes cc (int controller, int value, int channel = 1)
{
    // The high nibble 0xB marks a control change and the low nibble is the channel minus one:
    // channel 3 gives 0xB2, channel 16 gives 0xBF.
    return { (std::uint8_t) (0xB0 | (channel - 1)), (std::uint8_t) controller, (std::uint8_t) value };
}

// Counts every delivered change callback, so a test can compare how many messages the broadcaster
// sent.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Only gesture begins and ends are counted; the other two callbacks are required overrides left
// empty.
struct GestureCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begun; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ended; }
    int begun = 0, ended = 0;
};

// A void number or param leaves that property out, so entries missing cc or param can be built.
// The type defaults to CC but can be any name.
juce::ValueTree ccChild (const juce::var& number, const juce::var& param, const char* type = "CC")
{
    juce::ValueTree child (type);
    if (! number.isVoid())
        child.setProperty ("cc", number, nullptr);
    if (! param.isVoid())
        child.setProperty ("param", param, nullptr);
    return child;
}

// Wraps the children under a MIDI root, the type toTree is expected to produce.
juce::ValueTree midiTree (std::initializer_list<juce::ValueTree> children)
{
    juce::ValueTree tree ("MIDI");
    for (const auto& c : children)
        tree.appendChild (c, nullptr);
    return tree;
}

// One controller per parameter and one parameter per controller, learnable controllers only.
void expectConsistent (const solbrak::MidiLearnMap& map)
{
    // A failed insert means a second controller maps the same parameter.
    std::set<juce::String> seen;
    for (const auto& [c, id] : map.getMappings())
    {
        EXPECT_GE (c, 0);
        // Controllers 120 to 127 are channel-mode messages, so every mapped controller must lie in
        // 0 to 119.
        EXPECT_LT (c, 120) << id;
        EXPECT_TRUE (seen.insert (id).second) << id << " has more than one controller";
        // The reverse lookup must agree with the listed mapping.
        EXPECT_EQ (map.ccOf (id), c) << id;
    }
}
} // namespace

class MidiLearnMapTest : public ::testing::Test
{
protected:
    // Registered for the fixture's whole life; the destructor removes it before map and changes
    // are destroyed.
    MidiLearnMapTest() { map.changes.addChangeListener (&changes); }
    ~MidiLearnMapTest() override { map.changes.removeChangeListener (&changes); }

    float normalised (const char* id) { return processor.getParameterTree().getParameter (id)->getValue(); }

    // Arms the id, then scans one control change on channel 1, which the tests expect to complete
    // the learn.
    void learn (const char* id, int controller, int value = 0)
    {
        map.arm (id);
        map.scanMidi (block ({ cc (controller, value) }));
    }

    // Change messages the action causes, as the message loop delivers them.
    int messagesFrom (const std::function<void()>& action)
    {
        // Flushes messages from earlier steps first, so only the action's own broadcasts are
        // counted.
        map.changes.dispatchPendingMessages();
        changes.count = 0;
        action();
        // Change messages arrive asynchronously on the message loop, so the loop runs before
        // counting.
        krobtest::pumpMessages (20);
        return changes.count;
    }

    KrobProcessor processor;
    // Declared after processor, so the processor exists when the map is built from it.
    solbrak::MidiLearnMap map { processor };
    ChangeCounter changes;
};

TEST_F (MidiLearnMapTest, ParametersAreNamedByTheirIdInHostOrder)
{
    // Indices follow the processor's parameter order: 0 is smash, 9 bypass and 37 sclisten, the
    // last. 38 and -1 fall outside and give an empty id.
    EXPECT_EQ (map.parameterIdAt (0), "smash");
    EXPECT_EQ (map.parameterIdAt (9), "bypass");
    EXPECT_EQ (map.parameterIdAt (37), "sclisten");
    EXPECT_EQ (map.parameterIdAt (38), "");
    EXPECT_EQ (map.parameterIdAt (-1), "");

    EXPECT_EQ (map.indexOfParameter ("smash"), 0);
    EXPECT_EQ (map.indexOfParameter ("sideSmash"), 24);
    EXPECT_EQ (map.indexOfParameter ("Smash"), -1) << "ids are case-sensitive";
    EXPECT_EQ (map.indexOfParameter ("nosuch"), -1);
    EXPECT_EQ (map.indexOfParameter (""), -1);
    EXPECT_EQ (map.ccOf ("nosuch"), -1);
}

TEST_F (MidiLearnMapTest, LearnedControllerMovesTheParameterToItsSnappedValueWithinOneTick)
{
    struct Case { const char* id; int controller, value, channel; float expected; };
    // Each case learns one parameter from a controller on a given channel and gives the normalised
    // value expected after snapping; for continuous smash, 64 gives 64/127.
    const Case cases[] = {
        { "smash", 21, 64, 3, 64.0f / 127.0f },
        { "stmode", 22, 64, 16, 0.5f }, // 1.008 of LINK, L/R, M/S snaps to L/R
        { "range", 23, 10, 1, 0.0f },   // MID falls to NEAR
        { "bypass", 24, 70, 9, 1.0f },
        { "div", 25, 127, 2, 1.0f },
        { "bite", 26, 0, 5, 0.0f },
    };
    for (const auto& c : cases)
    {
        map.arm (c.id);
        EXPECT_EQ (map.learnTargetId(), c.id);

        // The scan stands in for the audio thread, so it must complete the learn without
        // broadcasting.
        EXPECT_EQ (messagesFrom ([&] { map.scanMidi (block ({ cc (c.controller, c.value, c.channel) })); }), 0)
            << c.id << ": the audio thread never broadcasts";
        EXPECT_EQ (map.learnTargetId(), "") << c.id;
        EXPECT_EQ (map.ccOf (c.id), c.controller) << c.id;

        changes.count = 0;
        // applyPending returns how many parameters it moved; the learning message's own value
        // counts, so one parameter moves.
        EXPECT_EQ (map.applyPending(), 1) << c.id;
        // The editor hears of the completed learn only after the tick, through the message loop.
        EXPECT_TRUE (krobtest::pumpUntil ([&] { return changes.count > 0; }, 1000)) << c.id << ": editor not told";
        EXPECT_NEAR (normalised (c.id), c.expected, 1e-6f) << c.id;
    }
    expectConsistent (map);
    EXPECT_EQ (map.getMappings().size(), std::size (cases));
}

TEST_F (MidiLearnMapTest, OwnershipTable)
{
    // A step either arms a parameter or hands one block of raw MIDI events to the scan.
    struct Step { const char* arm; std::vector<Bytes> events; };
    // expected is the full mapping list; target is the id still armed afterwards, empty when no
    // learn stays open.
    struct Case { const char* name; std::vector<Step> steps; Mappings expected; const char* target; };
    const Case cases[] = {
        { "stealing", { { "smash", {} }, { nullptr, { cc (21, 64, 3) } }, { "grit", {} }, { nullptr, { cc (21, 5) } } },
          { { 21, "grit" } }, "" },
        { "relearning", { { "smash", {} }, { nullptr, { cc (21, 64) } }, { "smash", {} }, { nullptr, { cc (22, 64) } } },
          { { 22, "smash" } }, "" },
        { "two parameters keep their own controllers",
          { { "smash", {} }, { nullptr, { cc (21, 1) } }, { "grit", {} }, { nullptr, { cc (22, 1) } } },
          { { 21, "smash" }, { 22, "grit" } }, "" },
        { "channel-mode controllers leave the learn open",
          { { "smash", {} }, { nullptr, { cc (120, 0), cc (121, 0, 16), cc (127, 0, 5) } } }, {}, "smash" },
        { "the learn completes at the next usable controller",
          { { "smash", {} }, { nullptr, { cc (123, 0), cc (5, 10) } } }, { { 5, "smash" } }, "" },
        { "short and non-controller messages are ignored",
          { { "smash", {} },
            { nullptr,
              { { 0xB0, 21 }, { 0x90, 60, 100 }, { 0xA0, 21, 64 }, { 0xE0, 0, 64 }, { 0xC0, 21 }, { 0xD0, 64 },
                { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 } } } },
          {}, "smash" },
        { "the channel is ignored",
          { { "smash", {} }, { nullptr, { cc (7, 64, 1) } }, { "grit", {} }, { nullptr, { cc (7, 64, 16) } } },
          { { 7, "grit" } }, "" },
        { "arming again replaces the target", { { "smash", {} }, { "grit", {} }, { nullptr, { cc (21, 64) } } },
          { { 21, "grit" } }, "" },
        { "one learn per arm", { { "smash", {} }, { nullptr, { cc (21, 64), cc (22, 64) } } }, { { 21, "smash" } }, "" },
        { "unknown ids arm nothing", { { "nosuch", {} }, { nullptr, { cc (21, 64) } } }, {}, "" },
    };
    // In the stealing case, smash learns 21 from channel 3, then grit learns 21 from channel 1 and
    // takes it over, leaving only {21, grit}.
    for (const auto& c : cases)
    {
        // Each case gets a fresh map on the fixture's processor, so no mapping leaks between
        // cases.
        solbrak::MidiLearnMap m { processor };
        for (const auto& step : c.steps)
        {
            // A non-null arm marks an arm step; otherwise the step's events are scanned as one
            // block.
            if (step.arm != nullptr)
                m.arm (step.arm);
            else
                m.scanMidi (block (step.events));
        }
        EXPECT_EQ (m.getMappings(), c.expected) << c.name;
        EXPECT_EQ (m.learnTargetId(), c.target) << c.name;
        expectConsistent (m);
    }
}

TEST_F (MidiLearnMapTest, LastValueInABlockWinsAndTheLearningMessageCounts)
{
    // The learning value 10 also moves smash to 10/127 at the first apply.
    learn ("smash", 21, 10);
    EXPECT_EQ (map.applyPending(), 1);
    EXPECT_NEAR (normalised ("smash"), 10.0f / 127.0f, 1e-6f);

    // All three values are for controller 21, on channels 1, 2 and 16. Only the last, 90, reaches
    // the parameter, and the channel plays no part.
    map.scanMidi (block ({ cc (21, 100), cc (21, 30, 2), cc (21, 90, 16) }));
    EXPECT_EQ (map.applyPending(), 1);
    EXPECT_NEAR (normalised ("smash"), 90.0f / 127.0f, 1e-6f);

    // Values from separate blocks before one tick collapse too: 20 is overwritten by 50.
    map.scanMidi (block ({ cc (21, 20) }));
    map.scanMidi (block ({ cc (21, 50) }));
    EXPECT_EQ (map.applyPending(), 1) << "two blocks between ticks move the parameter once";
    EXPECT_NEAR (normalised ("smash"), 50.0f / 127.0f, 1e-6f);

    EXPECT_EQ (map.applyPending(), 0) << "a value is applied once";
    // Controller 22 has no mapping, so its value is dropped.
    map.scanMidi (block ({ cc (22, 127) }));
    EXPECT_EQ (map.applyPending(), 0) << "unmapped controllers move nothing";
}

TEST_F (MidiLearnMapTest, ValueForAControllerClearedBeforeTheTickIsDropped)
{
    struct Case { const char* name; std::function<void (solbrak::MidiLearnMap&)> clear; };
    const Case cases[] = {
        { "forget", [] (solbrak::MidiLearnMap& m) { m.forget ("smash"); } },
        { "clearAll", [] (solbrak::MidiLearnMap& m) { m.clearAll(); } },
        { "fromTree", [] (solbrak::MidiLearnMap& m) { m.fromTree (midiTree ({})); } },
    };
    // Read once before all cases: each must leave smash here, since the stored 127 is never
    // applied.
    const float before = normalised ("smash");
    for (const auto& c : cases)
    {
        solbrak::MidiLearnMap m { processor };
        m.fromTree (midiTree ({ ccChild (21, "smash") }));
        m.scanMidi (block ({ cc (21, 127) }));
        // The clear falls between the scan and the tick, as if the message thread cleared while a
        // value waited.
        c.clear (m);
        EXPECT_EQ (m.applyPending(), 0) << c.name;
        EXPECT_EQ (normalised ("smash"), before) << c.name;
    }
}

TEST_F (MidiLearnMapTest, ChangeMessagesOnlyWhenSomethingChanged)
{
    using Action = std::function<void (solbrak::MidiLearnMap&)>;
    // setup runs before counting starts; messages is what the action alone must cause.
    struct Case { const char* name; Action setup, action; int messages; };
    const Action nothing = [] (solbrak::MidiLearnMap&) {};
    const Action mapSmash = [] (solbrak::MidiLearnMap& m) { m.fromTree (midiTree ({ ccChild (21, "smash") })); };
    const Action armSmash = [] (solbrak::MidiLearnMap& m) { m.arm ("smash"); };
    // Arming, cancelling an open learn, forgetting a real mapping, every clearAll (even on an
    // empty map) and every restore broadcast. No-ops and plain value moves do not.
    const Case cases[] = {
        { "arm", nothing, armSmash, 1 },
        { "arm an unknown id", nothing, [] (solbrak::MidiLearnMap& m) { m.arm ("nosuch"); }, 0 },
        { "cancel while armed", armSmash, [] (solbrak::MidiLearnMap& m) { m.cancelLearn(); }, 1 },
        { "cancel while idle", nothing, [] (solbrak::MidiLearnMap& m) { m.cancelLearn(); }, 0 },
        { "forget a mapped parameter", mapSmash, [] (solbrak::MidiLearnMap& m) { m.forget ("smash"); }, 1 },
        { "forget an unmapped parameter", mapSmash, [] (solbrak::MidiLearnMap& m) { m.forget ("grit"); }, 0 },
        { "forget an unknown id", mapSmash, [] (solbrak::MidiLearnMap& m) { m.forget ("nosuch"); }, 0 },
        { "clear all", mapSmash, [] (solbrak::MidiLearnMap& m) { m.clearAll(); }, 1 },
        { "clear an empty map", nothing, [] (solbrak::MidiLearnMap& m) { m.clearAll(); }, 1 },
        { "controller values alone", mapSmash,
          [] (solbrak::MidiLearnMap& m)
          {
              // Mapped values move smash but change no mapping, so no message is expected.
              m.scanMidi (block ({ cc (21, 99) }));
              m.applyPending();
          },
          0 },
        { "a completed learn", armSmash,
          [] (solbrak::MidiLearnMap& m)
          {
              // Here the scan completes the armed learn, the one expected message; the value it
              // then moves adds none.
              m.scanMidi (block ({ cc (21, 99) }));
              m.applyPending();
          },
          1 },
        { "restore", nothing, [] (solbrak::MidiLearnMap& m) { m.fromTree (juce::ValueTree()); }, 1 },
    };
    for (const auto& c : cases)
    {
        solbrak::MidiLearnMap m { processor };
        ChangeCounter counter;
        m.changes.addChangeListener (&counter);
        c.setup (m);
        // Setup's messages are delivered before the reset, so they are not charged to the action.
        m.changes.dispatchPendingMessages();
        counter.count = 0;
        c.action (m);
        krobtest::pumpMessages (20);
        EXPECT_EQ (counter.count, c.messages) << c.name;
        // counter is destroyed before m at the end of the iteration, so it is removed first.
        m.changes.removeChangeListener (&counter);
    }
}

TEST_F (MidiLearnMapTest, ForgetAndClearAllRemoveTheirMappings)
{
    // Each learn scans value 0, so smash, grit and tone get controllers 21, 22 and 23.
    learn ("smash", 21);
    learn ("grit", 22);
    learn ("tone", 23);

    map.forget ("grit");
    EXPECT_EQ (map.getMappings(), (Mappings { { 21, "smash" }, { 23, "tone" } }));
    EXPECT_EQ (map.ccOf ("grit"), -1);

    // An open learn checks that clearAll closes it too.
    map.arm ("floor");
    map.clearAll();
    EXPECT_TRUE (map.getMappings().empty());
    EXPECT_EQ (map.learnTargetId(), "") << "clearing everything also closes the learn";
}

TEST_F (MidiLearnMapTest, TreeRoundTripThroughTheStateXml)
{
    // Even an empty map yields a MIDI tree, with no children.
    EXPECT_EQ (map.toTree().getType().toString(), "MIDI");
    EXPECT_EQ (map.toTree().getNumChildren(), 0);

    // Learned out of order; the tree is expected to list children by controller number (5, 21,
    // 64), not by learn order.
    learn ("stmode", 64);
    learn ("grit", 5);
    learn ("smash", 21);
    const auto tree = map.toTree();
    ASSERT_EQ (tree.getNumChildren(), 3);
    const Mappings expected { { 5, "grit" }, { 21, "smash" }, { 64, "stmode" } };
    for (int i = 0; i < 3; ++i)
    {
        const auto child = tree.getChild (i);
        EXPECT_EQ (child.getType().toString(), "CC");
        // The live tree holds cc as an int; after the XML trip it is a string, which fromTree must
        // accept.
        EXPECT_TRUE (child.getProperty ("cc").isInt());
        EXPECT_EQ ((int) child.getProperty ("cc"), expected[(size_t) i].first);
        EXPECT_EQ (child.getProperty ("param").toString(), expected[(size_t) i].second);
    }

    // The host state holds text: the numbers come back as strings.
    const auto xml = tree.createXml();
    ASSERT_NE (xml, nullptr);
    solbrak::MidiLearnMap restored { processor };
    restored.fromTree (juce::ValueTree::fromXml (*xml));
    EXPECT_EQ (restored.getMappings(), expected);
    // Saving the restored map gives an equivalent tree, so save and load is stable.
    EXPECT_TRUE (restored.toTree().isEquivalentTo (tree));
}

TEST_F (MidiLearnMapTest, RestoreSkipsBadEntriesAndLaterChildrenWin)
{
    // The earlier mapping and open learn show that a restore replaces the map and closes the
    // learn.
    map.fromTree (midiTree ({ ccChild (50, "mix") }));
    map.arm ("floor");

    map.fromTree (midiTree ({
        ccChild (130, "sideSmash"),           // not a learnable controller
        ccChild (120, "core"),                // channel mode
        ccChild (-1, "sideTone"),
        ccChild (10, "nosuch"),               // unknown parameter
        ccChild (12, "Grit"),                 // ids are case-sensitive
        ccChild ({}, "grit"),                 // no "cc"
        ccChild (11, {}),                     // no "param"
        ccChild (119, "tone"),
        ccChild ("33", "bloom"),              // as the state XML gives it
        ccChild (3, "floor", "Whatever"),     // any child type counts
        ccChild (1, "smash"), ccChild (2, "smash"),  // the later controller wins the parameter
        ccChild (4, "mix"), ccChild (4, "output"),   // the later parameter wins the controller
        ccChild (1e30, "sideCore"),
    }));
    // Of fifteen entries, five survive: smash keeps 2, output takes 4, 33 parses from its string,
    // floor counts under another child type, and 119 is the highest learnable controller.
    EXPECT_EQ (map.getMappings(),
               (Mappings { { 2, "smash" }, { 3, "floor" }, { 4, "output" }, { 33, "bloom" }, { 119, "tone" } }));
    EXPECT_EQ (map.ccOf ("mix"), -1) << "the map is replaced, not merged";
    EXPECT_EQ (map.learnTargetId(), "") << "a restore closes the learn";
    expectConsistent (map);

    // An invalid tree still counts as a restore.
    map.fromTree (juce::ValueTree());
    EXPECT_TRUE (map.getMappings().empty()) << "an invalid tree still empties the map";
}

TEST_F (MidiLearnMapTest, ValueAtTheCurrentValueOpensNoGesture)
{
    // smash is set to 64/127, so controller value 64 lands on its current value.
    map.fromTree (midiTree ({ ccChild (1, "stmode"), ccChild (2, "smash"), ccChild (3, "range") }));
    auto* smash = processor.getParameterTree().getParameter ("smash");
    smash->setValueNotifyingHost (64.0f / 127.0f);

    GestureCounter gestures;
    processor.addListener (&gestures);
    struct Case { int controller, value, moved; };
    // moved is both the expected apply count and the number of gesture begins and ends; a value
    // that snaps to the current value opens no gesture.
    const Case cases[] = {
        { 1, 0, 0 },   // already LINK
        { 1, 20, 0 },  // snaps back to LINK
        { 2, 64, 0 },  // the value smash already holds
        { 3, 64, 0 },  // snaps to MID, the default
        { 2, 65, 1 },
        { 1, 127, 1 },
    };
    for (const auto& c : cases)
    {
        // Reset per case, so each case counts only its own gestures.
        gestures.begun = gestures.ended = 0;
        map.scanMidi (block ({ cc (c.controller, c.value) }));
        EXPECT_EQ (map.applyPending(), c.moved) << "cc " << c.controller << " value " << c.value;
        EXPECT_EQ (gestures.begun, c.moved) << "cc " << c.controller << " value " << c.value;
        EXPECT_EQ (gestures.ended, c.moved) << "cc " << c.controller << " value " << c.value;
    }
    processor.removeListener (&gestures);
}

TEST_F (MidiLearnMapTest, ScanAllocatesNothing)
{
    // A note, a channel-mode controller that must be skipped, then controller 21 on channel 4,
    // which completes the smash learn.
    const auto learnBlock = block ({ { 0x90, 60, 100 }, cc (120, 0), cc (21, 64, 4) });
    std::vector<Bytes> busy;
    // Every fifth event is a note; the rest cycle through all 128 controllers and 16 channels. For
    // example, i = 158 gives controller 30 on channel 15, which is mapped to grit.
    for (int i = 0; i < 256; ++i)
        busy.push_back (i % 5 == 0 ? Bytes { 0x90, 60, 1 } : cc (i % 128, i % 128, 1 + i % 16));
    const auto busyBlock = block (busy);
    // The setup lies outside the measured scope, so its own allocations are not counted.
    map.fromTree (midiTree ({ ccChild (30, "grit"), ccChild (40, "tone") }));
    map.arm ("smash");

    int allocations = 0;
    {
        // Counts only this thread's allocations until count is read.
        krobtest::AllocationCounter scope;
        map.scanMidi (learnBlock);
        map.scanMidi (busyBlock);
        allocations = scope.count();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (map.ccOf ("smash"), 21) << "the learn completed inside the measured scan";
}

// Meant to be run under ThreadSanitizer as well: the audio thread learns and stores values while the
// message thread arms, forgets, clears and applies.
TEST_F (MidiLearnMapTest, AudioThreadRacingTheMessageThreadKeepsTheMapConsistent)
{
    std::vector<juce::MidiBuffer> blocks;
    // Each block holds a learnable controller, a channel-mode one, a second learnable one and a
    // note. Block 3, for example, uses 21 on channel 4, then 123, then 44.
    for (int b = 0; b < 16; ++b)
        blocks.push_back (block ({ cc ((b * 7) % 120, b * 8, 1 + b), cc (120 + b % 8, 0), cc ((b * 13 + 5) % 120, 127 - b),
                                   { 0x90, 60, 100 } }));

    std::atomic<bool> started { false }, stop { false };
    std::thread audio ([&]
    {
        // The message thread waits for this flag, so both threads are running when the race
        // starts.
        started = true;
        // The count bounds the loop; stop ends it once the message side is done.
        for (int i = 0; i < 2'000'000 && ! stop.load(); ++i)
            map.scanMidi (blocks[(size_t) i % blocks.size()]);
    });
    while (! started.load())
        std::this_thread::yield();

    const char* ids[] = { "smash", "grit", "tone", "floor", "mix", "output" };
    int sawMappings = 0;
    for (int i = 0; i < 20000; ++i)
    {
        const char* id = ids[(size_t) i % std::size (ids)];
        // i % 6 also indexes ids, so arm always targets smash or floor, forget always grit, and
        // ccOf always mix.
        switch (i % 6)
        {
            case 0: case 3: map.arm (id); break;
            case 1: map.forget (id); break;
            case 2: map.applyPending(); break;
            case 4: sawMappings += map.getMappings().empty() ? 0 : 1; (void) map.ccOf (id); break;
            // clearAll runs only where i leaves 5 modulo both 6 and 97, every 582nd pass from 5;
            // other passes cancel the learn.
            default: if (i % 97 == 5) map.clearAll(); else map.cancelLearn(); break;
        }
    }
    stop = true;
    audio.join();
    krobtest::pumpMessages (20);

    // At least one read must have seen a mapping, showing that learns completed during the race.
    EXPECT_GT (sawMappings, 0) << "no learn completed during the race";
    expectConsistent (map);

    // Still fully working afterwards.
    map.clearAll();
    // The map must still learn after the race: value 127 on controller 77 puts grit at 1.0.
    learn ("grit", 77, 127);
    EXPECT_EQ (map.getMappings(), (Mappings { { 77, "grit" } }));
    map.applyPending();
    EXPECT_EQ (normalised ("grit"), 1.0f);
}
