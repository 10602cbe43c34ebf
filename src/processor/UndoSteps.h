#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace solbrak
{
// Undo steps named like this were preset-level changes: undoing or redoing them fades.
bool isPresetTransaction (const juce::String& name);

// Turns parameter changes into undo steps: one step per change gesture, and no step of its own for
// a parameter the platform sets while it applies a preset, a slot or a controller move (those
// join the step the platform opened for them).
class UndoSteps
{
public:
    UndoSteps (juce::AudioProcessorValueTreeState& apvts, juce::UndoManager& undoManager);

    // Any thread (hosts begin and end gestures where they like); steps open on the message thread.
    void gestureBegan();
    void gestureEnded();

    // Message thread: closes the open step, with every parameter's latest value written into the
    // tree first, so that it can be undone. Elsewhere it does nothing.
    void startNewTransaction();

    // Message thread: the history starts over from the parameters as they are now.
    void restart();

    // Message thread, every platform tick: automation outside any gesture would otherwise grow
    // one endless step.
    void limitOpenStep();
    bool gestureOpen() const noexcept { return gestureDepth.load() > 0; }
    bool isApplying() const noexcept { return applying.load(); }

    // While one lives, parameter gestures open no steps of their own.
    class Applying
    {
    public:
        explicit Applying (UndoSteps& s) : steps (s), wasApplying (s.applying.exchange (true)) {}
        ~Applying() { steps.applying.store (wasApplying); }
        Applying (const Applying&) = delete;
        Applying& operator= (const Applying&) = delete;

    private:
        UndoSteps& steps;
        bool wasApplying;
    };

private:
    juce::AudioProcessorValueTreeState& apvts;
    juce::UndoManager& undoManager;
    std::atomic<bool> applying { false };
    std::atomic<int> gestureDepth { 0 };
};
} // namespace solbrak
