#include "processor/HostState.h"

#include "processor/HostStateDocument.h"
#include "processor/RangedParameters.h"

#include <cmath>

namespace solbrak
{
namespace
{
constexpr int stateVersion = 1;
constexpr float minUiScale = 0.75f;
constexpr float maxUiScale = 2.0f;
// A restored value whose normalised position is this close to the parameter's is still its value.
constexpr float sameValue = 1.0e-6f;

float nearestNormalised (const juce::RangedAudioParameter& param, double value)
{
    const auto& range = param.getNormalisableRange();
    return range.convertTo0to1 (range.snapToLegalValue ((float) value));
}
} // namespace

HostState::HostState (juce::AudioProcessor& p, juce::AudioProcessorValueTreeState& tree)
    : processor (p), apvts (tree), stateType (tree.state.getType())
{
}

void HostState::setUiScale (float scale)
{
    uiSize.exchange (scale > 0.0f ? juce::jlimit (minUiScale, maxUiScale, scale) : 0.0f);
}

void HostState::write (juce::MemoryBlock& destination, const PresetIdentity& identity, const juce::ValueTree& midiMap) const
{
    juce::ValueTree restored;
    {
        const juce::ScopedLock sl (lock);
        restored = restoredState;
    }

    juce::ValueTree root (stateType);
    root.setProperty ("stateVersion", stateVersion, nullptr);
    root.setProperty ("presetName", identity.name, nullptr);
    root.setProperty ("presetBank", bankName (identity.bank), nullptr);
    if (const float scale = uiSize.load(); scale > 0.0f)
        root.setProperty ("uiSize", (double) scale, nullptr);

    juce::StringArray written;
    forEachRangedParameter (processor, [&] (juce::RangedAudioParameter& param)
    {
        const auto paramId = param.getParameterID();
        written.add (paramId);
        const float n = param.getValue();

        juce::ValueTree child ("PARAM");
        child.setProperty ("id", paramId, nullptr);

        const auto old = restored.getChildWithProperty ("id", paramId);
        if (old.isValid() && old.hasType ("PARAM") && old.hasProperty ("value")
            && std::abs (nearestNormalised (param, (double) old.getProperty ("value")) - n) <= sameValue)
            child.setProperty ("value", old.getProperty ("value"), nullptr);
        else
            child.setProperty ("value", (double) param.convertFrom0to1 (n), nullptr);
        root.appendChild (child, nullptr);
    });

    for (const auto& child : restored)
        if (child.hasType ("PARAM") && ! written.contains (child.getProperty ("id").toString()))
            root.appendChild (child.createCopy(), nullptr);

    root.appendChild (midiMap, nullptr);

    if (auto xml = root.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

std::optional<HostState::Document> HostState::read (const void* data, int sizeInBytes)
{
    const auto stored = readHostStateDocument (data, sizeInBytes, stateType);
    if (! stored.has_value())
        return std::nullopt;
    auto tree = *stored;

    Document document;
    document.presetName = tree.hasProperty ("presetName") ? tree.getProperty ("presetName").toString() : juce::String ("Init");
    document.bank = bankFromName (tree.getProperty ("presetBank").toString());

    const double scale = tree.hasProperty ("uiSize") ? (double) tree.getProperty ("uiSize") : 0.0;
    if (scale > 0.0)
        setUiScale ((float) scale);

    document.midiMap = tree.getChildWithName ("MIDI");
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).hasType ("MIDI"))
            tree.removeChild (i, nullptr);

    for (auto prop : { "stateVersion", "presetName", "presetBank", "uiSize" })
        tree.removeProperty (prop, nullptr);

    forEachRangedParameter (processor, [&] (juce::RangedAudioParameter& param)
    {
        auto child = tree.getChildWithProperty ("id", param.getParameterID());
        if (! child.isValid() || ! child.hasProperty ("value"))
            return;
        const double v = child.getProperty ("value").toString().getDoubleValue();
        const auto& range = param.getNormalisableRange();
        if (! std::isfinite (v))
            child.removeProperty ("value", nullptr);
        else if (v < range.start)
            child.setProperty ("value", (double) range.start, nullptr);
        else if (v > range.end)
            child.setProperty ("value", (double) range.end, nullptr);
    });

    document.parameters = tree;
    return document;
}

void HostState::restoreParameters (juce::ValueTree tree)
{
    {
        const juce::ScopedLock sl (lock);
        restoredState = tree.createCopy();
    }

    // This framework version would reset a parameter that has no child to its default; a block
    // that does not mention a parameter leaves it where it is.
    forEachRangedParameter (processor, [&] (juce::RangedAudioParameter& param)
    {
        if (tree.getChildWithProperty ("id", param.getParameterID()).isValid())
            return;
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", param.getParameterID(), nullptr);
        child.setProperty ("value", (double) param.convertFrom0to1 (param.getValue()), nullptr);
        tree.appendChild (child, nullptr);
    });

    apvts.replaceState (tree);

    // Hosts and validators read parameters back straight after a restore.
    forEachRangedParameter (processor, [&] (juce::RangedAudioParameter& param)
    {
        const auto child = tree.getChildWithProperty ("id", param.getParameterID());
        if (! child.isValid() || ! child.hasProperty ("value"))
            return;
        const float n = nearestNormalised (param, (double) child.getProperty ("value"));
        if (std::abs (n - param.getValue()) > sameValue)
            param.setValueNotifyingHost (n);
    });
}
} // namespace solbrak
