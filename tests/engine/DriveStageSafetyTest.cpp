// The drive stage on the audio thread: control jumps glide, block slicing changes nothing, mono
// leaves the second channel alone, and with every feature on nothing allocates and nothing
// turns subnormal.

#include "support/AllocationCounter.h"
#include "DriveStageTestSupport.h"
#include "engine/Engine.h"
#include "support/EveryFeature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#if defined(__SSE__) || defined(_M_X64)
  #include <xmmintrin.h>
#endif

using namespace drivetest;
using solbrak::DriveSettings;
using solbrak::DriveStage;

namespace
{
Stereo sines (size_t n, double rate, float amplitude)
{
    Stereo s (n);
    for (size_t i = 0; i < n; ++i)
    {
        s.l[i] = amplitude * (float) std::sin (2.0 * M_PI * 200.0 * (double) i / rate);
        s.r[i] = amplitude * (float) std::sin (2.0 * M_PI * 130.0 * (double) i / rate + 1.0);
    }
    return s;
}

float largestStep (const std::vector<float>& x, size_t from, size_t to)
{
    float largest = 0.0f;
    for (size_t i = std::max<size_t> (from, 1); i < to; ++i)
        largest = std::max (largest, std::abs (x[i] - x[i - 1]));
    return largest;
}

} // namespace

TEST (DriveStageSafety, SmashJumpFromZeroToTenGlidesWithoutAClick)
{
    // The largest sample-to-sample step while the drive glides up stays within what the
    // settled, driven signal does anyway; jumping the controls (a prepare) shows what a click
    // looks like to this measure.
    const int factor = 2;
    const double rate = hostRate * factor;
    const size_t change = (size_t) (0.2 * rate), settled = (size_t) (0.4 * rate), end = (size_t) (0.5 * rate);
    DriveSettings before = plainSettings(), after = plainSettings();
    after.smash = 10.0f;

    auto renderJump = [&] (bool jumpControls)
    {
        DriveStage stage;
        prepareStage (stage, before, factor);
        Stereo io = sines (end, rate, 0.2f);
        Stereo head, tail;
        head.l.assign (io.l.begin(), io.l.begin() + (long) change);
        head.r.assign (io.r.begin(), io.r.begin() + (long) change);
        tail.l.assign (io.l.begin() + (long) change, io.l.end());
        tail.r.assign (io.r.begin() + (long) change, io.r.end());
        render (stage, head, before);
        if (jumpControls)
            prepareStage (stage, after, factor);
        render (stage, tail, after);
        head.l.insert (head.l.end(), tail.l.begin(), tail.l.end());
        return head.l;
    };

    // While the compressor catches up with the rising drive the output swings wider than it
    // settles, up to the clipper's ceiling: within a few times the settled swing, where a jump
    // of the controls steps by an order of magnitude more.
    const auto glided = renderJump (false);
    const float steady = largestStep (glided, settled, end);
    const float gliding = largestStep (glided, change - 10, change + (size_t) (0.05 * rate));
    EXPECT_LE (gliding, 3.0f * steady);

    const auto jumped = renderJump (true);
    const float jumping = largestStep (jumped, change - 10, change + (size_t) (0.05 * rate));
    EXPECT_GT (jumping, 10.0f * steady);
    std::printf ("[ figure   ] smash 0 -> 10: largest step %.2f x the settled one while gliding, %.1f x on a jump\n",
                 gliding / steady, jumping / steady);
}

TEST (DriveStageSafety, OutputDoesNotDependOnBlockSizesWhileControlsMove)
{
    // Controls that cross their thresholds mid-stream (core on and off, floor on and off, grit
    // sweeping) and a channel set apart, rendered in fixed blocks and in random ones.
    std::mt19937 gen (9);
    std::uniform_int_distribution<int> sizes (1, 700);
    for (int factor : { 1, 2, 4, 8 })
    {
        const size_t n = (size_t) (0.75 * hostRate * factor);
        Stereo input = sines (n, hostRate * factor, 0.6f);
        for (size_t i = n / 3; i < n / 3 + 2000; ++i)
            input.l[i] = input.r[i] = 0.0f;

        auto run = [&] (bool randomBlocks)
        {
            DriveSettings s0 = plainSettings(), s1 = plainSettings();
            s0.smash = 6.0f;
            s0.grit = 5.0f;
            s0.floor = 4.0f;
            s0.core = 6.0f;
            s0.corePre = factor == 4;
            s0.scHpfHz = 120.0f;
            s0.bloom = 8.0f;
            s0.stereoMode = 0;
            s0.link = 0.6f;
            s1 = s0;
            s1.core = 0.0f;
            s1.floor = 0.0f;
            DriveStage stage;
            prepareStage (stage, s0, factor);
            Stereo io = input;
            size_t pos = 0;
            while (pos < n)
            {
                const size_t at = pos * 8 / n; // the controls change at fixed points in time
                DriveSettings a = s0, b = s1;
                a.core = at % 2 == 0 ? 6.0f : 0.0f;
                a.floor = at % 3 == 0 ? 0.0f : 4.0f;
                b.grit = (float) at;
                const int block = randomBlocks ? sizes (gen) * factor : 256 * factor;
                const size_t next = std::min (n, std::min (pos + (size_t) block, (at + 1) * n / 8));
                stage.settings = a;
                stage.mapParameters (0, a);
                stage.mapParameters (1, b);
                float* ch[2] = { io.l.data() + pos, io.r.data() + pos };
                stage.process (ch, 2, (int) (next - pos));
                pos = next;
            }
            return io;
        };

        EXPECT_EQ (firstDifference (run (false), run (true)), -1) << factor << "x";
    }
}

TEST (DriveStageSafety, MonoLeavesTheSecondChannelWhereItWas)
{
    DriveSettings s = plainSettings();
    s.smash = 6.0f;
    s.grit = 4.0f;
    s.floor = 5.0f;
    s.core = 5.0f;
    s.bloom = 5.0f;
    const int factor = 4;
    const Stereo first = sines (4096 * factor, hostRate * factor, 0.5f);
    const Stereo last = sines (8192 * factor, hostRate * factor, 0.7f);

    DriveStage straight, interrupted;
    prepareStage (straight, s, factor);
    prepareStage (interrupted, s, factor);
    Stereo a = first, b = first;
    render (straight, a, s);
    render (interrupted, b, s);

    // Mono blocks in between, a whole number of control periods long.
    Stereo mono = sines (2048 * factor, hostRate * factor, 0.9f);
    render (interrupted, mono, s, s, 64 * factor, 1);

    a = last;
    b = last;
    render (straight, a, s);
    render (interrupted, b, s);
    for (size_t i = 0; i < b.size(); ++i)
        ASSERT_EQ (a.r[i], b.r[i]) << "channel 1, sample " << i;
}

TEST (DriveStageSafety, EveryFeatureOnNeitherAllocatesNorLeavesSubnormals)
{
    for (int factor : { 1, 2, 4, 8 })
    {
        // A fast release, so that the reduction and with it the floor's noise die away within
        // the silence, and the recurrences decay toward zero for seconds.
        auto p = krobtest::everyFeatureOn (factor, factor % 2 == 0);
        p.bloom = 0.0f;
        p.range = 0;
        p.sideRange = 0;
        p.sync = false;
        solbrak::Engine e;
        e.prepare (hostRate, 256, p);

        // A loud burst, then six seconds of silence.
        Stereo io ((size_t) (6.2 * hostRate));
        for (size_t i = 0; i < 9600; ++i)
        {
            io.l[i] = 4.0f * (float) std::sin ((double) i * 0.05);
            io.r[i] = -3.0f * (float) std::sin ((double) i * 0.031);
        }

#if defined(__SSE__) || defined(_M_X64)
        // Rounding, masks and flush modes; the low six bits are sticky exception flags.
        constexpr unsigned int modeBits = ~0x3Fu;
        const unsigned int callerMode = _mm_getcsr() & modeBits;
#endif
        krobtest::AllocationCounter allocations;
        for (size_t pos = 0; pos < io.size(); pos += 256)
        {
            const int n = (int) std::min<size_t> (256, io.size() - pos);
            float* ch[2] = { io.l.data() + pos, io.r.data() + pos };
            e.applyDriveSettings();
            e.updateFilters();
            e.process (ch, 2, n);
            ASSERT_TRUE (std::isfinite (e.gainReductionMeter) && ! isSubnormal (e.gainReductionMeter));
            ASSERT_TRUE (! isSubnormal (e.drive.gainReduction (0)) && ! isSubnormal (e.drive.gainReduction (1)));
        }
        EXPECT_EQ (allocations.count(), 0) << factor << "x";
#if defined(__SSE__) || defined(_M_X64)
        EXPECT_EQ (_mm_getcsr() & modeBits, callerMode) << "the caller's floating-point mode is restored";
#endif

        for (size_t i = 0; i < io.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (io.l[i]) && std::isfinite (io.r[i])) << factor << "x, sample " << i;
            ASSERT_FALSE (isSubnormal (io.l[i]) || isSubnormal (io.r[i])) << factor << "x, sample " << i;
        }
    }
}
