/*
 * Runs one symmetric halfband filter, designed at prepare, as up to three cascaded 2x
 * interpolation stages on the way up and the matching decimation stages, in reverse order, on the
 * way down. Each stage and channel owns linear buffers whose front holds inputs kept from the last
 * block, so prepare must run before any processing, and every call shifts those histories forward.
 */
#include "engine/HalfbandOversampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace solbrak
{
namespace
{
// Only ever called with arguments from 0 to beta = 8, as beta times a square root in [0, 1].
double besselI0 (double x)
{
    // Power series sum over (x/2)^(2k) / (k!)^2, terms of order 0 to 29.
    double sum = 1.0, term = 1.0;
    const double halfSquared = (x * 0.5) * (x * 0.5);
    for (int k = 1; k < 30; ++k)
    {
        // Each term is the previous one times (x/2)^2 / k^2, so no factorial is formed.
        term *= halfSquared / ((double) k * (double) k);
        sum += term;
    }
    return sum;
}

// The symmetric odd taps fold in pairs: one multiply per pair of past samples. The sequence of
// operations is fixed per output, so the vectorised body and its scalar remainder agree to the bit.
inline float foldedOddSum (const float* past, const float* g) noexcept
{
    // g[k] multiplies both past[k] and past[15 - k]: the odd taps h[2k - 15] and h[15 - 2k] are
    // equal, so eight folded taps cover all sixteen.
    float acc = g[0] * (past[0] + past[15]);
    acc += g[1] * (past[1] + past[14]);
    acc += g[2] * (past[2] + past[13]);
    acc += g[3] * (past[3] + past[12]);
    acc += g[4] * (past[4] + past[11]);
    acc += g[5] * (past[5] + past[10]);
    acc += g[6] * (past[6] + past[9]);
    acc += g[7] * (past[7] + past[8]);
    return acc;
}

// One interpolation stage: x holds 15 past inputs then n new ones; y receives 2n outputs.
inline void interpolate (const float* __restrict x, float* __restrict y, int n, const float* g, float twiceCentre) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float* past = x + i; // x[i - 15] .. x[i]
        // A halfband's even taps other than the centre are zero, so an even output is the input
        // eight samples back scaled by the centre; past[7] lies at the middle of the span the odd
        // output reads.
        y[2 * i] = twiceCentre * past[7];
        y[2 * i + 1] = foldedOddSum (past, g);
    }
}

inline void interpolatePair (const float* __restrict x0, const float* __restrict x1, float* __restrict y0,
                             float* __restrict y1, int n, const float* g, float twiceCentre) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float* p0 = x0 + i;
        const float* p1 = x1 + i;
        y0[2 * i] = twiceCentre * p0[7];
        y0[2 * i + 1] = foldedOddSum (p0, g);
        y1[2 * i] = twiceCentre * p1[7];
        y1[2 * i + 1] = foldedOddSum (p1, g);
    }
}

// Splits 2n samples into the even and odd histories, behind their past samples.
inline void splitPhases (const float* __restrict in, float* __restrict even, float* __restrict odd, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        even[i] = in[2 * i];
        odd[i] = in[2 * i + 1];
    }
}

// One decimation stage: even holds 8 past even-phase inputs then n new ones, odd 16 past
// odd-phase inputs then n new ones; n outputs.
inline void decimate (const float* __restrict even, const float* __restrict odd, float* __restrict y, int n,
                      const float* g, float centre) noexcept
{
    // The odd-phase inputs read are input samples 2i - 31 to 2i - 1, centred on even[i], input
    // sample 2i - 16, so each output lags by 16 faster-rate samples.
    for (int i = 0; i < n; ++i)
        y[i] = foldedOddSum (odd + i, g) + centre * even[i];
}

inline void decimatePair (const float* __restrict even0, const float* __restrict odd0, const float* __restrict even1,
                          const float* __restrict odd1, float* __restrict y0, float* __restrict y1, int n,
                          const float* g, float centre) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        y0[i] = foldedOddSum (odd0 + i, g) + centre * even0[i];
        y1[i] = foldedOddSum (odd1 + i, g) + centre * even1[i];
    }
}
} // namespace

int latencyForFactor (int factor) noexcept
{
    // Each stage delays 16 samples of its faster rate in the interpolator and again in the
    // decimator: 16 host samples for the first stage, 8 for the second, 4 for the third, giving
    // 16, 24 and 28.
    if (factor >= 8) return 28;
    if (factor >= 4) return 24;
    if (factor >= 2) return 16;
    return 0;
}

void HalfbandOversampler::designHalfband()
{
    double taps[33];
    const double beta = 8.0;
    const double i0Beta = besselI0 (beta);
    double sum = 0.0;

    // Windowed sinc cut at a quarter of the rate: 0.5 at the centre, sin(pi i / 2) / (pi i) at odd
    // i, zero at other even i, both ends included.
    for (int i = -16; i <= 16; ++i)
    {
        double ideal = 0.0;
        if (i == 0)
            ideal = 0.5;
        else if ((i & 1) != 0)
            ideal = std::sin (M_PI * i / 2.0) / (M_PI * i);

        const double r = (double) i / 16.0;
        const double window = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / i0Beta;
        taps[i + 16] = ideal * window;
        sum += taps[i + 16];
    }

    // Scaled so the taps sum to one, which gives the filter unity gain at DC.
    for (double& t : taps)
        t /= sum;

    centreTap = (float) taps[16];
    // taps[16 + 2k - 15] is h[2k - 15]: k = 0 reads h[-15] and k = 15 reads h[15].
    for (int k = 0; k < numOddTaps; ++k)
        oddTaps[k] = (float) taps[16 + (2 * k - 15)];
}

void HalfbandOversampler::prepare (int maximumBlockSize)
{
    designHalfband();
    maxBlock = std::max (1, maximumBlockSize);

    for (int s = 0; s < maxStages; ++s)
    {
        const int inLen = maxBlock << s; // samples entering the stage's interpolator, leaving its decimator
        for (auto& sc : stages[s])
        {
            sc.interpIn.assign ((size_t) (interpHistory + inLen), 0.0f);
            sc.evenIn.assign ((size_t) (evenHistory + inLen), 0.0f);
            sc.oddIn.assign ((size_t) (oddHistory + inLen), 0.0f);
            sc.decimated.assign ((size_t) inLen, 0.0f);
        }
    }
    for (auto& out : oversampledOut)
        out.assign ((size_t) (maxBlock << maxStages), 0.0f);
    reset();
}

// Clears only the buffers that carry history; the others are overwritten within each block before
// they are read.
void HalfbandOversampler::reset() noexcept
{
    for (auto& stage : stages)
        for (auto& sc : stage)
        {
            std::fill (sc.interpIn.begin(), sc.interpIn.end(), 0.0f);
            std::fill (sc.evenIn.begin(), sc.evenIn.end(), 0.0f);
            std::fill (sc.oddIn.begin(), sc.oddIn.end(), 0.0f);
        }
}

void HalfbandOversampler::setNumStages (int stages) noexcept
{
    // Stage histories are left as they are, so a stage that was off resumes from what it held when
    // it last ran.
    numStages = std::clamp (stages, 0, maxStages);
}

template <int numChannels>
float** HalfbandOversampler::upsampleChannels (const float* const* input, int numSamples, const int* channels) noexcept
{
    // Samples past the prepared maximum are neither read nor produced.
    const int n0 = std::min (numSamples, maxBlock);

    if (numStages == 0)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            outPointers[c] = oversampledOut[channels[c]].data();
            std::memcpy (outPointers[c], input[c], sizeof (float) * (size_t) n0);
        }
        return outPointers;
    }

    float g[foldedTaps];
    // Doubling the interpolating taps restores the level halved by inserting a zero between input
    // samples.
    for (int k = 0; k < foldedTaps; ++k)
        g[k] = 2.0f * oddTaps[k];
    const float twiceCentre = 2.0f * centreTap;

    for (int c = 0; c < numChannels; ++c)
        std::memcpy (stages[0][channels[c]].interpIn.data() + interpHistory, input[c], sizeof (float) * (size_t) n0);

    int n = n0;
    for (int s = 0; s < numStages; ++s)
    {
        // Each stage writes straight behind the history of the next one.
        float* x[2];
        float* y[2];
        for (int c = 0; c < numChannels; ++c)
        {
            x[c] = stages[s][channels[c]].interpIn.data();
            y[c] = s + 1 < numStages ? stages[s + 1][channels[c]].interpIn.data() + interpHistory
                                     : oversampledOut[channels[c]].data();
        }

        if constexpr (numChannels == 2)
            interpolatePair (x[0], x[1], y[0], y[1], n, g, twiceCentre);
        else
            interpolate (x[0], y[0], n, g, twiceCentre);

        // Moves the last 15 inputs to the front: with n = 4, entries 4 to 18 move to 0 to 14; the
        // regions overlap when n < 15.
        for (int c = 0; c < numChannels; ++c)
            std::memmove (x[c], x[c] + n, sizeof (float) * interpHistory);
        n *= 2;
    }

    for (int c = 0; c < numChannels; ++c)
        outPointers[c] = oversampledOut[channels[c]].data();
    return outPointers;
}

template <int numChannels>
void HalfbandOversampler::downsampleChannels (const float* const* source, float* const* destination, int numSamples,
                                              const int* channels) noexcept
{
    const int n0 = std::min (numSamples, maxBlock);

    if (numStages == 0)
    {
        for (int c = 0; c < numChannels; ++c)
            if (source[c] != destination[c])
                std::memmove (destination[c], source[c], sizeof (float) * (size_t) n0);
        return;
    }

    float g[foldedTaps];
    std::copy (oddTaps, oddTaps + foldedTaps, g);

    const float* in[2] = { source[0], numChannels == 2 ? source[1] : nullptr };
    // Stages run from the highest rate down, each passing its decimated output to the stage below
    // through in.
    for (int s = numStages - 1; s >= 0; --s)
    {
        // With n0 = 512 and three stages, the stages emit 2048, 1024 and 512 outputs from 4096,
        // 2048 and 1024 inputs.
        const int nOut = n0 << s; // pairs at this stage's input
        float* even[2];
        float* odd[2];
        float* out[2];
        for (int c = 0; c < numChannels; ++c)
        {
            auto& sc = stages[s][channels[c]];
            even[c] = sc.evenIn.data();
            odd[c] = sc.oddIn.data();
            out[c] = s == 0 ? destination[c] : stages[s][channels[c]].decimated.data();
            splitPhases (in[c], even[c] + evenHistory, odd[c] + oddHistory, nOut);
        }

        if constexpr (numChannels == 2)
            decimatePair (even[0], odd[0], even[1], odd[1], out[0], out[1], nOut, g, centreTap);
        else
            decimate (even[0], odd[0], out[0], nOut, g, centreTap);

        for (int c = 0; c < numChannels; ++c)
        {
            // Keeps the last 8 even-phase and 16 odd-phase inputs for the next block.
            std::memmove (even[c], even[c] + nOut, sizeof (float) * evenHistory);
            std::memmove (odd[c], odd[c] + nOut, sizeof (float) * oddHistory);
            in[c] = out[c];
        }
    }
}

float* HalfbandOversampler::upsample (const float* input, int numSamples, int channel) noexcept
{
    const int ch[1] = { channel != 0 ? 1 : 0 };
    return upsampleChannels<1> (&input, numSamples, ch)[0];
}

void HalfbandOversampler::downsample (const float* source, float* destination, int numSamples, int channel) noexcept
{
    const int ch[1] = { channel != 0 ? 1 : 0 };
    downsampleChannels<1> (&source, &destination, numSamples, ch);
}

void HalfbandOversampler::upsampleStereo (const float* const* input, float** oversampled, int numSamples) noexcept
{
    const int ch[2] = { 0, 1 };
    float** out = upsampleChannels<2> (input, numSamples, ch);
    oversampled[0] = out[0];
    oversampled[1] = out[1];
}

void HalfbandOversampler::downsampleStereo (const float* const* source, float* const* destination, int numSamples) noexcept
{
    const int ch[2] = { 0, 1 };
    downsampleChannels<2> (source, destination, numSamples, ch);
}
} // namespace solbrak
