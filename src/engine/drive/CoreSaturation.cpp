/*
 * Keeps each channel's core-saturation state between blocks: the smoothed amount, the low-band and
 * feedback memories, and one split coefficient for a 160 Hz one-pole. saturate runs the shared
 * core::saturate formula on this state one sample at a time.
 */
#include "engine/drive/CoreSaturation.h"

#include "engine/OnePole.h"

#include <algorithm>
#include <cmath>

namespace solbrak
{
void CoreSaturation::prepare (double rate) noexcept
{
    splitCoeff = onePoleForCorner (160.0, rate);
}

void CoreSaturation::reset() noexcept
{
    amount.snap();
    lowBand[0] = lowBand[1] = 0.0f;
    feedback[0] = feedback[1] = 0.0f;
}

void CoreSaturation::setAmount (int channel, float core) noexcept
{
    // Core 0..10 maps to amount 0..1; 4 gives 0.4, which core::saturate turns into a low-band gain
    // of 9 × 0.4 + 1 = 4.6.
    amount.target[channel] = clamp01 (core / 10.0f);
}

float CoreSaturation::saturate (float x, int channel) noexcept
{
    // Any nonzero channel reads the second slot, keeping the index inside the two-element arrays.
    const int ch = channel != 0 ? 1 : 0;
    return core::saturate (x, amount.current[ch], lowBand[ch], feedback[ch], splitCoeff);
}

CoreSaturation::Use CoreSaturation::use (int numChannels) const noexcept
{
    enum { inactive, active, mixed };
    auto classify = [this] (int ch)
    {
        // The glide is monotonic, so these two ends bound the amount over the whole block.
        const float lo = std::min (amount.current[ch], amount.target[ch]);
        const float hi = std::max (amount.current[ch], amount.target[ch]);
        if (lo > activeAbove)
            return active;
        if (hi <= activeAbove)
            return inactive;
        return mixed;
    };

    const int a = classify (0);
    // Mono reuses channel 0's class, so the unused second slot never affects the result.
    const int b = numChannels == 2 ? classify (1) : a;
    if (a == inactive && b == inactive)
        return Use::none;
    if (a == active && b == active)
        return Use::all;
    return Use::some;
}

void CoreSaturation::copyChannel (int channel, const CoreSaturation& from) noexcept
{
    amount.copyChannel (channel, from.amount);
    lowBand[channel] = from.lowBand[channel];
    feedback[channel] = from.feedback[channel];
}
} // namespace solbrak
