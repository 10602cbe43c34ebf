#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "presets/PresetFiles.h"
#include "processor/ChangeMuteRamp.h"
#include "processor/MidiLearnMap.h"
#include "processor/PresetIdentity.h"

#include <atomic>
#include <deque>
#include <functional>
#include <optional>

class KrobProcessor;

namespace solbrak
{
// Undo steps named like this were preset-level changes: undoing or redoing them fades.
bool isPresetTransaction (const juce::String& name);

// Everything about an instance's state that is not a parameter or DSP: preset identity and loading,
// undo steps and A/B slots, MIDI learn, host state, and the click-free change protocol that lets
// the message thread swap settings behind a short fade while audio runs.
class Platform : public juce::AudioProcessorListener,
                 public juce::Timer,
                 public juce::AsyncUpdater
{
public:
    struct Target
    {
        juce::NamedValueSet values;
        juce::String name;
        PresetBank bank = PresetBank::factory;
    };

    Platform (KrobProcessor& processor, juce::AudioProcessorValueTreeState& apvts, juce::UndoManager& undoManager);
    ~Platform() override;

    // --- click-free change protocol (message thread, except where marked)
    void runWithMute (std::function<void()> action, bool mayMute);
    void commitPending();
    bool audioIsRunning() const;
    void beginAudioBlock (const juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, bool bypassed) noexcept; // audio thread

    // --- preset identity, loading and saving
    PresetIdentity getCurrentPreset() const;
    int getCurrentBank() const;
    juce::String getCurrentPresetName() const;
    void applyIdentity (const PresetIdentity& id, bool notifyHost);
    bool loadFactory (int index, bool addToRecent);
    bool loadFactoryByName (const juce::String& name);
    bool loadDefault();
    bool loadPresetFromFile (const juce::File& file);
    bool loadUserPreset (const juce::String& name);
    void step (int delta);
    PresetFile capturePreset() const;
    int saveUserPreset (const juce::String& name, const PresetMeta& meta, bool overwrite);
    int saveCurrentUserPreset();
    bool savePresetToFile (const juce::File& file);
    bool updatePresetMeta (const juce::String& name, const PresetMeta& meta);
    bool renameUserPreset (const juce::String& oldName, const juce::String& newName);
    bool removeUserPreset (const juce::String& name);

    // Host program interface (setCurrentProgram may come from any thread).
    int getNumPrograms() const;
    int getCurrentProgram() const noexcept { return currentProgram.load(); }
    void setCurrentProgram (int index);
    juce::String getProgramName (int index) const;

    // --- undo/redo and A/B slots
    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;
    void selectSlot (int slot);
    void copySlotToOther();
    int getCurrentSlot() const;
    juce::String copyLabel() const;

    // --- host state
    void getState (juce::MemoryBlock& destination);
    void setState (const void* data, int sizeInBytes);
    void setUiScale (float scale);
    float getUiScale() const noexcept { return uiSize.load(); }

    // For tests and the editor: the slots as stored now.
    AbSlot getSlot (int index) const;
    bool isMuting() const noexcept { return muting; }

    juce::ChangeBroadcaster changes;

private:
    class IdentityAction;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override;
    void timerCallback() override;
    void handleAsyncUpdate() override;

    void load (const Target& target);
    void applyLoad (const Target& target);
    std::optional<Target> findStepTarget (int delta) const;
    void startNewTransaction();
    void flushParameterValues();
    void applyTarget (const Target& target, const PresetIdentity& newIdentity, const juce::String& transactionName);
    void syncTreeFromParameters();
    void stepHistory (bool forward);
    AbSlot captureSlot() const;
    void takePendingProgram();
    void finishMute();
    static bool onMessageThread();

    // Every parameter of the processor with a range, in host order (the preset-neutral ones too).
    template <typename Function>
    void forEachRangedParameter (Function&& function)
    {
        for (auto* p : apvts.processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                function (*ranged);
    }

    KrobProcessor& processor;
    juce::AudioProcessorValueTreeState& apvts;
    juce::UndoManager& undoManager;
    juce::Identifier stateType;

public:
    MidiLearnMap midiLearn;
    ChangeMuteRamp ramp;

private:
    juce::CriticalSection lock;
    PresetIdentity identity;
    AbSlot slots[2];
    juce::ValueTree restoredState;
    std::deque<std::function<void()>> queue;
    std::atomic<int> currentProgram { 0 };
    std::atomic<int> pendingProgram { -1 };
    std::atomic<float> uiSize { 0.0f };
    std::atomic<bool> applying { false };
    std::atomic<int> gestureDepth { 0 };
    bool muting = false;
    uint32_t awaitedGeneration = 0;
    double muteStartMs = 0.0;
    std::atomic<double> lastBlockStartMs { -1.0e12 };
    std::atomic<double> blockMs { 0.0 };
    std::atomic<bool> audioBypassed { false };
    std::atomic<float>* bypassValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE (Platform)
    JUCE_DECLARE_NON_MOVEABLE (Platform)
};
} // namespace solbrak
