/*
 * Holds the pole and each channel's one-sample input and output history for the 8 Hz high-pass
 * stepped in Lanes.
 */
#include "engine/drive/DcBlocker.h"

#include <cmath>

namespace solbrak
{
void DcBlocker::prepare (double rate) noexcept
{
    const double twoPi = 2.0 * M_PI;
    // At 96 kHz this gives e^(−2π·8/96000) ≈ 0.99948.
    pole = (float) std::exp (-twoPi * 8.0 / rate);
}

void DcBlocker::reset() noexcept
{
    previousIn[0] = previousIn[1] = 0.0f;
    previousOut[0] = previousOut[1] = 0.0f;
}

void DcBlocker::copyChannel (int channel, const DcBlocker& from) noexcept
{
    previousIn[channel] = from.previousIn[channel];
    previousOut[channel] = from.previousOut[channel];
}
} // namespace solbrak
