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

// The declaration, the root's two tags and their line breaks.
constexpr size_t documentBytes = 128;
// Per value: indentation, "<VALUE", the two attribute names with their quotes, the lines the
// writer breaks after sixty characters with their indentation, "/>" and the line break.
constexpr size_t elementBytes = 64;

size_t decimalDigits (juce::uint32 value)
{
    size_t digits = 1;
    while (value >= 10)
        value /= 10, ++digits;
    return digits;
}

size_t escapedBytesBound (const juce::String& text)
{
    size_t bytes = 0;
    for (auto p = text.getCharPointer();;)
    {
        const auto c = (juce::uint32) p.getAndAdvance();
        if (c == 0)
            return bytes;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ')
            bytes += 1;
        else if (c < 0x80)
            bytes += 6; // the longest of "&quot;" and "&#NNN;"
        else
            bytes += 3 + decimalDigits (c); // "&#" digits ";"
    }
}

// JUCE's store saves a value that its XML parser reads as an element (one that begins with "<"
// after white space) as XML rather than as text, so it parses every value at every save. None of
// the store's own values begins so on any of its lines, and a list's later line can come first
// once the lines before it are removed. Whatever JUCE may take for white space (beyond ASCII it
// depends on the locale) is skipped.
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

size_t settingsFileBytesBound (const juce::StringPairArray& values)
{
    size_t bytes = documentBytes;
    const auto& keys = values.getAllKeys();
    const auto& texts = values.getAllValues();
    for (int i = 0; i < keys.size(); ++i)
        bytes += elementBytes + escapedBytesBound (keys[i]) + escapedBytesBound (texts[i]);
    return bytes;
}

std::optional<juce::StringPairArray> readSettingsDocument (const void* data, size_t size)
{
    // The store writes UTF-8, and JUCE's loader, which reads the file again, would take UTF-16
    // apart unit by unit.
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
