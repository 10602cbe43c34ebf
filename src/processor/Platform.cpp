#include "processor/Platform.h"

#include "presets/FactoryPresets.h"
#include "processor/KrobProcessor.h"
#include "processor/ParameterTable.h"
#include "processor/PlatformIdentityAction.h"
#include "processor/PresetValues.h"

#include <cmath>

namespace solbrak
{
namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

constexpr int idleTimerMs = 33;
constexpr int mutingTimerMs = 2;
} // namespace

bool Platform::onMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

bool isPresetTransaction (const juce::String& name)
{
    return name.startsWith ("Preset: ") || name.startsWith ("A/B: ");
}

Platform::Platform (KrobProcessor& p, juce::AudioProcessorValueTreeState& tree, juce::UndoManager& um)
    : processor (p), apvts (tree), undoManager (um), stateType (tree.state.getType()), midiLearn (&p)
{
    bypassValue = apvts.getRawParameterValue (idOf (param::bypass));
    processor.addListener (this);
    undoManager.clearUndoHistory();
    startTimer (idleTimerMs);
}

Platform::~Platform()
{
    stopTimer();
    cancelPendingUpdate();
    processor.removeListener (this);
    undoManager.clearUndoHistory();
    const juce::ScopedLock sl (lock);
    queue.clear(); // queued changes die with the instance, unrun
}

// ---------------------------------------------------------------------------------------------
bool Platform::audioIsRunning() const
{
    if (processor.isNonRealtime() || audioBypassed.load() || (bypassValue != nullptr && bypassValue->load() >= 0.5f))
        return false;
    return nowMs() - lastBlockStartMs.load() < std::max (4.0 * blockMs.load(), 100.0);
}

void Platform::runWithMute (std::function<void()> action, bool mayMute)
{
    {
        const juce::ScopedLock sl (lock);
        if (queue.empty() && ! (mayMute && audioIsRunning()))
        {
            const juce::ScopedUnlock ul (lock);
            action();
            return;
        }
        queue.push_back (std::move (action));
    }

    if (muting)
        return;

    if (audioIsRunning())
    {
        awaitedGeneration = ramp.requested.fetch_add (1, std::memory_order_acq_rel) + 1;
        muting = true;
        muteStartMs = nowMs();
        startTimer (mutingTimerMs);
    }
    else
    {
        commitPending();
    }
}

void Platform::commitPending()
{
    {
        const juce::ScopedLock sl (lock);
        while (! queue.empty())
        {
            auto action = std::move (queue.front());
            queue.pop_front();
            const juce::ScopedUnlock ul (lock);
            action();
        }
    }

    if (muting)
        finishMute();
}

void Platform::finishMute()
{
    ramp.applied.store (awaitedGeneration, std::memory_order_release);
    muting = false;
    startTimer (idleTimerMs);
}

void Platform::timerCallback()
{
    {
        // Controller moves join the open undo step instead of opening one each.
        const bool wasApplying = applying.exchange (true);
        midiLearn.applyPending();
        applying.store (wasApplying);
    }

    if (gestureDepth.load() == 0 && ! muting)
    {
        // Automation outside any gesture would otherwise grow one endless undo step.
        if (undoManager.getNumActionsInCurrentTransaction() > 255)
            undoManager.beginNewTransaction();
        return;
    }
    if (! muting)
        return;

    const auto pending = (int32_t) (ramp.acknowledged.load (std::memory_order_acquire) - awaitedGeneration);
    if (pending < 0 && audioIsRunning() && nowMs() - muteStartMs <= std::max (3.0 * blockMs.load() + 5.0, 200.0))
        return;

    commitPending();
}

void Platform::beginAudioBlock (const juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, bool bypassed) noexcept
{
    midiLearn.scanMidi (midi);
    audioBypassed.store (bypassed);
    const double rate = processor.getPreparedSampleRate();
    blockMs.store (rate > 0.0 ? buffer.getNumSamples() * 1000.0 / rate : 0.0);
    lastBlockStartMs.store (nowMs());

    if (! bypassed)
    {
        ramp.snapRequested = ramp.requested.load (std::memory_order_acquire);
        ramp.snapApplied = ramp.applied.load (std::memory_order_acquire);
        ramp.snapValid = true;
        return;
    }

    ramp.snapValid = false;
    const uint32_t req = ramp.requested.load (std::memory_order_acquire);
    if (req != ramp.applied.load (std::memory_order_acquire) && req != ramp.forced.load (std::memory_order_acquire))
    {
        // A bypassed block counts as silent: the message thread may apply at once.
        ramp.position = 0.0f;
        ramp.acknowledged.store (req, std::memory_order_release);
    }
    else
    {
        ramp.position = 1.0f;
    }
    ramp.silentSamples = 0;
}

// ---------------------------------------------------------------------------------------------
// Undo granularity: one step per gesture.
void Platform::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int)
{
    ++gestureDepth;
    if (! applying.load())
        startNewTransaction();
}

void Platform::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int)
{
    int depth = gestureDepth.load();
    while (depth > 0 && ! gestureDepth.compare_exchange_weak (depth, depth - 1)) {}
    if (! applying.load())
        startNewTransaction();
}

void Platform::flushParameterValues()
{
    // copyState writes every parameter's pending value into the tree under the tree's own lock.
    apvts.copyState();
}

void Platform::startNewTransaction()
{
    if (! onMessageThread())
        return;
    flushParameterValues();
    undoManager.beginNewTransaction();
}

void Platform::applyTarget (const Target& target, const PresetIdentity& newIdentity, const juce::String& transactionName)
{
    startNewTransaction();
    undoManager.beginNewTransaction (transactionName);

    const bool wasApplying = applying.exchange (true);

    PresetIdentity before;
    {
        const juce::ScopedLock sl (lock);
        before = identity;
    }
    if (before != newIdentity)
        undoManager.perform (new IdentityAction (*this, before, newIdentity));

    applyPresetValues (apvts, target.values);

    applying.store (wasApplying);
    startNewTransaction();
}

void Platform::syncTreeFromParameters()
{
    forEachRangedParameter ([this] (juce::RangedAudioParameter& param)
    {
        const auto& range = param.getNormalisableRange();
        const float plain = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, param.getValue())));
        auto child = apvts.state.getChildWithProperty ("id", param.getParameterID());
        if (child.isValid() && child.hasProperty ("value")
            && ! juce::approximatelyEqual ((float) child.getProperty ("value"), plain))
            child.setProperty ("value", plain, nullptr);
    });
}
} // namespace solbrak
