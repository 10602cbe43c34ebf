#include "engine/Engine.h"

#include <algorithm>
#include <cmath>

namespace solbrak
{
namespace
{
constexpr int maxLatency = 28;
constexpr float clipThreshold = 0.9885531f; // -0.1 dBFS
constexpr float minAutoGain = 0.0630957344f; // -24 dB
constexpr float maxAutoGain = 15.8489319f;   // +24 dB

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
    const int latency = getLatency();
    const bool midSide = c == 2 && params.stereoMode == 2;
    const int delayLength = (int) dryDelay[0].size();

    for (int ch = 0; ch < c; ++ch)
        std::copy (channels[ch], channels[ch] + n, dryIn[ch].data());

    // Encode and pre-filter at the host rate.
    {
        float* w0 = work[0].data();
        float* w1 = work[1].data();
        const float* d0 = dryIn[0].data();
        const float* d1 = dryIn[1].data();
        for (int j = 0; j < n; ++j)
        {
            float a = d0[j];
            float b = c == 2 ? d1[j] : 0.0f;
            if (midSide)
            {
                const float m = (a + b) * 0.5f;
                b = (a - b) * 0.5f;
                a = m;
            }
            if (toneHp[0])
                a = filters[toneHp0].process (a, 0);
            w0[j] = a;
            if (c == 2)
            {
                if (toneHp[1])
                    b = filters[toneHp1].process (b, 1);
                w1[j] = b;
            }
        }
    }

    float* over[2] = { nullptr, nullptr };
    for (int ch = 0; ch < c; ++ch)
        over[ch] = oversampler.upsample (work[ch].data(), n, ch);

    drive.process (over, c, n * factor);

    for (int ch = 0; ch < c; ++ch)
    {
        oversampler.downsample (over[ch], work[ch].data(), n, ch);
        if (toneLp[ch])
        {
            Biquad& lp = filters[toneLp0 + ch];
            float* w = work[ch].data();
            for (int j = 0; j < n; ++j)
                w[j] = lp.process (w[j], ch);
        }
    }

    // Per-block targets of the output stage.
    const bool split = splitActive (params);
    const float outTarget[2] = { dbToGain (params.outputDb), split ? dbToGain (params.sideOutputDb) : dbToGain (params.outputDb) };
    const float mixTarget[2] = { std::clamp (params.mix, 0.0f, 1.0f), std::clamp (split ? params.sideMix : params.mix, 0.0f, 1.0f) };
    const float dryTarget = dbToGain (params.dryDb);
    const float lowKeepTarget = params.lowKeepHz > 0.0f ? 1.0f : 0.0f;
    const bool autoGainActive = params.autoGain && ! params.scListen;
    const float wetPowScale = midSide ? 2.0f : 1.0f;
    const float invChannels = 1.0f / (float) c;
    const bool scListen = params.scListen;
    const bool delta = params.delta;
    const bool bypass = params.bypass;

    for (int j = 0; j < n; ++j)
    {
        float d[2] = { 0.0f, 0.0f };
        int readPos = delayWrite - latency;
        if (readPos < 0)
            readPos += delayLength;
        for (int ch = 0; ch < c; ++ch)
        {
            dryDelay[ch][(size_t) delayWrite] = dryIn[ch][(size_t) j];
            d[ch] = dryDelay[ch][(size_t) readPos];
        }

        float wetRaw[2] = { work[0][(size_t) j], c == 2 ? work[1][(size_t) j] : 0.0f };

        float k = agAverage;
        if (agCount < warmUpLength)
        {
            ++agCount;
            k = std::max (1.0f / (float) agCount, agAverage);
        }
        dryPow += ((d[0] * d[0] + d[1] * d[1]) * invChannels - dryPow) * k;
        wetPow += ((wetRaw[0] * wetRaw[0] + wetRaw[1] * wetRaw[1]) * wetPowScale * invChannels - wetPow) * k;

        bool hold = false;
        if (! autoGainActive)
        {
            agLocked = false;
        }
        else
        {
            if (! agLocked && dryPow < agPowerFloor)
                agCount = 0;
            hold = agCount <= holdLength && dryPow >= agPowerFloor;
        }

        ++tick;
        float coeff = agCount >= warmUpLength ? agSettled : agWarming;
        if ((tick & 15u) == 0 || hold)
        {
            if (! autoGainActive)
                agTarget = 1.0f;
            else if (dryPow >= agPowerFloor)
                agTarget = std::clamp (std::sqrt (dryPow / std::max (wetPow, 1.0e-12f)), minAutoGain, maxAutoGain);
            else
                agTarget = autoGain;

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

        for (int ch = 0; ch < 2; ++ch)
        {
            outGain[ch] += (outTarget[ch] - outGain[ch]) * smoothCoeff;
            mixAmt[ch] += (mixTarget[ch] - mixAmt[ch]) * smoothCoeff;
        }
        dryGain += (dryTarget - dryGain) * smoothCoeff;
        lowKeepFade += (lowKeepTarget - lowKeepFade) * smoothCoeff;

        bypassRamp = bypass ? std::min (1.0f, bypassRamp + bypassStep) : std::max (0.0f, bypassRamp - bypassStep);

        float x[2] = { d[0], d[1] };
        if (midSide)
        {
            x[0] = (d[0] + d[1]) * 0.5f;
            x[1] = (d[0] - d[1]) * 0.5f;
        }

        float y[2] = { 0.0f, 0.0f };
        const bool lowKeepRuns = lowKeepFade > 0.0001f || lowKeepTarget == 1.0f;
        for (int ch = 0; ch < c; ++ch)
        {
            const float w = wetRaw[ch] * autoGain;
            if (scListen)
            {
                y[ch] = filters[listenHp].process (x[ch], ch);
            }
            else if (delta)
            {
                y[ch] = x[ch] - w;
            }
            else
            {
                const float mix = mixAmt[ch];
                const float dryShare = (1.0f - mix) * dryGain;
                float v = dryShare * x[ch] + mix * w;
                if (lowKeepRuns)
                {
                    const float dryLow = filters[lowKeepDryLo2].process (filters[lowKeepDryLo1].process (x[ch], ch), ch);
                    const float dryHigh = filters[lowKeepDryHi2].process (filters[lowKeepDryHi1].process (x[ch], ch), ch);
                    const float wetHigh = filters[lowKeepWetHi2].process (filters[lowKeepWetHi1].process (w, ch), ch);
                    const float v2 = dryShare * (dryHigh + dryLow) + mix * (wetHigh + dryLow);
                    v += (v2 - v) * lowKeepFade;
                }
                y[ch] = v * outGain[ch];
            }
        }

        if (midSide)
        {
            const float l = y[0] + y[1];
            y[1] = y[0] - y[1];
            y[0] = l;
        }

        for (int ch = 0; ch < c; ++ch)
        {
            // Fully bypassed means exactly the delayed input, whatever the wet path holds.
            const float out = bypassRamp >= 1.0f ? d[ch] : y[ch] + (d[ch] - y[ch]) * bypassRamp;
            if (std::abs (out) > clipThreshold)
                clipFlag = true;
            channels[ch][j] = out;
        }

        if (++delayWrite >= delayLength)
            delayWrite = 0;
    }

    gainReductionMeter = std::max (drive.gainReduction[0], drive.gainReduction[1]);
}
} // namespace solbrak
