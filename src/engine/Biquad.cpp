/*
 * Designs cookbook second-order low-pass and high-pass sections, and the four sections of a
 * Linkwitz-Riley crossover built from them.
 */
#include "engine/Biquad.h"

#include <algorithm>
#include <cmath>

namespace solbrak
{
void makeBiquadPass (Biquad& filter, double sampleRate, double cutoffHz, double q, bool highPass) noexcept
{
    // Clamping between 5 Hz and 0.49 times the rate keeps w below pi, so the design stays finite.
    // Example: 30 kHz at 44.1 kHz becomes 21609 Hz.
    double f = std::max (cutoffHz, 5.0);
    f = std::min (f, 0.49 * sampleRate);

    const double w = 2.0 * M_PI * f / sampleRate;
    const double c = std::cos (w);
    const double alpha = std::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha;

    if (highPass)
    {
        filter.b0 = filter.b2 = (float) ((1.0 + c) / 2.0 / a0);
        filter.b1 = (float) (-(1.0 + c) / a0);
    }
    else
    {
        filter.b0 = filter.b2 = (float) ((1.0 - c) / 2.0 / a0);
        filter.b1 = (float) ((1.0 - c) / a0);
    }

    filter.a1 = (float) (-2.0 * c / a0);
    filter.a2 = (float) ((1.0 - alpha) / a0);
}

void makeLinkwitzRiley4 (Biquad* sections, double sampleRate, double crossoverHz) noexcept
{
    // Two identical Butterworth sections in series make each fourth-order Linkwitz-Riley band.
    // Their low and high outputs add up in phase with a flat magnitude.
    makeBiquadPass (sections[0], sampleRate, crossoverHz, butterworthQ, false);
    makeBiquadPass (sections[1], sampleRate, crossoverHz, butterworthQ, false);
    makeBiquadPass (sections[2], sampleRate, crossoverHz, butterworthQ, true);
    makeBiquadPass (sections[3], sampleRate, crossoverHz, butterworthQ, true);
}
} // namespace solbrak
