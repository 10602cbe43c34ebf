#include "engine/AutoGain.h"

namespace solbrak
{
namespace
{
float onePole (double seconds, double rate)
{
    return (float) (1.0 - std::exp (-1.0 / (seconds * rate)));
}
} // namespace

void AutoGain::prepare (double rate) noexcept
{
    averageCoeff = onePole (3.0, rate);
    settledCoeff = onePole (1.5, rate);
    powerFloor = 1.0e-6f;
    warmingCoeff = onePole (0.15, rate);
    lockingCoeff = onePole (0.005, rate);
    warmUpLength = (int) (3.0 * rate);
    holdLength = std::max (1, (int) (0.05 * rate));
}

void AutoGain::reset() noexcept
{
    current = 1.0f;
    target = 1.0f;
    dryPow = wetPow = 0.0f;
    count = 0;
    locked = false;
    tick = 0;
}

AutoGain::Running AutoGain::start (bool active, int numChannels, bool midSide) const noexcept
{
    Running r;
    r.average = averageCoeff;
    r.settled = settledCoeff;
    r.powerFloor = powerFloor;
    r.warming = warmingCoeff;
    r.locking = lockingCoeff;
    r.warmUpLength = warmUpLength;
    r.holdLength = holdLength;
    r.invChannels = 1.0f / (float) numChannels;
    r.wetScale = midSide ? 2.0f : 1.0f;
    r.active = active;
    r.gain = current;
    r.target = target;
    r.dryPow = dryPow;
    r.wetPow = wetPow;
    r.count = count;
    r.tick = tick;
    r.locked = locked;
    return r;
}

void AutoGain::keep (const Running& r) noexcept
{
    current = r.gain;
    target = r.target;
    dryPow = r.dryPow;
    wetPow = r.wetPow;
    count = r.count;
    tick = r.tick;
    locked = r.locked;
}
} // namespace solbrak
