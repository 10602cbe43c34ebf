/*
 * Delays each channel through its own ring, sized by prepare to a block plus maxLatency plus one;
 * process writes the block at writePosition, reads it back `latency` samples behind, and wraps
 * writePosition around the ring length.
 */
#include "engine/DryDelay.h"

#include <algorithm>

namespace solbrak
{
void DryDelay::prepare (int maximumBlockSize)
{
    for (auto& r : ring)
        r.assign ((size_t) (maximumBlockSize + maxLatency + 1), 0.0f);
    writePosition = 0;
}

void DryDelay::reset() noexcept
{
    for (auto& r : ring)
        std::fill (r.begin(), r.end(), 0.0f);
    writePosition = 0;
}

void DryDelay::process (float* const* channels, int numChannels, int n, int latency) noexcept
{
    const int length = (int) ring[0].size();
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* r = ring[ch].data();
        float* x = channels[ch];
        const int firstWrite = std::min (n, length - writePosition);
        std::copy (x, x + firstWrite, r + writePosition);
        std::copy (x + firstWrite, x + n, r);

        // With block 100 the ring is 129 long; writePosition 5 and latency 28 give -23, wrapped to
        // 106.
        int readPos = writePosition - latency;
        if (readPos < 0)
            readPos += length;
        const int firstRead = std::min (n, length - readPos);
        std::copy (r + readPos, r + readPos + firstRead, x);
        std::copy (r, r + (n - firstRead), x + firstRead);
    }
    writePosition += n;
    if (writePosition >= length)
        writePosition -= length;
}
} // namespace solbrak
