/*
 * Runs the engine on each audio block from a snapshot of the parameters, read lock-free from
 * atomics cached at construction, and hands the engine's latency and meters to the message thread
 * through atomics. Host calls that touch the platform or its state are scoped by HostCallLock. A
 * change of "stereoEdit" copies values between the main and side parameter pairs; it is applied at
 * once on the message thread, or queued from other threads and skipped if a state restore lands
 * first. A module-wide instance count lets the last processor to go release shared caches and
 * finish online work.
 */
#include "processor/KrobProcessor.h"

#include "editor/UiImageCache.h"
#include "online/OnlineWorker.h"
#include "presets/UserPresetCache.h"
#include "processor/HostCallLock.h"
#include "processor/MessageThread.h"
#include "processor/ModulePin.h"
#include "processor/ParameterLayout.h"

#include <cmath>

namespace solbrak
{
// Raised in the constructor and lowered in the destructor; fetch_sub returning 1 there marks the
// last live instance in the module.
std::atomic<int> liveProcessorCount { 0 };
} // namespace solbrak

namespace param = solbrak::param;
using solbrak::idOf;

namespace
{
// Latency changes reach the host within one tick of this timer.
constexpr int latencyTimerMs = 33;
// The peak lamp stays lit this long after a block that clipped.
constexpr double clipLampHoldMs = 1000.0;
// Tempo-synced release times follow the host's tempo within these bounds.
constexpr double minBpm = 20.0;
constexpr double maxBpm = 400.0;

// Rounds a stored choice and clamps it, so that it can always index the factor tables: 2.6 with
// maxIndex 2 rounds to 3 and is held at 2.
int toIndex (float v, int maxIndex) noexcept
{
    return juce::jlimit (0, maxIndex, juce::roundToInt (v));
}

bool isOn (float v) noexcept { return v >= 0.5f; }
} // namespace

KrobProcessor::KrobProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, &undoManager, "KROB", solbrak::createParameterLayout())
{
    bypassParam = dynamic_cast<juce::AudioParameterBool*> (parameters.getParameter (idOf (param::bypass)));
    jassert (bypassParam != nullptr);
    for (int i = 0; i < solbrak::numParameters; ++i)
    {
        // Cached once so that readParams does no lookup by id on the audio thread.
        raw[i] = parameters.getRawParameterValue (idOf (i));
        jassert (raw[i] != nullptr);
    }
    // Seeded before the listener is added, so the first exchange in parameterChanged compares with
    // the real previous choice.
    stereoEditIndex = toIndex (*raw[param::stereoEdit], 2);

    parameters.addParameterListener (idOf (param::stereoEdit), this);

    ++solbrak::liveProcessorCount;
    latencyTimer.startTimer (latencyTimerMs);
}

KrobProcessor::~KrobProcessor()
{
    parameters.removeParameterListener (idOf (param::stereoEdit), this);
    // A queued stereo edit must not run against a processor that is being destroyed.
    stereoEditQueue.cancelPendingUpdate();
    const bool lastInstance = solbrak::liveProcessorCount.fetch_sub (1) == 1;

    // The host deletes every editor before its processor, so once the last processor goes no panel
    // can paint again and the decoded images are dead weight.
    if (lastInstance)
        solbrak::ui::clearUiImageCache();
    latencyTimer.stopTimer();

    // The host may unload our code once the last instance is gone: an update request still
    // running must end first, and must not post to the message thread afterwards; so must a
    // reading of the presets folder, and what was read of it is let go. A request that does not
    // end in time is left to end by itself, in a module that stays mapped for it.
    if (lastInstance)
    {
        if (! ivra::online::finishOnlineWork())
            solbrak::keepModuleMapped();
        solbrak::releaseUserPresetCache();
    }
}

solbrak::EngineParams KrobProcessor::readParams() const noexcept
{
    // Each value is loaded on its own with relaxed order, so a snapshot may mix values from before
    // and after a concurrent change.
    auto v = [this] (int index) { return raw[index]->load (std::memory_order_relaxed); };

    static constexpr float divisionFactors[] = { 1.0f, 0.5f, 0.25f, 0.125f };
    static constexpr float modeFactors[] = { 1.0f, 1.5f, 0.6666667f };
    static constexpr int osFactors[] = { 1, 2, 4, 8 };
    static constexpr int renderFactors[] = { 0, 4, 8 };

    solbrak::EngineParams p;
    p.smash = v (param::smash);
    p.grit = v (param::grit);
    p.tone = v (param::tone);
    p.floor = v (param::floor);
    p.bloom = v (param::bloom);
    p.core = v (param::core);
    p.range = toIndex (v (param::range), 2);
    p.corePre = toIndex (v (param::corepos), 1) == 0;
    p.mix = v (param::mix) / 100.0f;
    p.outputDb = v (param::output);
    p.autoGain = isOn (v (param::autogain));
    // Values under 1 Hz are taken as "off" and passed as 0.
    p.scHpfHz = v (param::schpf) >= 1.0f ? v (param::schpf) : 0.0f;
    p.lowKeepHz = v (param::lowkeep) >= 1.0f ? v (param::lowkeep) : 0.0f;
    p.biteMs = v (param::bite);
    p.sync = isOn (v (param::sync));
    // With a tempo of 120 BPM, division index 1 (0.5) and mode index 1 (1.5): 60 / 120 * 0.5 * 1.5
    // = 0.375 s; the tempo is clamped to 20..400 first.
    p.syncTimeSec = (float) (60.0 / juce::jlimit (minBpm, maxBpm, hostBpm) * divisionFactors[toIndex (v (param::div), 3)]
                             * modeFactors[toIndex (v (param::divmode), 2)]);
    p.dryDb = v (param::dry);
    p.stereoMode = toIndex (v (param::stmode), 2);
    p.link = v (param::link) / 100.0f;
    // Split only applies when the stereo mode is not 0.
    p.split = isOn (v (param::stereoSplit)) && p.stereoMode != 0;
    p.sideSmash = v (param::sideSmash);
    p.sideGrit = v (param::sideGrit);
    p.sideTone = v (param::sideTone);
    p.sideFloor = v (param::sideFloor);
    p.sideBloom = v (param::sideBloom);
    p.sideCore = v (param::sideCore);
    p.sideBiteMs = v (param::sideBite);
    p.sideRange = toIndex (v (param::sideRange), 2);
    p.sideMix = v (param::sideMix) / 100.0f;
    p.sideOutputDb = v (param::sideOutput);

    const int osFactor = osFactors[toIndex (v (param::os), 3)];
    const int renderFactor = renderFactors[toIndex (v (param::render), 2)];
    // The render factor replaces the live one only while rendering offline and when set: os index
    // 1 with render index 2 gives 8 offline and 2 in real time; zero latency then forces 1 in
    // both.
    int factor = (renderFactor > 0 && isNonRealtime()) ? renderFactor : osFactor;
    if (isOn (v (param::zerolat)))
        factor = 1;
    p.oversampling = factor;

    p.bypass = bypassParam != nullptr && bypassParam->get();
    p.delta = isOn (v (param::delta));
    // Delta wins: with both on, sidechain listen is dropped.
    p.scListen = isOn (v (param::sclisten)) && ! p.delta;
    return p;
}

void KrobProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    // The latency reported here is also reported by the latency timer.
    const solbrak::HostCallLock hostCall;
    sampleRate = newSampleRate;
    const auto snapshot = readParams();
    // A block size of 0 is passed as 1.
    engine.prepare (newSampleRate, juce::jmax (1, maximumBlockSize), snapshot);
    reportLatency (engine.getLatency());
    // The latency was just reported directly, so a value the audio thread left pending from before
    // must not be published again.
    pendingLatency = -1;
    gainReductionDb = 0.0f;
}

void KrobProcessor::reset()
{
    engine.reset();
    gainReductionDb = 0.0f;
}

void KrobProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    // Passes false for bypass here and true in processBlockBypassed; endAudioBlock runs only on
    // this unbypassed path and only with at least one output channel.
    platform.beginAudioBlock (buffer, midi, false);
    processWithEngine (buffer, false);

    const int channels = juce::jmin (getMainBusNumOutputChannels(), buffer.getNumChannels());
    if (channels > 0)
        platform.endAudioBlock (buffer, channels, engine.getLatency());
}

void KrobProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    platform.beginAudioBlock (buffer, midi, true);
    processWithEngine (buffer, true);
}

void KrobProcessor::processWithEngine (juce::AudioBuffer<float>& buffer, bool forceBypass)
{
    // hostBpm keeps the last positive tempo the host gave when a block has none.
    if (auto* host = getPlayHead())
        if (auto position = host->getPosition())
            if (auto bpm = position->getBpm(); bpm.hasValue() && *bpm > 0.0)
                hostBpm = *bpm;

    auto snapshot = readParams();
    // The bypassed path still runs the engine, with bypass set, rather than skipping it.
    if (forceBypass)
        snapshot.bypass = true;

    engine.params = snapshot;
    // Oversampling is rebuilt only when the clamped factor differs from the engine's.
    if (engine.getFactor() != juce::jlimit (1, 8, snapshot.oversampling))
        engine.setOversampling (snapshot.oversampling);
    engine.applyDriveSettings();
    engine.updateFilters();

    const int channels = juce::jmin (getMainBusNumInputChannels(), buffer.getNumChannels());
    const int samples = buffer.getNumSamples();
    if (channels <= 0 || samples <= 0)
        return;

    // At most two channels reach the engine; a mono layout passes one.
    engine.process (buffer.getArrayOfWritePointers(), juce::jmin (channels, 2), samples);

    const int latency = engine.getLatency();
    // A pending value is always overwritten with the newest: if latency goes 64 to 128 and back to
    // 64 before publishing, 64 stays pending and publishLatency, seeing it equal to the reported
    // one, sends nothing.
    if (latency != reportedLatency.load (std::memory_order_relaxed) || pendingLatency.load (std::memory_order_relaxed) >= 0)
        pendingLatency.store (latency, std::memory_order_relaxed);

    // The meter reads 0 while bypassed.
    gainReductionDb.store (engine.params.bypass ? 0.0f : engine.gainReductionMeter, std::memory_order_relaxed);

    if (engine.clipFlag)
    {
        engine.clipFlag = false;
        // Each clipping block pushes the lamp's deadline 1000 ms past now.
        clipLampUntilMs.store (juce::Time::getMillisecondCounterHiRes() + clipLampHoldMs, std::memory_order_relaxed);
    }
}

void KrobProcessor::publishLatency()
{
    // Taking and clearing in one exchange keeps a store made by the audio thread between a read
    // and a clear from being lost.
    const int latency = pendingLatency.exchange (-1);
    if (latency >= 0 && latency != reportedLatency.load())
        reportLatency (latency);
}

void KrobProcessor::reportLatency (int samples)
{
    reportedLatency.store (samples);
    setLatencySamples (samples);
}

bool KrobProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Accepts mono or stereo out, exactly one input bus, and input matching output.
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    if (layouts.inputBuses.size() != 1)
        return false;
    return layouts.getMainInputChannelSet() == out;
}

// ---------------------------------------------------------------------------------------------
void KrobProcessor::setParameterValue (const juce::String& id, float value)
{
    // An unknown id is ignored; the value is snapped to the range first, and an unchanged value
    // sends no gesture to the host.
    auto* param = parameters.getParameter (id);
    if (param == nullptr)
        return;

    const auto& range = param->getNormalisableRange();
    const float normalised = range.convertTo0to1 (range.snapToLegalValue (value));
    if (juce::approximatelyEqual (normalised, param->getValue()))
        return;

    param->beginChangeGesture();
    param->setValueNotifyingHost (normalised);
    param->endChangeGesture();
}

float KrobProcessor::getParameterValue (const juce::String& id) const
{
    // Unknown ids read as 0; the normalised value is clamped to 0..1 before conversion.
    auto* param = parameters.getParameter (id);
    if (param == nullptr)
        return 0.0f;
    const auto& range = param->getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, param->getValue())));
}

void KrobProcessor::setBoolParameter (const juce::String& id, bool on)
{
    auto* param = parameters.getParameter (id);
    // Does nothing when the parameter is already in the requested state.
    if (param == nullptr || isOn (param->getValue()) == on)
        return;
    param->beginChangeGesture();
    param->setValueNotifyingHost (on ? 1.0f : 0.0f);
    param->endChangeGesture();
}

void KrobProcessor::setListenMode (const juce::String& id, bool on)
{
    const solbrak::Platform::OneChange change (platform);
    // Delta and sidechain listen exclude each other: turning one on first turns the other off,
    // within one grouped change.
    if (on)
        setBoolParameter (id == idOf (param::delta) ? idOf (param::sclisten) : idOf (param::delta), false);
    setBoolParameter (id, on);
}

void KrobProcessor::clearListenModes()
{
    const solbrak::Platform::OneChange change (platform);
    setBoolParameter (idOf (param::delta), false);
    setBoolParameter (idOf (param::sclisten), false);
}

void KrobProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID != idOf (param::stereoEdit))
        return;

    // May be called on any thread; the exchange makes a repeat of the current choice a no-op.
    const int choice = toIndex (newValue, 2);
    const int old = stereoEditIndex.exchange (choice);
    if (choice == old)
        return;

    if (solbrak::onMessageThread())
        applyStereoEdit (old, choice);
    else
        stereoEditQueue.push (old, choice);
}

void KrobProcessor::StereoEditQueue::push (int oldChoice, int newChoice) noexcept
{
    // Records the era at push time; handleAsyncUpdate applies only changes whose era still equals
    // the current one.
    const Change change { oldChoice, newChoice, era.load() };
    const auto scope = fifo.write (1);
    if (scope.blockSize1 > 0)
        changes[scope.startIndex1] = change;
    else if (scope.blockSize2 > 0)
        changes[scope.startIndex2] = change;
    triggerAsyncUpdate();
}

void KrobProcessor::StereoEditQueue::handleAsyncUpdate()
{
    // Drains every ready entry in one update, in the order pushed.
    while (fifo.getNumReady() > 0)
    {
        Change change;
        {
            const auto scope = fifo.read (1);
            change = scope.blockSize1 > 0 ? changes[scope.startIndex1] : changes[scope.startIndex2];
        }
        if (change.era == era.load())
            owner.applyStereoEdit (change.oldChoice, change.newChoice);
    }
}

void KrobProcessor::applyStereoEdit (int oldChoice, int newChoice)
{
    using solbrak::parameterPairs;
    // The answer to a choice of "stereoEdit": the user's choice is told where its gesture ends,
    // one the host made is the host's news.
    const solbrak::Platform::HostMadeChange answer (platform);

    // Choice 1 leaves split mode: coming from 2 with split on, the side values are copied onto the
    // main ones before split is turned off.
    if (newChoice == 1)
    {
        if (oldChoice == 2 && getParameterValue (idOf (param::stereoSplit)) >= 0.5f)
            for (const auto& pair : parameterPairs)
                setParameterValue (pair.main, getParameterValue (pair.side));
        setParameterValue (idOf (param::stereoSplit), 0.0f);
        return;
    }

    // Any other choice turns split on, first copying main values onto side parameters that differ,
    // so split starts from the sound already heard.
    if (getParameterValue (idOf (param::stereoSplit)) < 0.5f)
    {
        for (const auto& pair : parameterPairs)
        {
            auto* side = parameters.getParameter (pair.side);
            const auto& range = side->getNormalisableRange();
            const float normalised = range.convertTo0to1 (range.snapToLegalValue (getParameterValue (pair.main)));
            if (! juce::approximatelyEqual (normalised, side->getValue()))
                setParameterValue (pair.side, getParameterValue (pair.main));
        }
        setParameterValue (idOf (param::stereoSplit), 1.0f);
    }
    // readParams ignores split while the stereo mode is 0, so mode 1 is chosen to make it take
    // effect.
    if (juce::roundToInt (getParameterValue (idOf (param::stmode))) == 0)
        setParameterValue (idOf (param::stmode), 1.0f);
}

// ---------------------------------------------------------------------------------------------
int KrobProcessor::getNumPrograms() { return platform.getNumPrograms(); }
// Programs are kept by the platform; these calls only forward to it.
int KrobProcessor::getCurrentProgram() { return platform.getCurrentProgram(); }
void KrobProcessor::setCurrentProgram (int index) { platform.setCurrentProgram (index); }
const juce::String KrobProcessor::getProgramName (int index) { return platform.getProgramName (index); }

void KrobProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Goes on even when the lock could not hold the message thread within its wait.
    const solbrak::HostCallLock hostCall;
    platform.getState (destData);
}

void KrobProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const solbrak::HostCallLock hostCall;
    // Choices of "stereoEdit" not yet acted on, the restore's own among them, belong to the state
    // it replaced, as a program change not yet carried out does.
    if (platform.setState (data, sizeInBytes))
        stereoEditQueue.dropQueued();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The host owns the returned processor and deletes it.
    return new KrobProcessor();
}
