// The core: the band below 160 Hz driven into the rational saturation, the rest passed, and a
// quarter-strength soft clip over all of it.

#include "DriveStageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace drivetest;
using solbrak::DriveSettings;
using solbrak::DriveStage;

namespace
{
constexpr size_t length = 8192;

// Third harmonic against the fundamental, in dB, of a bin-exact sine through the core.
double thirdHarmonicDb (size_t bin, float amplitude, float core)
{
    DriveSettings s = plainSettings();
    s.core = core;
    DriveStage stage;
    prepareStage (stage, s, 1);

    std::vector<float> y (2 * length);
    for (size_t i = 0; i < y.size(); ++i)
    {
        const float x = amplitude * (float) std::sin (2.0 * M_PI * (double) bin * (double) i / (double) length);
        y[i] = solbrak::coreSaturate (stage, x, 0);
    }
    const auto p = powerSpectrum (y, length, length);
    auto around = [&] (size_t k)
    {
        double sum = 0.0;
        for (size_t j = k - 4; j <= k + 4; ++j)
            sum += p[j];
        return sum;
    };
    return 10.0 * std::log10 (around (3 * bin) / around (bin));
}
} // namespace

TEST (DriveStageCore, SaturatesTheLowBandAndLeavesTheHighsNearlyClean)
{
    // 41 Hz at -6 dBFS meets the saturation with 20 dB of gain at full core: close to a square
    // wave, whose third harmonic sits 9.5 dB down.
    EXPECT_GT (thirdHarmonicDb (7, 0.5f, 10.0f), -15.0);
    // 4 kHz is far above the split, so only the quarter-strength clip acts: about 0.074 x^3,
    // a third harmonic near -47 dB at this level.
    EXPECT_LT (thirdHarmonicDb (683, 0.5f, 10.0f), -40.0);
    // Quiet low notes stay nearly linear, and less core saturates less.
    EXPECT_LT (thirdHarmonicDb (7, 0.01f, 10.0f), -50.0);
    EXPECT_LT (thirdHarmonicDb (7, 0.5f, 1.0f), thirdHarmonicDb (7, 0.5f, 10.0f) - 6.0);
}
