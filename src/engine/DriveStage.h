#pragma once

#include "engine/Biquad.h"
#include "engine/DriveSettings.h"
#include "engine/drive/CoreSaturation.h"
#include "engine/drive/DcBlocker.h"
#include "engine/drive/FloorNoise.h"
#include "engine/drive/GainComputer.h"
#include "engine/drive/GritClipper.h"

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
//
// Each of those is a block of its own (engine/drive/); the stage maps the settings onto them and
// runs them in an order that keeps the processor busy, described at its process loop.
class DriveStage
{
public:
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
    bool isAntiAliasing() const noexcept { return grit.isAntiAliased(); }

    // Read by the engine after each block: the per-channel gain reduction in dB (0 or more).
    float gainReduction (int channel) const noexcept { return compressor.gainReduction (channel); }

private:
    friend float coreSaturate (DriveStage&, float, int) noexcept;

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
    Controls chooseControls (int numChannels) const noexcept;
    void reset() noexcept;

    double oversampledRate = 96000.0;
    double controlRate = 48000.0;
    int decimation = 1;
    float smoothingCoeff = 0.0f;

    // The compressor's input gain: the drive into the detector and into the clipper.
    SmoothedControl driveGain { 1.0f };
    CoreSaturation core;
    GainComputer compressor;
    FloorNoise floorNoise;
    GritClipper grit;
    DcBlocker dcBlocker;

    DriveSettings mapped[2];
    bool mappedValid[2] = { false, false };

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
};
} // namespace solbrak
