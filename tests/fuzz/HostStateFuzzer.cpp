// libFuzzer entry for the host state reader: every input is a state block as a host hands it over.
// Whatever is accepted must be the document's own shape and nothing else: a KROB root with its
// four attributes at most, PARAM children with id and value, MIDI children with CC entries holding
// cc and param.
#include "processor/HostStateDocument.h"

#include <cstdint>
#include <cstdlib>

namespace
{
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

    if (! tree->hasType (rootType) || ! onlyThese (*tree, { "stateVersion", "presetName", "presetBank", "uiSize" }))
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
    return 0;
}
