#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "presets/LoadedPreset.h"
#include "presets/PresetFiles.h"
#include "processor/ChangeProtocol.h"
#include "processor/HostState.h"
#include "processor/MidiLearnMap.h"
#include "processor/PresetIdentity.h"
#include "processor/UndoSteps.h"

#include <atomic>
#include <functional>
#include <optional>

namespace solbrak
{
// Everything about an instance's state that is not a parameter or DSP: preset identity and loading,
// undo steps and A/B slots, MIDI learn, host state, and the click-free change protocol that lets
// the message thread swap settings behind a short fade while audio runs. It needs of its processor
// only what any juce::AudioProcessor offers, the parameter tree, the undo manager and the rate the
// processor was prepared at.
class Platform : private juce::AudioProcessorListener,
                 private juce::AsyncUpdater
{
public:
    struct Target
    {
        juce::NamedValueSet values;
        juce::String name;
        PresetBank bank = PresetBank::factory;
    };

    Platform (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& apvts, juce::UndoManager& undoManager,
              std::function<double()> preparedSampleRate);
    ~Platform() override;

    // --- click-free change protocol (message thread, except where marked)
    void runWithMute (std::function<void()> action, bool mayMute) { protocol.runWithMute (std::move (action), mayMute); }
    void commitPending() { protocol.commitPending(); }
    bool audioIsRunning() const { return protocol.audioIsRunning(); }
    bool isMuting() const noexcept { return protocol.isMuting(); }
    const ChangeProtocol& getChangeProtocol() const noexcept { return protocol; }

    // Audio thread: the first step of every block, and the last of an unbypassed one (the fade of
    // a change under way, on the first numChannels channels).
    void beginAudioBlock (const juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, bool bypassed) noexcept;
    void endAudioBlock (juce::AudioBuffer<float>& buffer, int numChannels, int latencySamples) noexcept;

    // --- preset identity, loading and saving
    PresetIdentity getCurrentPreset() const;
    int getCurrentBank() const;
    juce::String getCurrentPresetName() const;
    void applyIdentity (const PresetIdentity& id, bool notifyHost);
    bool loadFactory (int index, bool addToRecent);
    bool loadFactoryByName (const juce::String& name);
    bool loadDefault();
    bool loadPresetFromFile (const juce::File& file);
    // A load that fails changes nothing and says why through why, when given.
    bool loadUserPreset (const juce::String& name, PresetReadProblem* why = nullptr);
    void step (int delta);
    PresetFile capturePreset() const;
    // A save that fails (presetWriteFailed) says why through why, when given.
    int saveUserPreset (const juce::String& name, const PresetMeta& meta, bool overwrite, ivra::readers::WriteProblem* why = nullptr);
    // SAVE: writes over the loaded user preset while its file is the one this instance loaded or
    // last saved (followed where it was renamed); presetChangedElsewhere when its name now holds
    // another file or the file changed, unless replaceChanged; presetGoneElsewhere when it is gone.
    int saveCurrentUserPreset (ivra::readers::WriteProblem* why = nullptr, bool replaceChanged = false);
    // The path of the loaded user preset's file as this instance knows it; empty when it knows none.
    std::string loadedPresetPath() const;
    // Follows the loaded user preset's file where another instance or process renamed it: the
    // identity takes the name the file has now. True when the name changed. Message thread.
    bool followLoadedPreset (bool readFolderNow = false);
    bool savePresetToFile (const juce::File& file);
    // Each says what became of the change, the reason when it did not happen and whether the
    // favourites and recent lists followed it.
    PresetChange updatePresetMeta (const juce::String& name, const PresetMeta& meta);
    PresetChange renameUserPreset (const juce::String& oldName, const juce::String& newName);
    // forGood deletes instead of moving to the trash: only on the user's say, after the trash could not take it.
    PresetChange removeUserPreset (const juce::String& name, bool forGood = false);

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
    AbSlot getSlot (int index) const; // the slot as stored now

    // --- host state
    void getState (juce::MemoryBlock& destination);
    // False when the block is refused, which changes nothing.
    bool setState (const void* data, int sizeInBytes);
    void setUiScale (float scale) { hostState.setUiScale (scale); }
    float getUiScale() const noexcept { return hostState.getUiScale(); }

    // --- MIDI learn: the editor's menus and the panel arm, list and forget controllers here.
    MidiLearnMap& getMidiLearn() noexcept { return midiLearn; }

    // --- changes the user made (message thread)
    // Every change made in the editor ends here, and the host hears of it once, as a change of
    // state it must save: a parameter gesture when its last one ends, a preset-level step when it
    // is done, however many values it moved. Changes the host made itself (automation, a state or
    // a program it chose, what the processor does in answer) are news to nobody.
    void userChanged();
    // While one lives, the changes under way were the host's doing and tell the host nothing.
    class HostMadeChange
    {
    public:
        explicit HostMadeChange (Platform& p) : platform (p) { ++platform.hostMadeDepth; }
        ~HostMadeChange() { --platform.hostMadeDepth; }
        HostMadeChange (const HostMadeChange&) = delete;
        HostMadeChange& operator= (const HostMadeChange&) = delete;

    private:
        Platform& platform;
    };
    // One user change made of several steps: what the steps tell is told once, at the end.
    class OneChange
    {
    public:
        explicit OneChange (Platform& p) : platform (p) { ++platform.oneChangeDepth; }
        ~OneChange();
        OneChange (const OneChange&) = delete;
        OneChange& operator= (const OneChange&) = delete;

    private:
        Platform& platform;
    };

    // Identity changes, preset file changes and state restores; the editor listens.
    juce::ChangeBroadcaster changes;

private:
    class IdentityAction;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { undoSteps.gestureBegan(); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override;
    void handleAsyncUpdate() override;

    void everyTick();
    void load (const Target& target, bool hostProgram = false);
    static Target factoryTarget (int index);
    void applyLoad (const Target& target);
    // Where a step from the loaded preset goes: a preset (with its values when asked for), nowhere,
    // or not known until the preset cache has read more of the folder (later).
    struct StepTarget
    {
        std::optional<Target> target;
        bool later = false;
        juce::uint64 listing = 0; // the version of the cache's listing the answer came from
    };
    StepTarget findStepTarget (int delta, bool withValues) const;
    void applyStep (int delta);
    void takeWaitingStep();
    void applyTarget (const Target& target, const PresetIdentity& newIdentity, const juce::String& transactionName);
    void syncTreeFromParameters();
    void stepHistory (bool forward);
    AbSlot captureSlot() const;
    void takePendingProgram();

    // The user preset files this instance loaded or saved, by the name they were loaded under.
    struct LoadedUserPreset
    {
        juce::String name;
        LoadedPresetFile file;
    };
    void rememberLoaded (const juce::String& name, const LoadedPresetFile& file);
    std::optional<LoadedPresetFile> loadedFileOf (const juce::String& name) const;
    void renameLoaded (const juce::String& oldName, const juce::String& newName);
    // Where the loaded user preset's file is now, following a rename; empty for other presets.
    std::optional<LoadedPresetWhereabouts> locateLoaded (bool readFolderNow);

    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& apvts;
    juce::UndoManager& undoManager;

    MidiLearnMap midiLearn;
    UndoSteps undoSteps;
    HostState hostState;

    // Guards the identity and the A/B slots, which switch together; re-entrant, and never held
    // while a queued change, a file operation or a parameter change runs.
    juce::CriticalSection lock;
    PresetIdentity identity;
    AbSlot slots[2];
    std::vector<LoadedUserPreset> loadedUserPresets; // newest first, a few

    std::atomic<int> currentProgram { 0 };
    std::atomic<int> pendingProgram { -1 };
    // Message thread: a program the host chose is being applied.
    bool applyingHostProgram = false;
    // Message thread: how deep inside host-made changes and one-change scopes the caller is, and
    // whether the open one-change scope has something to tell.
    int hostMadeDepth = 0;
    int oneChangeDepth = 0;
    bool oneChangeToTell = false;
    // Message thread: the steps asked for before the preset cache had read where they go, and the
    // listing they last waited on; a load of another preset drops them.
    int waitingStep = 0;
    juce::uint64 waitingStepListing = 0;

    // Last, so that it stops ticking before anything its ticks touch goes.
    ChangeProtocol protocol;

    JUCE_DECLARE_NON_COPYABLE (Platform)
    JUCE_DECLARE_NON_MOVEABLE (Platform)
};
} // namespace solbrak
