#pragma once

// Host state blocks a shared project can carry, each in the framework's binary XML form: the ones
// that crashed, hung or flooded JUCE's XML parser, and their neighbours. The processor and both
// deliverables must refuse every one of them and change nothing.

#include <string>
#include <vector>

namespace krobtest
{
struct HostileBlock
{
    const char* name;
    std::string bytes;
};

// "VC2!", the text's length (32-bit little-endian), the text, a NUL: whatever the text holds.
inline std::string binaryXmlBlock (const std::string& text)
{
    const auto n = (unsigned) text.size();
    std::string block ("VC2!");
    for (int shift = 0; shift < 32; shift += 8)
        block.push_back ((char) ((n >> shift) & 0xff));
    return block + text + std::string (1, '\0');
}

inline std::string repeated (const std::string& piece, int count)
{
    std::string s;
    s.reserve (piece.size() * (size_t) count);
    for (int i = 0; i < count; ++i)
        s += piece;
    return s;
}

inline std::string distinctAttributes (const std::string& tag, int count)
{
    std::string s = "<" + tag;
    for (int i = 0; i < count; ++i)
        s += " a" + std::to_string (i) + "=\"1\"";
    return s + "/>";
}

inline std::vector<HostileBlock> hostileStateBlocks()
{
    static constexpr char nulInReference[] = "<KROB presetName=\"&#x41\0\xff\xff\xff\xff\"><PARAM id=\"smash\" value=\"1\"/></KROB>";
    return {
        { "entity expanding into a reference", binaryXmlBlock ("<!DOCTYPE KROB [<!ENTITY a \"&xa;\">]><KROB presetName=\"&a;\"/>") },
        { "entities expanding into each other",
          binaryXmlBlock ("<!DOCTYPE KROB [<!ENTITY a \"&b;&b;\"><!ENTITY b \"&a;&a;\">]><KROB presetName=\"&a;\"/>") },
        { "document type naming a file", binaryXmlBlock ("<!DOCTYPE KROB SYSTEM \"/etc/passwd\"><KROB presetName=\"x\"/>") },
        { "100,000 nested elements", binaryXmlBlock ("<KROB presetName=\"Deep\">" + repeated ("<a>", 100000)) },
        { "100,000 nested and closed", binaryXmlBlock ("<KROB>" + repeated ("<a>", 100000) + repeated ("</a>", 100000) + "</KROB>") },
        { "NUL inside a character reference",
          binaryXmlBlock (std::string (nulInReference, sizeof (nulInReference) - 1)) },
        { "character reference running to the end", binaryXmlBlock ("<KROB uiSize=\"2\" presetBank=\"user\" presetName=\"&#x41") },
        // JUCE's writer emits references to surrogates and beyond U+10FFFF, which are read; these
        // are no reference at all.
        { "reference to NUL", binaryXmlBlock ("<KROB presetName=\"&#0;\"/>") },
        { "reference of nine digits", binaryXmlBlock ("<KROB presetName=\"&#x0000D800;&#x00000D800;\"/>") },
        // A whole document of the plug-in's own, spoilt by one entity it does not define.
        { "unknown entity", binaryXmlBlock ("<KROB uiSize=\"2\" presetName=\"&undefined;\"><PARAM id=\"smash\" value=\"1\"/>"
                                            "<MIDI><CC cc=\"5\" param=\"mix\"/></MIDI></KROB>") },
        { "over-long UTF-8", binaryXmlBlock ("<KROB presetName=\"\xc1\xad\"/>") },
        { "20,000 distinct attributes", binaryXmlBlock (distinctAttributes ("KROB", 20000)) },
        { "100,000 distinct attributes", binaryXmlBlock (distinctAttributes ("KROB", 100000)) },
    };
}
} // namespace krobtest
