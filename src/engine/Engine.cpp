#include "engine/Engine.h"

#include "engine/ChannelPair.h"
#include "engine/DenormalGuard.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <type_traits>

namespace solbrak
{
namespace
{
constexpr int maxLatency = 28;
constexpr float clipThreshold = 0.9885531f; // -0.1 dBFS
constexpr float minAutoGain = 0.0630957344f; // -24 dB
constexpr float maxAutoGain = 15.8489319f;   // +24 dB

// No recording, instrument or bus carries +60 dBFS. A sample beyond it, or one that is not a
// number at all, is a fault upstream: passed on, it would overflow the filters' and detectors'
// arithmetic or slam them for seconds. It becomes silence on its way in.
constexpr float inputCeiling = 1000.0f;

// The auto gain's level detectors average over seconds, so one absurd sample would steer the gain
// for that long. What one sample can put into them is held to the power of +20 dBFS, far above
// any real signal's samples, which therefore pass unchanged.
constexpr float detectorPowerCeiling = 100.0f;

float onePole (double seconds, double rate)
{
    return (float) (1.0 - std::exp (-1.0 / (seconds * rate)));
}

float dbToGain (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

bool splitActive (const EngineParams& p) noexcept
{
    return p.split && p.stereoMode != 0;
}

// A Biquad section for both channels in the lanes of one register: the same operations as
// Biquad::process, lane by lane. Built either from one section (each lane its channel's state)
// or from two sections of different design (lane 0 the first with its channel-0 state, lane 1
// the second with its channel-1 state).
struct PairBiquad
{
    ChannelPair b0, b1, b2, a1, a2, z1, z2;

    explicit PairBiquad (const Biquad& f) noexcept : PairBiquad (f, f) {}

    PairBiquad (const Biquad& first, const Biquad& second) noexcept
        : b0 (first.b0, second.b0), b1 (first.b1, second.b1), b2 (first.b2, second.b2),
          a1 (first.a1, second.a1), a2 (first.a2, second.a2),
          z1 (first.z1[0], second.z1[1]), z2 (first.z2[0], second.z2[1])
    {
    }

    ChannelPair process (ChannelPair x) noexcept
    {
        const ChannelPair y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    void storeLane0 (Biquad& f) const noexcept
    {
        f.z1[0] = z1.lane0();
        f.z2[0] = z2.lane0();
    }

    void storeLane1 (Biquad& f) const noexcept
    {
        f.z1[1] = z1.lane1();
        f.z2[1] = z2.lane1();
    }

    void storeBoth (Biquad& f) const noexcept
    {
        storeLane0 (f);
        storeLane1 (f);
    }
};
} // namespace

void Engine::prepare (double rate, int maximumBlockSize, const EngineParams& p)
{
    sampleRate = rate;
    maxBlock = std::max (1, maximumBlockSize);

    for (int ch = 0; ch < 2; ++ch)
    {
        work[ch].assign ((size_t) maxBlock, 0.0f);
        dryIn[ch].assign ((size_t) maxBlock, 0.0f);
        dryDelay[ch].assign ((size_t) (maxBlock + maxLatency + 1), 0.0f);
    }
    delayWrite = 0;

    oversampler.prepare (maxBlock);

    params = p;
    // The drive stage jumps to the settings it is prepared with; starting it from the snapshot
    // instead of its defaults keeps the first 20 ms after a prepare from gliding audibly.
    drive.settings = selectParams (p, 0);
    setOversampling (p.oversampling);

    smoothCoeff = onePole (0.02, rate);
    bypassStep = (float) (1.0 / (0.02 * rate));
    agAverage = onePole (3.0, rate);
    agSettled = onePole (1.5, rate);
    agPowerFloor = 1.0e-6f;
    agWarming = onePole (0.15, rate);
    agLocking = onePole (0.005, rate);
    warmUpLength = (int) (3.0 * rate);
    holdLength = std::max (1, (int) (0.05 * rate));

    for (auto& f : filters)
        f.resetState();
    std::fill (std::begin (cachedCutoff), std::end (cachedCutoff), -1.0f);
    updateFilters();

    resetOutputStage();
}

void Engine::reset() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
        for (auto* v : { &work[ch], &dryIn[ch], &dryDelay[ch] })
            std::fill (v->begin(), v->end(), 0.0f);
    delayWrite = 0;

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
    lowKeepFade = params.lowKeepHz > 0.0f ? 1.0f : 0.0f;
    autoGain = 1.0f;
    agTarget = 1.0f;
    dryPow = wetPow = 0.0f;
    agCount = 0;
    agLocked = false;
    clipFlag = false;
    gainReductionMeter = 0.0f;
    tick = 0;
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

    const float keepCut = std::max (params.lowKeepHz, 20.0f);
    if (! (keepCut == cachedCutoff[cutLowKeep]))
    {
        cachedCutoff[cutLowKeep] = keepCut;
        makeLinkwitzRiley4 (&filters[lowKeepDryLo1], sampleRate, keepCut);
        makeBiquadPass (filters[lowKeepWetHi1], sampleRate, keepCut, butterworthQ, true);
        makeBiquadPass (filters[lowKeepWetHi2], sampleRate, keepCut, butterworthQ, true);
    }
}

void Engine::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    // The filters' tails decay through the subnormal range in long silences; the processor
    // flushes them too, but the engine must not depend on its caller for that.
    if (work[0].empty())
        return;

    const ScopedFlushDenormals noSubnormals;
    const int c = std::clamp (numChannels, 1, 2);
    // Hosts that overrun the announced block size still get every sample processed and delayed.
    for (int offset = 0; offset < numSamples; offset += maxBlock)
    {
        float* chunk[2] = { channels[0] + offset, c > 1 ? channels[1] + offset : nullptr };
        processChunk (chunk, c, std::min (maxBlock, numSamples - offset));
    }
}

void Engine::processChunk (float* const* channels, int c, int n) noexcept
{
    using P = ChannelPair;
    const int latency = getLatency();
    const bool stereo = c == 2;
    const bool midSide = stereo && params.stereoMode == 2;
    const int delayLength = (int) dryDelay[0].size();

    float* const dry[2] = { dryIn[0].data(), dryIn[1].data() };
    float* const wet[2] = { work[0].data(), work[1].data() };
    // Both channels run side by side in the two lanes of one register. In mono the second lane
    // reads silence and writes where the first lane's result lands after it; the second
    // channel's filter states are put back afterwards, as if it had not run.
    float* const out1 = stereo ? channels[1] : channels[0];
    float* const wet1Out = stereo ? wet[1] : wet[0];

    for (int ch = 0; ch < c; ++ch)
        for (int j = 0; j < n; ++j)
        {
            const float x = channels[ch][j];
            dry[ch][j] = std::fabs (x) <= inputCeiling ? x : 0.0f;
        }
    if (! stereo)
        std::fill (dry[1], dry[1] + n, 0.0f);

    auto keepSecondChannel = [stereo] (Biquad& f, float z1, float z2)
    {
        if (! stereo)
        {
            f.z1[1] = z1;
            f.z2[1] = z2;
        }
    };

    // Encode and pre-filter at the host rate.
    {
        PairBiquad hp (filters[toneHp0], filters[toneHp1]);
        const PairMask on = laneMask (toneHp[0], toneHp[1] && stereo);
        auto encode = [&] (auto midSideTag)
        {
            for (int j = 0; j < n; ++j)
            {
                P x = P::load (dry[0] + j, dry[1] + j);
                if constexpr (decltype (midSideTag)::value)
                    x = sumAndDifference (x) * P (0.5f);
                x = select (on, hp.process (x), x);
                x.store (wet[0] + j, wet1Out + j);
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

    float* over[2] = { nullptr, nullptr };
    if (stereo)
        oversampler.upsampleStereo (wet, over, n);
    else
        over[0] = oversampler.upsample (wet[0], n, 0);

    drive.process (over, c, n * factor);

    if (stereo)
        oversampler.downsampleStereo (over, wet, n);
    else
        oversampler.downsample (over[0], wet[0], n, 0);

    if (toneLp[0] || (toneLp[1] && stereo))
    {
        PairBiquad lp (filters[toneLp0], filters[toneLp1]);
        const PairMask on = laneMask (toneLp[0], toneLp[1] && stereo);
        for (int j = 0; j < n; ++j)
        {
            const P w = P::load (wet[0] + j, wet1Out + j);
            select (on, lp.process (w), w).store (wet[0] + j, wet1Out + j);
        }
        if (toneLp[0])
            lp.storeLane0 (filters[toneLp0]);
        if (toneLp[1] && stereo)
            lp.storeLane1 (filters[toneLp1]);
    }

    // The dry delay as block copies: the whole block goes into the ring, then the delayed
    // samples come out. The ring is longer than a block plus the latency, so no sample read here
    // was overwritten by this block's writes.
    for (int ch = 0; ch < c; ++ch)
    {
        float* ring = dryDelay[ch].data();
        const int firstWrite = std::min (n, delayLength - delayWrite);
        std::copy (dry[ch], dry[ch] + firstWrite, ring + delayWrite);
        std::copy (dry[ch] + firstWrite, dry[ch] + n, ring);

        int readPos = delayWrite - latency;
        if (readPos < 0)
            readPos += delayLength;
        const int firstRead = std::min (n, delayLength - readPos);
        std::copy (ring + readPos, ring + readPos + firstRead, dry[ch]);
        std::copy (ring, ring + (n - firstRead), dry[ch] + firstRead);
    }
    delayWrite += n;
    if (delayWrite >= delayLength)
        delayWrite -= delayLength;

    // Per-block targets of the output stage.
    const bool split = splitActive (params);
    const P outTarget (dbToGain (params.outputDb), split ? dbToGain (params.sideOutputDb) : dbToGain (params.outputDb));
    const P mixTarget (std::clamp (params.mix, 0.0f, 1.0f), std::clamp (split ? params.sideMix : params.mix, 0.0f, 1.0f));
    const P dryTarget (dbToGain (params.dryDb));
    const float lowKeepTarget = params.lowKeepHz > 0.0f ? 1.0f : 0.0f;
    const P lowKeepTargetLanes (lowKeepTarget);
    const bool autoGainActive = params.autoGain && ! params.scListen;
    const float wetPowScale = midSide ? 2.0f : 1.0f;
    const float invChannels = 1.0f / (float) c;
    const float bypassDelta = params.bypass ? bypassStep : -bypassStep;
    const P smoothing (smoothCoeff);

    P outGainLanes (outGain[0], outGain[1]);
    P mixLanes (mixAmt[0], mixAmt[1]);
    P dryGainLanes (dryGain);
    P lowKeepLanes (lowKeepFade);
    PairMask clipped = laneMask (false, false);
    const PairMask counted = laneMask (true, stereo);

    PairBiquad listen (filters[listenHp]);
    PairBiquad dryLo1 (filters[lowKeepDryLo1]), dryLo2 (filters[lowKeepDryLo2]);
    PairBiquad dryHi1 (filters[lowKeepDryHi1]), dryHi2 (filters[lowKeepDryHi2]);
    PairBiquad wetHi1 (filters[lowKeepWetHi1]), wetHi2 (filters[lowKeepWetHi2]);

    // Auto gain: one scalar recurrence shared by both channels.
    auto nextAutoGain = [&] (int j)
    {
        const float d0 = dry[0][j], d1 = dry[1][j];
        const float w0 = wet[0][j], w1 = stereo ? wet[1][j] : 0.0f;

        float k = agAverage;
        if (agCount < warmUpLength)
        {
            ++agCount;
            k = std::max (1.0f / (float) agCount, agAverage);
        }
        auto power = [] (float x) { return std::min (x * x, detectorPowerCeiling); };
        dryPow += ((power (d0) + power (d1)) * invChannels - dryPow) * k;
        wetPow += ((power (w0) + power (w1)) * wetPowScale * invChannels - wetPow) * k;

        // Switched off, the gain unlocks and never holds; on, silence before the first lock
        // restarts the warm-up. Written as selections, not branches on the switch.
        const bool audible = dryPow >= agPowerFloor;
        const bool silent = dryPow < agPowerFloor;
        agLocked = agLocked & autoGainActive;
        agCount = (autoGainActive & ! agLocked & silent) ? 0 : agCount;
        const bool hold = autoGainActive & (agCount <= holdLength) & audible;

        ++tick;
        float coeff = agCount >= warmUpLength ? agSettled : agWarming;
        if ((tick & 15u) == 0 || hold)
        {
            const float matched = std::clamp (std::sqrt (dryPow / std::max (wetPow, 1.0e-12f)), minAutoGain, maxAutoGain);
            agTarget = ! autoGainActive ? 1.0f : audible ? matched : autoGain;

            if (hold)
            {
                if (! agLocked)
                {
                    autoGain = agTarget;
                    agLocked = true;
                }
                coeff = agLocking;
            }
        }
        autoGain += (agTarget - autoGain) * coeff;
        return autoGain;
    };

    enum class Mix { normal, keepLow, keepLowFading, delta, listen };

    auto outputStage = [&] (auto mixTag, auto midSideTag)
    {
        constexpr Mix mode = decltype (mixTag)::value;
        constexpr bool encoded = decltype (midSideTag)::value;

        for (int j = 0; j < n; ++j)
        {
            const P d = P::load (dry[0] + j, dry[1] + j);
            const P w = P::load (wet[0] + j, wet1Out + j) * P (nextAutoGain (j));

            outGainLanes = outGainLanes + (outTarget - outGainLanes) * smoothing;
            mixLanes = mixLanes + (mixTarget - mixLanes) * smoothing;
            dryGainLanes = dryGainLanes + (dryTarget - dryGainLanes) * smoothing;
            lowKeepLanes = lowKeepLanes + (lowKeepTargetLanes - lowKeepLanes) * smoothing;
            bypassRamp = std::min (1.0f, std::max (0.0f, bypassRamp + bypassDelta));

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
                auto keepLow = [&]
                {
                    const P dryLow = dryLo2.process (dryLo1.process (x));
                    const P dryHigh = dryHi2.process (dryHi1.process (x));
                    const P wetHigh = wetHi2.process (wetHi1.process (w));
                    const P y2 = dryShare * (dryHigh + dryLow) + mixLanes * (wetHigh + dryLow);
                    y = y + (y2 - y) * lowKeepLanes;
                };
                if constexpr (mode == Mix::keepLow)
                    keepLow();
                else if constexpr (mode == Mix::keepLowFading)
                    if (lowKeepLanes.lane0() > 0.0001f || lowKeepTarget == 1.0f)
                        keepLow();
                y = y * outGainLanes;
            }

            if constexpr (encoded)
                y = sumAndDifference (y);

            // Fully bypassed means exactly the delayed input, whatever the wet path holds.
            const P ramp (bypassRamp);
            const P out = select (ramp >= P (1.0f), d, y + (d - y) * ramp);
            clipped = clipped | (pairAbs (out) > P (clipThreshold));
            out.store (channels[0] + j, out1 + j);
        }
    };

    auto withEncoding = [&] (auto mixTag)
    {
        if (midSide)
            outputStage (mixTag, std::true_type {});
        else
            outputStage (mixTag, std::false_type {});
    };

    const bool lowKeepAlways = lowKeepTarget == 1.0f;
    const bool lowKeepNever = ! lowKeepAlways && ! (lowKeepFade > 0.0001f);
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
    lowKeepFade = lowKeepLanes.lane0();
    if (anyLane (clipped & counted))
        clipFlag = true;

    Biquad* const outputFilters[] = { &filters[listenHp], &filters[lowKeepDryLo1], &filters[lowKeepDryLo2],
                                      &filters[lowKeepDryHi1], &filters[lowKeepDryHi2], &filters[lowKeepWetHi1],
                                      &filters[lowKeepWetHi2] };
    PairBiquad* const outputPairs[] = { &listen, &dryLo1, &dryLo2, &dryHi1, &dryHi2, &wetHi1, &wetHi2 };
    for (size_t i = 0; i < std::size (outputFilters); ++i)
    {
        const float z1 = outputFilters[i]->z1[1], z2 = outputFilters[i]->z2[1];
        outputPairs[i]->storeBoth (*outputFilters[i]);
        keepSecondChannel (*outputFilters[i], z1, z2);
    }

    gainReductionMeter = std::max (drive.gainReduction[0], drive.gainReduction[1]);
}
} // namespace solbrak
