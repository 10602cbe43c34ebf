#pragma once

#include "engine/ChannelPair.h"

#include <cstdint>
#include <cstring>

namespace solbrak
{
// Polynomial logarithm and exponential for the gain computer, which runs once per host sample
// per channel: close enough for a level detector, and free of library calls.

namespace fastmath
{
constexpr float log2Series1 = 2.88539f; // 2 / ln 2
constexpr float log2Series3 = 0.9617967f;
constexpr float log2Series5 = 0.577078f;
constexpr float log2Series7 = 0.41222f;
constexpr float dbPerOctave = 6.0206f;

constexpr float exp2Taylor1 = 0.6931472f; // ln 2
constexpr float exp2Taylor2 = 0.2402265f;
constexpr float exp2Taylor3 = 0.05550411f;
constexpr float exp2Taylor4 = 0.00961813f;
constexpr float exp2Taylor5 = 0.00133336f;

template <typename V>
inline V log2Polynomial (V exponent, V mantissa) noexcept
{
    // log2 m = 2 / ln 2 x atanh q with q = (m - 1) / (m + 1), q in [0, 1/3) for m in [1, 2).
    const V q = (mantissa - V (1.0f)) / (mantissa + V (1.0f));
    const V q2 = q * q;
    return exponent + q * (V (log2Series1) + q2 * (V (log2Series3) + q2 * (V (log2Series5) + q2 * V (log2Series7))));
}

template <typename V>
inline V exp2Polynomial (V fraction) noexcept
{
    const V f = fraction;
    return V (1.0f) + f * (V (exp2Taylor1) + f * (V (exp2Taylor2) + f * (V (exp2Taylor3) + f * (V (exp2Taylor4) + f * V (exp2Taylor5)))));
}
} // namespace fastmath

// log2 of a positive, normal number.
inline float fastLog2 (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    const float exponent = (float) ((std::int32_t) (bits >> 23) - 127);
    bits = (bits & 0x007FFFFFu) | 0x3F800000u;
    float mantissa;
    std::memcpy (&mantissa, &bits, sizeof (bits));
    return fastmath::log2Polynomial (exponent, mantissa);
}

// 2^x for x within -126..126.
inline float fastExp2 (float x) noexcept
{
    std::int32_t i = (std::int32_t) x;
    if ((float) i > x)
        --i;
    const std::uint32_t bits = (std::uint32_t) (i + 127) << 23;
    float power;
    std::memcpy (&power, &bits, sizeof (bits));
    return power * fastmath::exp2Polynomial (x - (float) i);
}

inline ChannelPair fastLog2 (ChannelPair x) noexcept
{
    ChannelPair exponent, mantissa;
    splitExponent (x, exponent, mantissa);
    return fastmath::log2Polynomial (exponent, mantissa);
}

inline ChannelPair fastExp2 (ChannelPair x) noexcept
{
    ChannelPair whole, power;
    floorAndPower (x, whole, power);
    return power * fastmath::exp2Polynomial (x - whole);
}
} // namespace solbrak
