#pragma once

#include "engine/ChannelPair.h"

#include <cmath>

// The blocks' per-sample steps run inside the drive stage's schedule loop. Left to its own
// judgement the compiler calls some of them out of line, which moves the blocks' register state
// to memory and back on every call; these are always inlined.
#if defined(__GNUC__) || defined(__clang__)
  #define KROB_INLINE inline __attribute__ ((always_inline))
#elif defined(_MSC_VER)
  #define KROB_INLINE __forceinline
#else
  #define KROB_INLINE inline
#endif

namespace solbrak
{
// The helpers the drive stage's blocks share: each formula is written once and serves one float
// (a sample of one channel) and a channel pair alike, with the same operations in each lane.
inline float laneMin (float a, float b) noexcept { return b < a ? b : a; }
inline float laneMax (float a, float b) noexcept { return a < b ? b : a; }
inline float laneAbs (float a) noexcept { return std::fabs (a); }
inline float choose (bool m, float a, float b) noexcept { return m ? a : b; }
inline ChannelPair laneMin (ChannelPair a, ChannelPair b) noexcept { return pairMin (a, b); }
inline ChannelPair laneMax (ChannelPair a, ChannelPair b) noexcept { return pairMax (a, b); }
inline ChannelPair laneAbs (ChannelPair a) noexcept { return pairAbs (a); }
inline ChannelPair choose (PairMask m, ChannelPair a, ChannelPair b) noexcept { return select (m, a, b); }

// NaN reads as 0, so a broken value never reaches a coefficient.
inline float clamp01 (float v) noexcept { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

template <typename V>
inline V clampLanes (V v, float lo, float hi) noexcept
{
    return laneMin (laneMax (v, V (lo)), V (hi));
}
} // namespace solbrak
