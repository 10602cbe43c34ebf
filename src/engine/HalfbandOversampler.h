#pragma once

#include <vector>

namespace solbrak
{
// Up to three cascaded 2x stages of one 33-tap Kaiser-windowed halfband filter (polyphase).
// Each stage's history is kept in front of a linear scratch buffer, so every output reads its
// past samples from consecutive memory and the tap loops vectorise.
class HalfbandOversampler
{
public:
    static constexpr int maxStages = 3;
    static constexpr int numOddTaps = 16;

    void prepare (int maximumBlockSize);
    void reset() noexcept;
    void setNumStages (int stages) noexcept;
    int getNumStages() const noexcept { return numStages; }

    // Returns the oversampled samples of this channel (maximum block size x 2^stages at most).
    float* upsample (const float* input, int numSamples, int channel) noexcept;
    void downsample (const float* source, float* destination, int numSamples, int channel) noexcept;

    void designHalfband();

    // Centre tap h[0] and the odd taps h[-15], h[-13], ..., h[15] in ascending order.
    float centreTap = 0.5f;
    float oddTaps[numOddTaps] {};

private:
    static constexpr int interpHistory = 15;
    static constexpr int evenHistory = 8;
    static constexpr int oddHistory = 16;

    struct StageChannel
    {
        std::vector<float> work;      // this stage's output when upsampling, input when decimating
        std::vector<float> interpIn;  // interpHistory past inputs, then the block's input
        std::vector<float> evenIn;    // evenHistory past even-phase inputs, then the block's
        std::vector<float> oddIn;     // oddHistory past odd-phase inputs, then the block's
    };

    StageChannel stages[maxStages][2];
    int numStages = 0;
    int maxBlock = 0;
};

// Wet-path latency in host samples of an oversampling factor (1, 2, 4 or 8).
int latencyForFactor (int factor) noexcept;
} // namespace solbrak
