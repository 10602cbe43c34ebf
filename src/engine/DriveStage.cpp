/*
 * Maps per-channel settings onto the drive stage's blocks (drive gain, grit clipper, core
 * saturation, noise floor, gain computer, DC blocker) and runs one or two channels through them in
 * place. prepare derives the control rate, readies each block, maps both channels and clears
 * state; the engine then calls mapParameters per channel each block. process picks a core mode and
 * a detector-filter flag, dispatch turns them into template arguments of processBlock, which
 * copies the blocks' state into two-lane registers, pipelines the per-sample stages across
 * neighbouring chunks through the scratch arrays and writes the state back. Mono runs the same
 * two-lane code and restores channel 1 afterwards.
 */
#include "engine/DriveStage.h"

#include "engine/ChannelPair.h"
#include "engine/DenormalGuard.h"
#include "engine/OnePole.h"

#include <algorithm>
#include <cmath>

namespace solbrak
{
namespace
{
constexpr float evenTermAmount = 0.06f;

// Exact float comparison: a NaN field never equals itself, so such settings are remapped on every
// call.
bool sameSettings (const DriveSettings& a, const DriveSettings& b) noexcept
{
    return a.smash == b.smash && a.grit == b.grit && a.floor == b.floor && a.range == b.range && a.bloom == b.bloom
           && a.core == b.core && a.corePre == b.corePre && a.biteMs == b.biteMs && a.scHpfHz == b.scHpfHz
           && a.syncReleaseSec == b.syncReleaseSec && a.stereoMode == b.stereoMode && a.link == b.link;
}
} // namespace

// Gives outside code the core's per-sample saturation without making the core member public.
float coreSaturate (DriveStage& stage, float x, int channel) noexcept
{
    return stage.core.saturate (x, channel);
}

void DriveStage::prepare (double rate, bool aa, int dec)
{
    // A non-positive or non-finite rate keeps the previous oversampled rate (96000 on a new
    // stage).
    if (rate > 0.0 && std::isfinite (rate))
        oversampledRate = rate;
    // A decimation below 1 counts as 1, so the control rate never exceeds the oversampled rate;
    // 192000 Hz with 4 gives 48000 Hz.
    decimation = std::max (dec, 1);
    controlRate = oversampledRate / decimation;

    // The 20 ms glide coefficient that every control glide and every settles check in this file
    // uses.
    smoothingCoeff = onePoleForTime (0.02, oversampledRate);
    core.prepare (oversampledRate);
    compressor.prepare (controlRate, decimation);
    floorNoise.prepare (oversampledRate);
    grit.prepare (aa);
    dcBlocker.prepare (oversampledRate);

    // Marks the detector filter as unbuilt until the lines below build it.
    detectorCutoff = -1.0f;
    mappedValid[0] = mappedValid[1] = false; // the attack depends on the control rate
    // Both channels are mapped from channel 0's settings here; distinct channel 1 values arrive
    // with the engine's next mapping.
    mapParameters (0, settings);
    mapParameters (1, settings);
    // Built with at least 10 Hz even when scHpfHz is 0, since process runs it only when scHpfHz is
    // above 0.
    makeBiquadPass (detector, oversampledRate, std::max (settings.scHpfHz, 10.0f), butterworthQ, true);
    detectorCutoff = settings.scHpfHz;

    reset();
}

void DriveStage::reset() noexcept
{
    detector.resetState();
    driveGain.snap();
    core.reset();
    compressor.reset();
    floorNoise.reset();
    grit.reset();
    dcBlocker.reset();
}

void DriveStage::restart() noexcept
{
    reset();
    compressor.restart();
    floorNoise.restart();
}

void DriveStage::mapParameters (int channel, const DriveSettings& s) noexcept
{
    // Any non-zero channel goes to slot 1, so mapped and mappedValid are never indexed outside
    // their two entries.
    const int ch = channel != 0 ? 1 : 0;

    // The engine maps every block; the powers and exponentials below are only worth
    // recomputing when a value changed.
    if (mappedValid[ch] && sameSettings (mapped[ch], s))
        return;
    mapped[ch] = s;
    mappedValid[ch] = true;

    const double smash = clamp01 (s.smash / 10.0f);
    // Smash 0..10 becomes 0..36 dB along a 1.25 power: smash 4 gives 0.4^1.25 ≈ 0.318, 11.45 dB, a
    // gain of about 3.74; smash 10 gives 36 dB (about 63).
    driveGain.target[ch] = (float) std::pow (10.0, 36.0 * std::pow (smash, 1.25) / 20.0);
    grit.setAmount (ch, s.grit);
    core.setAmount (ch, s.core);
    floorNoise.setAmount (ch, s.floor);
    compressor.map (ch, s);
}

DriveStage::CoreMode DriveStage::chooseCoreMode (int numChannels) const noexcept
{
    // The core's activity over this block: on no channel, on all, or on some, which needs the
    // per-lane masked variants.
    switch (core.use (numChannels))
    {
        case CoreSaturation::Use::none: return CoreMode::off;
        case CoreSaturation::Use::all: return settings.corePre ? CoreMode::pre : CoreMode::post;
        case CoreSaturation::Use::some: break;
    }
    return settings.corePre ? CoreMode::preMasked : CoreMode::postMasked;
}

Controls DriveStage::chooseControls (int numChannels) const noexcept
{
    // Controls are settled only if each of the four controls settles on each processed channel.
    bool settled = true, anyFloor = false, anyQuiet = false;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        settled = settled && driveGain.settles (ch, smoothingCoeff) && grit.settles (ch, smoothingCoeff)
                  && core.settles (ch, smoothingCoeff) && floorNoise.settles (ch, smoothingCoeff);
        (floorNoise.isOn (ch) ? anyFloor : anyQuiet) = true;
    }
    if (! settled || (anyFloor && anyQuiet))
        return Controls::gliding;
    return anyFloor ? Controls::settledWithFloor : Controls::settledQuiet;
}

// The core mode and the detector filter are template arguments so that each combination's inner
// loop carries no branch on them.
template <DriveStage::CoreMode coreMode, bool detectorFilter>
void DriveStage::processBlock (float* left, float* right, int numChannels, int n) noexcept
{
    using P = ChannelPair;
    constexpr bool coreBefore = coreMode == CoreMode::pre || coreMode == CoreMode::preMasked;
    constexpr bool coreAfter = coreMode == CoreMode::post || coreMode == CoreMode::postMasked;
    constexpr bool coreMasked = coreMode == CoreMode::preMasked || coreMode == CoreMode::postMasked;

    // Every block's state in registers for the length of the block, both channels side by side.
    const P smoothing (smoothingCoeff);
    SmoothedControl::Lanes drive = driveGain.lanes();
    CoreSaturation::Lanes coreLanes = core.lanes();
    StereoBiquad detectorFilterLanes (detector);
    // Linked detection applies only to stereo in stereo mode 0; otherwise the gain computer gets a
    // link of 0.
    GainComputer::Lanes computer = compressor.lanes (numChannels == 2 && settings.stereoMode == 0 ? clamp01 (settings.link) : 0.0f);
    FloorNoise::Lanes noise = floorNoise.lanes();
    GritClipper::Lanes clipper = grit.lanes();
    DcBlocker::Lanes dc = dcBlocker.lanes();

    // The core on one sample: its control glides, then the saturation (per channel where the
    // amount crosses the threshold within the block).
    auto coreStep = [&] (auto controls, P x) -> P
    {
        if constexpr (decltype (controls)::value == Controls::gliding)
            coreLanes.glide (smoothing);
        if constexpr (coreMasked)
            return coreLanes.saturateWhereOn (x);
        else
            return coreLanes.saturate (x);
    };

    // Stage 1 (core before the compressor): input to core scratch.
    auto coreBeforeStep = [&] (auto controls, int j, float* out)
    {
        coreStep (controls, P::load (left + j, right + j)).storeSample (out);
    };

    // Stage 2: the detector, a chunk ahead of the drive with its own copy of the gliding drive.
    // It collects the largest level of every control period; the gain computer turns those into
    // targets and gains once the chunk is through.
    SmoothedControl::Lanes detectorDrive = drive;
    // The detector runs a chunk ahead of the drive, so it glides its own copy from the same start;
    // both glide once per sample in sample order, so sample k sees the same drive value in both
    // stages.
    auto detectStep = [&] (auto controls, int j, const float* coreOut, float*& periodPeak)
    {
        if constexpr (decltype (controls)::value == Controls::gliding)
            detectorDrive.glide (smoothing);

        P x;
        if constexpr (coreBefore)
            x = P::loadSample (coreOut);
        else
            x = P::load (left + j, right + j);

        // The high-pass only shapes what the detector measures; the drive stage still reads the
        // unfiltered signal.
        P d = x;
        if constexpr (detectorFilter)
            d = detectorFilterLanes.process (x);
        // collect advances periodPeak through its reference; the distance it moved, halved, is the
        // number of control periods collected this chunk.
        computer.collect (laneAbs (d * detectorDrive.current), periodPeak);
    };

    // Stage 3: the other controls, drive, even term and floor; the clipper's input and bias go
    // to scratch.
    auto driveStep = [&] (auto controls, int j, const float* coreOut, const float* gainIn, const float* shareIn,
                          float* gritIn, float* biasOut)
    {
        constexpr Controls mode = decltype (controls)::value;
        if constexpr (mode == Controls::gliding)
        {
            drive.glide (smoothing);
            clipper.glide (smoothing);
            noise.glide (smoothing);
            // With the core off nothing else glides its controls, so they glide here and keep
            // tracking their targets.
            if constexpr (coreMode == CoreMode::off)
                coreLanes.glide (smoothing);
        }

        P x;
        if constexpr (coreBefore)
            x = P::loadSample (coreOut);
        else
            x = P::load (left + j, right + j);

        const P share = P::loadSample (shareIn);
        // gainIn holds the compressor gain that computer.ramp wrote for this chunk in the previous
        // iteration.
        P y = x * drive.current * P::loadSample (gainIn);
        // An asymmetric even-order term: with share 1, y = 1 becomes 1.06 and y = -1 becomes
        // -0.94.
        y = y + P (evenTermAmount) * share * (y * y);
        y = noise.add<mode> (y, share);
        clipper.feed (y, gritIn, biasOut);
    };

    // Stage 5: DC blocker, core after the clipper, output.
    auto outputStep = [&] (auto controls, int j, const float* clipped)
    {
        P out = dc.process (P::loadSample (clipped));
        if constexpr (coreAfter)
            out = coreStep (controls, out);
        out.store (left + j, right + j);
    };

    // The schedule: while the drive stage works on chunk c, the detector works on chunk c + 1,
    // the core before the compressor on chunk c + 2, the clipper (stage 4) on chunk c - 1 and the
    // output on chunk c - 2. Each stage reads only what earlier iterations finished. Inside a
    // block, where every chunk is full, all of them run in one loop; at the block's edges each
    // runs on its own.
    const Controls controls = chooseControls (numChannels);
    // Chunks round up: n = 100 gives 4 chunks of 32, 32, 32 and 4 samples.
    const int numChunks = (n + chunkSamples - 1) / chunkSamples;
    // Chunks before the first or past the last have length 0, so a stage with nothing to do at the
    // block's edges runs no samples.
    auto lengthOf = [&] (int c) { return c >= 0 && c < numChunks ? std::min (chunkSamples, n - c * chunkSamples) : 0; };
    // Three slots because the core-before output of chunk c + 2 is written while chunks c + 1 and
    // c are still read; the double modulo keeps negatives in range, c = -2 giving slot 1.
    auto slot3 = [] (int c) { return ((c % 3) + 3) % 3; };
    // Two slots: one chunk's scratch is written while the previous chunk's is read; c & 1 maps -1
    // to 1 in two's complement.
    auto slot2 = [] (int c) { return c & 1; };

    // Starts early enough that chunk 0 enters the first active stage and ends at numChunks + 1 so
    // the output stage reaches the last chunk: with n = 64 and no core before, c runs from -1 to
    // 3.
    for (int c = coreBefore ? -2 : -1; c <= numChunks + 1; ++c)
    {
        const int early = c + 2, detected = c + 1, driven = c, clipped = c - 1, finished = c - 2;
        const int earlyLength = coreBefore ? lengthOf (early) : 0;
        const int detectedLength = lengthOf (detected);
        const int drivenLength = lengthOf (driven);
        const int clippedLength = lengthOf (clipped);
        const int finishedLength = lengthOf (finished);

        float* earlyOut = coreInScratch[slot3 (early)];
        const float* detectedIn = coreInScratch[slot3 (detected)];
        const float* drivenIn = coreInScratch[slot3 (driven)];
        // Restarts at the scratch's beginning each iteration; only one chunk's periods are held at
        // a time.
        float* peaksOut = peakScratch;
        float* gritOut = gritInScratch[slot2 (driven)];
        float* biasOut = biasScratch[slot2 (driven)];
        const float* gritIn = gritInScratch[slot2 (clipped)];
        const float* biasIn = biasScratch[slot2 (clipped)];
        float* clippedOut = clippedScratch[slot2 (clipped)];
        const float* clippedIn = clippedScratch[slot2 (finished)];
        const int earlyStart = early * chunkSamples, detectedStart = detected * chunkSamples;
        const int drivenStart = driven * chunkSamples, finishedStart = finished * chunkSamples;
        float* const periodsStart = peaksOut;

        // Interior only when every active stage has a full chunk; with n = 100, iterations that
        // touch the 4-sample chunk or a chunk outside the block take the edge path.
        const bool interior = detectedLength == chunkSamples && drivenLength == chunkSamples
                              && clippedLength == chunkSamples && finishedLength == chunkSamples
                              && (! coreBefore || earlyLength == chunkSamples);

        auto together = [&] (auto controlsTag, auto adaaTag)
        {
            constexpr bool antiAliased = decltype (adaaTag)::value;
            constexpr int step = P::samplesPerVector;
            for (int i = 0; i < chunkSamples; i += step)
            {
                for (int u = i; u < i + step; ++u)
                {
                    if constexpr (coreBefore)
                        coreBeforeStep (controlsTag, earlyStart + u, earlyOut + 2 * u);
                    outputStep (controlsTag, finishedStart + u, clippedIn + 2 * u);
                    detectStep (controlsTag, detectedStart + u, detectedIn + 2 * u, peaksOut);
                    driveStep (controlsTag, drivenStart + u, drivenIn + 2 * u, gainScratch + 2 * u, shareScratch + 2 * u,
                               gritOut + 2 * u, biasOut + 2 * u);
                }
                // After each vector's worth of per-sample stages, the clipper handles the same
                // samples of chunk c - 1, whose input the previous iteration wrote.
                clipper.clipSamples<antiAliased, true> (gritIn + 2 * i, biasIn + 2 * i, clippedOut + 2 * i);
            }
        };
        // Anti-aliasing becomes a template argument of the interior loop as well.
        auto withClipper = [&] (auto controlsTag)
        {
            if (grit.isAntiAliased())
                together (controlsTag, std::true_type {});
            else
                together (controlsTag, std::false_type {});
        };

        // The settled fast paths are used only inside a block; the edges take the gliding path,
        // which handles any control state.
        if (interior && controls == Controls::settledWithFloor)
            withClipper (ControlsTag<Controls::settledWithFloor> {});
        else if (interior && controls == Controls::settledQuiet)
            withClipper (ControlsTag<Controls::settledQuiet> {});
        else if (interior)
            withClipper (ControlsTag<Controls::gliding> {});
        else
        {
            const ControlsTag<Controls::gliding> gliding;
            // The edge path keeps the interior order: core before, output, detector, drive, then
            // the clipper.
            for (int i = 0; i < earlyLength; ++i)
                coreBeforeStep (gliding, earlyStart + i, earlyOut + 2 * i);
            for (int i = 0; i < finishedLength; ++i)
                outputStep (gliding, finishedStart + i, clippedIn + 2 * i);
            for (int i = 0; i < detectedLength; ++i)
                detectStep (gliding, detectedStart + i, detectedIn + 2 * i, peaksOut);
            for (int i = 0; i < drivenLength; ++i)
                driveStep (gliding, drivenStart + i, drivenIn + 2 * i, gainScratch + 2 * i, shareScratch + 2 * i,
                           gritOut + 2 * i, biasOut + 2 * i);
            if (grit.isAntiAliased())
                clipper.clip<true> (gritIn, biasIn, clippedOut, clippedLength);
            else
                clipper.clip<false> (gritIn, biasIn, clippedOut, clippedLength);
        }

        // The gains of the chunk just detected, for the drive stage in the next iteration.
        computer.targetsOf (periodsStart, (int) (peaksOut - periodsStart) / 2);
        computer.ramp (periodsStart, detectedLength, gainScratch, shareScratch);
    }

    // The register copies go back into the blocks so the next block continues from here.
    driveGain.keep (drive);
    core.keep (coreLanes);
    detectorFilterLanes.storeBoth (detector);
    compressor.keep (computer);
    floorNoise.keep (noise);
    grit.keep (clipper);
    dcBlocker.keep (dc);
}

void DriveStage::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    // A missing first channel or an empty block leaves the buffers untouched.
    if (channels == nullptr || channels[0] == nullptr || numSamples <= 0)
        return;

    const ScopedFlushDenormals noSubnormals;
    const int nc = std::clamp (numChannels, 1, 2);
    float* left = channels[0];
    // A missing second pointer, or one channel, makes the second lane alias the first, so the
    // buffer is processed in place as mono.
    float* right = nc == 2 && channels[1] != nullptr ? channels[1] : left;
    const int lanes = right == left ? 1 : 2;

    // Mono runs the second lane on a copy of the first channel and throws its results away, so
    // that channel 1's state stays exactly as it was.
    const SmoothedControl keptDrive = driveGain;
    const CoreSaturation keptCore = core;
    const GainComputer keptCompressor = compressor;
    const FloorNoise keptNoise = floorNoise;
    const GritClipper keptGrit = grit;
    const DcBlocker keptDc = dcBlocker;
    const float keptZ1 = detector.z1[1], keptZ2 = detector.z2[1];

    // A zero or negative cutoff turns the detector high-pass off.
    const bool filter = settings.scHpfHz > 0.0f;
    switch (chooseCoreMode (lanes))
    {
        case CoreMode::off: dispatch<CoreMode::off> (filter, left, right, lanes, numSamples); break;
        case CoreMode::pre: dispatch<CoreMode::pre> (filter, left, right, lanes, numSamples); break;
        case CoreMode::post: dispatch<CoreMode::post> (filter, left, right, lanes, numSamples); break;
        case CoreMode::preMasked: dispatch<CoreMode::preMasked> (filter, left, right, lanes, numSamples); break;
        case CoreMode::postMasked: dispatch<CoreMode::postMasked> (filter, left, right, lanes, numSamples); break;
    }

    // The copies restore only channel 1, so channel 0 keeps this block's results.
    if (lanes == 1)
    {
        driveGain.copyChannel (1, keptDrive);
        core.copyChannel (1, keptCore);
        compressor.copyChannel (1, keptCompressor);
        floorNoise.copyChannel (1, keptNoise);
        grit.copyChannel (1, keptGrit);
        dcBlocker.copyChannel (1, keptDc);
        detector.z1[1] = keptZ1;
        detector.z2[1] = keptZ2;
    }
}

// Turns the detector-filter flag into a template argument of processBlock.
template <DriveStage::CoreMode coreMode>
void DriveStage::dispatch (bool filter, float* left, float* right, int lanes, int n) noexcept
{
    if (filter)
        processBlock<coreMode, true> (left, right, lanes, n);
    else
        processBlock<coreMode, false> (left, right, lanes, n);
}
} // namespace solbrak
