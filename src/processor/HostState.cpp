#include "processor/HostState.h"

#include "parameters/ParameterTable.h"
#include "presets/LoadedPreset.h"
#include "presets/PresetFiles.h"
#include "processor/HostStateDocument.h"
#include "processor/MidiLearnMap.h"
#include "processor/RangedParameters.h"
#include "readers/HostStateCap.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace solbrak
{
namespace
{
constexpr int stateVersion = 1;
constexpr float minUiScale = 0.75f;
constexpr float maxUiScale = 2.0f;
// A restored value whose normalised position is this close to the parameter's is still its value.
constexpr float sameValue = 1.0e-6f;

constexpr size_t longestParameterId()
{
    size_t longest = 0;
    for (const auto& info : parameterTable)
        longest = std::max (longest, std::string_view (info.id).size());
    return longest;
}

// The longest block write() gives the host. JUCE's writer spends at most ten bytes on a character
// ("&#4194303;", the largest its decoder yields) and writes on one line; the markup is counted
// with room to spare. The texts that come from outside are bounded: the preset name to
// maxPresetNameChars characters, every value text (a known parameter's restored text, a carried
// value's id and value) to maxCarriedTextChars. The MIDI map holds table ids only, none longer
// than 16 characters (11 today, which the constant takes).
//   header and framing:   "VC2!", length, NUL, the XML declaration        64
//   root:                 markup and a scale of 32 characters             128 + 250 * 10 = 2,628
//   the preset's file:    markup and its name's bytes as hex digits      16 + 255 * 2 = 526
//   known values:         38 * (markup 32 + id 16 + value 64 * 10)        = 26,144
//   carried values:       256 * (markup 32 + 2 * 64 * 10)                 = 335,872
//   MIDI map:             markup 16 + 120 * (markup 32 + cc 3 + id 16)   = 6,136
// in all at most 372 kB, about a third of what the reader takes.
constexpr size_t maxCharacterBytes = 10;
constexpr size_t maxFileNameBytes = 255;
constexpr size_t elementMarkup = 32; // <PARAM id="" value=""/> is 23, <CC cc="" param=""/> 20
constexpr size_t worstCaseBytes =
    64 + (128 + (size_t) maxPresetNameChars * maxCharacterBytes) + (16 + 2 * maxFileNameBytes)
    + (size_t) numParameters * (elementMarkup + longestParameterId() + HostState::maxCarriedTextChars * maxCharacterBytes)
    + (size_t) HostState::maxCarriedValues * (elementMarkup + 2 * HostState::maxCarriedTextChars * maxCharacterBytes)
    + 16 + (size_t) MidiLearnMap::learnableControllers * (elementMarkup + 3 + longestParameterId());
static_assert (longestParameterId() <= 16);
static_assert (worstCaseBytes < ivra::readers::maxHostStateTextBytes / 2, "a state written again must stay far inside the reader's cap");

float nearestNormalised (const juce::RangedAudioParameter& param, double value)
{
    const auto& range = param.getNormalisableRange();
    return range.convertTo0to1 (range.snapToLegalValue ((float) value));
}
} // namespace

const size_t HostState::worstCaseBlockBytes = worstCaseBytes;

HostState::HostState (juce::AudioProcessor& p, juce::AudioProcessorValueTreeState& tree)
    : processor (p), apvts (tree), stateType (tree.state.getType())
{
}

void HostState::setUiScale (float scale)
{
    uiSize.exchange (scale > 0.0f ? juce::jlimit (minUiScale, maxUiScale, scale) : 0.0f);
}

void HostState::write (juce::MemoryBlock& destination, const PresetIdentity& identity, const std::string& presetFile,
                       const juce::ValueTree& midiMap) const
{
    juce::ValueTree restored;
    {
        const juce::ScopedLock sl (lock);
        restored = restoredState;
    }

    juce::ValueTree root (stateType);
    root.setProperty ("stateVersion", stateVersion, nullptr);
    root.setProperty ("presetName", boundedPresetName (identity.name), nullptr);
    root.setProperty ("presetBank", bankName (identity.bank), nullptr);
    if (identity.bank == PresetBank::user && ! presetFile.empty() && presetFile.size() <= maxFileNameBytes)
        root.setProperty ("presetFile", hexOfFileName (presetFile), nullptr);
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
    document.presetName = tree.hasProperty ("presetName") ? boundedPresetName (tree.getProperty ("presetName").toString()) : juce::String ("Init");
    document.bank = bankFromName (tree.getProperty ("presetBank").toString());
    document.presetFile = fileNameOfHex (tree.getProperty ("presetFile").toString());

    const double scale = tree.hasProperty ("uiSize") ? (double) tree.getProperty ("uiSize") : 0.0;
    if (scale > 0.0)
        setUiScale ((float) scale);

    document.midiMap = tree.getChildWithName ("MIDI");
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).hasType ("MIDI"))
            tree.removeChild (i, nullptr);

    for (auto prop : { "stateVersion", "presetName", "presetBank", "presetFile", "uiSize" })
        tree.removeProperty (prop, nullptr);

    juce::StringArray known;
    forEachRangedParameter (processor, [&] (juce::RangedAudioParameter& param)
    {
        known.add (param.getParameterID());
        auto child = tree.getChildWithProperty ("id", param.getParameterID());
        if (! child.isValid() || ! child.hasProperty ("value"))
            return;
        const auto text = child.getProperty ("value").toString();
        const double v = text.getDoubleValue();
        const auto& range = param.getNormalisableRange();
        if (! std::isfinite (v))
            child.removeProperty ("value", nullptr);
        else if (v < range.start)
            child.setProperty ("value", (double) range.start, nullptr);
        else if (v > range.end)
            child.setProperty ("value", (double) range.end, nullptr);
        else if (text.length() > maxCarriedTextChars)
            child.setProperty ("value", v, nullptr);
    });

    int carried = 0;
    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto child = tree.getChild (i);
        if (! child.hasType ("PARAM") || known.contains (child.getProperty ("id").toString()))
            continue;
        if (carried < maxCarriedValues && child.getProperty ("id").toString().length() <= maxCarriedTextChars
            && child.getProperty ("value").toString().length() <= maxCarriedTextChars)
            ++carried;
        else
            tree.removeChild (i--, nullptr);
    }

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
