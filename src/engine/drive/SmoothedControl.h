#pragma once

#include "engine/ChannelPair.h"

#include <type_traits>

namespace solbrak
{
// How the drive stage's smoothed controls behave over a block: gliding toward new targets, or
// settled (the smoothing step leaves every one of them unchanged, so it can be skipped) with the
// floor on or off on both channels.
enum class Controls
{
    gliding,
    settledWithFloor,
    settledQuiet
};

template <Controls c>
using ControlsTag = std::integral_constant<Controls, c>;

// One control of both channels that glides toward the target set once per block.
struct SmoothedControl
{
    float target[2];
    float current[2];

    constexpr explicit SmoothedControl (float initial = 0.0f) noexcept
        : target { initial, initial }, current { initial, initial }
    {
    }

    void snap() noexcept
    {
        current[0] = target[0];
        current[1] = target[1];
    }

    // True when one smoothing step would leave the channel's value exactly where it is.
    bool settles (int channel, float smoothing) const noexcept
    {
        return current[channel] + (target[channel] - current[channel]) * smoothing == current[channel];
    }

    void copyChannel (int channel, const SmoothedControl& from) noexcept
    {
        target[channel] = from.target[channel];
        current[channel] = from.current[channel];
    }

    // The working copy of a block: both channels in the lanes of one register each.
    struct Lanes
    {
        ChannelPair target, current;

        void glide (ChannelPair smoothing) noexcept { current = current + (target - current) * smoothing; }
    };

    Lanes lanes() const noexcept
    {
        return { ChannelPair (target[0], target[1]), ChannelPair (current[0], current[1]) };
    }

    void keep (const Lanes& l) noexcept { l.current.store (&current[0], &current[1]); }
};
} // namespace solbrak
