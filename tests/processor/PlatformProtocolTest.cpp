/*
 * Tests that a change requested through the platform's runWithMute waits while audio plays: the
 * output fades out, holds exact silence, the change runs on the message thread, then the output
 * fades back in. AudioRun drives processBlock on its own paced thread. For each block it records
 * channel 0 and the applied change generation at the block's start. Each test follows the same
 * order. It prepares a processor with mix 0, starts the run, pumps the message loop until audio is
 * playing, requests the change, pumps until the run ends, and then measures fade lengths, shapes
 * and the hold on the recorded output.
 */
#include "processor/KrobProcessor.h"
#include "processor/Platform.h"

#include "support/AllocationCounter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
void setReal (KrobProcessor& p, const char* id, float value)
{
    auto* prm = p.getParameterTree().getParameter (id);
    prm->setValueNotifyingHost (prm->convertTo0to1 (value));
}

// Plays a steady level through the dry path (mix 0, so the output is the delayed input exactly)
// on its own thread at real-time pace, recording the output and, per block, the applied change
// generation the block started with. The tests wait on the blocks it has rendered, never on the
// clock, so a loaded machine that runs it slowly changes nothing they measure.
struct AudioRun
{
    AudioRun (KrobProcessor& proc, double sampleRate, int blockSize) : p (proc), rate (sampleRate), block (blockSize) {}
    ~AudioRun() { join(); }

    static constexpr float level = 0.5f;

    void start (double seconds)
    {
        // Rounds up to whole blocks. For example, 0.6 s at 44100 Hz with 64-sample blocks is 413.4
        // blocks, so 414 blocks, or 26496 samples.
        const int blocks = (int) std::ceil (seconds * rate / block);
        out.assign ((size_t) (blocks * block), 0.0f);
        snapApplied.assign ((size_t) blocks, 0);
        // The lambda captures this, so the run must outlive the thread; the destructor joins it.
        thread = std::thread ([this, blocks]
        {
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            krobtest::BlockPacer pacer (block / rate);
            // stop is checked once per block so a test can end the audio early, as a host stopping
            // would.
            for (int b = 0; b < blocks && ! stop.load(); ++b)
            {
                pacer.waitForNextBlock();
                for (int ch = 0; ch < 2; ++ch)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), level, block);
                p.processBlock (buffer, midi);
                // Only channel 0 is kept; both channels are filled with the same level.
                std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + block, out.begin() + b * block);
                snapApplied[(size_t) b] = p.getPlatform().getChangeProtocol().appliedGenerationAtBlockStart();
                // Written after the output and snapshot of block b, so a thread that reads this
                // count also sees the data for every counted block.
                blocksDone = b + 1;
            }
            done = true;
        });
    }

    void join()
    {
        if (thread.joinable())
            thread.join();
    }

    // Runs the message loop until the audio has played past `samples` and a block has just begun,
    // so that a change requested now is one made while audio runs.
    bool pumpUntilPlaying (size_t samples)
    {
        // Rounds the sample count up to blocks: 4800 samples is 75 blocks, and 4410 is 69.
        return krobtest::pumpUntilFreshBlock (blocksDone, (int) ((samples + (size_t) block - 1) / (size_t) block));
    }

    // Runs the message loop until the audio thread has finished.
    void pumpUntilDone()
    {
        krobtest::pumpUntil ([this] { return done.load(); }, 20000);
        join();
    }

    // Holds the calling (message) thread without running its loop, as a stuck message thread
    // would, until the audio has played `seconds` more; false if the audio thread hung instead.
    bool blockMessageThreadFor (double seconds)
    {
        // The target is counted from blocks already rendered. For example, 0.6 s at 48000 Hz in
        // 64-sample blocks is 450 more blocks.
        const int until = blocksDone.load() + (int) std::ceil (seconds * rate / block);
        // This wall-clock limit only detects a hung audio thread; the wait itself is measured in
        // blocks.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (blocksDone.load() < until && ! done.load())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        // False when the run finished before reaching the target.
        return blocksDone.load() >= until;
    }

    // With mix 0 the output is the input level, so dividing by it gives the applied gain: an
    // output of 0.25 gives 0.5.
    float gain (size_t i) const { return out[i] / level; }

    KrobProcessor& p;
    double rate;
    int block;
    std::vector<float> out;
    std::vector<uint32_t> snapApplied;
    std::atomic<bool> stop { false }, done { false };
    std::atomic<int> blocksDone { 0 };
    std::thread thread;
};

// Mix and os are set before prepareToPlay so the preparation sees them.
struct Prepared
{
    Prepared (double rate, int os, int block)
    {
        setReal (p, "mix", 0.0f);
        setReal (p, "os", (float) os);
        p.prepareToPlay (rate, block);
    }
    KrobProcessor p;
};

// Returns out.size() when no sample matches; callers compare against that to detect a miss.
size_t firstWhere (const AudioRun& run, size_t from, bool (*pred) (float))
{
    for (size_t i = from; i < run.out.size(); ++i)
        if (pred (run.gain (i)))
            return i;
    return run.out.size();
}
} // namespace

TEST (ChangeProtocol, FadeOutHoldAndFadeInMeasuredOnTheOutput)
{
    struct Case { double rate; int os; int latency; };
    // The latency is the number of samples the expected hold grows by at each os setting.
    const Case cases[] = { { 44100.0, 0, 0 }, { 48000.0, 1, 16 }, { 48000.0, 2, 24 }, { 96000.0, 3, 28 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, os " + juce::String (c.os));
        Prepared prep (c.rate, c.os, 64);
        auto& platform = prep.p.getPlatform();
        AudioRun run (prep.p, c.rate, 64);
        run.start (0.6);
        ASSERT_TRUE (run.pumpUntilPlaying ((size_t) (0.1 * c.rate)));

        bool ran = false;
        // With audio running and muting allowed, the call only queues the change, so ran stays
        // false until the fade-out is acknowledged.
        platform.runWithMute ([&] { ran = true; setReal (prep.p, "smash", 9.0f); }, true);
        EXPECT_FALSE (ran) << "audio is running: the change waits for the fade-out";
        const uint32_t generation = platform.getChangeProtocol().requestedGeneration();
        run.pumpUntilDone();
        ASSERT_TRUE (ran);

        // The search starts at sample 2048 to skip the start of the run, before the change was
        // requested.
        const size_t fadeStart = firstWhere (run, 2048, [] (float g) { return g < 1.0f; });
        const size_t silent = firstWhere (run, fadeStart, [] (float g) { return g == 0.0f; });
        ASSERT_LT (silent, run.out.size());
        // The fade-out lasts 5 ms: 240 samples at 48000 Hz, allowed to be off by one.
        const double fadeOutSamples = 0.005 * c.rate;
        EXPECT_NEAR ((double) (silent - fadeStart), fadeOutSamples, 1.5);

        // Raised-cosine shape: halfway through the fade the gain is one half.
        const size_t mid = fadeStart + (size_t) std::lround (fadeOutSamples / 2.0) - 1;
        EXPECT_NEAR (run.gain (mid), 0.5f, 0.02f);

        // The hold counts from the first block that starts after the change was applied.
        size_t firstAppliedBlock = 0;
        // Finds the first block that started with the requested generation already applied.
        while (firstAppliedBlock < run.snapApplied.size() && run.snapApplied[firstAppliedBlock] != generation)
            ++firstAppliedBlock;
        ASSERT_LT (firstAppliedBlock, run.snapApplied.size());
        const size_t holdStart = firstAppliedBlock * 64;
        const size_t rise = firstWhere (run, holdStart, [] (float g) { return g > 0.0f; });
        // The hold is 40 ms plus the latency, e.g. 1920 + 16 = 1936 samples at 48000 Hz with os 1,
        // or 1764 at 44100 Hz with os 0.
        const auto expectedHold = (size_t) std::ceil (0.040 * c.rate) + (size_t) c.latency;
        EXPECT_EQ (rise - holdStart, expectedHold);
        for (size_t i = silent; i < rise; ++i)
            ASSERT_EQ (run.out[i], 0.0f) << "silence is exact, at " << i;

        const size_t full = firstWhere (run, rise, [] (float g) { return g >= 1.0f; });
        // The fade-in is 10 ms, 480 samples at 48000 Hz; its half-gain point sits at rise + 239.
        EXPECT_NEAR ((double) (full - rise), 0.010 * c.rate, 1.5);
        const size_t midIn = rise + (size_t) std::lround (0.005 * c.rate) - 1;
        EXPECT_NEAR (run.gain (midIn), 0.5f, 0.02f);
        EXPECT_FALSE (platform.isMuting());
    }
}

TEST (ChangeProtocol, RunsAtOnceWhenTheChangeCannotBeHeard)
{
    // Each case turns off one condition for the fade: audio running, realtime, not bypassed, or
    // muting allowed.
    struct Case { const char* why; bool offline, bypass, mayMute, audio; };
    const Case cases[] = {
        { "host stopped", false, false, true, false },
        { "offline render", true, false, true, true },
        { "bypassed", false, true, true, true },
        { "not audible", false, false, false, true },
    };
    for (const auto& c : cases)
    {
        Prepared prep (48000.0, 1, 256);
        prep.p.setNonRealtime (c.offline);
        setReal (prep.p, "bypass", c.bypass ? 1.0f : 0.0f);
        // When audio is false no block is processed, which is how a stopped host is represented.
        if (c.audio)
        {
            juce::AudioBuffer<float> buffer (2, 256);
            buffer.clear();
            juce::MidiBuffer midi;
            prep.p.processBlock (buffer, midi);
        }
        bool ran = false;
        prep.p.getPlatform().runWithMute ([&] { ran = true; }, c.mayMute);
        EXPECT_TRUE (ran) << c.why;
        EXPECT_FALSE (prep.p.getPlatform().isMuting()) << c.why;
    }
}

TEST (ChangeProtocol, AudioStoppingMidFadeLetsTheMessageThreadApply)
{
    Prepared prep (48000.0, 1, 64);
    auto& platform = prep.p.getPlatform();
    AudioRun run (prep.p, 48000.0, 64);
    run.start (0.3);
    ASSERT_TRUE (run.pumpUntilPlaying (4800));
    bool ran = false;
    platform.runWithMute ([&] { ran = true; }, true);
    // The audio stops before any block acknowledges the fade, so the queued change must be applied
    // without it.
    run.stop = true; // the host stops before the fade is acknowledged
    run.join();
    EXPECT_TRUE (krobtest::pumpUntil ([&] { return ran; }, 1000));
    EXPECT_FALSE (platform.isMuting());
}

TEST (ChangeProtocol, StalledMessageThreadFadesBackInByItselfAndTheLateCommitDoesNotFadeAgain)
{
    Prepared prep (48000.0, 1, 64);
    auto& platform = prep.p.getPlatform();
    AudioRun run (prep.p, 48000.0, 64);
    run.start (1.2);
    ASSERT_TRUE (run.pumpUntilPlaying (4800));

    bool ran = false;
    platform.runWithMute ([&] { ran = true; }, true);
    const int requestedAtBlock = run.blocksDone.load();
    // The message loop is not run for 450 blocks while the audio keeps playing.
    ASSERT_TRUE (run.blockMessageThreadFor (0.6)); // the message thread is stuck
    EXPECT_FALSE (ran);
    run.pumpUntilDone();
    EXPECT_TRUE (ran);

    const size_t fadeStart = firstWhere (run, (size_t) requestedAtBlock * 64, [] (float g) { return g < 1.0f; });
    const size_t silent = firstWhere (run, fadeStart, [] (float g) { return g == 0.0f; });
    const size_t rise = firstWhere (run, silent, [] (float g) { return g > 0.0f; });
    const size_t full = firstWhere (run, rise, [] (float g) { return g >= 1.0f; });
    // A quarter second of silence, then the hold (40 ms at 2x: 1920 + 16), then the fade-in.
    const double silence = (double) (rise - silent);
    // The silence should be a quarter second (12000 samples) plus the 1936-sample hold, allowing
    // one block early or two blocks late.
    EXPECT_GT (silence, 0.25 * 48000 + 1936 - 64);
    EXPECT_LT (silence, 0.25 * 48000 + 1936 + 2 * 64);
    EXPECT_LT (full, (size_t) (0.1 * 48000) + (size_t) requestedAtBlock * 64 + 0.5 * 48000);
    // Once full gain returns, every later sample stays at exactly 1, even after the late change
    // runs.
    for (size_t i = full; i < run.out.size(); ++i)
        ASSERT_EQ (run.gain (i), 1.0f) << "no second fade when the late change lands, at " << i;
}

TEST (ChangeProtocol, SeveralChangesInOneFadeApplyOnceInOrder)
{
    Prepared prep (48000.0, 1, 64);
    auto& platform = prep.p.getPlatform();
    AudioRun run (prep.p, 48000.0, 64);
    run.start (0.5);
    ASSERT_TRUE (run.pumpUntilPlaying (4800));

    std::vector<int> order;
    const uint32_t before = platform.getChangeProtocol().requestedGeneration();
    platform.runWithMute ([&] { order.push_back (1); }, true);
    platform.runWithMute ([&] { order.push_back (2); }, true);
    // The false flag would normally run at once, but it still joins the pending batch and runs
    // after 1 and 2.
    platform.runWithMute ([&] { order.push_back (3); }, false); // queued behind the others all the same
    EXPECT_TRUE (order.empty());
    run.pumpUntilDone();
    EXPECT_EQ (order, (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ (platform.getChangeProtocol().requestedGeneration(), before + 1) << "one generation covers the batch";

    int dips = 0;
    // Counts the drops from full gain to below it; one batch should give one dip.
    for (size_t i = 2048; i < run.out.size(); ++i)
        dips += run.gain (i - 1) == 1.0f && run.gain (i) < 1.0f;
    EXPECT_EQ (dips, 1);
}

TEST (ChangeProtocol, BypassedBlockAcknowledgesAtOnceAndResumesFromSilence)
{
    // os 0 gives no latency, so the checks on single blocks read the ramp directly.
    Prepared prep (48000.0, 0, 64);
    auto& platform = prep.p.getPlatform();
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    auto fill = [&] { for (int ch = 0; ch < 2; ++ch) juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 64); };
    fill();
    prep.p.processBlock (buffer, midi);

    bool ran = false;
    platform.runWithMute ([&] { ran = true; }, true);
    // A block has already been processed, so the request starts a fade instead of running at once.
    ASSERT_TRUE (platform.isMuting());
    fill();
    // A bypassed block sets the acknowledged generation at once, with no fade-out.
    prep.p.processBlockBypassed (buffer, midi);
    EXPECT_EQ (platform.getChangeProtocol().acknowledgedGeneration(), platform.getChangeProtocol().requestedGeneration());
    krobtest::pumpUntil ([&] { return ran; }, 500);
    ASSERT_TRUE (ran);

    // Back to normal processing: the output rises from silence.
    fill();
    prep.p.processBlock (buffer, midi);
    // After the change, normal processing resumes from gain 0, so the block starts near silence
    // and rises.
    EXPECT_LT (buffer.getSample (0, 0), 0.01f);
    EXPECT_GT (buffer.getSample (0, 63), buffer.getSample (0, 0));
}

TEST (ChangeProtocol, RampAllocatesNothing)
{
    // The ramp is driven directly. Setting requested starts a fade-out, and setting applied at
    // iteration 100 lets the hold and fade-in run, so every stage is covered inside the counted
    // scope.
    solbrak::ChangeMuteRamp ramp;
    std::vector<float> a (512, 1.0f), b (512, 1.0f);
    float* ch[2] = { a.data(), b.data() };
    ramp.requested = 1;
    // Counts heap allocations made while this object is alive, so any allocation in process fails
    // the test.
    krobtest::AllocationCounter scope;
    for (int i = 0; i < 200; ++i)
    {
        if (i == 100)
            ramp.applied = 1;
        ramp.process (ch, 2, 512, 48000.0, 16, 40.0);
    }
    EXPECT_EQ (scope.count(), 0);
}
