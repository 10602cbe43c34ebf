/*
 * Tests the halfband oversampler alone: its filter design, round-trip accuracy, latency per stage
 * count, per-channel state and reset. Each test prepares the oversampler with a maximum block size
 * and sets the stage count before any audio. Each block goes through upsample and then downsample
 * on the same channel, passing the buffer pointer that upsample returns. Zero to three stages give
 * latencies of 0, 16, 24 and 28 samples at the base rate.
 */
#include "engine/HalfbandOversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using solbrak::HalfbandOversampler;

namespace
{
std::vector<float> sine (double freq, double rate, int n, float amp = 0.5f)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amp * (float) std::sin (2.0 * M_PI * freq * i / rate);
    return x;
}

// Up, then straight back down: the result should be the input delayed by the stage latency.
std::vector<float> roundTrip (HalfbandOversampler& os, const std::vector<float>& in, int block)
{
    std::vector<float> out (in.size());
    for (size_t pos = 0; pos < in.size(); pos += (size_t) block)
    {
        const int n = (int) std::min<size_t> ((size_t) block, in.size() - pos);
        float* up = os.upsample (in.data() + pos, n, 0);
        os.downsample (up, out.data() + pos, n, 0);
    }
    return out;
}

// Error energy against the input delayed by `latency`, relative to the signal energy, from `skip`
// on. `skip` must be at least `latency`, or the index would wrap; here 512 is far above 28.
double nullDb (const std::vector<float>& in, const std::vector<float>& out, int latency, int skip)
{
    double err = 0.0, sig = 0.0;
    for (size_t i = (size_t) skip; i < out.size(); ++i)
    {
        const double ref = in[i - (size_t) latency];
        err += (out[i] - ref) * (out[i] - ref);
        sig += ref * ref;
    }
    return 10.0 * std::log10 (err / sig);
}
} // namespace

TEST (HalfbandOversampler, TapsAreASymmetricUnitGainHalfband)
{
    HalfbandOversampler os;
    os.designHalfband();
    // The DC gain is the centre tap plus the stored taps, so the sum must be one, and a centre
    // near 0.5 is what a halfband design gives.
    double sum = os.centreTap;
    for (int k = 0; k < HalfbandOversampler::numOddTaps; ++k)
    {
        sum += os.oddTaps[k];
        EXPECT_FLOAT_EQ (os.oddTaps[k], os.oddTaps[HalfbandOversampler::numOddTaps - 1 - k]);
    }
    EXPECT_NEAR (sum, 1.0, 1e-6);
    EXPECT_NEAR (os.centreTap, 0.5, 0.01);
}

TEST (HalfbandOversampler, RoundTripNullsAgainstTheDelayedInput)
{
    struct Case { int stages; int latency; double freq; double maxDb; };
    // The null at 10 kHz is allowed to be shallower (-70 dB against -85 dB), closer to the edge of
    // the halfband filter's passband.
    const Case cases[] = {
        { 1, 16, 1000.0, -85.0 }, { 2, 24, 1000.0, -85.0 }, { 3, 28, 1000.0, -85.0 },
        { 1, 16, 10000.0, -70.0 }, { 2, 24, 10000.0, -70.0 }, { 3, 28, 10000.0, -70.0 },
    };
    for (const auto& c : cases)
    {
        HalfbandOversampler os;
        os.prepare (256);
        os.setNumStages (c.stages);
        const auto in = sine (c.freq, 48000.0, 16384);
        const auto out = roundTrip (os, in, 256);
        // 512 samples are skipped so the filters' start-up never counts.
        const double db = nullDb (in, out, c.latency, 512);
        EXPECT_LT (db, c.maxDb) << c.stages << " stages at " << c.freq << " Hz: " << db << " dB";
    }
}

TEST (HalfbandOversampler, ImpulsePeaksAtTheStageLatency)
{
    const int latencies[] = { 0, 16, 24, 28 };
    for (int stages = 0; stages <= 3; ++stages)
    {
        HalfbandOversampler os;
        os.prepare (64);
        os.setNumStages (stages);
        std::vector<float> in (256, 0.0f);
        in[40] = 1.0f;
        const auto out = roundTrip (os, in, 64);
        size_t peak = 0;
        for (size_t i = 0; i < out.size(); ++i)
            if (std::abs (out[i]) > std::abs (out[peak]))
                peak = i;
        // With stages from 0 to 3, an impulse at 40 must peak at 40 plus that stage count's
        // latency and keep over half its height.
        EXPECT_EQ ((int) peak, 40 + latencies[stages]) << stages << " stages";
        EXPECT_GT (out[peak], 0.5f);
    }
}

TEST (HalfbandOversampler, ResetClearsHistoryAndChannelsStayApart)
{
    HalfbandOversampler os;
    os.prepare (32);
    os.setNumStages (3);
    std::vector<float> loud (32, 0.9f), silent (32, 0.0f), out (32);
    float* up = os.upsample (loud.data(), 32, 0);
    os.downsample (up, out.data(), 32, 0);

    // Channel 1 has seen only silence, so it must answer silence.
    up = os.upsample (silent.data(), 32, 1);
    // Channel 1 has had only zeros, so any nonzero output would be channel 0's history leaking
    // across.
    os.downsample (up, out.data(), 32, 1);
    for (float v : out)
        EXPECT_EQ (v, 0.0f);

    // After reset, channel 0 must also answer zeros exactly, with nothing left of the 0.9 block.
    os.reset();
    up = os.upsample (silent.data(), 32, 0);
    os.downsample (up, out.data(), 32, 0);
    for (float v : out)
        EXPECT_EQ (v, 0.0f);
}
