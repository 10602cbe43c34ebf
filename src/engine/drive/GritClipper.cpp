#include "engine/drive/GritClipper.h"

#include <cmath>

namespace solbrak
{
void GritClipper::reset() noexcept
{
    gain.snap();
    bias.snap();
    // A zero antiderivative here would make the first quotient F(bias) / (tiny step), a spike of
    // tens to hundreds whenever grit is up and the factor changes in a quiet passage.
    for (int ch = 0; ch < 2; ++ch)
    {
        previousInput[ch] = 0.0f;
        previousAntiderivative[ch] = grit::clipAntiderivative (bias.current[ch]);
    }
}

void GritClipper::setAmount (int channel, float gritAmount) noexcept
{
    const float amount = clamp01 (gritAmount / 10.0f);
    gain.target[channel] = (float) std::pow (10.0, 30.0 * amount / 20.0);
    bias.target[channel] = 0.35f * amount;
}

void GritClipper::copyChannel (int channel, const GritClipper& from) noexcept
{
    gain.copyChannel (channel, from.gain);
    bias.copyChannel (channel, from.bias);
    previousInput[channel] = from.previousInput[channel];
    previousAntiderivative[channel] = from.previousAntiderivative[channel];
}
} // namespace solbrak
