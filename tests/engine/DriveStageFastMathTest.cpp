// The gain computer's polynomial logarithm and exponential against the standard library, over
// the ranges the drive stage uses them on.

#include "engine/ChannelPair.h"
#include "engine/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

using solbrak::ChannelPair;
using solbrak::fastExp2;
using solbrak::fastLog2;

TEST (DriveStageFastMath, LogarithmInDecibelsStaysWithinAFewTenThousandthsOfADecibel)
{
    // Detector levels from the 10^-9 floor to far above full scale. The atanh series is cut
    // after its q^7 term with q < 1/3: the tail left out is under 1.9e-5 octaves, 1.1e-4 dB.
    double worstDb = 0.0;
    for (double db = -180.0; db <= 120.0; db += 0.0137)
    {
        const float x = (float) std::pow (10.0, db / 20.0);
        const double exact = 20.0 * std::log10 ((double) x);
        const double fast = 6.0206 * (double) fastLog2 (x);
        worstDb = std::max (worstDb, std::abs (fast - exact));
    }
    std::printf ("[ figure   ] fast log: worst error %.2e dB over -180..+120 dB\n", worstDb);
    EXPECT_LT (worstDb, 1.5e-4);
}

TEST (DriveStageFastMath, ExponentialStaysWithinAFewTenThousandthsRelative)
{
    // Gains for 0..40 dB of reduction (2^0 .. 2^-6.64), and the clamp range of +-126 octaves.
    // The Taylor series of 2^f is cut after f^5: at f -> 1 it falls 2.1e-4 short of 2, 1.1e-4
    // relative, and less for smaller f.
    double worstUsed = 0.0, worstAll = 0.0;
    for (double x = -126.0; x <= 126.0; x += 0.00731)
    {
        const double relative = std::abs ((double) fastExp2 ((float) x) / std::exp2 ((double) (float) x) - 1.0);
        worstAll = std::max (worstAll, relative);
        if (x >= -40.0 * 0.1660964 && x <= 0.0)
            worstUsed = std::max (worstUsed, relative);
    }
    std::printf ("[ figure   ] fast exp: worst relative error %.2e (%.4f dB) for 0..40 dB of reduction, %.2e over +-126 octaves\n",
                 worstUsed, 20.0 * std::log10 (1.0 + worstUsed), worstAll);
    EXPECT_LT (worstUsed, 1.5e-4);
    EXPECT_LT (worstAll, 1.5e-4);
}

TEST (DriveStageFastMath, ChannelPairsComputeWhatSingleValuesDo)
{
    // The gain computer runs on both channels at once; each lane must match the scalar form.
    for (float a = 1.0e-9f; a < 1.0e4f; a *= 1.37f)
    {
        const float b = a * 0.61f + 1.0e-9f;
        const ChannelPair l = fastLog2 (ChannelPair (a, b));
        EXPECT_EQ (l.lane0(), fastLog2 (a));
        EXPECT_EQ (l.lane1(), fastLog2 (b));
    }
    for (float x = -126.0f; x <= 126.0f; x += 0.377f)
    {
        const ChannelPair e = fastExp2 (ChannelPair (x, -x * 0.5f));
        EXPECT_EQ (e.lane0(), fastExp2 (x));
        EXPECT_EQ (e.lane1(), fastExp2 (-x * 0.5f));
    }
}
