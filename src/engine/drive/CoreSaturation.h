#pragma once

#include "engine/drive/LaneMath.h"
#include "engine/drive/SmoothedControl.h"

namespace solbrak
{
// The core: a transformer-like saturation of the band below 160 Hz (driven into a rational tanh
// with feedback), then a quarter-strength soft clip of the whole signal, both scaled by the amount.
// The drive stage runs it before the compressor or after the grit; both places share its state.
class CoreSaturation
{
public:
    static constexpr float activeAbove = 0.0001f;

    void prepare (double oversampledRate) noexcept;
    void reset() noexcept; // silent band state, amount at its target
    void setAmount (int channel, float core) noexcept;

    // One sample of one channel, outside the block schedule: the same formula and the same state.
    float saturate (float x, int channel) noexcept;

    // Whether the amount is above its threshold on the channels for a whole block (it glides
    // monotonically, so the two ends of the glide tell), below it, or crossing it somewhere.
    enum class Use { none, all, some };
    Use use (int numChannels) const noexcept;

    bool settles (int channel, float smoothing) const noexcept { return amount.settles (channel, smoothing); }
    void copyChannel (int channel, const CoreSaturation& from) noexcept;

    // The block's working copy, both channels side by side.
    class Lanes
    {
    public:
        void glide (ChannelPair smoothing) noexcept { amount.glide (smoothing); }

        // Both channels through the core.
        ChannelPair saturate (ChannelPair x) noexcept;
        // Only the channels whose amount is above the threshold now; the others pass untouched,
        // their state too.
        ChannelPair saturateWhereOn (ChannelPair x) noexcept;

    private:
        friend class CoreSaturation;
        SmoothedControl::Lanes amount;
        ChannelPair split, lowBand, feedback;
    };

    Lanes lanes() const noexcept;
    void keep (const Lanes& l) noexcept;

private:
    SmoothedControl amount;
    float lowBand[2] = { 0.0f, 0.0f };
    float feedback[2] = { 0.0f, 0.0f };
    float splitCoeff = 0.0f;
};

namespace core
{
constexpr float satLimit = 3.0f;
constexpr float feedbackAmount = 0.08f;

// Rational tanh approximation, exactly 1 at 3.
template <typename V>
inline V sat (V v) noexcept
{
    const V c = clampLanes (v, -satLimit, satLimit);
    const V c2 = c * c;
    return c * (c2 + V (27.0f)) / (V (9.0f) * c2 + V (27.0f));
}

template <typename V>
KROB_INLINE V saturate (V x, V amount, V& lowBand, V& feedback, V splitCoeff) noexcept
{
    lowBand = lowBand + (x - lowBand) * splitCoeff;
    const V g = V (9.0f) * amount + V (1.0f);
    const V s = sat (lowBand * g + feedback * V (feedbackAmount));
    // The feedback keeps the saturated value itself rather than (s / g) x g, which is the same
    // number to rounding and keeps a second division off the per-sample recurrence.
    feedback = s;
    const V o = x - lowBand + s / g;
    return o + (sat (o) - o) * V (0.25f) * amount;
}
} // namespace core

KROB_INLINE ChannelPair CoreSaturation::Lanes::saturate (ChannelPair x) noexcept
{
    return core::saturate (x, amount.current, lowBand, feedback, split);
}

KROB_INLINE ChannelPair CoreSaturation::Lanes::saturateWhereOn (ChannelPair x) noexcept
{
    ChannelPair low = lowBand, fed = feedback;
    const ChannelPair saturated = core::saturate (x, amount.current, low, fed, split);
    const PairMask on = amount.current > ChannelPair (activeAbove);
    lowBand = select (on, low, lowBand);
    feedback = select (on, fed, feedback);
    return select (on, saturated, x);
}

inline CoreSaturation::Lanes CoreSaturation::lanes() const noexcept
{
    Lanes l;
    l.amount = amount.lanes();
    l.split = ChannelPair (splitCoeff);
    l.lowBand = ChannelPair (lowBand[0], lowBand[1]);
    l.feedback = ChannelPair (feedback[0], feedback[1]);
    return l;
}

inline void CoreSaturation::keep (const Lanes& l) noexcept
{
    amount.keep (l.amount);
    l.lowBand.store (&lowBand[0], &lowBand[1]);
    l.feedback.store (&feedback[0], &feedback[1]);
}
} // namespace solbrak
