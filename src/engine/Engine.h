#pragma once

#include "engine/AutoGain.h"
#include "engine/Biquad.h"
#include "engine/DriveSettings.h"
#include "engine/DriveStage.h"
#include "engine/DryDelay.h"
#include "engine/EngineParams.h"
#include "engine/HalfbandOversampler.h"
#include "engine/LowKeep.h"

#include <vector>

namespace solbrak
{
// The whole signal path of one instance: tone filters, oversampler, drive stage and output stage.
// Plain C++; the processor prepares it, hands it a snapshot per block and publishes its results.
class Engine
{
public:
    void prepare (double sampleRate, int maximumBlockSize, const EngineParams& params);
    void setOversampling (int requestedFactor) noexcept;
    void applyDriveSettings() noexcept;
    static DriveSettings selectParams (const EngineParams& params, int channel) noexcept;
    void updateFilters() noexcept;

    // Processes in place. Blocks longer than the prepared maximum run in chunks of that size; an
    // engine that was never prepared leaves the buffer alone.
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    // Clears every piece of signal state (filters, oversampler, drive stage, delay lines, auto gain,
    // smoothed gains), so that what follows sounds as from a newly prepared engine. Allocates
    // nothing; not to be called while a block is being processed.
    void reset() noexcept;

    int getFactor() const noexcept { return factor; }
    int getLatency() const noexcept { return latencyForFactor (factor); }
    int getMaximumBlockSize() const noexcept { return maxBlock; }
    double getSampleRate() const noexcept { return sampleRate; }

    EngineParams params;
    DriveStage drive;
    float gainReductionMeter = 0.0f;
    bool clipFlag = false;

    // Read-only views for tests.
    float getAutoGain() const noexcept { return autoGain.gain(); }
    float getBypassRamp() const noexcept { return bypassRamp; }
    bool isToneHighPassActive (int path) const noexcept { return toneHp[path]; }
    bool isToneLowPassActive (int channel) const noexcept { return toneLp[channel]; }
    // By role: 0, 1 tone high-pass of path 0 and 1; 2, 3 tone low-pass of channel 0 and 1; 4 listen
    // high-pass; 5 to 10 the low-keep crossover (dry low, dry high, wet high, two sections each).
    const Biquad& getFilter (int index) const noexcept;
    static constexpr int numFilters = 5 + LowKeep::numSections;

private:
    void processChunk (float* const* channels, int numChannels, int numSamples) noexcept;
    void takeInput (float* const* channels, int numChannels, int n) noexcept;
    void encodeAndHighPass (int numChannels, int n, bool midSide) noexcept;
    void driveOversampled (int numChannels, int n) noexcept;
    void lowPassWet (int numChannels, int n) noexcept;
    void outputStage (float* const* channels, int numChannels, int n, bool midSide) noexcept;
    void resetOutputStage() noexcept;

    enum FilterRole { toneHp0 = 0, toneHp1, toneLp0, toneLp1, listenHp, numOwnFilters };
    enum CachedCutoff { cutToneHp0 = 0, cutToneHp1, cutToneLp0, cutToneLp1, cutListen, numCutoffs };

    double sampleRate = 48000.0;
    int maxBlock = 512;
    HalfbandOversampler oversampler;
    int factor = 1;

    Biquad filters[numOwnFilters];
    LowKeep lowKeep;
    bool toneHp[2] = { false, false };
    bool toneLp[2] = { false, false };
    float cachedCutoff[numCutoffs] = { -1.0f, -1.0f, -1.0f, -1.0f, -1.0f };

    std::vector<float> work[2];
    std::vector<float> dryIn[2];
    DryDelay dryDelay;

    float smoothCoeff = 0.0f;
    float bypassStep = 0.0f;
    AutoGain autoGain;

    float bypassRamp = 0.0f;
    float dryGain = 1.0f;
    float outGain[2] = { 1.0f, 1.0f };
    float mixAmt[2] = { 1.0f, 1.0f };
};
} // namespace solbrak
