/*
 * Provides a two-lane float, ChannelPair, along with lane masks (PairMask) and 32-bit integer
 * lanes (PairBits), so the stereo per-sample recurrences of the engine run in one SSE register.
 * Without SSE2 the same functions run on two plain floats. In the SSE form only lanes 0 and 1
 * count as the pair. Lanes 2 and 3 hold copies of them, zeros, or the next interleaved sample, and
 * the samplesPerVector helpers rely on that to handle two samples per register. Comparisons and
 * laneMask produce masks that select uses to choose lane by lane without branching. xorshift32,
 * splitExponent and floorAndPower work on each lane's raw bits.
 */
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
  // GCC and Clang define __SSE2__; MSVC guarantees SSE2 on x64 and signals it on x86 through
  // _M_IX86_FP.
  #define KROB_CHANNEL_PAIR_SSE2 1
  #include <emmintrin.h>
#else
  #define KROB_CHANNEL_PAIR_SSE2 0
  #include <cmath>
#endif

namespace solbrak
{
// One value for each of the two channels, held together so that the per-sample recurrences of
// both channels advance side by side in one register. Lane 0 is channel 0, lane 1 channel 1.
// Every operation is the plain IEEE single-precision operation of each lane, so a pair computes
// exactly what two scalar passes would. Without SSE2 the same interface runs on two floats.
#if KROB_CHANNEL_PAIR_SSE2

struct PairMask
{
    // Each lane is either all one bits or all zero bits, which is what the SSE compare
    // instructions produce.
    __m128 m;
};

struct PairBits
{
    __m128i v;
};

struct ChannelPair
{
    // Only lanes 0 and 1 are read back by lane0, lane1, store and the other store functions. Lanes
    // 2 and 3 just follow along.
    __m128 v;

    ChannelPair() noexcept : v (_mm_setzero_ps()) {}
    explicit ChannelPair (__m128 x) noexcept : v (x) {}
    ChannelPair (float both) noexcept : v (_mm_set1_ps (both)) {}
    // setr puts a in lane 0. Copying both values into lanes 2 and 3 keeps those lanes holding
    // ordinary numbers during four-lane arithmetic.
    ChannelPair (float a, float b) noexcept : v (_mm_setr_ps (a, b, a, b)) {}

    static ChannelPair load (const float* a, const float* b) noexcept
    {
        // load_ss zeroes the upper lanes, and unpacklo interleaves the two registers into (a, b,
        // 0, 0).
        return ChannelPair (_mm_unpacklo_ps (_mm_load_ss (a), _mm_load_ss (b)));
    }

    // Lane 1 is written first, so with a == b (mono running on one buffer) lane 0 is what stays.
    void store (float* a, float* b) const noexcept
    {
        // store_ss writes only lane 0, so lane 1 is first shuffled down into it.
        _mm_store_ss (b, _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
        _mm_store_ss (a, v);
    }

    // Interleaved stereo scratch (L0 R0 L1 R1 ...): one sample is two floats, and a full
    // register holds samplesPerVector consecutive samples.
    static constexpr int samplesPerVector = 2;

    static ChannelPair loadSample (const float* interleaved) noexcept
    {
        // One 64-bit load reads the left and right floats of one sample into lanes 0 and 1 and
        // zeroes lanes 2 and 3.
        return ChannelPair (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (interleaved))));
    }

    void storeSample (float* interleaved) const noexcept
    {
        // Writes exactly 8 bytes, which are lanes 0 and 1, so the next interleaved sample is left
        // as it was.
        _mm_store_sd (reinterpret_cast<double*> (interleaved), _mm_castps_pd (v));
    }

    // Unaligned 16-byte access to two samples: L0 R0 L1 R1 land in lanes 0 to 3.
    static ChannelPair loadSamples (const float* interleaved) noexcept { return ChannelPair (_mm_loadu_ps (interleaved)); }
    void storeSamples (float* interleaved) const noexcept { _mm_storeu_ps (interleaved, v); }

    // For a register of consecutive samples, the samples one step earlier, given the sample
    // before the first (in lanes 0 and 1); and the last sample moved to lanes 0 and 1.
    static ChannelPair precedingSamples (ChannelPair before, ChannelPair samples) noexcept
    {
        // Example: before (L0 R0 ...) and samples (L1 R1 L2 R2) give (L0 R0 L1 R1), which is every
        // sample shifted back by one.
        return ChannelPair (_mm_movelh_ps (before.v, samples.v));
    }
    // movehl of v with itself gives (v2, v3, v2, v3), which is the second sample in both halves.
    ChannelPair lastSample() const noexcept { return ChannelPair (_mm_movehl_ps (v, v)); }

    float lane0() const noexcept { return _mm_cvtss_f32 (v); }
    float lane1() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))); }

    // Each lane holds the other channel's value.
    ChannelPair swapped() const noexcept { return ChannelPair (_mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1))); }
};

inline ChannelPair operator+ (ChannelPair a, ChannelPair b) noexcept { return ChannelPair (_mm_add_ps (a.v, b.v)); }
inline ChannelPair operator- (ChannelPair a, ChannelPair b) noexcept { return ChannelPair (_mm_sub_ps (a.v, b.v)); }
inline ChannelPair operator* (ChannelPair a, ChannelPair b) noexcept { return ChannelPair (_mm_mul_ps (a.v, b.v)); }
inline ChannelPair operator/ (ChannelPair a, ChannelPair b) noexcept { return ChannelPair (_mm_div_ps (a.v, b.v)); }
inline ChannelPair& operator+= (ChannelPair& a, ChannelPair b) noexcept { return a = a + b; }

inline PairMask operator> (ChannelPair a, ChannelPair b) noexcept { return { _mm_cmpgt_ps (a.v, b.v) }; }
inline PairMask operator< (ChannelPair a, ChannelPair b) noexcept { return { _mm_cmplt_ps (a.v, b.v) }; }
inline PairMask operator<= (ChannelPair a, ChannelPair b) noexcept { return { _mm_cmple_ps (a.v, b.v) }; }
inline PairMask operator& (PairMask a, PairMask b) noexcept { return { _mm_and_ps (a.m, b.m) }; }
// movemask sets one bit per lane. Masking with 3 keeps only lanes 0 and 1, so lanes 2 and 3 cannot
// change the answer.
inline bool anyLane (PairMask m) noexcept { return (_mm_movemask_ps (m.m) & 3) != 0; }
inline PairMask operator| (PairMask a, PairMask b) noexcept { return { _mm_or_ps (a.m, b.m) }; }
inline PairMask laneMask (bool a, bool b) noexcept
{
    // -1 is all one bits. The mask is mirrored into lanes 2 and 3, as the values are.
    return { _mm_castsi128_ps (_mm_setr_epi32 (a ? -1 : 0, b ? -1 : 0, a ? -1 : 0, b ? -1 : 0)) };
}
inline PairMask operator>= (ChannelPair a, ChannelPair b) noexcept { return { _mm_cmpge_ps (a.v, b.v) }; }

// (lane 0 + lane 1, lane 0 - lane 1): the mid/side matrix without its scaling.
inline ChannelPair sumAndDifference (ChannelPair x) noexcept
{
    // other holds each lane's neighbour. The sum gives (a+b, b+a, ...) and the difference gives
    // (a-b, b-a, ...), and unpacklo picks (a+b, a-b) for lanes 0 and 1. Example: (3, 1) becomes
    // (4, 2).
    const __m128 other = _mm_shuffle_ps (x.v, x.v, _MM_SHUFFLE (2, 3, 0, 1));
    return ChannelPair (_mm_unpacklo_ps (_mm_add_ps (x.v, other), _mm_sub_ps (x.v, other)));
}

inline ChannelPair select (PairMask m, ChannelPair a, ChannelPair b) noexcept
{
    // A bitwise blend: where the mask is all ones, the bits come from a, elsewhere from b. This
    // relies on masks that are all ones or all zeros in each lane.
    return ChannelPair (_mm_or_ps (_mm_and_ps (m.m, a.v), _mm_andnot_ps (m.m, b.v)));
}

inline PairBits select (PairMask m, PairBits a, PairBits b) noexcept
{
    const __m128i mi = _mm_castps_si128 (m.m);
    return { _mm_or_si128 (_mm_and_si128 (mi, a.v), _mm_andnot_si128 (mi, b.v)) };
}

// When either lane is NaN, min_ps and max_ps return b's lane. The scalar minLane and maxLane do
// the same, because their comparison is false.
inline ChannelPair pairMin (ChannelPair a, ChannelPair b) noexcept { return ChannelPair (_mm_min_ps (a.v, b.v)); }
inline ChannelPair pairMax (ChannelPair a, ChannelPair b) noexcept { return ChannelPair (_mm_max_ps (a.v, b.v)); }
// -0.0f has only the sign bit set, so andnot clears the sign of each lane.
inline ChannelPair pairAbs (ChannelPair a) noexcept { return ChannelPair (_mm_andnot_ps (_mm_set1_ps (-0.0f), a.v)); }
inline ChannelPair pairSqrt (ChannelPair a) noexcept { return ChannelPair (_mm_sqrt_ps (a.v)); }

inline PairBits loadBits (std::uint32_t a, std::uint32_t b) noexcept
{
    return { _mm_setr_epi32 ((int) a, (int) b, (int) a, (int) b) };
}

inline void storeBits (PairBits bits, std::uint32_t& a, std::uint32_t& b) noexcept
{
    a = (std::uint32_t) _mm_cvtsi128_si32 (bits.v);
    // The shuffle brings lane 1 down to lane 0, because cvtsi128_si32 reads only the lowest 32
    // bits.
    b = (std::uint32_t) _mm_cvtsi128_si32 (_mm_shuffle_epi32 (bits.v, _MM_SHUFFLE (1, 1, 1, 1)));
}

// xorshift32 (13, 17, 5) on each lane; the right shift is a logical one.
inline PairBits xorshift32 (PairBits g) noexcept
{
    // srli is a logical shift, matching the unsigned >> of the scalar version. Example: a state of
    // 1 becomes 270369. A state of 0 stays 0.
    __m128i x = g.v;
    x = _mm_xor_si128 (x, _mm_slli_epi32 (x, 13));
    x = _mm_xor_si128 (x, _mm_srli_epi32 (x, 17));
    x = _mm_xor_si128 (x, _mm_slli_epi32 (x, 5));
    return { x };
}

// Each lane's bits read as a signed 32-bit integer, converted to float.
inline ChannelPair signedToFloat (PairBits g) noexcept { return ChannelPair (_mm_cvtepi32_ps (g.v)); }

// Exponent and mantissa split of positive normal numbers: e as float, m in [1, 2).
inline void splitExponent (ChannelPair x, ChannelPair& exponent, ChannelPair& mantissa) noexcept
{
    const __m128i bits = _mm_castps_si128 (x.v);
    // Shifts out the mantissa and subtracts the bias of 127. This assumes the sign bit is clear.
    // Example: 6.0f (0x40C00000) gives 129 - 127 = 2.
    const __m128i e = _mm_sub_epi32 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (127));
    exponent = ChannelPair (_mm_cvtepi32_ps (e));
    // Keeps the 23 mantissa bits and puts in the exponent of 1.0. For 6.0f that gives 1.5, and 1.5
    // times 2 squared is 6.
    mantissa = ChannelPair (_mm_castsi128_ps (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007FFFFF)),
                                                           _mm_set1_epi32 (0x3F800000))));
}

// For x within -126..126: i = floor(x) as float, and 2^i built from its exponent bits.
inline void floorAndPower (ChannelPair x, ChannelPair& whole, ChannelPair& power) noexcept
{
    // The conversion truncates toward zero. Example: -1.5 gives -1. Since -1 is greater than -1.5,
    // the all-ones mask, read as -1, is added, which gives -2.
    __m128i i = _mm_cvttps_epi32 (x.v);
    const __m128 truncated = _mm_cvtepi32_ps (i);
    i = _mm_add_epi32 (i, _mm_castps_si128 (_mm_cmpgt_ps (truncated, x.v))); // -1 where truncation rounded up
    whole = ChannelPair (_mm_cvtepi32_ps (i));
    // Adds the bias and shifts the result into the exponent field. Example: i = -2 gives 125 <<
    // 23, which is 0.25. The range -126..126 keeps the biased exponent between 1 and 253.
    power = ChannelPair (_mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (i, _mm_set1_epi32 (127)), 23)));
}

#else

// The scalar form has one float per lane, and each mask lane is a bool.
struct PairMask
{
    bool a, b;
};

struct PairBits
{
    std::uint32_t a, b;
};

struct ChannelPair
{
    float a = 0.0f, b = 0.0f;

    ChannelPair() noexcept = default;
    ChannelPair (float both) noexcept : a (both), b (both) {}
    ChannelPair (float x, float y) noexcept : a (x), b (y) {}

    static ChannelPair load (const float* x, const float* y) noexcept { return { *x, *y }; }

    // Writes y first, as the SSE store does, so that when x and y point at the same float, a is
    // the value that remains.
    void store (float* x, float* y) const noexcept
    {
        *y = b;
        *x = a;
    }

    // Each register holds one sample, so loadSamples and storeSamples handle a single sample.
    // precedingSamples has nothing to shift, and lastSample is the pair itself.
    static constexpr int samplesPerVector = 1;

    static ChannelPair loadSample (const float* interleaved) noexcept { return { interleaved[0], interleaved[1] }; }

    void storeSample (float* interleaved) const noexcept
    {
        interleaved[0] = a;
        interleaved[1] = b;
    }

    static ChannelPair loadSamples (const float* interleaved) noexcept { return loadSample (interleaved); }
    void storeSamples (float* interleaved) const noexcept { storeSample (interleaved); }
    static ChannelPair precedingSamples (ChannelPair before, ChannelPair) noexcept { return before; }
    ChannelPair lastSample() const noexcept { return *this; }

    float lane0() const noexcept { return a; }
    float lane1() const noexcept { return b; }
    ChannelPair swapped() const noexcept { return { b, a }; }
};

inline ChannelPair operator+ (ChannelPair x, ChannelPair y) noexcept { return { x.a + y.a, x.b + y.b }; }
inline ChannelPair operator- (ChannelPair x, ChannelPair y) noexcept { return { x.a - y.a, x.b - y.b }; }
inline ChannelPair operator* (ChannelPair x, ChannelPair y) noexcept { return { x.a * y.a, x.b * y.b }; }
inline ChannelPair operator/ (ChannelPair x, ChannelPair y) noexcept { return { x.a / y.a, x.b / y.b }; }
inline ChannelPair& operator+= (ChannelPair& x, ChannelPair y) noexcept { return x = x + y; }

inline PairMask operator> (ChannelPair x, ChannelPair y) noexcept { return { x.a > y.a, x.b > y.b }; }
inline PairMask operator< (ChannelPair x, ChannelPair y) noexcept { return { x.a < y.a, x.b < y.b }; }
inline PairMask operator<= (ChannelPair x, ChannelPair y) noexcept { return { x.a <= y.a, x.b <= y.b }; }
inline PairMask operator& (PairMask x, PairMask y) noexcept { return { x.a && y.a, x.b && y.b }; }
inline bool anyLane (PairMask m) noexcept { return m.a || m.b; }
inline PairMask operator| (PairMask x, PairMask y) noexcept { return { x.a || y.a, x.b || y.b }; }
inline PairMask laneMask (bool a, bool b) noexcept { return { a, b }; }
inline PairMask operator>= (ChannelPair x, ChannelPair y) noexcept { return { x.a >= y.a, x.b >= y.b }; }
inline ChannelPair sumAndDifference (ChannelPair x) noexcept { return { x.a + x.b, x.a - x.b }; }

inline ChannelPair select (PairMask m, ChannelPair x, ChannelPair y) noexcept
{
    return { m.a ? x.a : y.a, m.b ? x.b : y.b };
}

inline PairBits select (PairMask m, PairBits x, PairBits y) noexcept { return { m.a ? x.a : y.a, m.b ? x.b : y.b }; }

inline float minLane (float x, float y) noexcept { return x < y ? x : y; }
inline float maxLane (float x, float y) noexcept { return x > y ? x : y; }

inline ChannelPair pairMin (ChannelPair x, ChannelPair y) noexcept { return { minLane (x.a, y.a), minLane (x.b, y.b) }; }
inline ChannelPair pairMax (ChannelPair x, ChannelPair y) noexcept { return { maxLane (x.a, y.a), maxLane (x.b, y.b) }; }
inline ChannelPair pairAbs (ChannelPair x) noexcept { return { x.a < 0.0f ? -x.a : x.a, x.b < 0.0f ? -x.b : x.b }; }
inline ChannelPair pairSqrt (ChannelPair x) noexcept { return { std::sqrt (x.a), std::sqrt (x.b) }; }

inline PairBits loadBits (std::uint32_t a, std::uint32_t b) noexcept { return { a, b }; }

inline void storeBits (PairBits bits, std::uint32_t& a, std::uint32_t& b) noexcept
{
    a = bits.a;
    b = bits.b;
}

inline std::uint32_t xorshift32 (std::uint32_t x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

inline PairBits xorshift32 (PairBits g) noexcept { return { xorshift32 (g.a), xorshift32 (g.b) }; }

inline ChannelPair signedToFloat (PairBits g) noexcept
{
    // The cast reads the unsigned bits as two's complement, as the SSE signed conversion does.
    // Example: 0xFFFFFFFF gives -1.0.
    return { (float) (std::int32_t) g.a, (float) (std::int32_t) g.b };
}

inline void splitExponentLane (float x, float& exponent, float& mantissa) noexcept
{
    std::uint32_t bits;
    // memcpy copies the float's bit pattern into an integer. It is the portable counterpart of the
    // SSE cast.
    std::memcpy (&bits, &x, sizeof (bits));
    exponent = (float) ((std::int32_t) (bits >> 23) - 127);
    bits = (bits & 0x007FFFFFu) | 0x3F800000u;
    std::memcpy (&mantissa, &bits, sizeof (bits));
}

inline void splitExponent (ChannelPair x, ChannelPair& exponent, ChannelPair& mantissa) noexcept
{
    splitExponentLane (x.a, exponent.a, mantissa.a);
    splitExponentLane (x.b, exponent.b, mantissa.b);
}

inline void floorAndPowerLane (float x, float& whole, float& power) noexcept
{
    // The cast truncates toward zero. When that rounded up, the decrement gives the floor.
    // Example: -0.5 goes to 0 and then to -1.
    std::int32_t i = (std::int32_t) x;
    if ((float) i > x)
        --i;
    whole = (float) i;
    // The same biased exponent as the SSE form: i = 3 gives 130 << 23, which is 8.0.
    const std::uint32_t bits = (std::uint32_t) (i + 127) << 23;
    std::memcpy (&power, &bits, sizeof (bits));
}

inline void floorAndPower (ChannelPair x, ChannelPair& whole, ChannelPair& power) noexcept
{
    floorAndPowerLane (x.a, whole.a, power.a);
    floorAndPowerLane (x.b, whole.b, power.b);
}

#endif
} // namespace solbrak
