// The floor: noise that swells with the gain reduction, from fixed seeds.

#include "DriveStageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace drivetest;
using solbrak::DriveSettings;
using solbrak::DriveStage;

namespace
{
// A drum-like burst, loud enough to be compressed hard.
Stereo hits (size_t n)
{
    Stereo s (n);
    for (size_t i = 0; i < n; ++i)
    {
        const double t = (double) (i % 24000) / (hostRate * 2.0);
        const float v = 0.9f * (float) (std::exp (-t * 8.0) * std::sin (2.0 * M_PI * 80.0 * t));
        s.l[i] = v;
        s.r[i] = v;
    }
    return s;
}

DriveSettings floored (float floorAmount)
{
    DriveSettings s = plainSettings();
    s.smash = 7.0f;
    s.grit = 2.0f;
    s.floor = floorAmount;
    return s;
}

// The stage's output for the input, after `warmUp` has run through it and the stage was
// prepared again (which keeps the noise generators where they are).
Stereo renderAfter (const Stereo& warmUp, const Stereo& input, const DriveSettings& warmSettings, const DriveSettings& s)
{
    DriveStage stage;
    prepareStage (stage, warmSettings, 2);
    Stereo w = warmUp;
    render (stage, w, warmSettings);
    prepareStage (stage, s, 2);
    Stereo io = input;
    render (stage, io, s);
    return io;
}

double rmsDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (double) (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt (sum / (double) a.size());
}

bool sameSamples (const Stereo& a, const Stereo& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (! (a.l[i] == b.l[i] && a.r[i] == b.r[i]))
            return false;
    return true;
}
} // namespace

TEST (DriveStageFloor, SilentWhenTheFloorIsZeroOrNothingIsReduced)
{
    const Stereo input = hits (48000);
    const Stereo none (0);
    const Stereo someNoise = hits (9600);

    // Floor 0 under heavy reduction: whatever state the generators are in, nothing is added.
    EXPECT_TRUE (sameSamples (renderAfter (none, input, floored (0.0f), floored (0.0f)),
                              renderAfter (someNoise, input, floored (10.0f), floored (0.0f))));
    // The same comparison with the floor up tells the generators apart.
    EXPECT_FALSE (sameSamples (renderAfter (none, input, floored (10.0f), floored (10.0f)),
                               renderAfter (someNoise, input, floored (10.0f), floored (10.0f))));

    // Floor 10 below the gate: no reduction, so no noise either.
    Stereo quiet = input;
    for (size_t i = 0; i < quiet.size(); ++i)
        quiet.l[i] = quiet.r[i] = 0.01f * input.l[i];
    EXPECT_TRUE (sameSamples (renderAfter (none, quiet, floored (0.0f), floored (0.0f)),
                              renderAfter (none, quiet, floored (10.0f), floored (10.0f))));
}

TEST (DriveStageFloor, NoiseComesFromFixedSeedsPerChannelAndRunsOnAcrossPrepare)
{
    const Stereo input = hits (48000);
    const Stereo none (0);
    const Stereo first = renderAfter (none, input, floored (10.0f), floored (10.0f));

    // Two fresh stages make the same noise.
    EXPECT_TRUE (sameSamples (first, renderAfter (none, input, floored (10.0f), floored (10.0f))));

    // The channels have seeds of their own: identical inputs, different noise, at a low level.
    const double channels = rmsDifference (first.l, first.r);
    EXPECT_GT (channels, 1.0e-5);
    EXPECT_LT (channels, 0.05);

    // A prepare does not restart the sequence.
    const Stereo again = renderAfter (input, input, floored (10.0f), floored (10.0f));
    EXPECT_GT (rmsDifference (first.l, again.l), 1.0e-5);
}
