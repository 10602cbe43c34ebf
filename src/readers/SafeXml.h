#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Every XML document that reaches the plug-in from outside (preset files, the host's state block,
// the settings file) is read here and never by JUCE's XmlDocument, which recurses once per level
// of nesting without a limit, expands a document type's entities without a limit, follows
// document types to other files, and steps past the end of its text on some malformed character
// references. This reader takes only what the plug-in's formats are made of: elements,
// attributes, text, CDATA, comments, processing instructions before and after the root element
// (the XML declaration among them), the five predefined entities and numeric character references
// to any character but NUL. A reference resolves to the bytes JUCE's own reader gives it, also for
// the surrogates and values beyond U+10FFFF that JUCE's writer emits (beyond what the writer can
// emit, to U+FFFD); the document's own bytes must be strict UTF-8.
// It reads in one pass without recursion, and anything else, or anything beyond the caller's
// limits, is refused as a whole.
namespace ivra::readers
{
// What one format allows. Each reader states its own, far above what its own files hold, so that
// whatever exceeds them is not one of its files.
struct XmlLimits
{
    size_t maxBytes = 0;   // of the encoded document
    int maxDepth = 0;      // the root element is at depth 1
    int maxAttributes = 0; // on any one element
    int maxElements = 0;   // in the whole document
};

struct XmlAttribute
{
    juce::String name;
    juce::String value; // references resolved; white space kept as written
};

struct XmlNode
{
    juce::String tag;
    std::vector<XmlAttribute> attributes; // in document order, a repeated name kept as written
    std::vector<XmlNode> children;        // child elements in document order
    juce::String text;                    // all character data directly inside, references resolved

    // The value of the first attribute with this name, or nullptr.
    const juce::String* findAttribute (const char* name) const noexcept;
};

// The document's root element. Empty when the document is refused: over a limit, not UTF-8 (or
// UTF-16 with a byte order mark), holding a NUL, a document type, an entity other than the five
// predefined ones, a malformed character reference or one to NUL, or a processing instruction
// inside an element, or not well-formed.
std::optional<XmlNode> readXml (const void* data, size_t size, const XmlLimits& limits);

// UTF-16 text (without its byte order mark) as UTF-8; empty when it is not UTF-16 or holds a
// character that is not Unicode (a lone surrogate, NUL).
std::optional<std::string> utf8FromUtf16 (const void* data, size_t size, bool bigEndian);

// The XML text inside the framework's binary XML block (the form AudioProcessor::copyXmlToBinary
// writes: "VC2!", the text's length as a 32-bit little-endian number, the text, a NUL), read as
// the framework reads it: at most the stated length, cut short where the block ends or at a NUL.
// Empty when the block is not one.
std::optional<std::string_view> textOfBinaryXmlBlock (const void* data, size_t size);
} // namespace ivra::readers
