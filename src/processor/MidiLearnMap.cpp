/*
 * Maps MIDI controller numbers to parameter indices and carries controller values from the audio
 * thread to the message thread through per-controller atomics. Each ccMap slot holds a parameter
 * index, or -1 when the controller is unmapped. scanMidi writes a value into pending and then
 * raises flags; applyPending clears each raised flag, reads the value and sets the parameter
 * inside a change gesture. A learn is armed by storing an index in learnTarget, and the next
 * learnable controller message takes it. toTree and fromTree save and restore the map by parameter
 * ID, so it still holds if parameter indices shift.
 */
#include "processor/MidiLearnMap.h"

namespace solbrak
{
namespace
{
const juce::Identifier midiType { "MIDI" };
const juce::Identifier ccType { "CC" };
const juce::Identifier ccProperty { "cc" };
const juce::Identifier paramProperty { "param" };

// "cc" as an int, -1 when missing; a number too large for an int reads as -1 rather than wrapping.
int controllerNumber (const juce::var& value)
{
    // A double inside (-2, 1000) is truncated toward zero, so 12.7 reads as 12; anything outside
    // reads as -1, and fromTree's range check rejects it.
    if (value.isDouble())
    {
        const double d = (double) value;
        return (d > -2.0 && d < 1000.0) ? (int) d : -1;
    }
    return value.isVoid() ? -1 : (int) value;
}
} // namespace

MidiLearnMap::MidiLearnMap (juce::AudioProcessor& owner) : processor (owner)
{
    // Every controller starts unmapped, with no value waiting.
    for (int c = 0; c < numControllers; ++c)
    {
        ccMap[c].store (-1);
        pending[c].store (0.0f);
        flags[c].store (0);
    }
}

int MidiLearnMap::parameterCount() const
{
    return processor.getParameters().size();
}

juce::AudioProcessorParameter* MidiLearnMap::parameterAt (int index) const
{
    // The unsigned compare also rejects negative indices, so an unmapped slot's -1 yields nullptr.
    if ((unsigned) index >= (unsigned) parameterCount())
        return nullptr;
    return processor.getParameters()[index];
}

juce::String MidiLearnMap::parameterIdAt (int index) const
{
    // A parameter without an ID yields an empty string, which callers treat as no parameter.
    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameterAt (index)))
        return withId->paramID;
    return {};
}

int MidiLearnMap::indexOfParameter (const juce::String& id) const
{
    if (id.isEmpty())
        return -1;
    const int count = parameterCount();
    // A linear search by ID; -1 when no parameter has it.
    for (int i = 0; i < count; ++i)
        if (parameterIdAt (i) == id)
            return i;
    return -1;
}

std::vector<std::pair<int, juce::String>> MidiLearnMap::getMappings() const
{
    std::vector<std::pair<int, juce::String>> result;
    // The result is ordered by controller number; unmapped slots and indices past the list give
    // empty IDs and are left out.
    for (int c = 0; c < numControllers; ++c)
    {
        const auto id = parameterIdAt (ccMap[c].load());
        if (id.isNotEmpty())
            result.emplace_back (c, id);
    }
    return result;
}

int MidiLearnMap::ccOf (const juce::String& id) const
{
    const int index = indexOfParameter (id);
    if (index < 0)
        return -1;
    // Returns the lowest-numbered controller that names the parameter.
    for (int c = 0; c < numControllers; ++c)
        if (ccMap[c].load() == index)
            return c;
    return -1;
}

juce::String MidiLearnMap::learnTargetId() const
{
    const int target = learnTarget.load();
    return target >= 0 ? parameterIdAt (target) : juce::String();
}

void MidiLearnMap::arm (const juce::String& id)
{
    const int index = indexOfParameter (id);
    if (index < 0)
        return;
    // Arming replaces any earlier target; the next controller below 120 that scanMidi sees takes
    // it.
    learnTarget.store (index);
    changes.sendChangeMessage();
}

void MidiLearnMap::cancelLearn()
{
    // The notice goes out only when a learn was actually armed.
    if (learnTarget.exchange (-1) >= 0)
        changes.sendChangeMessage();
}

void MidiLearnMap::forget (const juce::String& id)
{
    const int index = indexOfParameter (id);
    if (index < 0)
        return;
    // Compare-and-swap, so a slot the audio thread has just handed to another parameter is left alone.
    for (int c = 0; c < numControllers; ++c)
    {
        // Reset on every pass, because a failed compare_exchange writes the slot's current value
        // into expected. The loop stops at the first slot it clears.
        auto expected = (std::int32_t) index;
        if (ccMap[c].compare_exchange_strong (expected, -1))
        {
            changes.sendChangeMessage();
            if (mapEdited)
                mapEdited();
            return;
        }
    }
}

void MidiLearnMap::clearAll()
{
    for (auto& slot : ccMap)
        slot.store (-1);
    learnTarget.store (-1);
    changes.sendChangeMessage();
    if (mapEdited)
        mapEdited();
}

void MidiLearnMap::releaseParameter (int index) noexcept
{
    for (auto& slot : ccMap)
    {
        auto expected = (std::int32_t) index;
        // Reloaded on every pass for the same reason as in forget; slots naming other parameters
        // keep their value.
        slot.compare_exchange_strong (expected, -1);
    }
}

void MidiLearnMap::scanMidi (const juce::MidiBuffer& midi) noexcept
{
    for (const auto event : midi)
    {
        // Only three-byte control changes (status 0xB0 to 0xBF, any channel) carry a controller
        // and a value.
        if (event.numBytes < 3)
            continue;
        const auto* bytes = event.data;
        if ((bytes[0] & 0xF0) != 0xB0)
            continue;
        const int c = bytes[1] & 0x7F;
        if (c >= learnableControllers)
            continue;

        if (learnTarget.load() >= 0)
        {
            // Only one side can take the target: a cancel on the message thread and this exchange never both win.
            const int target = learnTarget.exchange (-1);
            if (target >= 0)
            {
                // Releasing first leaves the parameter on this controller alone; the exchange
                // overwrites whatever parameter the controller held before.
                releaseParameter (target);
                ccMap[c].exchange (target);
                mapChanged.store (true);
            }
        }

        // Example: value 64 is stored as 64/127 ≈ 0.504. A later message for the same controller
        // in this block overwrites it, so only the last one is applied.
        if (ccMap[c].load() >= 0)
        {
            // The value goes first; the flag publishes it.
            pending[c].store ((float) (bytes[2] & 0x7F) / 127.0f);
            flags[c].store (1);
        }
    }
}

int MidiLearnMap::applyPending()
{
    int count = 0;
    for (int c = 0; c < numControllers; ++c)
    {
        // The flag is cleared before the value is read, so a value stored after this point raises
        // the flag again and is applied on the next call.
        if (flags[c].exchange (0) == 0)
            continue;
        auto* param = parameterAt (ccMap[c].load());
        if (param == nullptr)
            continue;

        const float v = pending[c].load();
        float n = v;
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
        {
            // Snap to a legal value, so a choice or switch jumps between its values.
            const auto& range = ranged->getNormalisableRange();
            // Example: a choice spanning 0..2 receives v = 0.504, which becomes 1.008, snaps to 1
            // and goes back to 0.5.
            n = range.convertTo0to1 (range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, v))));
        }

        // An unchanged value opens no gesture and is not counted.
        if (! juce::approximatelyEqual (param->getValue(), n))
        {
            param->beginChangeGesture();
            param->setValueNotifyingHost (n);
            param->endChangeGesture();
            ++count;
        }
    }

    // The notice goes out once per call, however many learns finished since the last one.
    if (mapChanged.exchange (false))
    {
        changes.sendChangeMessage();
        if (mapEdited)
            mapEdited();
    }
    return count;
}

juce::ValueTree MidiLearnMap::toTree() const
{
    juce::ValueTree tree (midiType);
    for (const auto& [c, id] : getMappings())
    {
        juce::ValueTree child (ccType);
        child.setProperty (ccProperty, c, nullptr);
        child.setProperty (paramProperty, id, nullptr);
        tree.appendChild (child, nullptr);
    }
    return tree;
}

void MidiLearnMap::fromTree (const juce::ValueTree& tree)
{
    // Existing mappings and any armed learn are dropped, so an empty tree leaves the map empty.
    for (auto& slot : ccMap)
        slot.store (-1);
    learnTarget.store (-1);

    for (const auto& child : tree)
    {
        const int c = controllerNumber (child.getProperty (ccProperty));
        const int index = indexOfParameter (child.getProperty (paramProperty).toString());
        // Rejects -1, controllers 120 and above, and IDs that match no parameter.
        if ((unsigned) c >= (unsigned) learnableControllers || index < 0)
            continue;
        // A later child wins both its controller and its parameter.
        releaseParameter (index);
        ccMap[c].store (index);
    }

    // mapEdited is not called, so a map read from a state is not reported as a user edit.
    changes.sendChangeMessage();
}
} // namespace solbrak
