#pragma once

#include "engine/drive/LaneMath.h"
#include "engine/drive/SmoothedControl.h"

#include <cstdint>

namespace solbrak
{
// The floor: low-passed white noise that swells with the gain reduction, so that the room comes
// up between the hits. Its two generators run from fixed seeds and keep running across prepares.
class FloorNoise
{
public:
    static constexpr float activeAbove = 1.0e-7f;

    FloorNoise() noexcept { restart(); }

    void prepare (double oversampledRate) noexcept;
    void reset() noexcept;   // silent low-pass, level at its target; the generators run on
    void restart() noexcept; // the generators back to their seeds
    void setAmount (int channel, float floorAmount) noexcept;

    bool isOn (int channel) const noexcept { return level.current[channel] > activeAbove; }
    bool settles (int channel, float smoothing) const noexcept { return level.settles (channel, smoothing); }
    void copyChannel (int channel, const FloorNoise& from) noexcept;

    class Lanes
    {
    public:
        void glide (ChannelPair smoothing) noexcept { level.glide (smoothing); }

        // y plus the noise at the level, scaled by the reduction share. Gliding, each channel
        // draws noise only while its level is above the threshold; settled, the floor is on or
        // off for the whole block on both channels.
        template <Controls mode>
        ChannelPair add (ChannelPair y, ChannelPair share) noexcept;

    private:
        friend class FloorNoise;
        SmoothedControl::Lanes level;
        PairBits generator;
        ChannelPair lowPass, coefficient;
    };

    Lanes lanes() const noexcept;
    void keep (const Lanes& l) noexcept;

private:
    SmoothedControl level;
    std::uint32_t generator[2] {};
    float lowPass[2] = { 0.0f, 0.0f };
    float coefficient = 0.0f;
};

namespace floornoise
{
constexpr float scale = 4.656613e-10f; // 2^-31
constexpr float gain = 2.5f;
} // namespace floornoise

template <Controls mode>
KROB_INLINE ChannelPair FloorNoise::Lanes::add (ChannelPair y, ChannelPair share) noexcept
{
    using P = ChannelPair;
    if constexpr (mode == Controls::gliding)
    {
        const PairMask on = level.current > P (activeAbove);
        generator = select (on, xorshift32 (generator), generator);
        const P white = signedToFloat (generator) * P (floornoise::scale);
        lowPass = choose (on, lowPass + (white - lowPass) * coefficient, lowPass);
        return choose (on, y + level.current * share * lowPass * P (floornoise::gain), y);
    }
    else if constexpr (mode == Controls::settledWithFloor)
    {
        generator = xorshift32 (generator);
        const P white = signedToFloat (generator) * P (floornoise::scale);
        lowPass = lowPass + (white - lowPass) * coefficient;
        return y + level.current * share * lowPass * P (floornoise::gain);
    }
    else
    {
        return y;
    }
}

inline FloorNoise::Lanes FloorNoise::lanes() const noexcept
{
    Lanes l;
    l.level = level.lanes();
    l.generator = loadBits (generator[0], generator[1]);
    l.lowPass = ChannelPair (lowPass[0], lowPass[1]);
    l.coefficient = ChannelPair (coefficient);
    return l;
}

inline void FloorNoise::keep (const Lanes& l) noexcept
{
    level.keep (l.level);
    storeBits (l.generator, generator[0], generator[1]);
    l.lowPass.store (&lowPass[0], &lowPass[1]);
}
} // namespace solbrak
