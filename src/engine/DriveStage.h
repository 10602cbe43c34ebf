#pragma once

#include "engine/Biquad.h"
#include "engine/DriveSettings.h"

namespace solbrak
{
// The drive stage slot of the engine: runs at the oversampled rate on one or two channels, in place.
class DriveStage
{
public:
    void prepare (double oversampledRate, bool antiAliasing, int decimation);
    void mapParameters (int channel, const DriveSettings& s) noexcept;
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    // Written by the engine: channel 0's settings of the last block, and the detector filter.
    DriveSettings settings;
    Biquad detector;
    float detectorCutoff = -1.0f;

    double getOversampledRate() const noexcept { return oversampledRate; }

    // Read by the engine after each block: the per-channel gain reduction in dB (0 or more).
    float gainReduction[2] = { 0.0f, 0.0f };

private:
    double oversampledRate = 96000.0;
    double controlRate = 48000.0;
    int decimation = 1;
    bool antiAliasing = false;
};
} // namespace solbrak
