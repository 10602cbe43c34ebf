#include "processor/HostStateDocument.h"

#include "readers/HostStateCap.h"
#include "readers/SafeXml.h"

#include <cstddef>

namespace solbrak
{
namespace
{
// A state holds 38 values, a MIDI map of at most 120 entries and a few kilobytes of text; the
// limits leave room for values of parameters a later version adds, and refuse anything far
// beyond what a state can be.
constexpr ivra::readers::XmlLimits stateLimits {
    ivra::readers::maxHostStateTextBytes,
    3 + 8,       // root, MIDI, CC, plus a margin for what another writer may wrap around them
    64,          // attributes on one element: the root has five
    4096,        // elements: 38 values, 120 controllers and the MIDI element, many times over
};

const juce::Identifier paramType { "PARAM" };
const juce::Identifier midiType { "MIDI" };
const juce::Identifier ccType { "CC" };

const juce::Identifier rootAttributes[] { "stateVersion", "presetName", "presetBank", "presetFile", "uiSize" };
const juce::Identifier paramAttributes[] { "id", "value" };
const juce::Identifier ccAttributes[] { "cc", "param" };

// The element's attributes of these names, in document order; a repeated name keeps its first
// value, which is the one the framework's lookups find.
template <size_t count>
juce::ValueTree treeOf (const juce::Identifier& type, const ivra::readers::XmlNode& node, const juce::Identifier (&names)[count])
{
    juce::ValueTree tree (type);
    for (const auto& attribute : node.attributes)
        for (const auto& name : names)
            if (attribute.name == name.toString() && ! tree.hasProperty (name))
                tree.setProperty (name, attribute.value, nullptr);
    return tree;
}
} // namespace

std::optional<juce::ValueTree> readHostStateDocument (const void* data, int sizeInBytes, const juce::Identifier& rootType)
{
    if (sizeInBytes <= 0)
        return std::nullopt;

    const auto text = ivra::readers::textOfBinaryXmlBlock (data, (size_t) sizeInBytes);
    if (! text.has_value())
        return std::nullopt;

    const auto root = ivra::readers::readXml (text->data(), text->size(), stateLimits);
    if (! root.has_value() || ! root->tag.equalsIgnoreCase (rootType.toString()))
        return std::nullopt;

    auto tree = treeOf (rootType, *root, rootAttributes);
    for (const auto& child : root->children)
    {
        if (child.tag == paramType.toString())
        {
            tree.appendChild (treeOf (paramType, child, paramAttributes), nullptr);
        }
        else if (child.tag == midiType.toString())
        {
            juce::ValueTree midi (midiType);
            for (const auto& entry : child.children)
                if (entry.tag == ccType.toString())
                    midi.appendChild (treeOf (ccType, entry, ccAttributes), nullptr);
            tree.appendChild (midi, nullptr);
        }
    }
    return tree;
}
} // namespace solbrak
