// The compressor cell of the drive stage: static curve, attack, release, bloom, sync, link.
// Levels are steady (DC) inputs, so the detector sees exactly the level asked for and the gain
// reduction settles on the curve; timings count control ticks (host samples).

#include "DriveStageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace drivetest;
using solbrak::DriveSettings;
using solbrak::DriveStage;

namespace
{
const float thresholdOfRange[3] = { 0.0f, -6.0f, -12.0f };
const float attackFactorOfRange[3] = { 0.7f, 1.0f, 1.5f };

// The gain computer as designed: soft knee 6 dB wide, slope 0.95 above it, at most 40 dB, and
// nothing below the gate 3 dB under the threshold.
double designReduction (double levelDb, double thresholdDb)
{
    if (levelDb < thresholdDb - 3.0)
        return 0.0;
    const double over = levelDb - thresholdDb;
    double r = over <= -3.0 ? 0.0 : over < 3.0 ? 0.95 * (over + 3.0) * (over + 3.0) / 12.0 : 0.95 * over;
    return std::min (r, 40.0);
}

// Steady input of `amplitude` on both channels for `seconds`, one host sample per call at the
// given factor; returns channel 0's reduction after each control tick.
std::vector<float> reductionTrace (DriveStage& stage, const DriveSettings& s, int factor, float amplitude, double seconds)
{
    const int ticks = (int) (seconds * hostRate);
    std::vector<float> trace ((size_t) ticks);
    std::vector<float> l ((size_t) factor), r ((size_t) factor);
    for (int t = 0; t < ticks; ++t)
    {
        std::fill (l.begin(), l.end(), amplitude);
        std::fill (r.begin(), r.end(), amplitude);
        stage.settings = s;
        stage.mapParameters (0, s);
        stage.mapParameters (1, s);
        float* ch[2] = { l.data(), r.data() };
        stage.process (ch, 2, factor);
        trace[(size_t) t] = stage.gainReduction (0);
    }
    return trace;
}

int firstTickAtOrAbove (const std::vector<float>& trace, float value)
{
    for (size_t i = 0; i < trace.size(); ++i)
        if (trace[i] >= value)
            return (int) i + 1;
    return -1;
}

int firstTickAtOrBelow (const std::vector<float>& trace, float value)
{
    for (size_t i = 0; i < trace.size(); ++i)
        if (trace[i] <= value)
            return (int) i + 1;
    return -1;
}
} // namespace

TEST (DriveStageCompressor, StaticCurveFollowsKneeSlopeGateAndLimit)
{
    const float offsets[] = { -6.0f, -3.5f, -2.0f, 0.0f, 2.0f, 3.0f, 10.0f, 30.0f, 50.0f };
    for (int range = 0; range < 3; ++range)
        for (float offset : offsets)
        {
            DriveSettings s = plainSettings();
            s.range = range;
            DriveStage stage;
            prepareStage (stage, s, 1);
            const double level = thresholdOfRange[range] + offset;
            const auto trace = reductionTrace (stage, s, 1, fromDb (level), 0.5);
            EXPECT_NEAR (trace.back(), designReduction (level, thresholdOfRange[range]), 0.01)
                << "range " << range << ", " << offset << " dB over the threshold";
        }
}

TEST (DriveStageCompressor, SmashDrivesTheDetectorAndTheSlopeHoldsTheLevelNearTheThreshold)
{
    // Drive gain 36 x (smash / 10)^1.25 dB; at 10 the input meets the compressor 36 dB hotter.
    struct Case { float smash; float inputDb; int range; };
    const Case cases[] = { { 10.0f, -30.0f, 0 }, { 10.0f, -30.0f, 1 }, { 10.0f, -30.0f, 2 }, { 5.0f, -10.0f, 1 }, { 2.5f, -12.0f, 2 } };
    for (const auto& c : cases)
    {
        DriveSettings s = plainSettings();
        s.smash = c.smash;
        s.range = c.range;
        DriveStage stage;
        prepareStage (stage, s, 2);
        const double driveDb = 36.0 * std::pow (c.smash / 10.0, 1.25);
        const double level = c.inputDb + driveDb;
        const auto trace = reductionTrace (stage, s, 2, fromDb (c.inputDb), 0.5);
        EXPECT_NEAR (trace.back(), designReduction (level, thresholdOfRange[c.range]), 0.02) << "smash " << c.smash;

        if (c.smash == 10.0f)
        {
            // 0.05 dB per dB above the threshold gets through.
            const double heldAt = level - trace.back();
            EXPECT_NEAR (heldAt, thresholdOfRange[c.range] + 0.05 * (level - thresholdOfRange[c.range]), 0.02);
            EXPECT_LT (heldAt - thresholdOfRange[c.range], 1.0);
        }
    }
}

TEST (DriveStageCompressor, AttackReaches63PercentInTheAttackTimeOfEachRange)
{
    for (int factor : { 1, 4 })
        for (int range = 0; range < 3; ++range)
        {
            DriveSettings s = plainSettings();
            s.range = range;
            s.biteMs = 10.0f;
            DriveStage stage;
            prepareStage (stage, s, factor);
            const float target = (float) designReduction (thresholdOfRange[range] + 20.0, thresholdOfRange[range]);
            const auto trace = reductionTrace (stage, s, factor, fromDb (thresholdOfRange[range] + 20.0), 0.1);
            const double expectedTicks = 0.010 * attackFactorOfRange[range] * hostRate;
            EXPECT_NEAR (firstTickAtOrAbove (trace, 0.632f * target), expectedTicks, 2.0)
                << "factor " << factor << ", range " << range;
        }
}

TEST (DriveStageCompressor, ReleaseFollowsTheBaseTimeOfEachRangeAndTheSyncedNoteLength)
{
    struct Case { int range; float syncSec; double baseSec; };
    // Bloom 0: 60 ms x growth, or the synced note (a quarter at 120 BPM is 0.5 s) x growth.
    const Case cases[] = { { 0, 0.0f, 0.06 * 0.6 }, { 1, 0.0f, 0.06 }, { 2, 0.0f, 0.06 * 1.8 },
                           { 1, 0.5f, 0.5 }, { 2, 0.5f, 0.5 * 1.8 }, { 0, 0.125f, 0.125 * 0.6 } };
    for (const auto& c : cases)
    {
        DriveSettings s = plainSettings();
        s.range = c.range;
        s.syncReleaseSec = c.syncSec;
        DriveStage stage;
        prepareStage (stage, s, 1);
        const float level = fromDb (thresholdOfRange[c.range] + 20.0);
        const float held = reductionTrace (stage, s, 1, level, 0.05).back();
        const auto release = reductionTrace (stage, s, 1, 0.0f, 3.0 * c.baseSec);
        EXPECT_NEAR (firstTickAtOrBelow (release, held * (float) std::exp (-1.0)), c.baseSec * hostRate, c.baseSec * hostRate * 0.005)
            << "range " << c.range << ", sync " << c.syncSec;
    }
}

TEST (DriveStageCompressor, BloomSlowsTheReleaseAsTheSlowReductionGrows)
{
    // Release time = base x (1 + 30 x bloom/10 x p^1.5), p = slow reduction / 20 dB, where the
    // slow reduction rises toward the reduction with 1.5 s. Measured over the first 10 ms of
    // the release, while the slow average has barely moved.
    struct Case { float bloom; double holdSec; };
    const Case cases[] = { { 0.0f, 0.05 }, { 0.0f, 6.0 }, { 10.0f, 0.05 }, { 10.0f, 6.0 }, { 5.0f, 3.0 } };
    double measured[5] {};
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        DriveSettings s = plainSettings();
        s.bloom = c.bloom;
        DriveStage stage;
        prepareStage (stage, s, 1);
        const float held = reductionTrace (stage, s, 1, fromDb (-6.0 + 24.0), c.holdSec).back();
        const auto release = reductionTrace (stage, s, 1, 0.0f, 0.01);
        measured[i] = -0.01 / std::log (release.back() / held);

        const double t = c.bloom / 10.0;
        const double base = 0.06 * std::pow (10.0, t);
        const double p = std::min (1.0, held * (1.0 - std::exp (-c.holdSec / 1.5)) / 20.0);
        const double design = base * (1.0 + 30.0 * t * std::pow (p, 1.5));
        EXPECT_NEAR (measured[i], design, design * 0.05) << "bloom " << c.bloom << ", held " << c.holdSec << " s";
    }
    EXPECT_NEAR (measured[1] / measured[0], 1.0, 0.02) << "without bloom the hold time does not matter";
    EXPECT_GT (measured[3] / measured[2], 10.0) << "with full bloom a long hold releases far slower";
}

TEST (DriveStageCompressor, LinkSharesTheLargerReductionOnlyInLinkedMode)
{
    const float louder = fromDb (-6.0 + 12.0), quieter = fromDb (-6.0 + 2.0);
    const double big = designReduction (-6.0 + 12.0, -6.0), small = designReduction (-6.0 + 2.0, -6.0);
    struct Case { int stereoMode; float link; double left, right; };
    const Case cases[] = {
        { 0, 1.0f, big, big }, { 0, 0.0f, big, small }, { 0, 0.5f, big, small + (big - small) * 0.5 },
        { 1, 1.0f, big, small }, { 2, 1.0f, big, small },
    };
    for (const auto& c : cases)
    {
        DriveSettings s = plainSettings();
        s.stereoMode = c.stereoMode;
        s.link = c.link;
        DriveStage stage;
        prepareStage (stage, s, 2);
        Stereo io ((size_t) (0.5 * hostRate * 2));
        std::fill (io.l.begin(), io.l.end(), louder);
        std::fill (io.r.begin(), io.r.end(), quieter);
        render (stage, io, s);
        EXPECT_NEAR (stage.gainReduction (0), c.left, 0.01) << "mode " << c.stereoMode << ", link " << c.link;
        EXPECT_NEAR (stage.gainReduction (1), c.right, 0.01) << "mode " << c.stereoMode << ", link " << c.link;
    }
}

TEST (DriveStageCompressor, GainRampsLinearlyAcrossEachControlPeriod)
{
    // At 8x the gain computer runs every eighth sample; the gain it sets is reached by equal
    // steps over the next eight samples. During a fast attack on a steady input the output's
    // sample-to-sample change is then the same across each period; a gain switched at the
    // control tick would put the whole change into one sample and leave the other seven with
    // only the DC blocker's slow drift, a twentieth of it. The even term, which follows the
    // reduction tick by tick, and that drift keep the changes from being exactly equal.
    const int factor = 8;
    DriveSettings s = plainSettings();
    s.range = 2;
    s.biteMs = 1.0f;
    DriveStage stage;
    prepareStage (stage, s, factor);
    Stereo io ((size_t) (factor * 64), 0.5f);
    render (stage, io, s, factor * 64);

    // The tick at the last sample of a period sets the step for that sample and the seven after.
    int checked = 0;
    for (size_t start = 7 + 8; start + 8 < io.size(); start += 8)
    {
        float smallest = 1.0e9f, largest = 0.0f;
        for (size_t j = start; j < start + 8; ++j)
        {
            const float change = std::abs (io.l[j] - io.l[j - 1]);
            smallest = std::min (smallest, change);
            largest = std::max (largest, change);
        }
        if (largest < 3.0e-4f)
            break; // the attack has slowed toward the size of the drift
        EXPECT_GT (smallest / largest, 0.5f) << "period starting at sample " << start;
        ++checked;
    }
    EXPECT_GT (checked, 10);
}
