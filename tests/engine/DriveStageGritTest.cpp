// The grit clipper: the plain biased cubic at 1x, the antiderivative form at 2x and above, its
// rest point and its first sample after a prepare.

#include "DriveStageTestSupport.h"
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace drivetest;
using solbrak::DriveSettings;
using solbrak::DriveStage;

namespace
{
double cubicClip (double v)
{
    if (v >= 1.5)
        return 1.0;
    if (v <= -1.5)
        return -1.0;
    return v - 4.0 / 27.0 * v * v * v;
}

constexpr size_t analysisLength = 8192;
constexpr size_t toneBin = 853; // odd, so no alias lands on a harmonic: 4998 Hz at 48 kHz
constexpr size_t audibleTopBin = 3413; // 20 kHz

std::vector<float> tone (size_t n, double binFrequency, size_t fftLength, float amplitude)
{
    std::vector<float> x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = amplitude * (float) std::sin (2.0 * M_PI * binFrequency * (double) i / (double) fftLength);
    return x;
}

// Share of the output power that aliasing put between the harmonics, with the drive stage
// alone at the rate of `factor` (the tone at the same frequency in Hz).
double stageAliasShareDb (int factor, bool antiAliasing)
{
    DriveSettings s = plainSettings();
    s.grit = 10.0f;
    DriveStage stage;
    stage.settings = s;
    stage.prepare (hostRate * factor, antiAliasing, factor);
    const size_t n = analysisLength * (size_t) factor;
    Stereo io;
    io.l = tone (3 * n, (double) toneBin, analysisLength * (double) factor, 0.25f);
    io.r = io.l;
    render (stage, io, s);
    return aliasShareDb (powerSpectrum (io.l, 2 * n, n), toneBin, audibleTopBin);
}

// The same through the whole engine at a factor, measured at the host rate.
double engineAliasShareDb (int factor)
{
    solbrak::EngineParams p;
    p.smash = 0.0f;
    p.grit = 10.0f;
    p.core = 0.0f;
    p.floor = 0.0f;
    p.autoGain = false;
    p.oversampling = factor;
    solbrak::Engine e;
    e.prepare (hostRate, 512, p);
    Stereo io;
    io.l = tone (3 * analysisLength, (double) toneBin, (double) analysisLength, 0.25f);
    io.r = io.l;
    for (size_t pos = 0; pos < io.size(); pos += 512)
    {
        float* ch[2] = { io.l.data() + pos, io.r.data() + pos };
        e.applyDriveSettings();
        e.updateFilters();
        e.process (ch, 2, 512);
    }
    return aliasShareDb (powerSpectrum (io.l, 2 * analysisLength, analysisLength), toneBin, audibleTopBin);
}
} // namespace

TEST (DriveStageGrit, AtOneTimesTheClipperIsThePlainBiasedCubic)
{
    // Below the gate, with no drive, core or floor, the stage is the clipper and the DC blocker.
    const double pole = std::exp (-2.0 * M_PI * 8.0 / hostRate);
    for (float grit : { 0.0f, 4.0f, 10.0f })
    {
        DriveSettings s = plainSettings();
        s.grit = grit;
        DriveStage stage;
        prepareStage (stage, s, 1);
        Stereo io;
        io.l = tone (4800, 1000.0 * analysisLength / hostRate, (double) analysisLength, 0.3f);
        io.r = tone (4800, 250.0 * analysisLength / hostRate, (double) analysisLength, 0.3f);
        const Stereo in = io;
        render (stage, io, s);

        const double gain = std::pow (10.0, 1.5 * grit / 10.0), bias = 0.035 * grit;
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& x = ch == 0 ? in.l : in.r;
            const auto& y = ch == 0 ? io.l : io.r;
            double previousIn = 0.0, previousOut = 0.0, worst = 0.0;
            for (size_t i = 0; i < x.size(); ++i)
            {
                const double z = cubicClip (bias + x[i] * gain) - cubicClip (bias);
                const double out = pole * previousOut + (z - previousIn);
                previousIn = z;
                previousOut = out;
                worst = std::max (worst, std::abs (out - y[i]));
            }
            EXPECT_LT (worst, 2.0e-5) << "grit " << grit << ", channel " << ch;
        }
    }
}

TEST (DriveStageGrit, AntiAliasingCutsWhatAHighSineFoldsBack)
{
    // Aliasing: the power between the harmonics below 20 kHz against the harmonics'. The
    // clipper alone at 96 kHz, with and without its antiderivative form.
    const double plain = stageAliasShareDb (2, false);
    const double smoothed = stageAliasShareDb (2, true);
    std::printf ("[ figure   ] clipper at 96 kHz, grit 10, 5 kHz at -12 dBFS: aliasing %.1f dB plain, %.1f dB anti-aliased\n",
                 plain, smoothed);
    EXPECT_LT (smoothed, plain - 12.0);

    // The whole engine: the clipper at 1x against 2x and above, where it is anti-aliased and
    // the halfband filters remove what lies above the host band.
    const double atOne = engineAliasShareDb (1);
    for (int factor : { 2, 4, 8 })
    {
        const double over = engineAliasShareDb (factor);
        std::printf ("[ figure   ] engine, grit 10, 5 kHz at -12 dBFS: aliasing %.1f dB at 1x, %.1f dB at %dx\n", atOne,
                     over, factor);
        EXPECT_LT (over, atOne - 30.0) << factor << "x";
    }
}

TEST (DriveStageGrit, RestsAtZeroForEveryGrit)
{
    // The bias moves the clipper's working point, not the output: silence stays silence.
    for (int factor : { 1, 2, 8 })
        for (float grit : { 0.0f, 3.0f, 10.0f })
        {
            DriveSettings s = plainSettings();
            s.grit = grit;
            s.smash = 6.0f;
            DriveStage stage;
            prepareStage (stage, s, factor);
            Stereo io ((size_t) (4096 * factor));
            render (stage, io, s);
            for (size_t i = 0; i < io.size(); ++i)
                ASSERT_EQ (io.l[i], 0.0f) << "grit " << grit << ", " << factor << "x, sample " << i;
        }
}

TEST (DriveStageGrit, FirstSampleAfterPrepareOrFactorSwitchInQuietAudioIsBounded)
{
    // Regression: the clipper's history restarted with a zero antiderivative, so with the bias
    // up the first quotient was F(bias) over a tiny input step, a spike of +30..+50 dBFS.
    auto loudestOfQuietBlock = [] (DriveStage& stage, const DriveSettings& s, int factor)
    {
        Stereo io ((size_t) (64 * factor), 1.0e-5f);
        render (stage, io, s, 64 * factor);
        float loudest = 0.0f;
        for (size_t i = 0; i < io.size(); ++i)
            loudest = std::max ({ loudest, std::abs (io.l[i]), std::abs (io.r[i]) });
        return loudest;
    };

    for (float grit : { 3.0f, 10.0f })
        for (int factor : { 2, 4, 8 })
        {
            DriveSettings s = plainSettings();
            s.grit = grit;
            DriveStage stage;
            prepareStage (stage, s, factor);
            EXPECT_LT (loudestOfQuietBlock (stage, s, factor), 1.0e-3f) << "after prepare, grit " << grit << ", " << factor << "x";

            // The engine re-prepares the stage when the factor changes.
            const int next = factor == 8 ? 2 : factor * 2;
            stage.prepare (hostRate * next, true, next);
            EXPECT_LT (loudestOfQuietBlock (stage, s, next), 1.0e-3f) << "after switching " << factor << "x to " << next << "x";
        }
}
