#include "engine/DriveStage.h"

#include <algorithm>

namespace solbrak
{
void DriveStage::prepare (double rate, bool aa, int dec)
{
    oversampledRate = rate;
    antiAliasing = aa;
    decimation = std::max (dec, 1);
    controlRate = oversampledRate / decimation;
    detectorCutoff = -1.0f;
    mapParameters (0, settings);
    mapParameters (1, settings);
    makeBiquadPass (detector, oversampledRate, std::max (settings.scHpfHz, 10.0f), butterworthQ, true);
    detectorCutoff = settings.scHpfHz;
    detector.resetState();
    gainReduction[0] = gainReduction[1] = 0.0f;
}

void DriveStage::mapParameters (int, const DriveSettings&) noexcept {}

// Pass-through until the compressor cell, core, grit and floor land.
void DriveStage::process (float* const*, int, int) noexcept {}
} // namespace solbrak
