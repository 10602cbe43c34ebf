#pragma once

// Shared fixtures of the drive stage and engine tests: settings with every colouring switched
// off, a stage prepared at a factor, stereo signals compared to the bit, block rendering and a
// small spectrum analyser.

#include "engine/DriveStage.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace drivetest
{
constexpr double hostRate = 48000.0;

// No drive, no grit, no core, no floor, no bloom; channels independent.
inline solbrak::DriveSettings plainSettings()
{
    solbrak::DriveSettings s;
    s.smash = 0.0f;
    s.grit = 0.0f;
    s.floor = 0.0f;
    s.core = 0.0f;
    s.bloom = 0.0f;
    s.range = 1;
    s.biteMs = 1.3f;
    s.scHpfHz = 0.0f;
    s.syncReleaseSec = 0.0f;
    s.stereoMode = 1;
    s.link = 1.0f;
    return s;
}

// A drive stage prepared the way the engine prepares it at an oversampling factor, with these
// settings already in place on both channels (so nothing glides at the start).
inline void prepareStage (solbrak::DriveStage& stage, const solbrak::DriveSettings& s, int factor)
{
    stage.settings = s;
    stage.prepare (hostRate * factor, factor > 1, factor);
}

struct Stereo
{
    std::vector<float> l, r;
    explicit Stereo (size_t n = 0, float value = 0.0f) : l (n, value), r (n, value) {}
    size_t size() const { return l.size(); }
};

// Processes the signal in place in blocks of `block` samples, mapping the settings before each
// block as the engine does.
inline void render (solbrak::DriveStage& stage, Stereo& io, const solbrak::DriveSettings& s0,
                    const solbrak::DriveSettings& s1, int block = 256, int channels = 2)
{
    for (size_t pos = 0; pos < io.size(); pos += (size_t) block)
    {
        const int n = (int) std::min<size_t> ((size_t) block, io.size() - pos);
        stage.settings = s0;
        stage.mapParameters (0, s0);
        stage.mapParameters (1, s1);
        float* ch[2] = { io.l.data() + pos, io.r.data() + pos };
        stage.process (ch, channels, n);
    }
}

inline void render (solbrak::DriveStage& stage, Stereo& io, const solbrak::DriveSettings& s, int block = 256)
{
    render (stage, io, s, s, block);
}

// Index of the first sample where two renders differ in either channel, to the bit; -1 if none.
inline long firstDifference (const Stereo& a, const Stereo& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp (&a.l[i], &b.l[i], sizeof (float)) != 0 || std::memcmp (&a.r[i], &b.r[i], sizeof (float)) != 0)
            return (long) i;
    return -1;
}

inline float dbOf (double linear)
{
    return (float) (20.0 * std::log10 (linear));
}

inline float fromDb (double db)
{
    return (float) std::pow (10.0, db / 20.0);
}

// In-place radix-2 FFT; the size must be a power of two.
inline void fft (std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = -2.0 * M_PI / (double) len;
        const std::complex<double> step (std::cos (angle), std::sin (angle));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w (1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

// Power of the bins 1 .. n/2 - 1 of a Blackman-Harris-windowed spectrum of `x` (n samples from
// `offset`).
inline std::vector<double> powerSpectrum (const std::vector<float>& x, size_t offset, size_t n)
{
    std::vector<std::complex<double>> a (n);
    for (size_t i = 0; i < n; ++i)
    {
        const double t = 2.0 * M_PI * (double) i / (double) n;
        const double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
        a[i] = w * (double) x[offset + i];
    }
    fft (a);
    std::vector<double> p (n / 2);
    for (size_t k = 1; k < n / 2; ++k)
        p[k] = std::norm (a[k]);
    return p;
}

// Power between the harmonics of the test tone (at bin `fundamental`) below bin `top`, against
// the power of the harmonics, in dB: what aliasing folded back into the audible band. The
// window spreads each line over a few bins, so a few bins either side of each harmonic count
// as the harmonic.
inline double aliasShareDb (const std::vector<double>& p, size_t fundamental, size_t top)
{
    constexpr size_t spread = 4;
    double harmonic = 0.0, other = 0.0;
    for (size_t k = 1; k < std::min (top, p.size()); ++k)
    {
        const size_t nearest = (k + fundamental / 2) / fundamental * fundamental;
        const bool onHarmonic = nearest > 0 && (k > nearest ? k - nearest : nearest - k) <= spread;
        (onHarmonic ? harmonic : other) += p[k];
    }
    return 10.0 * std::log10 (other / harmonic);
}

inline bool isSubnormal (float v)
{
    return std::fpclassify (v) == FP_SUBNORMAL;
}
} // namespace drivetest
