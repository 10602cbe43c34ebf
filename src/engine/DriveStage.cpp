#include "engine/DriveStage.h"

#include "engine/ChannelPair.h"
#include "engine/DenormalGuard.h"
#include "engine/FastMath.h"

#include <algorithm>
#include <cmath>

namespace solbrak
{
namespace
{
constexpr float coreActiveAbove = 0.0001f;
constexpr float noiseActiveAbove = 1.0e-7f;
constexpr float adaaMinStep = 0.0001f;     // closer consecutive clipper inputs use the midpoint
constexpr float clipCubic = 0.14814815f;    // 4 / 27
constexpr float clipKnee = 1.5f;
constexpr float antiderivativeQuartic = 0.037037037f; // 1 / 27
constexpr float satLimit = 3.0f;
constexpr float coreFeedbackAmount = 0.08f;
constexpr float evenTermAmount = 0.06f;
constexpr float reductionForFullEffect = 0.041666668f; // 1 / 24 dB
constexpr float noiseScale = 4.656613e-10f;            // 2^-31
constexpr float noiseGain = 2.5f;
constexpr float dbToOctaves = 0.1660964f;              // log2(10) / 20
constexpr float maxReductionDb = 40.0f;
constexpr float kneeHalfWidthDb = 3.0f;
constexpr float slopeAboveKnee = 0.95f;
constexpr float unityBelowDb = 0.0001f;
constexpr float minDetectorLevel = 1.0e-9f;
constexpr float maxOctaves = 126.0f;
constexpr int releaseRefreshTicks = 8;

constexpr float rangeAttackFactor[3] = { 0.7f, 1.0f, 1.5f };
constexpr float rangeLevelDb[3] = { 6.0f, 0.0f, -6.0f };
constexpr float rangeReleaseGrowth[3] = { 0.6f, 1.0f, 1.8f };

constexpr std::uint32_t noiseSeed[2] = { 0x9E3779B9u, 0x7F4A7C15u };

// Lane-generic helpers: the same formulas serve one float and a channel pair.
inline float laneMin (float a, float b) noexcept { return b < a ? b : a; }
inline float laneMax (float a, float b) noexcept { return a < b ? b : a; }
inline float laneAbs (float a) noexcept { return std::fabs (a); }
inline float choose (bool m, float a, float b) noexcept { return m ? a : b; }
inline ChannelPair laneMin (ChannelPair a, ChannelPair b) noexcept { return pairMin (a, b); }
inline ChannelPair laneMax (ChannelPair a, ChannelPair b) noexcept { return pairMax (a, b); }
inline ChannelPair laneAbs (ChannelPair a) noexcept { return pairAbs (a); }
inline ChannelPair choose (PairMask m, ChannelPair a, ChannelPair b) noexcept { return select (m, a, b); }

// NaN reads as 0, so a broken value never reaches a coefficient.
inline float clamp01 (float v) noexcept { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

template <typename V>
inline V clampLanes (V v, float lo, float hi) noexcept
{
    return laneMin (laneMax (v, V (lo)), V (hi));
}

// Rational tanh approximation, exactly 1 at 3.
template <typename V>
inline V sat (V v) noexcept
{
    const V c = clampLanes (v, -satLimit, satLimit);
    const V c2 = c * c;
    return c * (c2 + V (27.0f)) / (V (9.0f) * c2 + V (27.0f));
}

// The cubic clipper: v - 4/27 v^3 inside +-1.5, +-1 beyond.
template <typename V>
inline V clip (V v) noexcept
{
    const V c = clampLanes (v, -clipKnee, clipKnee);
    return c - V (clipCubic) * (c * c * c);
}

// Antiderivative of the clipper; linear beyond the knee, where the clipper is flat.
template <typename V>
inline V clipAntiderivative (V v) noexcept
{
    const V c = clampLanes (v, -clipKnee, clipKnee);
    const V c2 = c * c;
    return (c2 * V (0.5f) - (c2 * c2) * V (antiderivativeQuartic)) + (laneAbs (v) - laneAbs (c));
}

template <typename V>
inline V coreSaturateLanes (V x, V amount, V& lowBand, V& feedback, V splitCoeff) noexcept
{
    lowBand = lowBand + (x - lowBand) * splitCoeff;
    const V g = V (9.0f) * amount + V (1.0f);
    const V s = sat (lowBand * g + feedback * V (coreFeedbackAmount));
    // The feedback keeps the saturated value itself rather than (s / g) x g, which is the same
    // number to rounding and keeps a second division off the per-sample recurrence.
    feedback = s;
    const V o = x - lowBand + s / g;
    return o + (sat (o) - o) * V (0.25f) * amount;
}
} // namespace

float coreSaturate (DriveStage& stage, float x, int channel) noexcept
{
    auto& c = stage.state[channel != 0 ? 1 : 0];
    return coreSaturateLanes (x, c.coreAmount.current, c.coreLowBand, c.coreFeedback, stage.coreSplitCoeff);
}

DriveStage::DriveStage() noexcept
{
    state[0].noise = noiseSeed[0];
    state[1].noise = noiseSeed[1];
}

void DriveStage::restart() noexcept
{
    reset();
    state[0].noise = noiseSeed[0];
    state[1].noise = noiseSeed[1];
    controlTicks = 0;
}

void DriveStage::prepare (double rate, bool aa, int dec)
{
    if (rate > 0.0 && std::isfinite (rate))
        oversampledRate = rate;
    antiAliasing = aa;
    decimation = std::max (dec, 1);
    controlRate = oversampledRate / decimation;

    const double twoPi = 2.0 * M_PI;
    smoothingCoeff = (float) (1.0 - std::exp (-1.0 / (0.02 * oversampledRate)));
    slowRise = (float) (1.0 - std::exp (-1.0 / (1.5 * controlRate)));
    slowFall = (float) (1.0 - std::exp (-1.0 / (4.0 * controlRate)));
    coreSplitCoeff = (float) (1.0 - std::exp (-twoPi * 160.0 / oversampledRate));
    noiseCoeff = (float) (1.0 - std::exp (-twoPi * 7000.0 / oversampledRate));
    dcPole = (float) std::exp (-twoPi * 8.0 / oversampledRate);
    controlPeriod = (float) (1.0 / controlRate);

    detectorCutoff = -1.0f;
    mappedValid[0] = mappedValid[1] = false; // the attack depends on the control rate
    mapParameters (0, settings);
    mapParameters (1, settings);
    makeBiquadPass (detector, oversampledRate, std::max (settings.scHpfHz, 10.0f), butterworthQ, true);
    detectorCutoff = settings.scHpfHz;

    reset();
}

void DriveStage::reset() noexcept
{
    detector.resetState();
    sampleCounter = 0;

    for (int ch = 0; ch < 2; ++ch)
    {
        ChannelState& c = state[ch];
        for (Smoothed* s : { &c.driveGain, &c.gritGain, &c.gritBias, &c.coreAmount, &c.noiseLevel })
            s->current = s->target;

        c.coreLowBand = c.noiseLowPass = 0.0f;
        gainReduction[ch] = c.slowGainReduction = 0.0f;
        c.releaseCoeff = c.coreFeedback = 0.0f;
        c.dcInput = c.dcOutput = c.peak = 0.0f;
        c.gain = 1.0f;
        c.gainStep = 0.0f;

        // The clipper's history restarts at rest: input 0, and the antiderivative that input has
        // under the current bias. A zero here would make the first quotient F(bias) / (tiny step),
        // a spike of tens to hundreds whenever grit is up and the factor changes in a quiet passage.
        c.previousGritInput = 0.0f;
        c.previousAntiderivative = clipAntiderivative (c.gritBias.current);
    }
}

namespace
{
bool sameSettings (const DriveSettings& a, const DriveSettings& b) noexcept
{
    return a.smash == b.smash && a.grit == b.grit && a.floor == b.floor && a.range == b.range && a.bloom == b.bloom
           && a.core == b.core && a.corePre == b.corePre && a.biteMs == b.biteMs && a.scHpfHz == b.scHpfHz
           && a.syncReleaseSec == b.syncReleaseSec && a.stereoMode == b.stereoMode && a.link == b.link;
}
} // namespace

void DriveStage::mapParameters (int channel, const DriveSettings& s) noexcept
{
    const int ch = channel != 0 ? 1 : 0;
    ChannelState& c = state[ch];

    // The engine maps every block; the powers and exponentials below are only worth
    // recomputing when a value changed.
    if (mappedValid[ch] && sameSettings (mapped[ch], s))
        return;
    mapped[ch] = s;
    mappedValid[ch] = true;

    const double smash = clamp01 (s.smash / 10.0f);
    c.driveGain.target = (float) std::pow (10.0, 36.0 * std::pow (smash, 1.25) / 20.0);

    const float grit = clamp01 (s.grit / 10.0f);
    c.gritGain.target = (float) std::pow (10.0, 30.0 * grit / 20.0);
    c.gritBias.target = 0.35f * grit;

    c.coreAmount.target = clamp01 (s.core / 10.0f);

    const float floorAmount = clamp01 (s.floor / 10.0f);
    c.noiseLevel.target = 0.004f * floorAmount * floorAmount;

    const int r = std::clamp (s.range, 0, 2);
    c.threshold = rangeLevelDb[r] - 6.0f;
    c.thresholdGate = (float) std::pow (10.0, (c.threshold - 3.0) / 20.0);

    const float bloom = clamp01 (s.bloom / 10.0f);
    const double decadeOfRelease = (double) (0.6f / 0.06f);
    const double releaseSeconds = s.syncReleaseSec > 0.0f ? (double) s.syncReleaseSec
                                                          : 0.06 * std::pow (decadeOfRelease, (double) bloom);
    c.releaseBase = (float) (releaseSeconds * rangeReleaseGrowth[r]);
    c.bloomDepth = 30.0f * bloom;

    const double biteMs = s.biteMs > 0.05f ? (double) s.biteMs : 0.05;
    const double attackSeconds = biteMs * 0.001 * rangeAttackFactor[r];
    c.attackCoeff = attackSeconds > 0.0 ? (float) (1.0 - std::exp (-1.0 / (attackSeconds * controlRate))) : 1.0f;
}

DriveStage::CoreMode DriveStage::chooseCoreMode (int numChannels) const noexcept
{
    // The smoothed amount glides monotonically from its current value to its target within a
    // block, so the two ends tell whether the threshold is crossed.
    enum { inactive, active, mixed };
    auto classify = [] (const Smoothed& s)
    {
        const float lo = std::min (s.current, s.target);
        const float hi = std::max (s.current, s.target);
        if (lo > coreActiveAbove)
            return active;
        if (hi <= coreActiveAbove)
            return inactive;
        return mixed;
    };

    const int a = classify (state[0].coreAmount);
    const int b = numChannels == 2 ? classify (state[1].coreAmount) : a;
    if (a == inactive && b == inactive)
        return CoreMode::off;
    if (a == active && b == active)
        return settings.corePre ? CoreMode::pre : CoreMode::post;
    return settings.corePre ? CoreMode::preMasked : CoreMode::postMasked;
}

namespace
{
// How the controls behave over a block: gliding toward new targets, or settled (the smoothing
// step leaves every one of them unchanged, so it can be skipped) with the floor on or off on
// both channels.
enum class Controls
{
    gliding,
    settledWithFloor,
    settledQuiet
};

template <Controls c>
using ControlsTag = std::integral_constant<Controls, c>;
} // namespace

template <DriveStage::CoreMode coreMode, bool detectorFilter>
void DriveStage::processBlock (float* left, float* right, int numChannels, int n) noexcept
{
    using P = ChannelPair;
    constexpr bool coreBefore = coreMode == CoreMode::pre || coreMode == CoreMode::preMasked;
    constexpr bool coreAfter = coreMode == CoreMode::post || coreMode == CoreMode::postMasked;
    constexpr bool coreMasked = coreMode == CoreMode::preMasked || coreMode == CoreMode::postMasked;

    ChannelState& s0 = state[0];
    ChannelState& s1 = state[1];
    const P smoothing (smoothingCoeff);

    // Smoothed controls. The core amount belongs to whichever stage runs the core.
    const P driveTarget (s0.driveGain.target, s1.driveGain.target);
    const P gritGainTarget (s0.gritGain.target, s1.gritGain.target);
    const P biasTarget (s0.gritBias.target, s1.gritBias.target);
    const P coreTarget (s0.coreAmount.target, s1.coreAmount.target);
    const P noiseTarget (s0.noiseLevel.target, s1.noiseLevel.target);
    P drive (s0.driveGain.current, s1.driveGain.current);
    P gritGain (s0.gritGain.current, s1.gritGain.current);
    P bias (s0.gritBias.current, s1.gritBias.current);
    P core (s0.coreAmount.current, s1.coreAmount.current);
    P noiseLevel (s0.noiseLevel.current, s1.noiseLevel.current);

    const P split (coreSplitCoeff);
    P coreLow (s0.coreLowBand, s1.coreLowBand);
    P coreFeedback (s0.coreFeedback, s1.coreFeedback);

    const P b0 (detector.b0), b1 (detector.b1), b2 (detector.b2), a1 (detector.a1), a2 (detector.a2);
    P z1 (detector.z1[0], detector.z1[1]);
    P z2 (detector.z2[0], detector.z2[1]);

    const P noiseK (noiseCoeff);
    PairBits generator = loadBits (s0.noise, s1.noise);
    P noiseLowPass (s0.noiseLowPass, s1.noiseLowPass);

    P previousInput (s0.previousGritInput, s1.previousGritInput);
    P previousAntiderivative (s0.previousAntiderivative, s1.previousAntiderivative);
    const P pole (dcPole);
    P dcIn (s0.dcInput, s1.dcInput);
    P dcOut (s0.dcOutput, s1.dcOutput);

    P peak (s0.peak, s1.peak);
    P gain (s0.gain, s1.gain);
    P gainStepLanes (s0.gainStep, s1.gainStep);
    P reduction (gainReduction[0], gainReduction[1]);
    P slow (s0.slowGainReduction, s1.slowGainReduction);
    P release (s0.releaseCoeff, s1.releaseCoeff);
    const P attack (s0.attackCoeff, s1.attackCoeff);
    const P threshold (s0.threshold, s1.threshold);
    const P gate (s0.thresholdGate, s1.thresholdGate);
    const P releaseBase (s0.releaseBase, s1.releaseBase);
    const P bloomDepth (s0.bloomDepth, s1.bloomDepth);
    const P link (numChannels == 2 && settings.stereoMode == 0 ? clamp01 (settings.link) : 0.0f);
    const P rise (slowRise), fall (slowFall);
    const P period (controlPeriod);
    int counter = sampleCounter;

    P reductionShare = laneMin (laneMax (reduction * P (reductionForFullEffect), P (0.0f)), P (1.0f));

    // The gain computer, once per control period, in two halves. The first turns the largest
    // detector level of the period into a target reduction (logarithm, knee, limit, link); it
    // has no memory, so it runs over a chunk's periods two at a time. The second moves the
    // reduction toward its target with attack or release and sets the gain ramp; its chain from
    // one period to the next is short.
    auto targetFor = [&] (P detected) -> P
    {
        const P level = P (fastmath::dbPerOctave) * fastLog2 (laneMax (detected, P (minDetectorLevel)));
        const P over = level - threshold;
        const P intoKnee = over + P (kneeHalfWidthDb);
        const P knee = P (slopeAboveKnee) * (intoKnee * intoKnee) / P (12.0f);
        const P above = P (slopeAboveKnee) * over;
        P target = choose (over <= P (-kneeHalfWidthDb), P (0.0f), choose (over < P (kneeHalfWidthDb), knee, above));
        target = laneMin (target, P (maxReductionDb));
        target = choose (detected < gate, P (0.0f), target);

        const P larger = laneMax (target, target.swapped());
        return target + (larger - target) * link;
    };

    const P inverseDecimation (1.0f / (float) decimation);
    auto followTarget = [&] (P target)
    {
        ++controlTicks;
        const bool refresh = (controlTicks % releaseRefreshTicks) == 0;
        const PairMask unset = release <= P (0.0f);
        if (refresh || anyLane (unset))
        {
            const P p = laneMin (laneMax (slow / P (20.0f), P (0.0f)), P (1.0f));
            const P fresh = laneMin (P (1.0f), period / ((P (1.0f) + bloomDepth * (p * pairSqrt (p))) * releaseBase));
            release = refresh ? fresh : choose (unset, fresh, release);
        }

        reduction = reduction + (target - reduction) * choose (target > reduction, attack, release);
        slow = slow + (reduction - slow) * choose (reduction > slow, rise, fall);

        const P octaves = clampLanes (reduction * P (-dbToOctaves), -maxOctaves, maxOctaves);
        const P linear = choose (reduction <= P (unityBelowDb), P (1.0f), fastExp2 (octaves));
        // The engine's decimations are powers of two, whose reciprocals are exact: this is the
        // division by the decimation.
        gainStepLanes = (linear - gain) * inverseDecimation;

        reductionShare = laneMin (laneMax (reduction * P (reductionForFullEffect), P (0.0f)), P (1.0f));
    };

    // The core on one sample: its control glides, then the saturation (per channel where the
    // amount crosses the threshold within the block).
    auto coreStep = [&] (auto controls, P x) -> P
    {
        if constexpr (decltype (controls)::value == Controls::gliding)
            core = core + (coreTarget - core) * smoothing;
        if constexpr (coreMasked)
        {
            P low = coreLow, feedback = coreFeedback;
            const P saturated = coreSaturateLanes (x, core, low, feedback, split);
            const PairMask on = core > P (coreActiveAbove);
            coreLow = select (on, low, coreLow);
            coreFeedback = select (on, feedback, coreFeedback);
            return select (on, saturated, x);
        }
        else
        {
            return coreSaturateLanes (x, core, coreLow, coreFeedback, split);
        }
    };

    // Stage 1 (core before the compressor): input to core scratch.
    auto coreBeforeStep = [&] (auto controls, int j, float* out)
    {
        coreStep (controls, P::load (left + j, right + j)).storeSample (out);
    };

    // Stage 2: the detector. It collects the largest level of every control period; the gain
    // computer's first half turns those into targets once the chunk is through.
    P detectorDrive = drive;
    int detectorCounter = counter;
    auto detectStep = [&] (auto controls, int j, const float* coreOut, float*& periodPeak)
    {
        if constexpr (decltype (controls)::value == Controls::gliding)
            detectorDrive = detectorDrive + (driveTarget - detectorDrive) * smoothing;

        P x;
        if constexpr (coreBefore)
            x = P::loadSample (coreOut);
        else
            x = P::load (left + j, right + j);

        P d = x;
        if constexpr (detectorFilter)
        {
            d = b0 * x + z1;
            z1 = b1 * x - a1 * d + z2;
            z2 = b2 * x - a2 * d;
        }
        peak = laneMax (peak, laneAbs (d * detectorDrive));

        if (++detectorCounter == decimation)
        {
            detectorCounter = 0;
            peak.storeSample (periodPeak);
            periodPeak += 2;
            peak = P (0.0f);
        }
    };

    auto targetsOf = [&] (float* periods, int count)
    {
        int k = 0;
        for (; k + P::samplesPerVector <= count; k += P::samplesPerVector)
            targetFor (P::loadSamples (periods + 2 * k)).storeSamples (periods + 2 * k);
        for (; k < count; ++k)
            targetFor (P::loadSample (periods + 2 * k)).storeSample (periods + 2 * k);
    };

    // The gain computer's second half at the end of each control period, and the gain ramp:
    // the gain and the reduction share of every sample go to scratch. On its own, this loop is
    // short enough for one period's computation to overlap with the next.
    auto gainRun = [&] (const float* periodTarget, int length)
    {
        for (int i = 0; i < length; ++i)
        {
            if (++counter == decimation)
            {
                counter = 0;
                followTarget (P::loadSample (periodTarget));
                periodTarget += 2;
            }
            gain = gain + gainStepLanes;
            gain.storeSample (gainScratch + 2 * i);
            reductionShare.storeSample (shareScratch + 2 * i);
        }
    };

    // Stage 3: the other controls, drive, even term and floor; the clipper's input and bias go
    // to scratch.
    auto driveStep = [&] (auto controls, int j, const float* coreOut, const float* gainIn, const float* shareIn,
                          float* gritIn, float* biasOut)
    {
        constexpr Controls mode = decltype (controls)::value;
        if constexpr (mode == Controls::gliding)
        {
            drive = drive + (driveTarget - drive) * smoothing;
            gritGain = gritGain + (gritGainTarget - gritGain) * smoothing;
            bias = bias + (biasTarget - bias) * smoothing;
            noiseLevel = noiseLevel + (noiseTarget - noiseLevel) * smoothing;
            if constexpr (coreMode == CoreMode::off)
                core = core + (coreTarget - core) * smoothing;
        }

        P x;
        if constexpr (coreBefore)
            x = P::loadSample (coreOut);
        else
            x = P::load (left + j, right + j);

        const P share = P::loadSample (shareIn);
        P y = x * drive * P::loadSample (gainIn);
        y = y + P (evenTermAmount) * share * (y * y);

        if constexpr (mode == Controls::gliding)
        {
            const PairMask noiseOn = noiseLevel > P (noiseActiveAbove);
            generator = select (noiseOn, xorshift32 (generator), generator);
            const P white = signedToFloat (generator) * P (noiseScale);
            noiseLowPass = choose (noiseOn, noiseLowPass + (white - noiseLowPass) * noiseK, noiseLowPass);
            y = choose (noiseOn, y + noiseLevel * share * noiseLowPass * P (noiseGain), y);
        }
        else if constexpr (mode == Controls::settledWithFloor)
        {
            generator = xorshift32 (generator);
            const P white = signedToFloat (generator) * P (noiseScale);
            noiseLowPass = noiseLowPass + (white - noiseLowPass) * noiseK;
            y = y + noiseLevel * share * noiseLowPass * P (noiseGain);
        }

        (y * gritGain).storeSample (gritIn);
        bias.storeSample (biasOut);
    };

    // Stage 4: the clipper. Apart from its one-sample history it has no memory, so it runs on
    // consecutive samples at once: the antiderivative of every sample first, then each against
    // the one before.
    auto clipSamples = [&] (auto adaaTag, auto width, const float* v, const float* b, float* z)
    {
        constexpr bool whole = decltype (width)::value;
        const P vNow = whole ? P::loadSamples (v) : P::loadSample (v);
        const P bNow = whole ? P::loadSamples (b) : P::loadSample (b);
        const P vBefore = whole ? P::precedingSamples (previousInput, vNow) : previousInput;
        P out;
        if constexpr (decltype (adaaTag)::value)
        {
            const P restOffset = clip (bNow);
            const P gNow = clipAntiderivative (bNow + vNow) - restOffset * vNow;
            const P gBefore = whole ? P::precedingSamples (previousAntiderivative, gNow) : previousAntiderivative;
            const P dv = vNow - vBefore;
            const P quotient = (gNow - gBefore) / dv;
            const P midpoint = clip ((vBefore + vNow) * P (0.5f) + bNow) - restOffset;
            out = choose (laneAbs (dv) > P (adaaMinStep), quotient, midpoint);
            previousAntiderivative = whole ? gNow.lastSample() : gNow;
        }
        else
        {
            out = clip (bNow + vNow) - clip (bNow);
        }
        previousInput = whole ? vNow.lastSample() : vNow;
        if constexpr (whole)
            out.storeSamples (z);
        else
            out.storeSample (z);
    };

    auto clipRun = [&] (auto adaaTag, const float* v, const float* b, float* z, int length)
    {
        constexpr int step = P::samplesPerVector;
        int i = 0;
        for (; i + step <= length; i += step)
            clipSamples (adaaTag, std::true_type {}, v + 2 * i, b + 2 * i, z + 2 * i);
        for (; i < length; ++i)
            clipSamples (adaaTag, std::false_type {}, v + 2 * i, b + 2 * i, z + 2 * i);
    };

    // Stage 5: DC blocker, core after the clipper, output.
    auto outputStep = [&] (auto controls, int j, const float* clipped)
    {
        const P z = P::loadSample (clipped);
        P out = pole * dcOut + (z - dcIn);
        dcIn = z;
        dcOut = out;
        if constexpr (coreAfter)
            out = coreStep (controls, out);
        out.store (left + j, right + j);
    };

    auto settledControls = [&]
    {
        bool settled = true, anyFloor = false, anyQuiet = false;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const ChannelState& st = state[ch];
            for (const Smoothed* sm : { &st.driveGain, &st.gritGain, &st.gritBias, &st.coreAmount, &st.noiseLevel })
                settled = settled && sm->current + (sm->target - sm->current) * smoothingCoeff == sm->current;
            (st.noiseLevel.current > noiseActiveAbove ? anyFloor : anyQuiet) = true;
        }
        if (! settled || (anyFloor && anyQuiet))
            return Controls::gliding;
        return anyFloor ? Controls::settledWithFloor : Controls::settledQuiet;
    };

    // The schedule: while the drive stage works on chunk c, the detector works on chunk c + 1,
    // the core before the compressor on chunk c + 2, the clipper on chunk c - 1 and the output
    // on chunk c - 2. Each stage reads only what earlier iterations finished. Inside a block,
    // where every chunk is full, all of them run in one loop; at the block's edges each runs on
    // its own.
    const Controls controls = settledControls();
    const int numChunks = (n + chunkSamples - 1) / chunkSamples;
    auto lengthOf = [&] (int c) { return c >= 0 && c < numChunks ? std::min (chunkSamples, n - c * chunkSamples) : 0; };
    auto slot3 = [] (int c) { return ((c % 3) + 3) % 3; };
    auto slot2 = [] (int c) { return c & 1; };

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

        const bool interior = detectedLength == chunkSamples && drivenLength == chunkSamples
                              && clippedLength == chunkSamples && finishedLength == chunkSamples
                              && (! coreBefore || earlyLength == chunkSamples);

        auto together = [&] (auto controlsTag, auto adaaTag)
        {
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
                clipSamples (adaaTag, std::true_type {}, gritIn + 2 * i, biasIn + 2 * i, clippedOut + 2 * i);
            }
        };
        auto withClipper = [&] (auto controlsTag)
        {
            if (antiAliasing)
                together (controlsTag, std::true_type {});
            else
                together (controlsTag, std::false_type {});
        };

        if (interior && controls == Controls::settledWithFloor)
            withClipper (ControlsTag<Controls::settledWithFloor> {});
        else if (interior && controls == Controls::settledQuiet)
            withClipper (ControlsTag<Controls::settledQuiet> {});
        else if (interior)
            withClipper (ControlsTag<Controls::gliding> {});
        else
        {
            const ControlsTag<Controls::gliding> gliding;
            for (int i = 0; i < earlyLength; ++i)
                coreBeforeStep (gliding, earlyStart + i, earlyOut + 2 * i);
            for (int i = 0; i < finishedLength; ++i)
                outputStep (gliding, finishedStart + i, clippedIn + 2 * i);
            for (int i = 0; i < detectedLength; ++i)
                detectStep (gliding, detectedStart + i, detectedIn + 2 * i, peaksOut);
            for (int i = 0; i < drivenLength; ++i)
                driveStep (gliding, drivenStart + i, drivenIn + 2 * i, gainScratch + 2 * i, shareScratch + 2 * i,
                           gritOut + 2 * i, biasOut + 2 * i);
            if (antiAliasing)
                clipRun (std::true_type {}, gritIn, biasIn, clippedOut, clippedLength);
            else
                clipRun (std::false_type {}, gritIn, biasIn, clippedOut, clippedLength);
        }

        // The gains of the chunk just detected, for the drive stage in the next iteration.
        targetsOf (periodsStart, (int) (peaksOut - periodsStart) / 2);
        gainRun (periodsStart, detectedLength);
    }

    sampleCounter = counter;
    auto keep = [] (P v, float& a, float& b) { v.store (&a, &b); };
    keep (drive, s0.driveGain.current, s1.driveGain.current);
    keep (gritGain, s0.gritGain.current, s1.gritGain.current);
    keep (bias, s0.gritBias.current, s1.gritBias.current);
    keep (core, s0.coreAmount.current, s1.coreAmount.current);
    keep (noiseLevel, s0.noiseLevel.current, s1.noiseLevel.current);
    keep (coreLow, s0.coreLowBand, s1.coreLowBand);
    keep (coreFeedback, s0.coreFeedback, s1.coreFeedback);
    keep (z1, detector.z1[0], detector.z1[1]);
    keep (z2, detector.z2[0], detector.z2[1]);
    storeBits (generator, s0.noise, s1.noise);
    keep (noiseLowPass, s0.noiseLowPass, s1.noiseLowPass);
    keep (previousInput, s0.previousGritInput, s1.previousGritInput);
    keep (previousAntiderivative, s0.previousAntiderivative, s1.previousAntiderivative);
    keep (dcIn, s0.dcInput, s1.dcInput);
    keep (dcOut, s0.dcOutput, s1.dcOutput);
    keep (peak, s0.peak, s1.peak);
    keep (gain, s0.gain, s1.gain);
    keep (gainStepLanes, s0.gainStep, s1.gainStep);
    keep (reduction, gainReduction[0], gainReduction[1]);
    keep (slow, s0.slowGainReduction, s1.slowGainReduction);
    keep (release, s0.releaseCoeff, s1.releaseCoeff);
}

void DriveStage::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (channels == nullptr || channels[0] == nullptr || numSamples <= 0)
        return;

    const ScopedFlushDenormals noSubnormals;
    const int nc = std::clamp (numChannels, 1, 2);
    float* left = channels[0];
    float* right = nc == 2 && channels[1] != nullptr ? channels[1] : left;
    const int lanes = right == left ? 1 : 2;

    // Mono runs the second lane on a copy of the first channel and throws its results away, so
    // that channel 1's state stays exactly as it was.
    const ChannelState keptState = state[1];
    const float keptZ1 = detector.z1[1], keptZ2 = detector.z2[1], keptReduction = gainReduction[1];

    const bool filter = settings.scHpfHz > 0.0f;
    switch (chooseCoreMode (lanes))
    {
        case CoreMode::off: dispatch<CoreMode::off> (filter, left, right, lanes, numSamples); break;
        case CoreMode::pre: dispatch<CoreMode::pre> (filter, left, right, lanes, numSamples); break;
        case CoreMode::post: dispatch<CoreMode::post> (filter, left, right, lanes, numSamples); break;
        case CoreMode::preMasked: dispatch<CoreMode::preMasked> (filter, left, right, lanes, numSamples); break;
        case CoreMode::postMasked: dispatch<CoreMode::postMasked> (filter, left, right, lanes, numSamples); break;
    }

    if (lanes == 1)
    {
        state[1] = keptState;
        detector.z1[1] = keptZ1;
        detector.z2[1] = keptZ2;
        gainReduction[1] = keptReduction;
    }
}

template <DriveStage::CoreMode coreMode>
void DriveStage::dispatch (bool filter, float* left, float* right, int lanes, int n) noexcept
{
    if (filter)
        processBlock<coreMode, true> (left, right, lanes, n);
    else
        processBlock<coreMode, false> (left, right, lanes, n);
}
} // namespace solbrak
