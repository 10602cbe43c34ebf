/*
 * Prepares, resets and sets the floor noise: a 7 kHz low-pass coefficient, a smoothed level and a
 * generator per channel. reset leaves the generators running, while restart returns them to their
 * seeds.
 */
#include "engine/drive/FloorNoise.h"

#include "engine/OnePole.h"

#include <cmath>

namespace solbrak
{
namespace
{
// The two halves of the 64-bit golden-ratio constant.
constexpr std::uint32_t seeds[2] = { 0x9E3779B9u, 0x7F4A7C15u };
} // namespace

void FloorNoise::prepare (double rate) noexcept
{
    coefficient = onePoleForCorner (7000.0, rate);
}

void FloorNoise::reset() noexcept
{
    level.snap();
    lowPass[0] = lowPass[1] = 0.0f;
}

void FloorNoise::restart() noexcept
{
    generator[0] = seeds[0];
    generator[1] = seeds[1];
}

void FloorNoise::setAmount (int channel, float floorAmount) noexcept
{
    const float amount = clamp01 (floorAmount / 10.0f);
    // The level follows a square law, so floor 5 gives 0.004 × 0.5² = 0.001.
    level.target[channel] = 0.004f * amount * amount;
}

void FloorNoise::copyChannel (int channel, const FloorNoise& from) noexcept
{
    level.copyChannel (channel, from.level);
    generator[channel] = from.generator[channel];
    lowPass[channel] = from.lowPass[channel];
}
} // namespace solbrak
