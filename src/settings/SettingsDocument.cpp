#include "settings/SettingsDocument.h"

#include "readers/SafeXml.h"

namespace ivra::settings
{
namespace
{
// The store writes one element per key and two attributes on each.
constexpr readers::XmlLimits settingsLimits {
    maxSettingsFileBytes,
    2 + 8,               // PROPERTIES and VALUE, plus a margin for what another writer may nest
    64,                  // attributes on one element
    1 + maxSettingsKeys, // the root and one element per key
};

// Earlier versions, which share this file, save it with JUCE's store, which writes a value that its
// XML parser reads as an element (one that begins with "<" after white space) as XML rather than
// as text, so it parses every value at every save. None of the store's own values begins so on any
// of its lines, and a list's later line can come first once the lines before it are removed.
// Whatever JUCE may take for white space (beyond ASCII it depends on the locale) is skipped.
bool couldBeReadAsXml (const juce::String& value)
{
    bool lineStart = true;
    for (auto p = value.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == '\n' || c == '\r')
            lineStart = true;
        else if (lineStart && c == '<')
            return true;
        else if (c > ' ' && c < 0x7f)
            lineStart = false;
    }
    return false;
}
} // namespace

juce::MemoryBlock writeSettingsDocument (const juce::StringPairArray& values)
{
    juce::XmlElement document ("PROPERTIES");
    for (int i = 0; i < values.size(); ++i)
    {
        auto* element = document.createNewChildElement ("VALUE");
        element->setAttribute ("name", values.getAllKeys()[i]);
        element->setAttribute ("val", values.getAllValues()[i]);
    }

    juce::MemoryOutputStream text;
    document.writeTo (text, {});
    return text.getMemoryBlock();
}

std::optional<juce::StringPairArray> readSettingsDocument (const void* data, size_t size)
{
    // The store writes UTF-8, and JUCE's loader, with which earlier versions read the file, would
    // take UTF-16 apart unit by unit.
    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
        return std::nullopt;

    const auto root = readers::readXml (data, size, settingsLimits);
    if (! root.has_value() || ! root->tag.equalsIgnoreCase ("PROPERTIES"))
        return std::nullopt;

    juce::StringPairArray values (false);
    for (const auto& element : root->children)
    {
        if (! element.tag.equalsIgnoreCase ("VALUE"))
            continue;
        if (! element.children.empty() || element.text.isNotEmpty())
            return std::nullopt;

        const auto* name = element.findAttribute ("name");
        const auto* value = element.findAttribute ("val");
        const auto text = value != nullptr ? *value : juce::String();
        if (couldBeReadAsXml (text))
            return std::nullopt;
        if (name != nullptr && name->isNotEmpty())
            values.set (*name, text);
    }
    return values;
}
} // namespace ivra::settings
