#pragma once

#include "engine/Biquad.h"
#include "engine/DriveSettings.h"
#include "engine/DriveStage.h"
#include "engine/EngineParams.h"
#include "engine/HalfbandOversampler.h"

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
    float getAutoGain() const noexcept { return autoGain; }
    float getBypassRamp() const noexcept { return bypassRamp; }
    bool isToneHighPassActive (int path) const noexcept { return toneHp[path]; }
    bool isToneLowPassActive (int channel) const noexcept { return toneLp[channel]; }
    const Biquad& getFilter (int index) const noexcept { return filters[index]; }

private:
    void processChunk (float* const* channels, int numChannels, int numSamples) noexcept;
    void resetOutputStage() noexcept;

    enum FilterRole
    {
        toneHp0 = 0, toneHp1, toneLp0, toneLp1, listenHp,
        lowKeepDryLo1, lowKeepDryLo2, lowKeepDryHi1, lowKeepDryHi2, lowKeepWetHi1, lowKeepWetHi2,
        numFilters
    };
    enum CachedCutoff { cutToneHp0 = 0, cutToneHp1, cutToneLp0, cutToneLp1, cutListen, cutLowKeep, numCutoffs };

    double sampleRate = 48000.0;
    int maxBlock = 512;
    HalfbandOversampler oversampler;
    int factor = 1;

    Biquad filters[numFilters];
    bool toneHp[2] = { false, false };
    bool toneLp[2] = { false, false };
    float cachedCutoff[numCutoffs] = { -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f };

    std::vector<float> work[2];
    std::vector<float> dryIn[2];
    std::vector<float> dryDelay[2];
    int delayWrite = 0;

    float smoothCoeff = 0.0f;
    float bypassStep = 0.0f;
    float agAverage = 0.0f, agSettled = 0.0f, agPowerFloor = 1.0e-6f, agWarming = 0.0f, agLocking = 0.0f;
    int agCount = 0;
    int warmUpLength = 0;
    int holdLength = 1;

    float bypassRamp = 0.0f;
    float dryGain = 1.0f;
    float lowKeepFade = 0.0f;
    float autoGain = 1.0f;
    float dryPow = 0.0f, wetPow = 0.0f;
    float outGain[2] = { 1.0f, 1.0f };
    float mixAmt[2] = { 1.0f, 1.0f };
    float agTarget = 1.0f;
    unsigned int tick = 0;
    bool agLocked = false;
};
} // namespace solbrak
