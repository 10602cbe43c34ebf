/*
 * Drives KrobProcessor the way a host does: parameters are set through the host-notifying path in
 * their own units, then the tests check the readParams() snapshot, reported latency, bus layout
 * answers, the clip lamp time and process-wide counters. Some reactions to a parameter change are
 * posted to the message thread, so those tests pump messages until the expected state appears
 * instead of checking at once. The stereo-edit tests run in order on one processor, and each step
 * starts from the values the step before it left.
 */
#include "processor/KrobProcessor.h"
#include "presets/UserPresetCache.h"
#include "processor/ParameterLayout.h"

#include "support/AllocationCounter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
// Converts a value in the parameter's own range to 0..1 and sets it with setValueNotifyingHost, so
// listeners on the parameter react as they would to host automation.
void setReal (KrobProcessor& p, const char* id, float value)
{
    auto* prm = p.getParameterTree().getParameter (id);
    prm->setValueNotifyingHost (prm->convertTo0to1 (value));
}

// Reads the value back in the parameter's own units, not normalised.
float real (KrobProcessor& p, const char* id) { return p.getParameterValue (id); }

// A play head that reports only a tempo; leaving bpm empty stands for a host that gives none.
struct TempoHead : juce::AudioPlayHead
{
    juce::Optional<double> bpm;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        return info;
    }
};

// One stereo block filled with a constant, with no MIDI; the tests call it so that processBlock
// reads the play head and acts on the parameters just set.
void runBlock (KrobProcessor& p, int samples = 256, float value = 0.0f)
{
    juce::AudioBuffer<float> buffer (2, samples);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, samples);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}
} // namespace

TEST (Processor, OversamplingFactorRule)
{
    // os is the oversampling choice, render the offline render choice and factor the expected
    // multiplier. In realtime os 0..3 gives 1, 2, 4, 8 and render is ignored; offline, render 1 or
    // 2 gives 4 or 8 in these rows and render 0 keeps os; zerolat gives 1 in every row where it is
    // on.
    struct Case { int os, render; bool zerolat, offline; int factor; };
    const Case cases[] = {
        { 0, 0, false, false, 1 }, { 1, 0, false, false, 2 }, { 2, 0, false, false, 4 }, { 3, 0, false, false, 8 },
        { 1, 2, false, false, 2 }, { 1, 2, false, true, 8 },  { 1, 1, false, true, 4 },  { 3, 0, false, true, 8 },
        { 0, 1, false, true, 4 },  { 3, 2, true, false, 1 },  { 1, 2, true, true, 1 },
    };
    KrobProcessor p;
    for (const auto& c : cases)
    {
        setReal (p, "os", (float) c.os);
        setReal (p, "render", (float) c.render);
        setReal (p, "zerolat", c.zerolat ? 1.0f : 0.0f);
        // The render choice only takes effect once the processor is told it runs offline.
        p.setNonRealtime (c.offline);
        EXPECT_EQ (p.readParams().oversampling, c.factor)
            << "os " << c.os << " render " << c.render << " zerolat " << c.zerolat << " offline " << c.offline;
    }
}

TEST (Processor, SyncTimeFollowsTheHostTempoWithinItsLimits)
{
    // div and mode are the division choices; seconds is the expected syncTimeSec. The 10 and 1000
    // BPM rows expect 3.0 s and 0.15 s, the limits this test is named for.
    struct Case { double bpm; int div, mode; float seconds; };
    const Case cases[] = {
        { 120.0, 1, 1, 0.375f }, { 100.0, 0, 2, 0.4f }, { 10.0, 0, 0, 3.0f },
        { 1000.0, 0, 0, 0.15f }, { 60.0, 3, 0, 0.125f }, { 90.0, 2, 1, 0.25f },
    };
    KrobProcessor p;
    TempoHead head;
    p.setPlayHead (&head);
    // Before any block, nothing has been read from the play head yet, hence the default check
    // below.
    p.prepareToPlay (48000.0, 256);
    EXPECT_NEAR (p.readParams().syncTimeSec, 0.25f, 1e-6f) << "120 BPM until the host says otherwise";
    for (const auto& c : cases)
    {
        head.bpm = c.bpm;
        setReal (p, "div", (float) c.div);
        setReal (p, "divmode", (float) c.mode);
        runBlock (p);
        EXPECT_NEAR (p.readParams().syncTimeSec, c.seconds, 1e-5f) << c.bpm;
    }

    // Tempo 0 or no tempo at all leaves the last one in force.
    head.bpm = 100.0;
    setReal (p, "div", 0.0f);
    setReal (p, "divmode", 0.0f);
    runBlock (p);
    // Tempo 0 runs a block like any other, so the check below shows it was ignored.
    head.bpm = 0.0;
    runBlock (p);
    EXPECT_DOUBLE_EQ (p.getHostBpm(), 100.0);
    head.bpm = {};
    runBlock (p);
    EXPECT_DOUBLE_EQ (p.getHostBpm(), 100.0);
    // head was declared after p and is destroyed first, so the processor must not be left pointing
    // at it.
    p.setPlayHead (nullptr);
}

TEST (Processor, BusLayouts)
{
    using CS = juce::AudioChannelSet;
    // Only a matching mono or stereo pair with no second input bus is accepted; a sidechain bus,
    // mixed widths and 5.1 are refused.
    struct Case { CS in, out; bool sidechain; bool ok; };
    const Case cases[] = {
        { CS::stereo(), CS::stereo(), false, true }, { CS::mono(), CS::mono(), false, true },
        { CS::mono(), CS::stereo(), false, false },  { CS::stereo(), CS::mono(), false, false },
        { CS::stereo(), CS::stereo(), true, false }, { CS::create5point1(), CS::create5point1(), false, false },
    };
    KrobProcessor p;
    for (const auto& c : cases)
    {
        // The layout is built by hand so that the sidechain case can add a second input bus.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        if (c.sidechain)
            layout.inputBuses.add (CS::stereo());
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.ok) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (Processor, StereoEditCopiesBetweenTheTwins)
{
    KrobProcessor p;
    // Distinct values for each parameter, so every copy below can be told apart.
    setReal (p, "smash", 7.0f);
    setReal (p, "range", 2.0f);
    setReal (p, "bite", 3.3f);
    setReal (p, "output", -4.5f);

    // "R / Side" with the split off and LINK: copy main into side, split on, L/R.
    setReal (p, "stereoEdit", 2.0f);
    EXPECT_NEAR (real (p, "sideSmash"), 7.0f, 1e-4f);
    EXPECT_NEAR (real (p, "sideRange"), 2.0f, 1e-4f);
    EXPECT_NEAR (real (p, "sideBite"), 3.3f, 1e-3f);
    EXPECT_NEAR (real (p, "sideOutput"), -4.5f, 1e-4f);
    EXPECT_EQ (real (p, "stereoSplit"), 1.0f);
    EXPECT_EQ (real (p, "stmode"), 1.0f);

    // Edits to the side, then "Both": the side values come back into the main ones, split off.
    setReal (p, "sideSmash", 2.0f);
    setReal (p, "sideMix", 40.0f);
    setReal (p, "stereoEdit", 1.0f);
    EXPECT_NEAR (real (p, "smash"), 2.0f, 1e-4f);
    EXPECT_NEAR (real (p, "mix"), 40.0f, 1e-3f);
    EXPECT_EQ (real (p, "stereoSplit"), 0.0f);

    // "L / Mid" while the split is already on copies nothing but still leaves LINK.
    setReal (p, "stmode", 0.0f);
    setReal (p, "stereoSplit", 1.0f);
    setReal (p, "sideSmash", 9.0f);
    setReal (p, "stereoEdit", 0.0f);
    EXPECT_NEAR (real (p, "sideSmash"), 9.0f, 1e-4f);
    EXPECT_EQ (real (p, "stmode"), 1.0f);

    // "Both" after "L / Mid" does not copy the side back.
    setReal (p, "stereoEdit", 1.0f);
    EXPECT_NEAR (real (p, "smash"), 2.0f, 1e-4f);
    EXPECT_EQ (real (p, "stereoSplit"), 0.0f);
}

TEST (Processor, StereoEditFromAnotherThreadRunsOnTheMessageThread)
{
    // The choice is recorded at once (the index reads 2), while the copying and the split wait for
    // the message thread.
    KrobProcessor p;
    setReal (p, "smash", 6.0f);
    std::thread automation ([&] { setReal (p, "stereoEdit", 2.0f); });
    automation.join();
    EXPECT_EQ (p.getStereoEditIndex(), 2);
    EXPECT_EQ (real (p, "stereoSplit"), 0.0f) << "nothing written on the automation thread";
    // pumpUntil runs the message loop until the condition holds or its limit of 1000 runs out.
    EXPECT_TRUE (krobtest::pumpUntil ([&] { return real (p, "stereoSplit") == 1.0f; }, 1000));
    EXPECT_NEAR (real (p, "sideSmash"), 6.0f, 1e-4f);
}

TEST (Processor, StereoEditPostedToADestroyedProcessorIsDropped)
{
    // Held on the heap so it can be destroyed while the call posted from the other thread is still
    // queued.
    auto p = std::make_unique<KrobProcessor>();
    std::thread automation ([&] { setReal (*p, "stereoEdit", 0.0f); });
    automation.join();
    p.reset();
    krobtest::pumpMessages (50); // would crash or touch freed memory if the call were still queued
    SUCCEED();
}

// A choice of "stereoEdit" made off the message thread and not yet acted on when a host state is
// restored belongs to the state the restore replaced, as a program change not yet carried out
// does: the restored values stay as saved.
TEST (Processor, ARestoreDropsAStereoEditChoiceNotYetActedOn)
{
    KrobProcessor source;
    setReal (source, "smash", 9.0f);
    setReal (source, "sideSmash", 2.0f);
    juce::MemoryBlock block;
    source.getStateInformation (block);

    KrobProcessor p;
    std::thread host ([&] { setReal (p, "stereoEdit", 2.0f); }); // copies, split on and L/R, once acted on
    host.join();
    // No messages were pumped between the choice and the restore, so the posted choice is still
    // queued here.
    p.setStateInformation (block.getData(), (int) block.getSize());
    krobtest::pumpMessages (50);

    // The last pair expects stereoEdit 1, which is what source saved, since source never changed
    // it.
    for (auto [id, value] : { std::pair { "smash", 9.0f }, { "sideSmash", 2.0f }, { "stereoSplit", 0.0f }, { "stmode", 0.0f }, { "stereoEdit", 1.0f } })
        EXPECT_EQ (real (p, id), value) << id;

    // Choices after the restore are acted on again.
    std::thread later ([&] { setReal (p, "stereoEdit", 2.0f); });
    later.join();
    EXPECT_TRUE (krobtest::pumpUntil ([&] { return real (p, "stereoSplit") == 1.0f; }, 1000));
    // 9 is the restored smash, so the later choice copied the restored values, not the ones from
    // before the restore.
    EXPECT_NEAR (real (p, "sideSmash"), 9.0f, 1e-4f);
}

TEST (Processor, ReportedLatencyFollowsTheFactor)
{
    KrobProcessor p;
    p.prepareToPlay (48000.0, 256);
    // 16 samples at the default setting, the same report the os 1 row expects below.
    EXPECT_EQ (p.getLatencySamples(), 16);
    struct Case { int os; bool zerolat; int latency; };
    for (const Case& c : { Case { 3, false, 28 }, Case { 2, false, 24 }, Case { 0, false, 0 }, Case { 3, true, 0 }, Case { 1, false, 16 } })
    {
        setReal (p, "os", (float) c.os);
        setReal (p, "zerolat", c.zerolat ? 1.0f : 0.0f);
        runBlock (p);
        // Waits for the report instead of checking right after the block, so the new latency may
        // reach the host through the message loop.
        EXPECT_TRUE (krobtest::pumpUntil ([&] { return p.getLatencySamples() == c.latency; }, 500))
            << "os " << c.os << " zerolat " << c.zerolat << " reported " << p.getLatencySamples();
    }
}

TEST (Processor, ListenModesExcludeEachOther)
{
    KrobProcessor p;
    // setListenMode turns one mode on and the other off; setting the raw parameter below skips
    // that, which is why the snapshot has to settle the conflict.
    p.setListenMode ("sclisten", true);
    EXPECT_EQ (real (p, "sclisten"), 1.0f);
    p.setListenMode ("delta", true);
    EXPECT_EQ (real (p, "delta"), 1.0f);
    EXPECT_EQ (real (p, "sclisten"), 0.0f);

    // Both on (e.g. by automation): delta wins in the snapshot.
    setReal (p, "sclisten", 1.0f);
    EXPECT_TRUE (p.readParams().delta);
    EXPECT_FALSE (p.readParams().scListen);

    p.clearListenModes();
    EXPECT_EQ (real (p, "delta"), 0.0f);
    EXPECT_EQ (real (p, "sclisten"), 0.0f);
}

TEST (Processor, ClipLampLightsForOneSecondAfterAHotBlock)
{
    KrobProcessor p;
    // Mix 0 and factor 1 make the output follow the input level, so the input alone decides
    // whether the lamp lights.
    setReal (p, "mix", 0.0f);
    setReal (p, "os", 0.0f);
    p.prepareToPlay (48000.0, 256);
    runBlock (p, 256, 0.5f);
    // 0 means the lamp has never been lit; a block at 0.5 keeps it that way.
    EXPECT_EQ (p.clipLampUntilMs.load(), 0.0);
    const double before = juce::Time::getMillisecondCounterHiRes();
    runBlock (p, 256, 0.99f);
    const double until = p.clipLampUntilMs.load();
    // The two bounds show the lamp time is set during the block to the current counter plus one
    // second.
    EXPECT_GE (until, before + 1000.0);
    EXPECT_LE (until, juce::Time::getMillisecondCounterHiRes() + 1000.0);
}

TEST (Processor, ProcessBlockAllocatesNothingAndStaysFinite)
{
    KrobProcessor p;
    // Settings that turn on many processing paths at once, oversampling at its highest.
    for (auto [id, v] : { std::pair { "floor", 8.0f }, { "core", 7.0f }, { "schpf", 120.0f }, { "lowkeep", 80.0f },
                          { "stmode", 2.0f }, { "stereoSplit", 1.0f }, { "sideSmash", 9.0f }, { "tone", -3.0f },
                          { "sync", 1.0f }, { "os", 3.0f } })
        setReal (p, id, v);
    p.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    std::size_t allocations = 0;
    bool finite = true, subnormal = false;
    for (int block = 0; block < 400; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, block < 20 ? 20.0f * (float) std::sin (0.05 * (i + ch)) : 0.0f);

        if (block == 100)
            setReal (p, "os", 1.0f); // a factor switch mid-stream must not allocate either
        {
            // Counts only allocations inside this scope, so buffer filling and the checks below do
            // not count.
            krobtest::AllocationCounter scope;
            p.processBlock (buffer, midi);
            allocations += (std::size_t) scope.count();
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                const float v = buffer.getSample (ch, i);
                finite = finite && std::isfinite (v);
                subnormal = subnormal || std::fpclassify (v) == FP_SUBNORMAL;
            }
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_TRUE (finite);
    EXPECT_FALSE (subnormal);
}

// The host may unload the module once the last instance is gone: the preset cache's thread has
// ended by then, and what it read is let go. Another instance keeps it.
TEST (Processor, TheLastInstanceLetsThePresetCacheGo)
{
    auto first = std::make_unique<KrobProcessor>();
    auto second = std::make_unique<KrobProcessor>();
    // Starts reading the user presets and waits for the read to finish, giving up after 10000.
    solbrak::rereadUserPresets();
    ASSERT_TRUE (solbrak::awaitUserPresets (10000));

    second.reset();
    // The first instance is still alive, so the cache it shares stays complete.
    EXPECT_TRUE (solbrak::cachedUserPresets()->complete);
    first.reset();
    // The last instance is gone, so what the cache read has been let go.
    EXPECT_FALSE (solbrak::cachedUserPresets()->complete);
    EXPECT_TRUE (solbrak::releaseUserPresetCache (0)) << "no thread left";
}

TEST (Processor, LiveProcessorCountFollowsInstances)
{
    // Counted relative to the starting value, since instances from elsewhere in the process may
    // still be alive.
    const int before = solbrak::liveProcessorCount.load();
    {
        KrobProcessor a, b;
        EXPECT_EQ (solbrak::liveProcessorCount.load(), before + 2);
    }
    EXPECT_EQ (solbrak::liveProcessorCount.load(), before);
}
