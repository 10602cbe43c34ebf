#pragma once

#include <cmath>

namespace solbrak
{
// One-pole coefficients, designed in double precision and used in single: x += (target - x) * k.

// For a time constant: after `seconds` the step is 63 % done.
inline float onePoleForTime (double seconds, double rate) noexcept
{
    return (float) (1.0 - std::exp (-1.0 / (seconds * rate)));
}

// For a low-pass corner frequency.
inline float onePoleForCorner (double hz, double rate) noexcept
{
    const double twoPi = 2.0 * M_PI;
    return (float) (1.0 - std::exp (-twoPi * hz / rate));
}
} // namespace solbrak
