#pragma once

#include "engine/drive/LaneMath.h"
#include "engine/drive/SmoothedControl.h"

namespace solbrak
{
// Grit: the signal, raised by the grit gain and shifted by a bias, through a cubic clipper, less
// the clipper's output at the bias alone so the offset cancels. Oversampled, the clipper is
// anti-aliased by its antiderivative: each output is the clipper's mean between consecutive
// inputs rather than its value at one of them.
class GritClipper
{
public:
    void prepare (bool antiAliasing) noexcept { antiAliased = antiAliasing; }
    // Gain and bias at their targets, and the history at rest: input 0 with the antiderivative
    // that input has under the bias.
    void reset() noexcept;
    void setAmount (int channel, float grit) noexcept;

    bool isAntiAliased() const noexcept { return antiAliased; }
    bool settles (int channel, float smoothing) const noexcept
    {
        return gain.settles (channel, smoothing) && bias.settles (channel, smoothing);
    }
    void copyChannel (int channel, const GritClipper& from) noexcept;

    class Lanes
    {
    public:
        void glide (ChannelPair smoothing) noexcept
        {
            gain.glide (smoothing);
            bias.glide (smoothing);
        }

        // The clipper's input (the driven sample through the grit gain) and the bias it meets,
        // written to interleaved scratch for the clipper to read later.
        void feed (ChannelPair y, float* input, float* biasOut) const noexcept
        {
            (y * gain.current).storeSample (input);
            bias.current.storeSample (biasOut);
        }

        // Clips `length` samples of interleaved scratch; with `antiAliased`, in the
        // antiderivative form.
        template <bool antiAliased>
        void clip (const float* input, const float* biasIn, float* out, int length) noexcept;

        // Clips one register of samples: ChannelPair::samplesPerVector of them when `whole`,
        // else one.
        template <bool antiAliased, bool whole>
        void clipSamples (const float* input, const float* biasIn, float* out) noexcept;

    private:
        friend class GritClipper;
        SmoothedControl::Lanes gain, bias;
        ChannelPair previousInput, previousAntiderivative;
    };

    Lanes lanes() const noexcept;
    void keep (const Lanes& l) noexcept;

private:
    SmoothedControl gain { 1.0f };
    SmoothedControl bias;
    float previousInput[2] = { 0.0f, 0.0f };
    float previousAntiderivative[2] = { 0.0f, 0.0f };
    bool antiAliased = false;
};

namespace grit
{
constexpr float cubic = 0.14814815f; // 4 / 27
constexpr float knee = 1.5f;
constexpr float antiderivativeQuartic = 0.037037037f; // 1 / 27
constexpr float minStep = 0.0001f;                    // closer consecutive inputs use the midpoint

// The cubic clipper: v - 4/27 v^3 inside +-1.5, +-1 beyond.
template <typename V>
inline V clip (V v) noexcept
{
    const V c = clampLanes (v, -knee, knee);
    return c - V (cubic) * (c * c * c);
}

// Antiderivative of the clipper; linear beyond the knee, where the clipper is flat.
template <typename V>
inline V clipAntiderivative (V v) noexcept
{
    const V c = clampLanes (v, -knee, knee);
    const V c2 = c * c;
    return (c2 * V (0.5f) - (c2 * c2) * V (antiderivativeQuartic)) + (laneAbs (v) - laneAbs (c));
}
} // namespace grit

// Apart from its one-sample history the clipper has no memory, so it runs on consecutive samples
// at once: the antiderivative of every sample first, then each against the one before.
template <bool antiAliased, bool whole>
KROB_INLINE void GritClipper::Lanes::clipSamples (const float* input, const float* biasIn, float* out) noexcept
{
    using P = ChannelPair;
    const P vNow = whole ? P::loadSamples (input) : P::loadSample (input);
    const P bNow = whole ? P::loadSamples (biasIn) : P::loadSample (biasIn);
    const P vBefore = whole ? P::precedingSamples (previousInput, vNow) : previousInput;
    P z;
    if constexpr (antiAliased)
    {
        const P restOffset = grit::clip (bNow);
        const P gNow = grit::clipAntiderivative (bNow + vNow) - restOffset * vNow;
        const P gBefore = whole ? P::precedingSamples (previousAntiderivative, gNow) : previousAntiderivative;
        const P dv = vNow - vBefore;
        const P quotient = (gNow - gBefore) / dv;
        const P midpoint = grit::clip ((vBefore + vNow) * P (0.5f) + bNow) - restOffset;
        z = choose (laneAbs (dv) > P (grit::minStep), quotient, midpoint);
        previousAntiderivative = whole ? gNow.lastSample() : gNow;
    }
    else
    {
        z = grit::clip (bNow + vNow) - grit::clip (bNow);
    }
    previousInput = whole ? vNow.lastSample() : vNow;
    if constexpr (whole)
        z.storeSamples (out);
    else
        z.storeSample (out);
}

template <bool antiAliased>
KROB_INLINE void GritClipper::Lanes::clip (const float* input, const float* biasIn, float* out, int length) noexcept
{
    constexpr int step = ChannelPair::samplesPerVector;
    int i = 0;
    for (; i + step <= length; i += step)
        clipSamples<antiAliased, true> (input + 2 * i, biasIn + 2 * i, out + 2 * i);
    for (; i < length; ++i)
        clipSamples<antiAliased, false> (input + 2 * i, biasIn + 2 * i, out + 2 * i);
}

inline GritClipper::Lanes GritClipper::lanes() const noexcept
{
    Lanes l;
    l.gain = gain.lanes();
    l.bias = bias.lanes();
    l.previousInput = ChannelPair (previousInput[0], previousInput[1]);
    l.previousAntiderivative = ChannelPair (previousAntiderivative[0], previousAntiderivative[1]);
    return l;
}

inline void GritClipper::keep (const Lanes& l) noexcept
{
    gain.keep (l.gain);
    bias.keep (l.bias);
    l.previousInput.store (&previousInput[0], &previousInput[1]);
    l.previousAntiderivative.store (&previousAntiderivative[0], &previousAntiderivative[1]);
}
} // namespace solbrak
