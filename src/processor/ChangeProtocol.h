#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/ChangeMuteRamp.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>

namespace solbrak
{
// Click-free changes. A change that would be heard (a preset load, an A/B switch, undoing one of
// them) is handed in as an action on the message thread. While audio runs, the action waits in a
// queue: the audio thread fades out and says so, the message thread runs every queued action in
// order, and the audio thread holds the silence a little longer and fades back in. Time-outs on
// both sides keep either thread from waiting for ever. When audio is not running, actions run at
// once.
//
// The protocol owns the platform's timer: it ticks every 33 ms, every 2 ms while a fade waits for
// its actions, and runs the owner's per-tick work (everyTick) before its own.
class ChangeProtocol : private juce::Timer
{
public:
    ChangeProtocol (juce::AudioProcessor& processor, std::function<double()> sampleRate);
    ~ChangeProtocol() override;

    // Filled once by the owner before the first tick; runs on the message thread.
    std::function<void()> everyTick;

    // --- message thread
    void runWithMute (std::function<void()> action, bool mayMute);
    void commitPending();
    bool audioIsRunning() const;
    bool isMuting() const noexcept { return muting; }

    // Any thread: the actions still queued are dropped unrun (a restored host state replaces
    // whatever they would have changed, and a closing instance never runs them).
    void dropQueued();
    // A fade waiting for actions fades back in now.
    void endMute();
    // No more ticks: the owner is going.
    void stop() { stopTimer(); }

    // --- audio thread: the first and the last step of every block
    void beginAudioBlock (int numSamples, bool bypassed) noexcept;
    void endAudioBlock (float* const* channels, int numChannels, int numSamples, int latencySamples) noexcept;

    // The generation counters, for tests that watch the two threads meet.
    uint32_t requestedGeneration() const noexcept { return ramp.requested.load(); }
    uint32_t acknowledgedGeneration() const noexcept { return ramp.acknowledged.load(); }
    uint32_t appliedGenerationAtBlockStart() const noexcept { return ramp.snapApplied; }

    // After the fade-out and the change, silence holds this long (plus the latency) before the
    // fade-in, so a changed delay line or filter state settles unheard.
    static constexpr double holdMs = 40.0;

private:
    void timerCallback() override;
    void finishMute();

    juce::AudioProcessor& processor;
    std::function<double()> sampleRate;
    juce::AudioProcessorParameter* bypass = nullptr;

    ChangeMuteRamp ramp;
    juce::CriticalSection lock; // guards the queue; never held while an action runs
    std::deque<std::function<void()>> queue;
    bool muting = false;
    uint32_t awaitedGeneration = 0;
    double muteStartMs = 0.0;
    std::atomic<double> lastBlockStartMs { -1.0e12 };
    std::atomic<double> blockMs { 0.0 };
    std::atomic<bool> audioBypassed { false };

    JUCE_DECLARE_NON_COPYABLE (ChangeProtocol)
    JUCE_DECLARE_NON_MOVEABLE (ChangeProtocol)
};
} // namespace solbrak
