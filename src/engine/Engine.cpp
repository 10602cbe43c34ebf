#include "engine/Engine.h"

#include "engine/ChannelPair.h"
#include "engine/DenormalGuard.h"
#include "engine/OnePole.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <type_traits>

namespace solbrak
{
namespace
{
constexpr float clipThreshold = 0.9885531f; // -0.1 dBFS

// No recording, instrument or bus carries +60 dBFS. A sample beyond it, or one that is not a
// number at all, is a fault upstream: passed on, it would overflow the filters' and detectors'
// arithmetic or slam them for seconds. It becomes silence on its way in.
constexpr float inputCeiling = 1000.0f;

float dbToGain (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

bool splitActive (const EngineParams& p) noexcept
{
    return p.split && p.stereoMode != 0;
}

// A section's states after a block that ran both channels side by side: in mono the second lane
// ran on silence, and the second channel's states stay as they were.
void keepStates (const StereoBiquad& lanes, Biquad& f, bool stereo) noexcept
{
    if (stereo)
        lanes.storeBoth (f);
    else
        lanes.storeLane0 (f);
}
} // namespace

void Engine::prepare (double rate, int maximumBlockSize, const EngineParams& p)
{
    sampleRate = rate;
    maxBlock = std::max (1, maximumBlockSize);

    for (int ch = 0; ch < 2; ++ch)
    {
        work[ch].assign ((size_t) maxBlock, 0.0f);
        dryIn[ch].assign ((size_t) maxBlock, 0.0f);
    }
    dryDelay.prepare (maxBlock);

    oversampler.prepare (maxBlock);

    params = p;
    // The drive stage jumps to the settings it is prepared with; starting it from the snapshot
    // instead of its defaults keeps the first 20 ms after a prepare from gliding audibly.
    drive.settings = selectParams (p, 0);
    setOversampling (p.oversampling);

    smoothCoeff = onePoleForTime (0.02, rate);
    bypassStep = (float) (1.0 / (0.02 * rate));
    autoGain.prepare (rate);

    for (auto& f : filters)
        f.resetState();
    std::fill (std::begin (cachedCutoff), std::end (cachedCutoff), -1.0f);
    lowKeep.forget();
    updateFilters();

    resetOutputStage();
}

void Engine::reset() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
        for (auto* v : { &work[ch], &dryIn[ch] })
            std::fill (v->begin(), v->end(), 0.0f);
    dryDelay.reset();

    oversampler.reset();
    drive.restart();
    for (auto& f : filters)
        f.resetState();
    resetOutputStage();
}

void Engine::resetOutputStage() noexcept
{
    const bool split = splitActive (params);
    bypassRamp = params.bypass ? 1.0f : 0.0f;
    outGain[0] = dbToGain (params.outputDb);
    mixAmt[0] = params.mix;
    outGain[1] = split ? dbToGain (params.sideOutputDb) : outGain[0];
    mixAmt[1] = split ? params.sideMix : params.mix;
    dryGain = dbToGain (params.dryDb);
    lowKeep.reset (params.lowKeepHz > 0.0f);
    autoGain.reset();
    clipFlag = false;
    gainReductionMeter = 0.0f;
}

const Biquad& Engine::getFilter (int index) const noexcept
{
    return index < numOwnFilters ? filters[index] : lowKeep.section (index - numOwnFilters);
}

void Engine::setOversampling (int requested) noexcept
{
    int stages = 0;
    if (requested >= 8) { factor = 8; stages = 3; }
    else if (requested >= 4) { factor = 4; stages = 2; }
    else if (requested >= 2) { factor = 2; stages = 1; }
    else { factor = 1; stages = 0; }

    oversampler.setNumStages (stages);
    oversampler.reset();
    drive.prepare (sampleRate * factor, factor > 1, factor);
    applyDriveSettings();
}

DriveSettings Engine::selectParams (const EngineParams& p, int channel) noexcept
{
    DriveSettings s;
    const bool side = channel == 1 && splitActive (p);
    s.smash = side ? p.sideSmash : p.smash;
    s.grit = side ? p.sideGrit : p.grit;
    s.floor = side ? p.sideFloor : p.floor;
    s.range = side ? p.sideRange : p.range;
    s.bloom = side ? p.sideBloom : p.bloom;
    s.core = side ? p.sideCore : p.core;
    s.biteMs = side ? p.sideBiteMs : p.biteMs;
    s.corePre = p.corePre;
    s.scHpfHz = p.scHpfHz;
    s.syncReleaseSec = p.sync ? std::max (p.syncTimeSec, 0.01f) : 0.0f;
    s.stereoMode = p.stereoMode;
    s.link = p.link;
    return s;
}

void Engine::applyDriveSettings() noexcept
{
    const DriveSettings s0 = selectParams (params, 0);
    const DriveSettings s1 = selectParams (params, 1);
    drive.settings = s0;
    drive.mapParameters (0, s0);
    drive.mapParameters (1, s1);

    if (! (params.scHpfHz == drive.detectorCutoff))
    {
        drive.detectorCutoff = params.scHpfHz;
        makeBiquadPass (drive.detector, drive.getOversampledRate(), std::max (params.scHpfHz, 10.0f), butterworthQ, true);
    }
}

void Engine::updateFilters() noexcept
{
    float tone[2];
    tone[0] = std::clamp (params.tone, -5.0f, 5.0f);
    tone[1] = std::clamp (splitActive (params) ? params.sideTone : params.tone, -5.0f, 5.0f);
    if (std::isnan (params.tone)) tone[0] = 0.0f;
    if (std::isnan (tone[1])) tone[1] = 0.0f;

    for (int path = 0; path < 2; ++path)
    {
        const float h = tone[path];
        toneHp[path] = h > 0.02f;
        toneLp[path] = h < -0.02f;

        const float hpCut = (float) (20.0 * std::pow (12.5, std::max (h, 0.0f) / 5.0));
        if (! (hpCut == cachedCutoff[cutToneHp0 + path]))
        {
            cachedCutoff[cutToneHp0 + path] = hpCut;
            makeBiquadPass (filters[toneHp0 + path], sampleRate, hpCut, butterworthQ, true);
        }

        const float lpCut = (float) (20000.0 * std::pow (0.075, std::max (-h, 0.0f) / 5.0));
        if (! (lpCut == cachedCutoff[cutToneLp0 + path]))
        {
            cachedCutoff[cutToneLp0 + path] = lpCut;
            makeBiquadPass (filters[toneLp0 + path], sampleRate, std::min (0.45 * sampleRate, (double) lpCut), butterworthQ, false);
        }
    }

    const float listenCut = std::max (params.scHpfHz, 20.0f);
    if (! (listenCut == cachedCutoff[cutListen]))
    {
        cachedCutoff[cutListen] = listenCut;
        makeBiquadPass (filters[listenHp], sampleRate, listenCut, butterworthQ, true);
    }

    lowKeep.follow (sampleRate, params.lowKeepHz);
}

void Engine::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (work[0].empty())
        return;

    // The filters' tails decay through the subnormal range in long silences; the processor
    // flushes them too, but the engine must not depend on its caller for that.
    const ScopedFlushDenormals noSubnormals;
    const int c = std::clamp (numChannels, 1, 2);
    // Hosts that overrun the announced block size still get every sample processed and delayed.
    for (int offset = 0; offset < numSamples; offset += maxBlock)
    {
        float* chunk[2] = { channels[0] + offset, c > 1 ? channels[1] + offset : nullptr };
        processChunk (chunk, c, std::min (maxBlock, numSamples - offset));
    }
}

// Both channels run side by side in the two lanes of one register throughout. In mono the second
// lane reads silence and writes where the first lane's result lands after it; the second
// channel's filter states stay as they were.
void Engine::processChunk (float* const* channels, int c, int n) noexcept
{
    const bool midSide = c == 2 && params.stereoMode == 2;
    takeInput (channels, c, n);
    encodeAndHighPass (c, n, midSide);
    driveOversampled (c, n);
    lowPassWet (c, n);

    float* const dry[2] = { dryIn[0].data(), dryIn[1].data() };
    dryDelay.process (dry, c, n, getLatency());

    outputStage (channels, c, n, midSide);
    gainReductionMeter = std::max (drive.gainReduction (0), drive.gainReduction (1));
}

void Engine::takeInput (float* const* channels, int c, int n) noexcept
{
    float* const dry[2] = { dryIn[0].data(), dryIn[1].data() };
    for (int ch = 0; ch < c; ++ch)
        for (int j = 0; j < n; ++j)
        {
            const float x = channels[ch][j];
            dry[ch][j] = std::fabs (x) <= inputCeiling ? x : 0.0f;
        }
    if (c == 1)
        std::fill (dry[1], dry[1] + n, 0.0f);
}

// The mid/side encoding and the tone high-pass, at the host rate, into the work buffers.
void Engine::encodeAndHighPass (int c, int n, bool midSide) noexcept
{
    using P = ChannelPair;
    const bool stereo = c == 2;
    const float* const dry[2] = { dryIn[0].data(), dryIn[1].data() };
    float* const wet0 = work[0].data();
    float* const wet1 = stereo ? work[1].data() : wet0;

    StereoBiquad hp (filters[toneHp0], filters[toneHp1]);
    const PairMask on = laneMask (toneHp[0], toneHp[1] && stereo);
    auto encode = [&] (auto midSideTag)
    {
        for (int j = 0; j < n; ++j)
        {
            P x = P::load (dry[0] + j, dry[1] + j);
            if constexpr (decltype (midSideTag)::value)
                x = sumAndDifference (x) * P (0.5f);
            x = select (on, hp.process (x), x);
            x.store (wet0 + j, wet1 + j);
        }
    };
    if (midSide)
        encode (std::true_type {});
    else
        encode (std::false_type {});
    if (toneHp[0])
        hp.storeLane0 (filters[toneHp0]);
    if (toneHp[1] && stereo)
        hp.storeLane1 (filters[toneHp1]);
}

// Up to the oversampled rate, through the drive stage, and back.
void Engine::driveOversampled (int c, int n) noexcept
{
    float* wet[2] = { work[0].data(), work[1].data() };
    float* over[2] = { nullptr, nullptr };
    if (c == 2)
        oversampler.upsampleStereo (wet, over, n);
    else
        over[0] = oversampler.upsample (wet[0], n, 0);

    drive.process (over, c, n * factor);

    if (c == 2)
        oversampler.downsampleStereo (over, wet, n);
    else
        oversampler.downsample (over[0], wet[0], n, 0);
}

// The tone low-pass on the wet signal, at the host rate.
void Engine::lowPassWet (int c, int n) noexcept
{
    using P = ChannelPair;
    const bool stereo = c == 2;
    if (! (toneLp[0] || (toneLp[1] && stereo)))
        return;

    float* const wet0 = work[0].data();
    float* const wet1 = stereo ? work[1].data() : wet0;
    StereoBiquad lp (filters[toneLp0], filters[toneLp1]);
    const PairMask on = laneMask (toneLp[0], toneLp[1] && stereo);
    for (int j = 0; j < n; ++j)
    {
        const P w = P::load (wet0 + j, wet1 + j);
        select (on, lp.process (w), w).store (wet0 + j, wet1 + j);
    }
    if (toneLp[0])
        lp.storeLane0 (filters[toneLp0]);
    if (toneLp[1] && stereo)
        lp.storeLane1 (filters[toneLp1]);
}

// Auto gain, the mix of the delayed dry with the wet signal (or delta, or the side-chain listen),
// the low band, output gain, bypass crossfade and clip detection, sample by sample.
void Engine::outputStage (float* const* channels, int c, int n, bool midSide) noexcept
{
    using P = ChannelPair;
    const bool stereo = c == 2;
    const float* const dry0 = dryIn[0].data();
    const float* const dry1 = dryIn[1].data();
    const float* const wet0 = work[0].data();
    const float* const wet1 = stereo ? work[1].data() : wet0;
    float* const out0 = channels[0];
    float* const out1 = stereo ? channels[1] : channels[0];

    // Per-block targets.
    const bool split = splitActive (params);
    const P outTarget (dbToGain (params.outputDb), split ? dbToGain (params.sideOutputDb) : dbToGain (params.outputDb));
    const P mixTarget (std::clamp (params.mix, 0.0f, 1.0f), std::clamp (split ? params.sideMix : params.mix, 0.0f, 1.0f));
    const P dryTarget (dbToGain (params.dryDb));
    const float lowKeepTarget = params.lowKeepHz > 0.0f ? 1.0f : 0.0f;
    const P lowKeepTargetLanes (lowKeepTarget);
    const float bypassDelta = params.bypass ? bypassStep : -bypassStep;
    const P smoothing (smoothCoeff);

    P outGainLanes (outGain[0], outGain[1]);
    P mixLanes (mixAmt[0], mixAmt[1]);
    P dryGainLanes (dryGain);
    float ramp = bypassRamp;
    PairMask clipped = laneMask (false, false);
    const PairMask counted = laneMask (true, stereo);

    AutoGain::Running gain = autoGain.start (params.autoGain && ! params.scListen, c, midSide);
    StereoBiquad listen (filters[listenHp]);
    LowKeep::Lanes low = lowKeep.lanes();

    enum class Mix { normal, keepLow, keepLowFading, delta, listen };

    auto run = [&] (auto mixTag, auto midSideTag)
    {
        constexpr Mix mode = decltype (mixTag)::value;
        constexpr bool encoded = decltype (midSideTag)::value;

        for (int j = 0; j < n; ++j)
        {
            const P d = P::load (dry0 + j, dry1 + j);
            const float g = gain.next (dry0[j], dry1[j], wet0[j], stereo ? wet1[j] : 0.0f);
            const P w = P::load (wet0 + j, wet1 + j) * P (g);

            outGainLanes = outGainLanes + (outTarget - outGainLanes) * smoothing;
            mixLanes = mixLanes + (mixTarget - mixLanes) * smoothing;
            dryGainLanes = dryGainLanes + (dryTarget - dryGainLanes) * smoothing;
            low.glide (lowKeepTargetLanes, smoothing);
            ramp = std::min (1.0f, std::max (0.0f, ramp + bypassDelta));

            P x = d;
            if constexpr (encoded)
                x = sumAndDifference (d) * P (0.5f);

            P y;
            if constexpr (mode == Mix::listen)
            {
                y = listen.process (x);
            }
            else if constexpr (mode == Mix::delta)
            {
                y = x - w;
            }
            else
            {
                const P dryShare = (P (1.0f) - mixLanes) * dryGainLanes;
                y = dryShare * x + mixLanes * w;
                if constexpr (mode == Mix::keepLow)
                    y = low.apply (x, w, y, dryShare, mixLanes);
                else if constexpr (mode == Mix::keepLowFading)
                    if (low.fadeNow().lane0() > 0.0001f || lowKeepTarget == 1.0f)
                        y = low.apply (x, w, y, dryShare, mixLanes);
                y = y * outGainLanes;
            }

            if constexpr (encoded)
                y = sumAndDifference (y);

            // Fully bypassed means exactly the delayed input, whatever the wet path holds.
            const P rampLanes (ramp);
            const P out = select (rampLanes >= P (1.0f), d, y + (d - y) * rampLanes);
            clipped = clipped | (pairAbs (out) > P (clipThreshold));
            out.store (out0 + j, out1 + j);
        }
    };

    auto withEncoding = [&] (auto mixTag)
    {
        if (midSide)
            run (mixTag, std::true_type {});
        else
            run (mixTag, std::false_type {});
    };

    // The low band runs only while it is on or still fading out.
    const bool lowKeepAlways = lowKeepTarget == 1.0f;
    const bool lowKeepNever = ! lowKeepAlways && ! (lowKeep.fade() > 0.0001f);
    if (params.scListen)
        withEncoding (std::integral_constant<Mix, Mix::listen> {});
    else if (params.delta)
        withEncoding (std::integral_constant<Mix, Mix::delta> {});
    else if (lowKeepAlways)
        withEncoding (std::integral_constant<Mix, Mix::keepLow> {});
    else if (lowKeepNever)
        withEncoding (std::integral_constant<Mix, Mix::normal> {});
    else
        withEncoding (std::integral_constant<Mix, Mix::keepLowFading> {});

    outGain[0] = outGainLanes.lane0();
    outGain[1] = outGainLanes.lane1();
    mixAmt[0] = mixLanes.lane0();
    mixAmt[1] = mixLanes.lane1();
    dryGain = dryGainLanes.lane0();
    bypassRamp = ramp;
    autoGain.keep (gain);
    keepStates (listen, filters[listenHp], stereo);
    lowKeep.keep (low, stereo);
    if (anyLane (clipped & counted))
        clipFlag = true;
}
} // namespace solbrak
