/*
 * Runs the audio-thread half of a click-free change: a block fades out while the requested
 * generation differs from the applied one, and once silent it zeroes its samples and acknowledges
 * the request. After the change is applied, it holds silence and then fades back in. If no change
 * is applied within a quarter second of silence, the request is marked forced and the ramp fades
 * back in by itself.
 */
#include "processor/ChangeMuteRamp.h"

#include <algorithm>
#include <cmath>

namespace solbrak
{
namespace
{
constexpr double fadeOutMs = 5.0; // short enough to feel instant, long enough not to click
constexpr double fadeInMs = 10.0;
// Silence the audio thread waits for a slow message thread before it fades back in by itself.
constexpr double giveUpSeconds = 0.25;
// Timing of a block whose rate the host never told.
constexpr double fallbackSampleRate = 44100.0;
} // namespace

void ChangeMuteRamp::beginBlock (bool bypassed) noexcept
{
    if (! bypassed)
    {
        // Snapshotted once so that process() works with the same pair of generations that this
        // block began with.
        snapRequested = requested.load (std::memory_order_acquire);
        snapApplied = applied.load (std::memory_order_acquire);
        snapValid = true;
        return;
    }

    snapValid = false;
    const uint32_t req = requested.load (std::memory_order_acquire);
    // A bypassed block counts as silent: a pending request is acknowledged at once, so the message
    // thread can apply it without waiting for a fade.
    if (req != applied.load (std::memory_order_acquire) && req != forced.load (std::memory_order_acquire))
    {
        position = 0.0f;
        acknowledged.store (req, std::memory_order_release);
    }
    else
    {
        position = 1.0f;
    }
    silentSamples = 0;
}

void ChangeMuteRamp::process (float* const* channels, int numChannels, int numSamples, double sampleRate,
                              int extraHoldSamples, double holdMs) noexcept
{
    const uint32_t g = snapValid ? snapRequested : requested.load (std::memory_order_acquire);
    const uint32_t a = snapValid ? snapApplied : applied.load (std::memory_order_acquire);
    snapValid = false;

    const bool fadingOut = g != a && g != forced.load (std::memory_order_acquire);
    if (! fadingOut && position >= 1.0f)
    {
        silentSamples = 0;
        return;
    }

    const double sr = sampleRate > 0.0 ? sampleRate : fallbackSampleRate;
    bool silenced = false;

    if (fadingOut)
    {
        // This is recomputed in every fading block, so the hold only counts down once fading ends;
        // at 48 kHz, 40 ms gives 1920 samples plus the extra hold.
        holdSamples = (int32_t) std::ceil (std::max (holdMs, 0.0) * 0.001 * sr) + std::max (extraHoldSamples, 0);
        if (position <= 0.0f)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                std::fill (channels[ch], channels[ch] + numSamples, 0.0f);
            silenced = true;
        }
    }

    if (! silenced)
    {
        // At 48 kHz outStep is 1/240, so a full fade-out takes 240 samples and a full fade-in 480.
        const float outStep = (float) (1000.0 / (sr * fadeOutMs));
        const float inStep = (float) (1000.0 / (sr * fadeInMs));
        for (int i = 0; i < numSamples; ++i)
        {
            if (fadingOut)
                position = std::max (position - outStep, 0.0f);
            else if (position <= 0.0f && holdSamples > 0)
                --holdSamples;
            else
                position = std::min (position + inStep, 1.0f);

            // A raised cosine gives gain 0 at position 0, 0.5 at 0.5 and 1 at 1, with a flat slope
            // at both ends.
            const float gain = 0.5f - 0.5f * std::cos (3.14159265f * position);
            for (int ch = 0; ch < numChannels; ++ch)
                channels[ch][i] *= gain;
        }
    }

    if (fadingOut && position <= 0.0f)
    {
        acknowledged.store (g, std::memory_order_release);
        silentSamples += numSamples;
        // At 48 kHz this gives up after 12000 silent samples; once forced equals g, fadingOut
        // turns false and the hold then the fade-in follow.
        if ((double) silentSamples > giveUpSeconds * sr)
        {
            forced.store (g, std::memory_order_release);
            silentSamples = 0;
        }
    }
    else
    {
        silentSamples = 0;
    }
}
} // namespace solbrak
