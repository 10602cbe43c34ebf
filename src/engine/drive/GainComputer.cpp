/*
 * Prepares the control-rate coefficients and maps each channel's settings into the threshold,
 * gate, release base, bloom depth and attack that the Lanes copy uses once per period.
 */
#include "engine/drive/GainComputer.h"

#include "engine/OnePole.h"

#include <algorithm>
#include <cmath>

namespace solbrak
{
namespace
{
// By range (NEAR, MID, FAR).
constexpr float rangeAttackFactor[3] = { 0.7f, 1.0f, 1.5f };
constexpr float rangeLevelDb[3] = { 6.0f, 0.0f, -6.0f };
constexpr float rangeReleaseGrowth[3] = { 0.6f, 1.0f, 1.8f };
} // namespace

void GainComputer::prepare (double rate, int dec) noexcept
{
    controlRate = rate;
    // Decimations below 1 become 1, so every control period has a positive length.
    decimation = std::max (dec, 1);
    slowRise = onePoleForTime (1.5, controlRate);
    slowFall = onePoleForTime (4.0, controlRate);
    controlPeriod = (float) (1.0 / controlRate);
}

void GainComputer::reset() noexcept
{
    for (Channel& c : channels)
    {
        c.peak = c.reduction = c.slow = c.release = 0.0f;
        c.gain = 1.0f;
        c.gainStep = 0.0f;
    }
    sampleCounter = 0;
}

void GainComputer::restart() noexcept
{
    reset();
    controlTicks = 0;
}

void GainComputer::map (int channel, const DriveSettings& s) noexcept
{
    Channel& c = channels[channel];
    const int r = std::clamp (s.range, 0, 2);
    // The threshold is the range level less 6 dB: 0 dB for NEAR, −6 dB for MID and −12 dB for FAR.
    c.threshold = rangeLevelDb[r] - 6.0f;
    // The gate sits 3 dB below the threshold; at MID it is 10^(−9/20) ≈ 0.355.
    c.gate = (float) std::pow (10.0, (c.threshold - 3.0) / 20.0);

    const float bloom = clamp01 (s.bloom / 10.0f);
    const double decadeOfRelease = (double) (0.6f / 0.06f);
    const double releaseSeconds = s.syncReleaseSec > 0.0f ? (double) s.syncReleaseSec
                                                          : 0.06 * std::pow (decadeOfRelease, (double) bloom);
    c.releaseBase = (float) (releaseSeconds * rangeReleaseGrowth[r]);
    c.bloomDepth = 30.0f * bloom;

    // Bite is floored at 0.05 ms; at FAR, 1 ms of bite gives a 1.5 ms attack time.
    const double biteMs = s.biteMs > 0.05f ? (double) s.biteMs : 0.05;
    const double attackSeconds = biteMs * 0.001 * rangeAttackFactor[r];
    c.attack = attackSeconds > 0.0 ? onePoleForTime (attackSeconds, controlRate) : 1.0f;
}
} // namespace solbrak
