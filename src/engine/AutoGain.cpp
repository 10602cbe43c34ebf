/*
 * Sets the AutoGain's time constants and lengths from the sample rate. start copies those
 * coefficients and the state into a Running for one block, and keep copies the state back.
 */
#include "engine/AutoGain.h"

#include "engine/OnePole.h"

namespace solbrak
{
void AutoGain::prepare (double rate) noexcept
{
    coefficients.average = onePoleForTime (3.0, rate);
    coefficients.settled = onePoleForTime (1.5, rate);
    coefficients.powerFloor = 1.0e-6f;
    coefficients.warming = onePoleForTime (0.15, rate);
    coefficients.locking = onePoleForTime (0.005, rate);
    coefficients.warmUpLength = (int) (3.0 * rate);
    // At least one sample. Example: at 48 kHz, the warm-up is 144000 samples and the hold is 2400.
    coefficients.holdLength = std::max (1, (int) (0.05 * rate));
}

void AutoGain::reset() noexcept
{
    state = State();
}

AutoGain::Running AutoGain::start (bool active, int numChannels, bool midSide) const noexcept
{
    Running r;
    r.c = coefficients;
    r.s = state;
    r.invChannels = 1.0f / (float) numChannels;
    r.wetScale = midSide ? 2.0f : 1.0f;
    r.active = active;
    return r;
}
} // namespace solbrak
