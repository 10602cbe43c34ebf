#include "engine/HalfbandOversampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace solbrak
{
namespace
{
double besselI0 (double x)
{
    // Power series sum over (x/2)^(2k) / (k!)^2, terms of order 0 to 29.
    double sum = 1.0, term = 1.0;
    const double halfSquared = (x * 0.5) * (x * 0.5);
    for (int k = 1; k < 30; ++k)
    {
        term *= halfSquared / ((double) k * (double) k);
        sum += term;
    }
    return sum;
}
} // namespace

int latencyForFactor (int factor) noexcept
{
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

    for (double& t : taps)
        t /= sum;

    centreTap = (float) taps[16];
    for (int k = 0; k < numOddTaps; ++k)
        oddTaps[k] = (float) taps[16 + (2 * k - 15)];
}

void HalfbandOversampler::prepare (int maximumBlockSize)
{
    designHalfband();
    maxBlock = std::max (1, maximumBlockSize);

    for (int s = 0; s < maxStages; ++s)
    {
        const int inLen = maxBlock << s;        // samples entering the stage's interpolator
        const int outLen = maxBlock << (s + 1); // samples at the stage's output rate
        for (auto& sc : stages[s])
        {
            sc.work.assign ((size_t) outLen, 0.0f);
            sc.interpIn.assign ((size_t) (interpHistory + inLen), 0.0f);
            sc.evenIn.assign ((size_t) (evenHistory + inLen), 0.0f);
            sc.oddIn.assign ((size_t) (oddHistory + inLen), 0.0f);
        }
    }
    reset();
}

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
    numStages = std::clamp (stages, 0, maxStages);
}

float* HalfbandOversampler::upsample (const float* input, int numSamples, int channel) noexcept
{
    const int n0 = std::min (numSamples, maxBlock);

    if (numStages == 0)
    {
        float* out = stages[0][channel].work.data();
        std::memcpy (out, input, sizeof (float) * (size_t) n0);
        return out;
    }

    const float twiceCentre = 2.0f * centreTap;
    float g[numOddTaps];
    for (int k = 0; k < numOddTaps; ++k)
        g[k] = 2.0f * oddTaps[k];

    const float* in = input;
    int n = n0;
    for (int s = 0; s < numStages; ++s)
    {
        auto& sc = stages[s][channel];
        float* x = sc.interpIn.data();
        std::memcpy (x + interpHistory, in, sizeof (float) * (size_t) n);

        float* y = sc.work.data();
        for (int i = 0; i < n; ++i)
        {
            const float* past = x + i; // x[i - 15] .. x[i]
            float acc = 0.0f;
            for (int k = 0; k < numOddTaps; ++k)
                acc += g[k] * past[k];
            y[2 * i] = twiceCentre * past[interpHistory - 8];
            y[2 * i + 1] = acc;
        }

        std::memmove (x, x + n, sizeof (float) * interpHistory);
        in = y;
        n *= 2;
    }
    return stages[numStages - 1][channel].work.data();
}

void HalfbandOversampler::downsample (const float* source, float* destination, int numSamples, int channel) noexcept
{
    const int n0 = std::min (numSamples, maxBlock);

    if (numStages == 0)
    {
        if (source != destination)
            std::memmove (destination, source, sizeof (float) * (size_t) n0);
        return;
    }

    const float* in = source;
    for (int s = numStages - 1; s >= 0; --s)
    {
        auto& sc = stages[s][channel];
        const int nOut = n0 << s; // pairs at this stage's input
        float* even = sc.evenIn.data();
        float* odd = sc.oddIn.data();
        for (int i = 0; i < nOut; ++i)
        {
            even[evenHistory + i] = in[2 * i];
            odd[oddHistory + i] = in[2 * i + 1];
        }

        float* out = s == 0 ? destination : stages[s - 1][channel].work.data();
        for (int i = 0; i < nOut; ++i)
        {
            const float* pastOdd = odd + i; // the sixteen odd inputs before this pair
            float acc = centreTap * even[i];
            for (int k = 0; k < numOddTaps; ++k)
                acc += oddTaps[k] * pastOdd[k];
            out[i] = acc;
        }

        std::memmove (even, even + nOut, sizeof (float) * evenHistory);
        std::memmove (odd, odd + nOut, sizeof (float) * oddHistory);
        in = out;
    }
}
} // namespace solbrak
