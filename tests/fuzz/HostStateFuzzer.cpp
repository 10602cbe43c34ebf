// libFuzzer entry for the host state reader: every input is a state block as a host hands it over.
// Whatever is accepted must be the document's own shape and nothing else: a KROB root with its
// five attributes at most, PARAM children with id and value, MIDI children with CC entries holding
// cc and param. And what JUCE's writer makes of it, as the plug-in writes its state, reads back to
// the same document, written again to the same bytes.
#include "processor/HostStateDocument.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
// The framework's binary XML block of a tree, as the plug-in writes its state.
std::string blockOf (const juce::ValueTree& tree)
{
    const auto xml = tree.createXml();
    const auto text = xml->toString (juce::XmlElement::TextFormat().singleLine()).toStdString();
    const auto n = (juce::uint32) text.size();
    std::string block ("VC2!");
    for (int shift = 0; shift < 32; shift += 8)
        block.push_back ((char) ((n >> shift) & 0xff));
    return block + text + std::string (1, '\0');
}

bool onlyThese (const juce::ValueTree& tree, std::initializer_list<const char*> names)
{
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        bool known = false;
        for (const auto* name : names)
            known = known || tree.getPropertyName (i).toString() == name;
        if (! known)
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const juce::Identifier rootType ("KROB");
    const auto tree = solbrak::readHostStateDocument (data, (int) size, rootType);
    if (! tree.has_value())
        return 0;

    if (! tree->hasType (rootType) || ! onlyThese (*tree, { "stateVersion", "presetName", "presetBank", "presetFile", "uiSize" }))
        std::abort();
    for (const auto& child : *tree)
    {
        if (child.hasType ("PARAM"))
        {
            if (child.getNumChildren() != 0 || ! onlyThese (child, { "id", "value" }))
                std::abort();
        }
        else if (child.hasType ("MIDI"))
        {
            if (child.getNumProperties() != 0)
                std::abort();
            for (const auto& entry : child)
                if (! entry.hasType ("CC") || entry.getNumChildren() != 0 || ! onlyThese (entry, { "cc", "param" }))
                    std::abort();
        }
        else
        {
            std::abort();
        }
    }

    const auto written = blockOf (*tree);
    const auto again = solbrak::readHostStateDocument (written.data(), (int) written.size(), rootType);
    if (! again.has_value() || blockOf (*again) != written)
        std::abort();
    return 0;
}
