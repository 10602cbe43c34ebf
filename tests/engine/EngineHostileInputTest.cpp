// What a broken host or a broken plug-in before us can feed the engine: samples that are not
// numbers, infinite or absurdly loud, once or for a whole block. Nothing of it may outlive the
// block it came in, nor steer the auto gain; and a reset forgets everything heard before it.

#include "DriveStageTestSupport.h"
#include "engine/Engine.h"
#include "support/EveryFeature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using solbrak::Engine;
using solbrak::EngineParams;
using drivetest::Stereo;
using drivetest::firstDifference;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Uniform noise peaking at -12 dBFS, different on each channel.
Stereo noise (size_t n, unsigned seed)
{
    Stereo s (n);
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> u (-0.25f, 0.25f);
    for (size_t i = 0; i < n; ++i)
    {
        s.l[i] = u (gen);
        s.r[i] = u (gen);
    }
    return s;
}

// Processes the signal in place in host blocks, as the processor does.
void render (Engine& e, Stereo& io, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min (to, io.size());
    for (size_t pos = from; pos < to; pos += block)
    {
        const int n = (int) std::min<size_t> (block, to - pos);
        float* ch[2] = { io.l.data() + pos, io.r.data() + pos };
        e.applyDriveSettings();
        e.updateFilters();
        e.process (ch, 2, n);
    }
}

double levelDb (const Stereo& s, size_t from, size_t length)
{
    double sum = 0.0;
    for (size_t i = from; i < from + length; ++i)
        sum += (double) s.l[i] * s.l[i] + (double) s.r[i] * s.r[i];
    return 10.0 * std::log10 (sum / (2.0 * (double) length));
}

bool allFinite (const Stereo& s)
{
    for (size_t i = 0; i < s.size(); ++i)
        if (! std::isfinite (s.l[i]) || ! std::isfinite (s.r[i]))
            return false;
    return true;
}

// Every filter state, the auto gain and the meter: what would carry a bad value into later blocks.
bool stateIsFinite (const Engine& e)
{
    for (int i = 0; i < 11; ++i)
    {
        const auto& f = e.getFilter (i);
        for (float v : { f.z1[0], f.z1[1], f.z2[0], f.z2[1] })
            if (! std::isfinite (v))
                return false;
    }
    return std::isfinite (e.getAutoGain()) && std::isfinite (e.gainReductionMeter);
}

const int factors[] = { 1, 2, 4, 8 };
} // namespace

TEST (EngineHostileInput, BadSamplesNeverOutliveTheirBlockNorMoveTheLevel)
{
    // Default settings, auto gain on, -12 dBFS noise; half a second in, one bad sample or one bad
    // block. Samples beyond +60 dBFS or not finite are silenced on the way in, so 100 ms later the
    // level is that of the same noise without them. A block at +60 dBFS is a (very) loud signal:
    // the compressor answers it as such, but nothing may overflow.
    struct Hostile { const char* name; float value; bool silenced; };
    const Hostile hostile[] = { { "NaN", notANumber, true },     { "+Inf", infinity, true }, { "-Inf", -infinity, true },
                                { "+1e20", 1e20f, true }, { "-1e20", -1e20f, true }, { "+1e30", 1e30f, true },
                                { "-1e30", -1e30f, true }, { "+1e4", 1e4f, true },   { "+1e3", 1e3f, false },
                                { "-1e3", -1e3f, false } };
    struct Setting { bool corePre; int stereoMode; };
    const Setting settings[] = { { false, 0 }, { true, 0 }, { false, 1 }, { true, 1 }, { false, 2 }, { true, 2 } };

    const size_t badBlock = 47, length = 72 * block;
    const size_t badStart = badBlock * block, badEnd = badStart + block;
    const size_t window = (size_t) (0.05 * rate), settled = badEnd + (size_t) (0.1 * rate);
    const Stereo clean = noise (length, 5);

    for (int f : factors)
        for (const auto& setting : settings)
        {
            EngineParams p;
            p.oversampling = f;
            p.corePre = setting.corePre;
            p.stereoMode = setting.stereoMode;
            auto run = [&] (const Stereo& input)
            {
                Engine e;
                e.prepare (rate, block, p);
                Stereo io = input;
                render (e, io);
                EXPECT_TRUE (stateIsFinite (e));
                return io;
            };
            const Stereo reference = run (clean);

            for (const auto& h : hostile)
                for (const bool wholeBlock : { false, true })
                {
                    SCOPED_TRACE (testing::Message() << f << "x, core " << (setting.corePre ? "PRE" : "POST") << ", stereo mode "
                                                     << setting.stereoMode << ", " << (wholeBlock ? "block of " : "one sample of ")
                                                     << h.name);
                    Stereo input = clean;
                    for (size_t i = wholeBlock ? badStart : badStart + 100; i < (wholeBlock ? badEnd : badStart + 101); ++i)
                        input.l[i] = input.r[i] = h.value;

                    const Stereo out = run (input);
                    ASSERT_TRUE (allFinite (out));
                    if (h.silenced)
                    {
                        EXPECT_NEAR (levelDb (out, settled, window), levelDb (reference, settled, window), 1.0);
                    }
                }
        }
}

TEST (EngineHostileInput, OneLoudSampleCannotSteerTheAutoGain)
{
    // One sample of +40 or +60 dBFS in a second of noise once moved the auto gain to +24 dB for
    // tens of seconds. Now its gain stays within 1 dB of the gain the same noise gets without it.
    const size_t warm = (size_t) rate, length = 4 * (size_t) rate;
    const Stereo clean = noise (length, 11);
    for (int f : factors)
        for (const float spike : { 100.0f, 1000.0f })
        {
            Engine reference, hit;
            EngineParams p;
            p.oversampling = f;
            reference.prepare (rate, block, p);
            hit.prepare (rate, block, p);
            Stereo a = clean, b = clean;
            b.l[warm + 7] = spike;

            double worstDb = 0.0;
            for (size_t pos = 0; pos < length; pos += block)
            {
                render (reference, a, pos, pos + block);
                render (hit, b, pos, pos + block);
                worstDb = std::max (worstDb, std::abs (20.0 * std::log10 (hit.getAutoGain() / reference.getAutoGain())));
            }
            EXPECT_LT (worstDb, 1.0) << f << "x, spike " << spike;
        }
}

TEST (EngineHostileInput, ResetForgetsEverySampleHeard)
{
    // Every feature on, so that every piece of state carries something: after a loud block and a
    // reset, the output is to the bit that of an engine reset straight after its prepare (which,
    // unlike a prepare alone, also settles the side channel's controls on their targets).
    const Stereo after = noise (20 * block, 3);
    for (int f : factors)
    {
        const EngineParams p = krobtest::everyFeatureOn (f);
        Engine used, fresh;
        used.prepare (rate, block, p);
        fresh.prepare (rate, block, p);

        // A length that leaves the gain computer's count off its eight-tick release refresh.
        Stereo before = noise (30 * block + 37, 2);
        for (size_t i = 29 * block; i < before.size(); ++i)
            before.l[i] = before.r[i] = (i & 1) != 0 ? 1000.0f : -infinity;
        render (used, before);
        used.reset();
        fresh.reset();

        Stereo a = after, b = after;
        render (used, a);
        render (fresh, b);
        EXPECT_EQ (firstDifference (a, b), -1) << f << "x";
    }
}

TEST (EngineHostileInput, AnEngineNeverPreparedLeavesTheBufferAlone)
{
    Engine e;
    Stereo io = noise (block, 1);
    const Stereo in = io;
    render (e, io);
    e.reset();
    EXPECT_EQ (firstDifference (io, in), -1);
}
