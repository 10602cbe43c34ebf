#include "readers/SafeXml.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace ivra::readers
{
namespace
{
using Byte = unsigned char;

// JUCE's writer spends at most seven decimal digits on a reference; the bound also keeps the
// arithmetic of a reference's value far from overflow.
constexpr int maxReferenceDigits = 8;

// The largest value JUCE's UTF-8 decoder yields (a lead byte of 0xff and three continuation
// bytes), and so the largest reference its XML writer emits.
constexpr juce::uint32 largestJuceCharacter = 0x3fffff;
constexpr juce::uint32 replacementCharacter = 0xfffd;

bool isSurrogate (juce::uint32 code) { return code >= 0xd800 && code <= 0xdfff; }

bool isUnicodeCharacter (juce::uint32 code) { return code != 0 && code <= 0x10ffff && ! isSurrogate (code); }

// The bytes CharPointer_UTF8::write gives a character, which for a surrogate or a value beyond
// U+10FFFF (up to largestJuceCharacter) are the 3- and 4-byte forms that strict UTF-8 lacks.
void appendUtf8 (std::string& out, juce::uint32 code)
{
    if (code < 0x80)
    {
        out.push_back ((char) code);
    }
    else if (code < 0x800)
    {
        out.push_back ((char) (0xc0 | (code >> 6)));
        out.push_back ((char) (0x80 | (code & 0x3f)));
    }
    else if (code < 0x10000)
    {
        out.push_back ((char) (0xe0 | (code >> 12)));
        out.push_back ((char) (0x80 | ((code >> 6) & 0x3f)));
        out.push_back ((char) (0x80 | (code & 0x3f)));
    }
    else
    {
        out.push_back ((char) (0xf0 | (code >> 18)));
        out.push_back ((char) (0x80 | ((code >> 12) & 0x3f)));
        out.push_back ((char) (0x80 | ((code >> 6) & 0x3f)));
        out.push_back ((char) (0x80 | (code & 0x3f)));
    }
}

// Shortest forms only: JUCE counts an over-long form's length as if it were written the short
// way, so later copies of such text take too few or too many bytes.
bool isStrictUtf8 (const Byte* text, size_t size)
{
    for (size_t i = 0; i < size;)
    {
        const Byte lead = text[i];
        if (lead < 0x80)
        {
            if (lead == 0)
                return false;
            ++i;
            continue;
        }

        size_t extra = 0;
        juce::uint32 code = 0, smallest = 0;
        if ((lead & 0xe0) == 0xc0)
            extra = 1, code = lead & 0x1fu, smallest = 0x80;
        else if ((lead & 0xf0) == 0xe0)
            extra = 2, code = lead & 0x0fu, smallest = 0x800;
        else if ((lead & 0xf8) == 0xf0)
            extra = 3, code = lead & 0x07u, smallest = 0x10000;
        else
            return false;

        if (size - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            const Byte next = text[i + k];
            if ((next & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3fu);
        }
        if (code < smallest || ! isUnicodeCharacter (code))
            return false;
        i += extra + 1;
    }
    return true;
}

// The characters XML allows in names.
bool isNameStart (juce::uint32 c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || (c >= 0xc0 && c <= 0xd6)
           || (c >= 0xd8 && c <= 0xf6) || (c >= 0xf8 && c <= 0x2ff) || (c >= 0x370 && c <= 0x37d) || (c >= 0x37f && c <= 0x1fff)
           || (c >= 0x200c && c <= 0x200d) || (c >= 0x2070 && c <= 0x218f) || (c >= 0x2c00 && c <= 0x2fef)
           || (c >= 0x3001 && c <= 0xd7ff) || (c >= 0xf900 && c <= 0xfdcf) || (c >= 0xfdf0 && c <= 0xfffd)
           || (c >= 0x10000 && c <= 0xeffff);
}

bool isNameCharacter (juce::uint32 c)
{
    return isNameStart (c) || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == 0xb7 || (c >= 0x300 && c <= 0x36f)
           || (c >= 0x203f && c <= 0x2040);
}

// The character at p in text already checked to be strict UTF-8, and its length in bytes.
std::pair<juce::uint32, int> characterAt (const char* p, const char* end)
{
    const auto lead = (Byte) *p;
    const int length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    if (end - p < length)
        return { 0, 1 };
    juce::uint32 code = length == 1 ? lead : lead & (0x7fu >> length);
    for (int i = 1; i < length; ++i)
        code = (code << 6) | ((Byte) p[i] & 0x3fu);
    return { code, length };
}

bool isWhitespace (Byte c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int digitValue (Byte c, bool hex)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hex && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One pass over strict UTF-8 text without a NUL. Open elements are kept on a stack of its own,
// never on the call stack, and text is gathered in buffers that grow geometrically, so the cost
// stays linear in the length of the text.
class Parser
{
public:
    Parser (const std::string_view textIn, const XmlLimits& limitsIn) : p (textIn.data()), end (textIn.data() + textIn.size()), limits (limitsIn) {}

    std::optional<XmlNode> parse()
    {
        if (! skipMisc() || p == end || *p != '<')
            return std::nullopt;

        XmlNode root;
        bool closed = false;
        if (! readStartTag (root, closed))
            return std::nullopt;

        if (! closed)
        {
            open.push_back (&root);
            texts.emplace_back();
        }

        while (! open.empty())
        {
            if (p == end)
                return std::nullopt;

            auto& current = *open.back();
            auto& text = texts.back();
            if (*p != '<')
            {
                if (! readCharacterData (text))
                    return std::nullopt;
            }
            else if (startsWith ("</"))
            {
                if (! readEndTag (current.tag))
                    return std::nullopt;
                current.text = toString (text);
                open.pop_back();
                texts.pop_back();
            }
            else if (startsWith ("<!--"))
            {
                if (! skipSection ("<!--", "-->"))
                    return std::nullopt;
            }
            else if (startsWith ("<![CDATA["))
            {
                p += 9;
                const auto* start = p;
                if (! skipPast ("]]>"))
                    return std::nullopt;
                text.append (start, (size_t) (p - 3 - start));
            }
            else if (startsWith ("<?"))
            {
                // JUCE's parser, which reads the settings file again after this reader, loops for
                // good on an instruction followed by text inside an element; none of the formats
                // has one there.
                return std::nullopt;
            }
            else
            {
                if ((int) open.size() >= limits.maxDepth)
                    return std::nullopt;

                // The parent's list of children grows only while none of them is open, so the
                // open elements' addresses stay valid.
                current.children.emplace_back();
                auto& child = current.children.back();
                if (! readStartTag (child, closed))
                    return std::nullopt;
                if (! closed)
                {
                    open.push_back (&child);
                    texts.emplace_back();
                }
            }
        }

        if (! skipMisc() || p != end)
            return std::nullopt;
        return root;
    }

private:
    bool startsWith (const char* marker) const
    {
        const auto length = std::strlen (marker);
        return (size_t) (end - p) >= length && std::memcmp (p, marker, length) == 0;
    }

    // From just after the opening marker at p (so that "<!-->" does not close itself, as JUCE's
    // parser also reads it) to just after the closing one.
    bool skipSection (const char* opening, std::string_view closing)
    {
        p += std::strlen (opening);
        return skipPast (closing);
    }

    bool skipPast (std::string_view marker)
    {
        const std::string_view rest (p, (size_t) (end - p));
        const auto at = rest.find (marker);
        if (at == std::string_view::npos)
            return false;
        p += at + marker.size();
        return true;
    }

    bool skipWhitespace()
    {
        const auto* start = p;
        while (p != end && isWhitespace ((Byte) *p))
            ++p;
        return p != start;
    }

    // White space, comments and processing instructions (the XML declaration among them), which
    // is all that may stand before and after the root element. A document type is none of them,
    // so it is refused where the root element should begin.
    bool skipMisc()
    {
        for (;;)
        {
            skipWhitespace();
            if (startsWith ("<?"))
            {
                if (! skipSection ("<?", "?>"))
                    return false;
            }
            else if (startsWith ("<!--"))
            {
                if (! skipSection ("<!--", "-->"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    std::optional<std::string_view> readName()
    {
        const auto* start = p;
        while (p != end)
        {
            const auto [c, length] = characterAt (p, end);
            if (! (p == start ? isNameStart (c) : isNameCharacter (c)))
                break;
            p += length;
        }
        if (p == start)
            return std::nullopt;
        return std::string_view (start, (size_t) (p - start));
    }

    // The bytes as they are: references may have added forms that String::fromUTF8 asserts on.
    static juce::String toString (std::string_view text)
    {
        return juce::String (juce::CharPointer_UTF8 (text.data()), juce::CharPointer_UTF8 (text.data() + text.size()));
    }

    bool readStartTag (XmlNode& node, bool& closed)
    {
        if (++elements > limits.maxElements)
            return false;

        ++p;
        const auto tag = readName();
        if (! tag.has_value())
            return false;
        node.tag = toString (*tag);

        for (;;)
        {
            const bool spaced = skipWhitespace();
            if (p == end)
                return false;
            if (*p == '>')
            {
                ++p;
                closed = false;
                return true;
            }
            if (*p == '/')
            {
                if (! startsWith ("/>"))
                    return false;
                p += 2;
                closed = true;
                return true;
            }
            if (! spaced || (int) node.attributes.size() >= limits.maxAttributes)
                return false;

            const auto name = readName();
            if (! name.has_value())
                return false;
            skipWhitespace();
            if (p == end || *p != '=')
                return false;
            ++p;
            skipWhitespace();
            if (p == end || (*p != '"' && *p != '\''))
                return false;

            XmlAttribute attribute;
            attribute.name = toString (*name);
            if (! readAttributeValue (attribute.value))
                return false;
            node.attributes.push_back (std::move (attribute));
        }
    }

    bool readAttributeValue (juce::String& value)
    {
        const char quote = *p++;
        scratch.clear();
        for (;;)
        {
            if (p == end || *p == '<')
                return false;
            if (*p == quote)
            {
                ++p;
                value = toString (scratch);
                return true;
            }
            if (*p == '&')
            {
                if (! readReference (scratch))
                    return false;
                continue;
            }
            scratch.push_back (*p++);
        }
    }

    bool readCharacterData (std::string& text)
    {
        while (p != end && *p != '<')
        {
            if (*p == '&')
            {
                if (! readReference (text))
                    return false;
                continue;
            }
            text.push_back (*p++);
        }
        return true;
    }

    bool readEndTag (const juce::String& tag)
    {
        p += 2;
        const auto name = readName();
        if (! name.has_value() || *name != std::string_view (tag.toRawUTF8(), tag.getNumBytesAsUTF8()))
            return false;
        skipWhitespace();
        if (p == end || *p != '>')
            return false;
        ++p;
        return true;
    }

    bool readReference (std::string& out)
    {
        ++p;
        if (p != end && *p == '#')
        {
            ++p;
            const bool hex = p != end && *p == 'x';
            if (hex)
                ++p;

            juce::uint64 code = 0;
            int digits = 0;
            for (; p != end && *p != ';'; ++p)
            {
                const int value = digitValue ((Byte) *p, hex);
                if (value < 0 || ++digits > maxReferenceDigits)
                    return false;
                code = code * (hex ? 16u : 10u) + (juce::uint64) value;
            }
            if (p == end || code == 0)
                return false;
            ++p;
            // A juce::String keeps whatever bytes it was made from (a file name that is not UTF-8,
            // pasted text), and JUCE's writer emits what its decoder makes of them: surrogates and
            // values beyond Unicode. Read back as JUCE's own reader reads them, such a name
            // compares equal, character by character, to the one written. Its bytes may differ
            // all the same (JUCE decodes a lone Latin-1 "\xe9" as a tab), and then it does not
            // name the same file.
            appendUtf8 (out, code <= largestJuceCharacter ? (juce::uint32) code : replacementCharacter);
            return true;
        }

        static constexpr std::pair<const char*, char> predefined[] {
            { "amp;", '&' }, { "lt;", '<' }, { "gt;", '>' }, { "quot;", '"' }, { "apos;", '\'' },
        };
        for (const auto& [name, character] : predefined)
        {
            if (startsWith (name))
            {
                p += std::strlen (name);
                out.push_back (character);
                return true;
            }
        }
        return false;
    }

    const char* p;
    const char* const end;
    const XmlLimits& limits;
    int elements = 0;
    std::vector<XmlNode*> open;
    std::vector<std::string> texts; // the character data of each open element
    std::string scratch;
};
} // namespace

const juce::String* XmlNode::findAttribute (const char* name) const noexcept
{
    for (const auto& attribute : attributes)
        if (attribute.name == name)
            return &attribute.value;
    return nullptr;
}

std::optional<std::string> utf8FromUtf16 (const void* data, size_t size, bool bigEndian)
{
    const auto* text = static_cast<const Byte*> (data);
    if (size % 2 != 0)
        return std::nullopt;

    auto unitAt = [&] (size_t i) { return bigEndian ? (juce::uint32) ((text[i] << 8) | text[i + 1]) : (juce::uint32) ((text[i + 1] << 8) | text[i]); };

    std::string out;
    out.reserve (size + size / 2);
    for (size_t i = 0; i < size; i += 2)
    {
        auto code = unitAt (i);
        if (code >= 0xd800 && code <= 0xdbff)
        {
            if (size - i < 4)
                return std::nullopt;
            const auto low = unitAt (i + 2);
            if (low < 0xdc00 || low > 0xdfff)
                return std::nullopt;
            code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
            i += 2;
        }
        if (! isUnicodeCharacter (code))
            return std::nullopt;
        appendUtf8 (out, code);
    }
    return out;
}

std::optional<XmlNode> readXml (const void* data, size_t size, const XmlLimits& limits)
{
    if (data == nullptr || size == 0 || size > limits.maxBytes)
        return std::nullopt;

    const auto* bytes = static_cast<const Byte*> (data);
    if (size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
    {
        const auto utf8 = utf8FromUtf16 (bytes + 2, size - 2, bytes[0] == 0xfe);
        if (! utf8.has_value())
            return std::nullopt;
        return Parser (*utf8, limits).parse();
    }

    if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
        bytes += 3, size -= 3;

    if (! isStrictUtf8 (bytes, size))
        return std::nullopt;
    return Parser (std::string_view (reinterpret_cast<const char*> (bytes), size), limits).parse();
}

std::optional<std::string_view> textOfBinaryXmlBlock (const void* data, size_t size)
{
    if (data == nullptr || size <= 8)
        return std::nullopt;

    const auto* bytes = static_cast<const Byte*> (data);
    if (std::memcmp (bytes, "VC2!", 4) != 0)
        return std::nullopt;

    const auto length = (juce::uint32) bytes[4] | ((juce::uint32) bytes[5] << 8) | ((juce::uint32) bytes[6] << 16)
                        | ((juce::uint32) bytes[7] << 24);
    // The framework reads the length as a signed number and takes nothing unless it is positive.
    if (length == 0 || length > 0x7fffffffu)
        return std::nullopt;

    // Its text ends at the first NUL, as the framework's does; whatever follows is never read.
    const std::string_view text (reinterpret_cast<const char*> (bytes + 8), std::min<size_t> (size - 8, length));
    return text.substr (0, text.find ('\0'));
}
} // namespace ivra::readers
