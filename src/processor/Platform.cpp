#include "processor/Platform.h"

#include "presets/FactoryPresets.h"
#include "processor/MessageThread.h"
#include "processor/PlatformIdentityAction.h"
#include "processor/PresetValues.h"
#include "processor/RangedParameters.h"

#include <utility>

namespace solbrak
{
Platform::Platform (juce::AudioProcessor& p, juce::AudioProcessorValueTreeState& tree, juce::UndoManager& um,
                    std::function<double()> preparedSampleRate)
    : processor (p),
      apvts (tree),
      undoManager (um),
      midiLearn (p),
      undoSteps (tree, um),
      hostState (p, tree),
      protocol (p, std::move (preparedSampleRate))
{
    processor.addListener (this);
    midiLearn.mapEdited = [this] { userChanged(); };
    undoManager.clearUndoHistory();
    protocol.everyTick = [this] { everyTick(); };
}

Platform::~Platform()
{
    protocol.stop();
    cancelPendingUpdate();
    processor.removeListener (this);
    undoManager.clearUndoHistory();
    protocol.dropQueued(); // queued changes die with the instance, unrun
}

void Platform::everyTick()
{
    {
        // Controller moves join the open undo step instead of opening one each.
        const UndoSteps::Applying applying (undoSteps);
        midiLearn.applyPending();
    }
    if (! protocol.isMuting())
        undoSteps.limitOpenStep();
    takeWaitingStep();
}

// ---------------------------------------------------------------------------------------------
void Platform::userChanged()
{
    if (hostMadeDepth > 0 || applyingHostProgram || ! onMessageThread())
        return;
    if (oneChangeDepth > 0)
    {
        oneChangeToTell = true;
        return;
    }
    // Hosts that take no parameter event as a change to save (one not automatable, or any at
    // all) still see the project modified.
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
}

Platform::OneChange::~OneChange()
{
    if (--platform.oneChangeDepth == 0 && std::exchange (platform.oneChangeToTell, false))
        platform.userChanged();
}

void Platform::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int)
{
    undoSteps.gestureEnded();
    // Gestures come from the editor alone (hosts set values without them), and those a preset,
    // a slot or a controller move is applied with belong to that step.
    if (! undoSteps.gestureOpen() && ! undoSteps.isApplying())
        userChanged();
}

void Platform::beginAudioBlock (const juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, bool bypassed) noexcept
{
    midiLearn.scanMidi (midi);
    protocol.beginAudioBlock (buffer.getNumSamples(), bypassed);
}

void Platform::endAudioBlock (juce::AudioBuffer<float>& buffer, int numChannels, int latencySamples) noexcept
{
    protocol.endAudioBlock (buffer.getArrayOfWritePointers(), numChannels, buffer.getNumSamples(), latencySamples);
}

// ---------------------------------------------------------------------------------------------
void Platform::applyTarget (const Target& target, const PresetIdentity& newIdentity, const juce::String& transactionName)
{
    const OneChange change (*this);
    userChanged();
    undoSteps.startNewTransaction();
    undoManager.beginNewTransaction (transactionName);

    {
        const UndoSteps::Applying applying (undoSteps);

        PresetIdentity before;
        {
            const juce::ScopedLock sl (lock);
            before = identity;
        }
        if (before != newIdentity)
            undoManager.perform (new IdentityAction (*this, before, newIdentity));

        applyPresetValues (apvts, target.values);
    }

    undoSteps.startNewTransaction();
}

void Platform::syncTreeFromParameters()
{
    forEachRangedParameter (processor, [this] (juce::RangedAudioParameter& param)
    {
        const auto& range = param.getNormalisableRange();
        const float plain = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, param.getValue())));
        auto child = apvts.state.getChildWithProperty ("id", param.getParameterID());
        if (child.isValid() && child.hasProperty ("value")
            && ! juce::approximatelyEqual ((float) child.getProperty ("value"), plain))
            child.setProperty ("value", plain, nullptr);
    });
}

// ---------------------------------------------------------------------------------------------
void Platform::getState (juce::MemoryBlock& destination)
{
    // One copy of the identity, so the name and the file belong to the same preset.
    const auto id = getCurrentPreset();
    const auto loaded = id.bank == PresetBank::user ? loadedFileOf (id.name) : std::nullopt;
    hostState.write (destination, id, loaded.has_value() ? presetFileStem (loaded->path) : std::string(), midiLearn.toTree());
}

bool Platform::setState (const void* data, int sizeInBytes)
{
    auto document = hostState.read (data, sizeInBytes);
    if (! document.has_value())
        return false;

    // A program the host chose before the restore belongs to the state the restore replaces.
    cancelPendingUpdate();
    pendingProgram.store (-1);

    midiLearn.fromTree (document->midiMap);

    // Neither the changes still waiting for a fade nor the slots belong to the restored state.
    protocol.dropQueued();
    {
        const juce::ScopedLock sl (lock);
        slots[0] = AbSlot();
        slots[1] = AbSlot();
    }

    hostState.restoreParameters (document->parameters);

    {
        const juce::ScopedLock sl (lock);
        identity = { document->presetName, document->bank, 0 };
        loadedUserPresets.clear();
    }
    // The file is looked at when it is needed, never inside the host's call; a state of an
    // earlier version names only the preset.
    if (document->bank == PresetBank::user)
        rememberLoaded (document->presetName, LoadedPresetFile { presetPathOfStem (document->presetFile), std::nullopt, false, 0, {} });
    currentProgram.store (document->bank == PresetBank::factory ? std::max (factoryPresetIndex (document->presetName), 0) : 0);
    changes.sendChangeMessage();

    if (messageThreadHeld())
    {
        undoSteps.restart();
        protocol.endMute();
    }

    // A VST3 host reads every parameter and the program back on its own thread right after a
    // restore; JUCE's wrapper would answer this notice later, from a thread the host does not
    // expect, for news it already has. Other hosts learn of the restore only through it.
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_VST3)
        processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
    return true;
}
} // namespace solbrak
