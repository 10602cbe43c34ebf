#pragma once

#include "engine/ChannelPair.h"

namespace solbrak
{
// One second-order section, transposed direct form II, with state for two channels.
// A new section passes the signal unchanged.
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float z1[2] = { 0.0f, 0.0f };
    float z2[2] = { 0.0f, 0.0f };

    void resetState() noexcept
    {
        z1[0] = z1[1] = z2[0] = z2[1] = 0.0f;
    }
};

// The filtering step of one section for both channels at once, in the lanes of one register:
// y = b0 x + z1; z1 = b1 x - a1 y + z2; z2 = b2 x - a2 y, lane by lane. Built from one section
// (each lane its channel's state) or from two of different design (lane 0 the first with its
// channel-0 state, lane 1 the second with its channel-1 state); the states go back when done.
struct StereoBiquad
{
    ChannelPair b0, b1, b2, a1, a2, z1, z2;

    explicit StereoBiquad (const Biquad& f) noexcept : StereoBiquad (f, f) {}

    StereoBiquad (const Biquad& first, const Biquad& second) noexcept
        : b0 (first.b0, second.b0), b1 (first.b1, second.b1), b2 (first.b2, second.b2),
          a1 (first.a1, second.a1), a2 (first.a2, second.a2),
          z1 (first.z1[0], second.z1[1]), z2 (first.z2[0], second.z2[1])
    {
    }

    ChannelPair process (ChannelPair x) noexcept
    {
        const ChannelPair y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    void storeLane0 (Biquad& f) const noexcept
    {
        f.z1[0] = z1.lane0();
        f.z2[0] = z2.lane0();
    }

    void storeLane1 (Biquad& f) const noexcept
    {
        f.z1[1] = z1.lane1();
        f.z2[1] = z2.lane1();
    }

    void storeBoth (Biquad& f) const noexcept
    {
        storeLane0 (f);
        storeLane1 (f);
    }
};

// Cookbook low-pass or high-pass; the design runs in double precision. States are kept.
void makeBiquadPass (Biquad& filter, double sampleRate, double cutoffHz, double q, bool highPass) noexcept;

// A fourth-order Linkwitz-Riley crossover in four consecutive sections:
// low-pass, low-pass, high-pass, high-pass.
void makeLinkwitzRiley4 (Biquad* sections, double sampleRate, double crossoverHz) noexcept;

constexpr double butterworthQ = 0.70710678;
} // namespace solbrak
