#pragma once

#include <vector>

namespace solbrak
{
// The dry signal delayed by the wet path's latency, so that dry and wet meet sample-aligned, and
// bypass fades to an input in time with the processed output.
class DryDelay
{
public:
    static constexpr int maxLatency = 28;

    void prepare (int maximumBlockSize);
    void reset() noexcept;

    // Replaces n samples of each channel by the ones `latency` samples earlier. The whole block
    // goes into the ring, then the delayed samples come out; the ring is longer than a block plus
    // the largest latency, so no sample read here was overwritten by this block's writes.
    void process (float* const* channels, int numChannels, int n, int latency) noexcept;

private:
    std::vector<float> ring[2];
    int writePosition = 0;
};
} // namespace solbrak
