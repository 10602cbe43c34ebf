#pragma once

#include <vector>

namespace solbrak
{
// Up to three cascaded 2x stages of one 33-tap Kaiser-windowed halfband filter (polyphase).
// Each stage's history is kept in front of a linear buffer, so every output reads its past
// samples from consecutive memory; the loops run over outputs with a fixed sequence of
// operations per output, so they vectorise without reassociation and every output is computed
// the same way wherever the host's block boundaries fall.
class HalfbandOversampler
{
public:
    static constexpr int maxStages = 3;
    static constexpr int numOddTaps = 16;

    void prepare (int maximumBlockSize);
    void reset() noexcept;
    void setNumStages (int stages) noexcept;
    int getNumStages() const noexcept { return numStages; }

    // Returns the oversampled samples of this channel (numSamples x 2^stages of them).
    float* upsample (const float* input, int numSamples, int channel) noexcept;
    void downsample (const float* source, float* destination, int numSamples, int channel) noexcept;

    // Both channels in one pass: the same results as two single-channel calls.
    void upsampleStereo (const float* const* input, float** oversampled, int numSamples) noexcept;
    void downsampleStereo (const float* const* source, float* const* destination, int numSamples) noexcept;

    void designHalfband();

    // Centre tap h[0] and the odd taps h[-15], h[-13], ..., h[15] in ascending order.
    float centreTap = 0.5f;
    float oddTaps[numOddTaps] {};

private:
    static constexpr int interpHistory = 15;
    static constexpr int evenHistory = 8;
    static constexpr int oddHistory = 16;
    static constexpr int foldedTaps = numOddTaps / 2;

    struct StageChannel
    {
        std::vector<float> interpIn; // interpHistory past inputs, then the block's input
        std::vector<float> evenIn;   // evenHistory past even-phase inputs, then the block's
        std::vector<float> oddIn;    // oddHistory past odd-phase inputs, then the block's
        std::vector<float> decimated; // this stage's decimator output (the input of the stage below)
    };

    template <int numChannels>
    float** upsampleChannels (const float* const* input, int numSamples, const int* channels) noexcept;
    template <int numChannels>
    void downsampleChannels (const float* const* source, float* const* destination, int numSamples, const int* channels) noexcept;

    StageChannel stages[maxStages][2];
    std::vector<float> oversampledOut[2]; // the last stage's interpolator output
    float* outPointers[2] = { nullptr, nullptr };
    int numStages = 0;
    int maxBlock = 0;
};

// Wet-path latency in host samples of an oversampling factor (1, 2, 4 or 8).
int latencyForFactor (int factor) noexcept;
} // namespace solbrak
