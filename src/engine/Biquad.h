#pragma once

namespace solbrak
{
// One second-order section, transposed direct form II, with state for two channels.
// A new section passes the signal unchanged.
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float z1[2] = { 0.0f, 0.0f };
    float z2[2] = { 0.0f, 0.0f };

    inline float process (float x, int channel) noexcept
    {
        const float y = b0 * x + z1[channel];
        z1[channel] = b1 * x - a1 * y + z2[channel];
        z2[channel] = b2 * x - a2 * y;
        return y;
    }

    void resetState() noexcept
    {
        z1[0] = z1[1] = z2[0] = z2[1] = 0.0f;
    }
};

// Cookbook low-pass or high-pass; the design runs in double precision. States are kept.
void makeBiquadPass (Biquad& filter, double sampleRate, double cutoffHz, double q, bool highPass) noexcept;

// A fourth-order Linkwitz-Riley crossover in four consecutive sections:
// low-pass, low-pass, high-pass, high-pass.
void makeLinkwitzRiley4 (Biquad* sections, double sampleRate, double crossoverHz) noexcept;

constexpr double butterworthQ = 0.70710678;
} // namespace solbrak
