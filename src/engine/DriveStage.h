#pragma once

#include "engine/Biquad.h"
#include "engine/DriveSettings.h"

#include <cstdint>

namespace solbrak
{
class DriveStage;

// The core's transformer-like saturation of one sample of one channel: the band below 160 Hz is
// replaced by its saturated version, then the whole signal gets a quarter-strength soft clip.
// PRE and POST share it and its state.
float coreSaturate (DriveStage& stage, float x, int channel) noexcept;

// The character of the plug-in: a fast peak compressor cell with a soft knee and a
// program-dependent release, the core saturation before or after it, an asymmetric drive into a
// biased cubic clipper (anti-aliased by its antiderivative when oversampling) and a noise floor
// that swells with the gain reduction. Runs at the oversampled rate on one or two channels, in
// place; the gain computer runs at the control rate (oversampled rate / decimation).
class DriveStage
{
public:
    DriveStage() noexcept;

    void prepare (double oversampledRate, bool antiAliasing, int decimation);
    void mapParameters (int channel, const DriveSettings& s) noexcept;
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    // Back to the state of a newly prepared stage: what a prepare clears, and the noise sequences
    // and the release refresh count as well, which a prepare lets run on.
    void restart() noexcept;

    // Written by the engine: channel 0's settings of the last block (its corePre, scHpfHz,
    // stereoMode and link serve both channels), and the detector high-pass with its cutoff.
    DriveSettings settings;
    Biquad detector;
    float detectorCutoff = -1.0f;

    double getOversampledRate() const noexcept { return oversampledRate; }
    double getControlRate() const noexcept { return controlRate; }
    int getDecimation() const noexcept { return decimation; }
    bool isAntiAliasing() const noexcept { return antiAliasing; }

    // Read by the engine after each block: the per-channel gain reduction in dB (0 or more).
    float gainReduction[2] = { 0.0f, 0.0f };

private:
    friend float coreSaturate (DriveStage&, float, int) noexcept;

    // A smoothed control of one channel: the target set per block and the value in use.
    struct Smoothed
    {
        float target = 0.0f;
        float current = 0.0f;
    };

    struct ChannelState
    {
        Smoothed driveGain { 1.0f, 1.0f };
        Smoothed gritGain { 1.0f, 1.0f };
        Smoothed gritBias;
        Smoothed coreAmount;
        Smoothed noiseLevel;

        float attackCoeff = 1.0f;
        float threshold = -6.0f;    // dB
        float releaseBase = 0.3f;   // seconds
        float bloomDepth = 0.0f;
        float thresholdGate = 0.0f; // linear

        float coreLowBand = 0.0f;
        float noiseLowPass = 0.0f;
        float slowGainReduction = 0.0f;
        float previousGritInput = 0.0f;
        float previousAntiderivative = 0.0f;
        float releaseCoeff = 0.0f; // 0 = not yet computed
        float coreFeedback = 0.0f;
        float dcInput = 0.0f;
        float dcOutput = 0.0f;
        float peak = 0.0f;
        float gain = 1.0f;
        float gainStep = 0.0f;
        std::uint32_t noise = 0;
    };

    enum class CoreMode
    {
        off,        // inactive on every channel for the whole block
        pre,        // active before the compressor on every channel for the whole block
        post,       // active after the grit on every channel for the whole block
        preMasked,  // before the compressor, switching on or off within the block or per channel
        postMasked  // after the grit, switching on or off within the block or per channel
    };

    template <CoreMode coreMode>
    void dispatch (bool detectorFilter, float* left, float* right, int lanes, int numSamples) noexcept;
    template <CoreMode coreMode, bool detectorFilter>
    void processBlock (float* left, float* right, int lanes, int numSamples) noexcept;

    CoreMode chooseCoreMode (int numChannels) const noexcept;
    void reset() noexcept;

    double oversampledRate = 96000.0;
    double controlRate = 48000.0;

    ChannelState state[2];
    DriveSettings mapped[2];
    bool mappedValid[2] = { false, false };

    float coreSplitCoeff = 0.0f;
    float noiseCoeff = 0.0f;
    float smoothingCoeff = 0.0f;
    float slowRise = 0.0f;
    float slowFall = 0.0f;
    float controlPeriod = 1.0f / 48000.0f; // seconds per gain computation
    float dcPole = 0.0f;

    // The block runs in chunks through the stages of a sample's way (core before the
    // compressor; detector; gain computer; drive and floor; clipper; DC blocker and core after),
    // and the stages of neighbouring chunks run side by side in one loop, so that the long
    // per-sample recurrences of one overlap with the work of the others. Interleaved stereo
    // scratch between them.
    static constexpr int chunkSamples = 32;
    alignas (16) float coreInScratch[3][2 * chunkSamples] {};
    alignas (16) float peakScratch[2 * chunkSamples] {};
    alignas (16) float gainScratch[2 * chunkSamples] {};
    alignas (16) float shareScratch[2 * chunkSamples] {};
    alignas (16) float gritInScratch[2][2 * chunkSamples] {};
    alignas (16) float biasScratch[2][2 * chunkSamples] {};
    alignas (16) float clippedScratch[2][2 * chunkSamples] {};

    unsigned int controlTicks = 0;
    int decimation = 1;
    int sampleCounter = 0;
    bool antiAliasing = false;
};
} // namespace solbrak
