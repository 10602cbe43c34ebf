/*
 * Runs the whole engine over synthetic stereo signals and checks what a host would notice: latency
 * per oversampling factor, an exact dry delay, bit-identical output however blocks are sliced,
 * delta and bypass, channel symmetry, mono, stability after a loud burst, the tone filters, the
 * clip flag, side-chain listen, auto gain limits and the low-keep fade. Each test prepares its own
 * Engine, and the local render drives it block by block with applyDriveSettings, updateFilters and
 * then process, the order a processor uses. Changes written to e.params between blocks take effect
 * on the next block. Most checks are bit-exact, through firstDifference or ASSERT_EQ against the
 * input shifted by getLatency.
 */
#include "DriveStageTestSupport.h"
#include "engine/Engine.h"
#include "support/EveryFeature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using solbrak::Engine;
using solbrak::EngineParams;
using drivetest::Stereo;
using drivetest::firstDifference;

namespace
{
constexpr double rate = 48000.0;


// Near-linear settings: no drive, no grit, no core, no floor, no auto gain.
EngineParams cleanParams (int factor)
{
    EngineParams p;
    p.smash = 0.0f;
    p.grit = 0.0f;
    p.core = 0.0f;
    p.floor = 0.0f;
    p.autoGain = false;
    // The factor is passed as requested; the engine snaps it, as the first test shows.
    p.oversampling = factor;
    return p;
}

// A 70 Hz body plus noise under an envelope that restarts every 12000 samples (250 ms at 48 kHz).
// It decays as exp(-30 t), down to about 5.5e-4 by the end of each period. The peak stays within
// 0.8, and the channels mix body and noise differently so left and right differ. The fixed seed
// makes every run identical.
Stereo drums (size_t n, unsigned seed = 7)
{
    Stereo s (n);
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (size_t i = 0; i < n; ++i)
    {
        const double t = (double) (i % 12000) / rate;
        const float env = (float) std::exp (-t * 30.0);
        const float body = (float) std::sin (2.0 * M_PI * 70.0 * t);
        s.l[i] = 0.8f * env * (0.7f * body + 0.3f * noise (gen));
        s.r[i] = 0.8f * env * (0.6f * body + 0.4f * noise (gen));
    }
    return s;
}

// Runs the engine over the signal with the given block sizes (cycled), as the processor would.
Stereo render (Engine& e, const Stereo& in, const std::vector<int>& blocks, int channels = 2)
{
    // The caller's signal is copied and processed in place, so `in` stays usable as the reference.
    Stereo out = in;
    size_t pos = 0, b = 0;
    while (pos < out.size())
    {
        // Sizes are taken round-robin from `blocks`, and the last block is cut to what remains:
        // 48000 samples in 512-sample blocks gives 93 full blocks and a final one of 384.
        const int n = (int) std::min<size_t> ((size_t) blocks[b++ % blocks.size()], out.size() - pos);
        float* ch[2] = { out.l.data() + pos, out.r.data() + pos };
        // Settings are applied before each block, so a change to e.params made between calls is
        // heard from the next block on.
        e.applyDriveSettings();
        e.updateFilters();
        // With channels set to 1, both pointers are still passed but only the first is meant to be
        // touched.
        e.process (ch, channels, n);
        pos += (size_t) n;
    }
    return out;
}

// Strict > keeps the earliest of equal peaks; an empty vector returns 0.
size_t peakIndex (const std::vector<float>& x)
{
    size_t peak = 0;
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs (x[i]) > std::abs (x[peak]))
            peak = i;
    return peak;
}


const int factors[] = { 1, 2, 4, 8 };
} // namespace

TEST (Engine, RequestedFactorSnapsToAStageCountWithItsLatency)
{
    // Requests snap to the nearest power of two at or below them, within 1 to 8. The latency in
    // host samples grows by 16, then 8, then 4 per extra stage: a request of 6 gives factor 4 and
    // 24 samples.
    struct Case { int requested, factor, latency; };
    const Case cases[] = { { 0, 1, 0 }, { 1, 1, 0 }, { 2, 2, 16 }, { 3, 2, 16 }, { 4, 4, 24 },
                           { 6, 4, 24 }, { 8, 8, 28 }, { 16, 8, 28 } };
    Engine e;
    e.prepare (rate, 256, cleanParams (1));
    for (const auto& c : cases)
    {
        // The factor changes on an already prepared engine, with no new prepare.
        e.setOversampling (c.requested);
        EXPECT_EQ (e.getFactor(), c.factor) << c.requested;
        EXPECT_EQ (e.getLatency(), c.latency) << c.requested;
    }
}

TEST (Engine, WetAndDryImpulsesLandExactlyAtTheLatency)
{
    for (int f : factors)
    {
        for (float mix : { 0.0f, 1.0f })
        {
            Engine e;
            auto p = cleanParams (f);
            p.mix = mix;
            e.prepare (rate, 128, p);
            Stereo in (1024);
            // The impulse sits at 300 in 1024 samples, so even at the largest latency of 28 the
            // peak falls well inside the buffer.
            in.l[300] = in.r[300] = 0.25f;
            const auto out = render (e, in, { 128 });
            // Dry (mix 0) and wet (mix 1) must agree on the delay, or mixing them would
            // comb-filter.
            const int expected = 300 + e.getLatency();
            EXPECT_EQ ((int) peakIndex (out.l), expected) << "factor " << f << " mix " << mix;
            if (mix == 0.0f)
                EXPECT_EQ (out.l[(size_t) expected], 0.25f) << "dry path is an exact delay";
            else // the clipper's anti-aliasing smears an impulse over two oversampled samples
                EXPECT_GT (out.l[(size_t) expected], 0.15f) << "factor " << f;
        }
    }
}

TEST (Engine, MixZeroIsTheDelayedInputExactly)
{
    for (int f : factors)
    {
        Engine e;
        auto p = krobtest::everyFeatureOn (f);
        // Every feature is on, but mix 0, 0 dB dry and no low keep leave only the dry path, which
        // must be a pure delay.
        p.stereoMode = 1;
        p.split = false;
        p.mix = 0.0f;
        p.dryDb = 0.0f;
        p.lowKeepHz = 0.0f;
        e.prepare (rate, 256, p);
        const auto in = drums (8000);
        const auto out = render (e, in, { 256 });
        const int L = e.getLatency();
        // The first L output samples precede the delayed input and are not compared.
        for (size_t i = (size_t) L; i < in.size(); ++i)
        {
            ASSERT_EQ (out.l[i], in.l[i - (size_t) L]) << "factor " << f << " at " << i;
            ASSERT_EQ (out.r[i], in.r[i - (size_t) L]) << "factor " << f << " at " << i;
        }
    }
}

TEST (Engine, OutputDoesNotDependOnHowTheHostSlicesBlocks)
{
    // Seed 42 makes the 400 sizes between 1 and 512 the same each run; they are cycled, and none
    // exceeds the prepared 512.
    std::mt19937 gen (42);
    std::uniform_int_distribution<int> sizes (1, 512);
    std::vector<int> randomBlocks (400);
    for (int& b : randomBlocks)
        b = sizes (gen);

    const auto in = drums (48000);
    for (int f : factors)
    {
        Engine a, b;
        a.prepare (rate, 512, krobtest::everyFeatureOn (f));
        b.prepare (rate, 512, krobtest::everyFeatureOn (f));
        const auto fixed = render (a, in, { 512 });
        const auto sliced = render (b, in, randomBlocks);
        EXPECT_EQ (firstDifference (fixed, sliced), -1) << "factor " << f;
    }
}

TEST (Engine, BlocksLongerThanPreparedAreProcessedWhole)
{
    const auto in = drums (6000);
    Engine a, b;
    a.prepare (rate, 64, krobtest::everyFeatureOn (2));
    b.prepare (rate, 64, krobtest::everyFeatureOn (2));
    const auto reference = render (a, in, { 64 });
    // The engine is prepared for 64 samples but handed 1000 at a time; the output must still match
    // 64-sample rendering bit for bit.
    const auto overrun = render (b, in, { 1000 });
    EXPECT_EQ (firstDifference (reference, overrun), -1);
}

TEST (Engine, DeltaPlusProcessedIsTheDry)
{
    for (int f : factors)
    {
        auto p = krobtest::everyFeatureOn (f);
        p.stereoMode = 1;
        p.split = false;
        p.mix = 1.0f;
        p.dryDb = 0.0f;
        p.lowKeepHz = 0.0f;
        // The delta engine starts from the same settings as the normal one, so the two wet paths
        // are identical.
        auto pd = p;
        pd.delta = true;
        // Delta ignores mix, dry, low keep and output: changing them must not move it.
        pd.mix = 0.3f;
        pd.dryDb = 6.0f;
        pd.lowKeepHz = 120.0f;
        pd.outputDb = -9.0f;

        Engine normal, delta;
        normal.prepare (rate, 256, p);
        delta.prepare (rate, 256, pd);
        const auto in = drums (12000);
        const auto wet = render (normal, in, { 256 });
        const auto diff = render (delta, in, { 256 });
        const int L = normal.getLatency();
        double worst = 0.0;
        for (size_t i = (size_t) L; i < in.size(); ++i)
            worst = std::max (worst, (double) std::abs (wet.l[i] + diff.l[i] - in.l[i - (size_t) L]));
        EXPECT_LT (worst, 1e-5) << "factor " << f;
    }
}

TEST (Engine, BypassCrossfadesOver20msThenIsTheDelayedInputExactly)
{
    for (int f : { 1, 8 })
    {
        Engine e;
        auto p = krobtest::everyFeatureOn (f);
        p.stereoMode = 1;
        p.split = false;
        e.prepare (rate, 480, p);
        const auto in = drums (9600);
        Stereo first (4800), second (4800);
        // The first 4800 samples, ten blocks of 480, run unbypassed so every stage holds state
        // when bypass comes on.
        std::copy (in.l.begin(), in.l.begin() + 4800, first.l.begin());
        std::copy (in.r.begin(), in.r.begin() + 4800, first.r.begin());
        std::copy (in.l.begin() + 4800, in.l.end(), second.l.begin());
        std::copy (in.r.begin() + 4800, in.r.end(), second.r.begin());
        render (e, first, { 480 });

        // Written between renders, bypass takes effect at the start of the next block, which is
        // the first of `second`.
        e.params.bypass = true;
        const auto out = render (e, second, { 480 });
        const int L = e.getLatency();
        const size_t ramp = 960; // 20 ms at 48 kHz
        int differing = 0;
        for (size_t i = 0; i < ramp - 1; ++i)
            differing += out.l[i] != in.l[4800 + i - (size_t) L];
        EXPECT_GT (differing, 100) << "the crossfade takes time";
        // Samples from ramp + 1 on must equal the delayed input exactly, which leaves one sample
        // of margin at the end of the ramp.
        for (size_t i = ramp + 1; i < out.size(); ++i)
            ASSERT_EQ (out.l[i], in.l[4800 + i - (size_t) L]) << "factor " << f << " at " << i;
        EXPECT_FLOAT_EQ (e.getBypassRamp(), 1.0f);
    }
}

TEST (Engine, BypassedOutputStaysExactEvenWhenTheWetPathIsNotFinite)
{
    Engine e;
    auto p = cleanParams (2);
    p.bypass = true;
    e.prepare (rate, 256, p);
    // NaN output gain is set after prepare, so only the wet path can see it.
    e.params.outputDb = std::numeric_limits<float>::quiet_NaN();
    const auto in = drums (2048);
    const auto out = render (e, in, { 256 });
    // 16 is the latency at factor 2, as the first test gives.
    for (size_t i = 16; i < in.size(); ++i)
        ASSERT_EQ (out.l[i], in.l[i - 16]);
}

TEST (Engine, MidSideWithEqualChannelsGivesEqualChannels)
{
    for (int f : factors)
    {
        Engine e;
        auto p = krobtest::everyFeatureOn (f);
        p.split = false;
        e.prepare (rate, 256, p);
        auto in = drums (9000);
        // Identical channels: the processing must treat them alike, to the bit, at every factor.
        in.r = in.l;
        const auto out = render (e, in, { 256 });
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ (out.l[i], out.r[i]) << "factor " << f << " at " << i;
    }
}

TEST (Engine, MonoRunsAndLeavesTheSecondBufferAlone)
{
    Engine e;
    e.prepare (rate, 256, krobtest::everyFeatureOn (4));
    auto in = drums (4096);
    // 123 marks the second buffer; any write to it would show.
    std::fill (in.r.begin(), in.r.end(), 123.0f);
    const auto out = render (e, in, { 256 }, 1);
    double energy = 0.0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (out.l[i]));
        ASSERT_EQ (out.r[i], 123.0f);
        energy += out.l[i] * out.l[i];
    }
    // The left channel must still carry signal, not silence.
    EXPECT_GT (energy, 1.0);
}

TEST (Engine, LoudBurstThenSilenceStaysFinite)
{
    for (int f : factors)
    {
        Engine e;
        e.prepare (rate, 512, krobtest::everyFeatureOn (f));
        Stereo in (48000 * 2);
        for (size_t i = 0; i < 4800; ++i)
            in.l[i] = in.r[i] = (i % 2 ? 30.0f : -30.0f) * (float) std::sin (i * 0.01);
        const auto out = render (e, in, { 512 });
        for (size_t i = 0; i < out.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (out.l[i]) && std::isfinite (out.r[i])) << i;
        }
    }
}

TEST (Engine, ToneFiltersFollowTheControl)
{
    struct Case { float tone; bool hp, lp; };
    // Small settings of ±0.01 switch on neither filter; 0.5 and 5 switch on the high-pass, -5 the
    // low-pass.
    const Case cases[] = { { 0.0f, false, false }, { 0.01f, false, false }, { -0.01f, false, false },
                           { 0.5f, true, false }, { 5.0f, true, false }, { -5.0f, false, true } };
    for (const auto& c : cases)
    {
        Engine e;
        auto p = cleanParams (1);
        p.tone = c.tone;
        e.prepare (rate, 64, p);
        EXPECT_EQ (e.isToneHighPassActive (0), c.hp) << c.tone;
        EXPECT_EQ (e.isToneLowPassActive (0), c.lp) << c.tone;
    }
}

namespace
{
// Steady-state gain of the engine output for a sine, in dB, with mix 1 and no drive.
double sineGainDb (float tone, double freq, double sampleRate)
{
    Engine e;
    auto p = cleanParams (1);
    p.tone = tone;
    e.prepare (sampleRate, 512, p);
    // One second of a 0.1-amplitude sine; only the second half is measured, once the filters have
    // settled.
    const int n = (int) sampleRate; // one second
    Stereo in ((size_t) n);
    for (int i = 0; i < n; ++i)
        in.l[(size_t) i] = in.r[(size_t) i] = 0.1f * (float) std::sin (2.0 * M_PI * freq * i / sampleRate);
    const auto out = render (e, in, { 512 });
    double a = 0.0, b = 0.0;
    for (int i = n / 2; i < n; ++i)
    {
        a += out.l[(size_t) i] * out.l[(size_t) i];
        b += in.l[(size_t) i] * in.l[(size_t) i];
    }
    // This is the ratio of energies, so it is already a power gain in dB.
    return 10.0 * std::log10 (a / b);
}
} // namespace

TEST (Engine, ToneExtremesPutTheirCornersWhereTheControlSays)
{
    // A Butterworth section is 3 dB down at its corner.
    EXPECT_NEAR (sineGainDb (5.0f, 250.0, rate), -3.0, 0.4);
    // 60 Hz lies two octaves below the 250 Hz high-pass corner, and 8000 Hz lies above the 1500 Hz
    // low-pass corner; both must be strongly cut.
    EXPECT_LT (sineGainDb (5.0f, 60.0, rate), -20.0);
    EXPECT_NEAR (sineGainDb (-5.0f, 1500.0, rate), -3.0, 0.4);
    EXPECT_LT (sineGainDb (-5.0f, 8000.0, rate), -25.0);
    // At a 32 kHz host rate the low-pass corner is held at 0.45 of the rate (14.4 kHz).
    Engine e;
    auto p = cleanParams (1);
    p.tone = -0.03f;
    e.prepare (32000.0, 64, p);
    // Index 2 is read here as the tone low-pass.
    const auto& lp = e.getFilter (2);
    // The expected coefficient is the normalised b1 of the common cookbook biquad low-pass at Q
    // 0.7071. Here w is 0.9π, cos w is about -0.951 and alpha about 0.2185, so b1 comes to about
    // 1.601.
    const double w = 2.0 * M_PI * 14400.0 / 32000.0;
    const double c = std::cos (w);
    const double alpha = std::sin (w) / (2.0 * 0.70710678);
    EXPECT_NEAR (lp.b1, (1.0 - c) / (1.0 + alpha), 1e-5);
}

TEST (Engine, ClipFlagAboveMinusPointOneDbfs)
{
    for (float peak : { 0.99f, 0.98f })
    {
        Engine e;
        auto p = cleanParams (1);
        // With mix 0 the output is the dry signal, so the flag sees the input peak unchanged.
        p.mix = 0.0f;
        e.prepare (rate, 256, p);
        Stereo in (256);
        in.l[10] = peak;
        render (e, in, { 256 });
        // 0.9885531 is -0.1 dBFS as a linear amplitude (10^(-0.1/20)); 0.99 lies above it and 0.98
        // below.
        EXPECT_EQ (e.clipFlag, peak > 0.9885531f) << peak;
    }
}

TEST (Engine, SideChainListenIsTheHighPassedDryAndAutoGainReturnsToUnity)
{
    Engine e;
    auto p = krobtest::everyFeatureOn (2);
    p.stereoMode = 1;
    p.split = false;
    p.scListen = true;
    p.scHpfHz = 200.0f;
    e.prepare (rate, 256, p);
    Stereo in (48000);
    for (size_t i = 0; i < in.size(); ++i)
        in.l[i] = in.r[i] = 0.3f * (float) std::sin (2.0 * M_PI * 50.0 * i / rate);
    const auto out = render (e, in, { 256 });
    double a = 0.0, b = 0.0;
    // Only the second half of the second is measured, after the filter and auto gain have settled.
    for (size_t i = 24000; i < in.size(); ++i)
    {
        a += out.l[i] * out.l[i];
        b += in.l[i] * in.l[i];
    }
    EXPECT_LT (10.0 * std::log10 (a / b), -20.0) << "50 Hz is well below a 200 Hz high-pass";
    EXPECT_NEAR (e.getAutoGain(), 1.0f, 0.01f);
}

TEST (Engine, AutoGainMatchesLoudnessAndStaysInsideItsLimits)
{
    // With no drive the wet path is the input; auto gain should settle near unity.
    Engine e;
    auto p = cleanParams (2);
    p.autoGain = true;
    e.prepare (rate, 256, p);
    Stereo in (48000);
    for (size_t i = 0; i < in.size(); ++i)
        in.l[i] = in.r[i] = 0.2f * (float) std::sin (2.0 * M_PI * 440.0 * i / rate);
    render (e, in, { 256 });
    EXPECT_NEAR (e.getAutoGain(), 1.0f, 0.05f);

    // Heavy drive makes the wet louder; the gain comes down but never below -24 dB.
    Engine loud;
    auto q = krobtest::everyFeatureOn (2);
    q.stereoMode = 1;
    q.split = false;
    q.autoGain = true;
    loud.prepare (rate, 256, q);
    render (loud, in, { 256 });
    // These bounds are -24 dB and +24 dB as linear gains: 10^(-24/20) ≈ 0.0631 and 10^(24/20) ≈
    // 15.85.
    EXPECT_GE (loud.getAutoGain(), 0.0630957f);
    EXPECT_LE (loud.getAutoGain(), 15.8489f);
}

namespace
{
// Amplitude of the component at `frequency` in x[from .. from + length), a whole number of cycles.
double amplitudeAt (const std::vector<float>& x, size_t from, size_t length, double frequency)
{
    // Correlates the samples with a cosine and a sine at `frequency`, a single-bin DFT. Doubling
    // the magnitude and dividing by length gives the amplitude, exact for a whole number of
    // cycles. The phase follows the absolute index, so the window can start anywhere.
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < length; ++i)
    {
        const double phase = 2.0 * M_PI * frequency * (double) (from + i) / rate;
        re += x[from + i] * std::cos (phase);
        im += x[from + i] * std::sin (phase);
    }
    return 2.0 * std::sqrt (re * re + im * im) / (double) length;
}
} // namespace

TEST (Engine, LowKeepHandsTheLowBandToTheDryAndFadesOutOver20ms)
{
    // Full grit and full mix crush a 40 Hz tone; with the low band kept below 150 Hz the tone
    // comes out at its dry level, the crushed version's harmonics above the crossover beside it.
    auto p = cleanParams (2);
    p.grit = 10.0f;
    p.lowKeepHz = 150.0f;
    Stereo in (48000);
    for (size_t i = 0; i < in.size(); ++i)
        in.l[i] = in.r[i] = 0.3f * (float) std::sin (2.0 * M_PI * 40.0 * (double) i / rate);

    auto renderWith = [&] (bool keepFirst, bool keepAfterSwitch, size_t switchAt)
    {
        Engine e;
        auto q = p;
        // The engine is prepared with the starting low-keep setting, so the filters begin in that
        // state.
        q.lowKeepHz = keepFirst ? 150.0f : 0.0f;
        e.prepare (rate, 480, q);
        Stereo out = in;
        for (size_t pos = 0; pos < out.size(); pos += 480)
        {
            // A multiple of 480 is required for the switch to happen; SIZE_MAX never matches, so
            // those renders never switch.
            if (pos == switchAt)
                e.params.lowKeepHz = keepAfterSwitch ? 150.0f : 0.0f;
            else if (pos == 0)
                e.params = q;
            float* ch[2] = { out.l.data() + pos, out.r.data() + pos };
            e.applyDriveSettings();
            e.updateFilters();
            e.process (ch, 2, 480);
        }
        return out;
    };

    // 40 Hz is 1200 samples a cycle, so 9600 samples hold exactly 8 cycles, which amplitudeAt
    // needs.
    const size_t settled = 24000, cycles = 9600; // half a second in, 8 cycles of 40 Hz
    const auto kept = renderWith (true, true, SIZE_MAX);
    const auto crushed = renderWith (false, false, SIZE_MAX);
    const double dry = amplitudeAt (in.l, settled, cycles, 40.0);
    EXPECT_NEAR (amplitudeAt (kept.l, settled, cycles, 40.0) / dry, 1.0, 0.05);
    EXPECT_GT (amplitudeAt (crushed.l, settled, cycles, 40.0) / dry, 2.0) << "the crushed tone is far louder";

    // Switched off, the swap fades: 10 ms later the output is still between the two, and once
    // the fade has run out it is the output that never kept the low band, to the bit.
    const size_t switchAt = 24000;
    const auto fading = renderWith (true, false, switchAt);
    const size_t tenMs = (size_t) (0.01 * rate);
    // Summed absolute difference over 48 samples (1 ms) from `at`.
    auto distance = [&] (const Stereo& a, const Stereo& b, size_t at)
    {
        double sum = 0.0;
        for (size_t i = at; i < at + 48; ++i)
            sum += std::abs (a.l[i] - b.l[i]);
        return sum;
    };
    // Ten milliseconds in, the fading output must lie between 30% and 90% of the way from
    // never-kept to kept.
    EXPECT_GT (distance (fading, crushed, switchAt + tenMs), 0.3 * distance (kept, crushed, switchAt + tenMs));
    EXPECT_LT (distance (fading, crushed, switchAt + tenMs), 0.9 * distance (kept, crushed, switchAt + tenMs));
    // From 300 ms after the switch, the output must be bit-identical to a render that never kept
    // the low band.
    for (size_t i = switchAt + (size_t) (0.3 * rate); i < in.size(); ++i)
        ASSERT_EQ (fading.l[i], crushed.l[i]) << "sample " << i;
}
