/*
 * Saves and restores the plugin state as XML packed into a binary block. getState writes the
 * preset identity, the UI scale, one PARAM child per ranged parameter and the MIDI-learn tree.
 * setState reverses this: it validates the block, takes out the MIDI and header data, clamps
 * values to their ranges, keeps a copy for later saves, applies the tree to apvts and reports the
 * values to the host. Both hold `lock` only while touching restoredState, identity, queue or
 * slots.
 */
#include "processor/Platform.h"

#include "presets/FactoryPresets.h"
#include "processor/KrobProcessor.h"

#include <cmath>

namespace solbrak
{
namespace
{
float nearestNormalised (const juce::RangedAudioParameter& param, double value)
{
    const auto& range = param.getNormalisableRange();
    // Snapping before normalising lets a stored plain value be compared with a parameter's current
    // normalised value.
    return range.convertTo0to1 (range.snapToLegalValue ((float) value));
}
} // namespace

void Platform::setUiScale (float scale)
{
    // A non-positive scale is stored as 0, meaning unset, and getState then leaves uiSize out; for
    // example 3.0 becomes 2.0 and -1 becomes 0.
    uiSize.exchange (scale > 0.0f ? juce::jlimit (0.75f, 2.0f, scale) : 0.0f);
}

void Platform::getState (juce::MemoryBlock& destination)
{
    juce::ValueTree restored;
    {
        const juce::ScopedLock sl (lock);
        // The snapshot is copied under the lock so the rest of the save works without holding it.
        restored = restoredState;
    }
    const auto id = getCurrentPreset();

    juce::ValueTree root (stateType);
    root.setProperty ("stateVersion", 1, nullptr);
    root.setProperty ("presetName", id.name, nullptr);
    root.setProperty ("presetBank", bankName (id.bank), nullptr);
    if (const float scale = uiSize.load(); scale > 0.0f)
        root.setProperty ("uiSize", (double) scale, nullptr);

    juce::StringArray written;
    forEachRangedParameter ([&] (juce::RangedAudioParameter& param)
    {
        const auto paramId = param.getParameterID();
        written.add (paramId);
        const float n = param.getValue();

        juce::ValueTree child ("PARAM");
        child.setProperty ("id", paramId, nullptr);

        // A restored value's exact text survives save cycles while the parameter still holds it.
        const auto old = restored.getChildWithProperty ("id", paramId);
        // A match within 1e-6 of normalised value keeps the old text; otherwise the current value
        // is written as a plain value.
        if (old.isValid() && old.hasType ("PARAM") && old.hasProperty ("value")
            && std::abs (nearestNormalised (param, (double) old.getProperty ("value")) - n) <= 1.0e-6f)
            child.setProperty ("value", old.getProperty ("value"), nullptr);
        else
            child.setProperty ("value", (double) param.convertFrom0to1 (n), nullptr);
        root.appendChild (child, nullptr);
    });

    // PARAM children from the restored block whose id no current parameter wrote are carried
    // forward unchanged.
    for (const auto& child : restored)
        if (child.hasType ("PARAM") && ! written.contains (child.getProperty ("id").toString()))
            root.appendChild (child.createCopy(), nullptr);

    root.appendChild (midiLearn.toTree(), nullptr);

    if (auto xml = root.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

void Platform::setState (const void* data, int sizeInBytes)
{
    // Dropping any queued host program change stops it from overriding the state being restored.
    cancelPendingUpdate();
    pendingProgram.store (-1);

    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (stateType.toString()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    // A block with no presetName is treated as Init.
    const juce::String name = tree.hasProperty ("presetName") ? tree.getProperty ("presetName").toString() : juce::String ("Init");
    const PresetBank bank = bankFromName (tree.getProperty ("presetBank").toString());

    const double scale = tree.hasProperty ("uiSize") ? (double) tree.getProperty ("uiSize") : 0.0;
    if (scale > 0.0)
        setUiScale ((float) scale);

    midiLearn.fromTree (tree.getChildWithName ("MIDI"));
    // Walking backwards keeps the indices of children not yet visited valid while removing.
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).hasType ("MIDI"))
            tree.removeChild (i, nullptr);

    for (auto prop : { "stateVersion", "presetName", "presetBank", "uiSize" })
        tree.removeProperty (prop, nullptr);

    forEachRangedParameter ([&] (juce::RangedAudioParameter& param)
    {
        auto child = tree.getChildWithProperty ("id", param.getParameterID());
        if (! child.isValid() || ! child.hasProperty ("value"))
            return;
        // Non-finite values are dropped, and values out of range are clamped; with a range of 0 to
        // 10, a value of 12 becomes 10.
        const double v = child.getProperty ("value").toString().getDoubleValue();
        const auto& range = param.getNormalisableRange();
        if (! std::isfinite (v))
            child.removeProperty ("value", nullptr);
        else if (v < range.start)
            child.setProperty ("value", (double) range.start, nullptr);
        else if (v > range.end)
            child.setProperty ("value", (double) range.end, nullptr);
    });

    {
        const juce::ScopedLock sl (lock);
        queue.clear();
        slots[0] = AbSlot();
        slots[1] = AbSlot();
        // The copy is taken before missing parameters are added, so it holds only what the block
        // itself contained.
        restoredState = tree.createCopy();
    }

    // This framework version would reset a parameter that has no child to its default; a block
    // that does not mention a parameter leaves it where it is.
    forEachRangedParameter ([&] (juce::RangedAudioParameter& param)
    {
        if (tree.getChildWithProperty ("id", param.getParameterID()).isValid())
            return;
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", param.getParameterID(), nullptr);
        child.setProperty ("value", (double) param.convertFrom0to1 (param.getValue()), nullptr);
        tree.appendChild (child, nullptr);
    });

    // By this point every parameter has a child, so replacing the state moves only the ones the
    // block named.
    apvts.replaceState (tree);

    // Hosts and validators read parameters back straight after a restore.
    forEachRangedParameter ([&] (juce::RangedAudioParameter& param)
    {
        const auto child = tree.getChildWithProperty ("id", param.getParameterID());
        if (! child.isValid() || ! child.hasProperty ("value"))
            return;
        const float n = nearestNormalised (param, (double) child.getProperty ("value"));
        // The host is notified only where the restored value differs from the current one.
        if (std::abs (n - param.getValue()) > 1.0e-6f)
            param.setValueNotifyingHost (n);
    });

    {
        const juce::ScopedLock sl (lock);
        identity = { name, bank, 0 };
    }
    // factoryPresetIndex can return a negative index for an unknown name, which is clamped to
    // program 0.
    currentProgram.store (bank == PresetBank::factory ? std::max (factoryPresetIndex (name), 0) : 0);
    changes.sendChangeMessage();

    // Flushing values, clearing undo history and ending a mute happen only on the message thread.
    if (onMessageThread())
    {
        flushParameterValues();
        undoManager.clearUndoHistory();
        if (muting)
            finishMute();
    }

    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
}
} // namespace solbrak
