#pragma once

#include "engine/DriveSettings.h"
#include "engine/FastMath.h"
#include "engine/drive/LaneMath.h"

namespace solbrak
{
// The compressor cell's control side: the detector's largest level in each control period, a
// soft-knee gain computer with a program-dependent release (slower as the slow average of the
// reduction approaches 20 dB, the more so the more bloom), the stereo link, and the gain that
// ramps linearly to each new value over the following control period.
class GainComputer
{
public:
    void prepare (double controlRate, int decimation) noexcept;
    void reset() noexcept;   // no reduction, unit gain, at the start of a control period
    void restart() noexcept; // and the release refresh count from the start, as when new
    // Range, bloom, bite and the synced release of one channel, at the prepared control rate.
    void map (int channel, const DriveSettings& s) noexcept;

    float gainReduction (int channel) const noexcept { return channels[channel].reduction; }
    void copyChannel (int channel, const GainComputer& from) noexcept { channels[channel] = from.channels[channel]; }

    class Lanes
    {
    public:
        // The detector's level of one sample (both channels); a finished control period's largest
        // level goes to interleaved scratch at `periodPeak`, which moves on.
        void collect (ChannelPair level, float*& periodPeak) noexcept;
        // The target reductions of `count` finished periods, in place.
        void targetsOf (float* periods, int count) noexcept;
        // The gain and reduction share of `length` samples into interleaved scratch, following each
        // period's target as its end passes.
        void ramp (const float* periodTargets, int length, float* gainOut, float* shareOut) noexcept;

    private:
        friend class GainComputer;
        ChannelPair target (ChannelPair detected) noexcept;
        void follow (ChannelPair target) noexcept;

        ChannelPair peak, gain, gainStep, reduction, slow, release, share;
        ChannelPair attack, threshold, gate, releaseBase, bloomDepth, link, rise, fall, period, inverseDecimation;
        int decimation = 1, counter = 0, detectorCounter = 0;
        unsigned int ticks = 0;
    };

    // The working copy for one block; `link` is how far each channel's target moves toward the
    // larger of the two (0 for independent channels).
    Lanes lanes (float link) const noexcept;
    void keep (const Lanes& l) noexcept;

private:
    struct Channel
    {
        float attack = 1.0f;
        float threshold = -6.0f;  // dB
        float releaseBase = 0.3f; // seconds
        float bloomDepth = 0.0f;
        float gate = 0.0f;        // linear level below which no reduction is computed
        float peak = 0.0f;
        float reduction = 0.0f;   // dB
        float slow = 0.0f;        // dB
        float release = 0.0f;    // 0 = not yet computed
        float gain = 1.0f;
        float gainStep = 0.0f;
    };

    Channel channels[2];
    double controlRate = 48000.0;
    float slowRise = 0.0f, slowFall = 0.0f;
    float controlPeriod = 1.0f / 48000.0f; // seconds per gain computation
    int decimation = 1;
    int sampleCounter = 0;
    unsigned int controlTicks = 0;
};

namespace gaincomputer
{
constexpr float reductionForFullEffect = 0.041666668f; // 1 / 24 dB
constexpr float dbToOctaves = 0.1660964f;              // log2(10) / 20
constexpr float maxReductionDb = 40.0f;
constexpr float kneeHalfWidthDb = 3.0f;
constexpr float slopeAboveKnee = 0.95f;
constexpr float unityBelowDb = 0.0001f;
constexpr float minDetectorLevel = 1.0e-9f;
constexpr float maxOctaves = 126.0f;
constexpr unsigned int releaseRefreshTicks = 8;

template <typename V>
inline V shareOf (V reduction) noexcept
{
    return laneMin (laneMax (reduction * V (reductionForFullEffect), V (0.0f)), V (1.0f));
}
} // namespace gaincomputer

KROB_INLINE void GainComputer::Lanes::collect (ChannelPair level, float*& periodPeak) noexcept
{
    peak = laneMax (peak, level);
    if (++detectorCounter == decimation)
    {
        detectorCounter = 0;
        peak.storeSample (periodPeak);
        periodPeak += 2;
        peak = ChannelPair (0.0f);
    }
}

// The first half, once per period: the logarithm, the knee, the limit and the link. It has no
// memory, so it runs over a chunk's periods two at a time.
KROB_INLINE ChannelPair GainComputer::Lanes::target (ChannelPair detected) noexcept
{
    using namespace gaincomputer;
    using P = ChannelPair;
    const P level = P (fastmath::dbPerOctave) * fastLog2 (laneMax (detected, P (minDetectorLevel)));
    const P over = level - threshold;
    const P intoKnee = over + P (kneeHalfWidthDb);
    const P knee = P (slopeAboveKnee) * (intoKnee * intoKnee) / P (12.0f);
    const P above = P (slopeAboveKnee) * over;
    P t = choose (over <= P (-kneeHalfWidthDb), P (0.0f), choose (over < P (kneeHalfWidthDb), knee, above));
    t = laneMin (t, P (maxReductionDb));
    t = choose (detected < gate, P (0.0f), t);

    const P larger = laneMax (t, t.swapped());
    return t + (larger - t) * link;
}

KROB_INLINE void GainComputer::Lanes::targetsOf (float* periods, int count) noexcept
{
    using P = ChannelPair;
    int k = 0;
    for (; k + P::samplesPerVector <= count; k += P::samplesPerVector)
        target (P::loadSamples (periods + 2 * k)).storeSamples (periods + 2 * k);
    for (; k < count; ++k)
        target (P::loadSample (periods + 2 * k)).storeSample (periods + 2 * k);
}

// The second half, at the end of each period: the reduction moves toward its target with attack
// or release, and the gain ramp heads for the new gain. Its chain from one period to the next is
// short.
KROB_INLINE void GainComputer::Lanes::follow (ChannelPair t) noexcept
{
    using namespace gaincomputer;
    using P = ChannelPair;
    ++ticks;
    const bool refresh = (ticks % releaseRefreshTicks) == 0;
    const PairMask unset = release <= P (0.0f);
    if (refresh || anyLane (unset))
    {
        const P p = laneMin (laneMax (slow / P (20.0f), P (0.0f)), P (1.0f));
        const P fresh = laneMin (P (1.0f), period / ((P (1.0f) + bloomDepth * (p * pairSqrt (p))) * releaseBase));
        release = refresh ? fresh : choose (unset, fresh, release);
    }

    reduction = reduction + (t - reduction) * choose (t > reduction, attack, release);
    slow = slow + (reduction - slow) * choose (reduction > slow, rise, fall);

    const P octaves = clampLanes (reduction * P (-dbToOctaves), -maxOctaves, maxOctaves);
    const P linear = choose (reduction <= P (unityBelowDb), P (1.0f), fastExp2 (octaves));
    // The engine's decimations are powers of two, whose reciprocals are exact: this is the
    // division by the decimation.
    gainStep = (linear - gain) * inverseDecimation;
    share = shareOf (reduction);
}

// On its own, this loop is short enough for one period's computation to overlap with the next.
KROB_INLINE void GainComputer::Lanes::ramp (const float* periodTargets, int length, float* gainOut, float* shareOut) noexcept
{
    for (int i = 0; i < length; ++i)
    {
        if (++counter == decimation)
        {
            counter = 0;
            follow (ChannelPair::loadSample (periodTargets));
            periodTargets += 2;
        }
        gain = gain + gainStep;
        gain.storeSample (gainOut + 2 * i);
        share.storeSample (shareOut + 2 * i);
    }
}

inline GainComputer::Lanes GainComputer::lanes (float link) const noexcept
{
    using P = ChannelPair;
    const Channel& a = channels[0];
    const Channel& b = channels[1];
    Lanes l;
    l.peak = P (a.peak, b.peak);
    l.gain = P (a.gain, b.gain);
    l.gainStep = P (a.gainStep, b.gainStep);
    l.reduction = P (a.reduction, b.reduction);
    l.slow = P (a.slow, b.slow);
    l.release = P (a.release, b.release);
    l.share = gaincomputer::shareOf (l.reduction);
    l.attack = P (a.attack, b.attack);
    l.threshold = P (a.threshold, b.threshold);
    l.gate = P (a.gate, b.gate);
    l.releaseBase = P (a.releaseBase, b.releaseBase);
    l.bloomDepth = P (a.bloomDepth, b.bloomDepth);
    l.link = P (link);
    l.rise = P (slowRise);
    l.fall = P (slowFall);
    l.period = P (controlPeriod);
    l.inverseDecimation = P (1.0f / (float) decimation);
    l.decimation = decimation;
    l.counter = l.detectorCounter = sampleCounter;
    l.ticks = controlTicks;
    return l;
}

inline void GainComputer::keep (const Lanes& l) noexcept
{
    Channel& a = channels[0];
    Channel& b = channels[1];
    l.peak.store (&a.peak, &b.peak);
    l.gain.store (&a.gain, &b.gain);
    l.gainStep.store (&a.gainStep, &b.gainStep);
    l.reduction.store (&a.reduction, &b.reduction);
    l.slow.store (&a.slow, &b.slow);
    l.release.store (&a.release, &b.release);
    sampleCounter = l.counter;
    controlTicks = l.ticks;
}
} // namespace solbrak
