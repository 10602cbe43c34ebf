#pragma once

#include <atomic>
#include <cstdint>

namespace solbrak
{
// The audio side of click-free changes: fades out when the message thread asks for a change
// generation, stays silent until that generation is applied (or a quarter second has passed),
// holds the silence a little longer and fades back in.
struct ChangeMuteRamp
{
    std::atomic<uint32_t> requested { 0 };
    std::atomic<uint32_t> applied { 0 };
    std::atomic<uint32_t> acknowledged { 0 };
    float position = 1.0f;
    std::atomic<uint32_t> forced { 0 };
    int64_t silentSamples = 0;
    int32_t holdSamples = 0;
    uint32_t snapRequested = 0, snapApplied = 0;
    bool snapValid = false;

    // Audio thread, first step of a block: takes the generations this block works with. A
    // bypassed block counts as silent, so a change waiting for the fade-out may run at once.
    void beginBlock (bool bypassed) noexcept;

    // Audio thread, last step of an unbypassed block: fades, holds silence or does nothing.
    void process (float* const* channels, int numChannels, int numSamples, double sampleRate,
                  int extraHoldSamples, double holdMs) noexcept;
};
} // namespace solbrak
