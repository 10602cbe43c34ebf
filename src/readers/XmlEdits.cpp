/*
 * Sets attributes on a document's root element by splicing bytes into its text, not by writing the
 * document again, so every other byte stays as it was. withRootAttributes has readXml take the
 * document first, turns it into UTF-8 with utf8TextOf, finds where the root tag's attributes lie
 * with findRootTag, and applies its splices in document order. It then turns the result back with
 * inEncoding and reads it again with the same limits before giving it out. utf8TextOf and
 * inEncoding work as a pair: a byte order mark is kept in Encoding::prefix and put back unchanged.
 */
#include "readers/XmlEdits.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace ivra::readers
{
namespace
{
using Byte = unsigned char;

// How the bytes came in, so that inEncoding can give the edited text back in the same form.
struct Encoding
{
    std::string prefix; // a byte order mark, kept as it was
    bool utf16 = false;
    bool bigEndian = false;
};

// The document's text as UTF-8 and how to give it back in its own encoding.
std::optional<std::pair<std::string, Encoding>> utf8TextOf (const Byte* bytes, size_t size)
{
    Encoding encoding;
    // A UTF-16 byte order mark in either order picks UTF-16, and 0xfe first means big-endian.
    if (size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
    {
        encoding.prefix.assign (reinterpret_cast<const char*> (bytes), 2);
        encoding.utf16 = true;
        encoding.bigEndian = bytes[0] == 0xfe;
        auto text = utf8FromUtf16 (bytes + 2, size - 2, encoding.bigEndian);
        if (! text.has_value())
            return std::nullopt;
        return std::pair { std::move (*text), encoding };
    }

    // Anything else is already UTF-8, and readXml has taken it. A UTF-8 byte order mark is kept in
    // prefix and left out of the text.
    size_t skip = 0;
    if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
        skip = 3;
    encoding.prefix.assign (reinterpret_cast<const char*> (bytes), skip);
    return std::pair { std::string (reinterpret_cast<const char*> (bytes) + skip, size - skip), encoding };
}

// Strict UTF-8 (what utf8FromUtf16 made, with ASCII put in) back to UTF-16.
std::string inEncoding (const std::string& text, const Encoding& encoding)
{
    if (! encoding.utf16)
        return encoding.prefix + text;

    std::string out = encoding.prefix;
    out.reserve (out.size() + text.size() * 2);
    auto unit = [&out, &encoding] (juce::uint32 u)
    {
        // The high byte goes first for big-endian, the low byte first otherwise.
        const auto high = (char) (u >> 8), low = (char) (u & 0xff);
        out.push_back (encoding.bigEndian ? high : low);
        out.push_back (encoding.bigEndian ? low : high);
    };

    for (size_t i = 0; i < text.size();)
    {
        const auto lead = (Byte) text[i];
        // The length comes from the lead byte alone, with no check, so the input must be strict
        // UTF-8.
        const int length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        // 0x7f >> length leaves the lead byte's payload bits: 0x1f for 2 bytes, 0x0f for 3, 0x07
        // for 4.
        juce::uint32 code = length == 1 ? lead : lead & (0x7fu >> length);
        // The bound on i keeps a sequence cut short at the end from reading past the text.
        for (int k = 1; k < length && i + (size_t) k < text.size(); ++k)
            code = (code << 6) | ((Byte) text[i + (size_t) k] & 0x3fu);
        i += (size_t) length;

        // Beyond the basic plane the code becomes a surrogate pair: U+1F600 less 0x10000 is
        // 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (code >= 0x10000)
        {
            code -= 0x10000;
            unit (0xd800 + (code >> 10));
            unit (0xdc00 + (code & 0x3ff));
        }
        else
        {
            unit (code);
        }
    }
    return out;
}

bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Offsets into the UTF-8 text. valueStart and valueEnd bound the value without its quotes.
struct RootAttribute
{
    std::string_view name;
    size_t valueStart = 0, valueEnd = 0;
    char quote = '"';
};

struct RootTag
{
    std::vector<RootAttribute> attributes;
    // When the tag has no attributes, this is just past the tag name.
    size_t afterLastAttribute = 0; // where an added attribute goes
};

// Where the root element's attributes lie in a document readXml has taken, so only what it
// allows before the root element (white space, comments, processing instructions) is skipped.
std::optional<RootTag> findRootTag (std::string_view text)
{
    size_t p = 0;
    auto skipSpace = [&] { while (p < text.size() && isSpace (text[p])) ++p; };
    auto skipPast = [&] (size_t from, std::string_view marker)
    {
        const auto at = text.find (marker, from);
        if (at == std::string_view::npos)
            return false;
        p = at + marker.size();
        return true;
    };

    for (;;)
    {
        skipSpace();
        // The XML declaration is one of these processing instructions.
        if (text.substr (p, 2) == "<?")
        {
            if (! skipPast (p + 2, "?>"))
                return std::nullopt;
        }
        else if (text.substr (p, 4) == "<!--")
        {
            if (! skipPast (p + 4, "-->"))
                return std::nullopt;
        }
        else
        {
            break;
        }
    }

    // After the prolog there must be the root tag's '<'.
    if (p >= text.size() || text[p] != '<')
        return std::nullopt;
    ++p;
    while (p < text.size() && ! isSpace (text[p]) && text[p] != '/' && text[p] != '>')
        ++p;

    RootTag tag;
    tag.afterLastAttribute = p;
    for (;;)
    {
        skipSpace();
        if (p >= text.size())
            return std::nullopt;
        // A '/' or '>' ends the attribute list, with what was found so far.
        if (text[p] == '/' || text[p] == '>')
            return tag;

        const auto nameStart = p;
        while (p < text.size() && ! isSpace (text[p]) && text[p] != '=')
            ++p;
        RootAttribute attribute;
        attribute.name = text.substr (nameStart, p - nameStart);
        skipSpace();
        if (p >= text.size() || text[p] != '=')
            return std::nullopt;
        ++p;
        skipSpace();
        if (p >= text.size() || (text[p] != '"' && text[p] != '\''))
            return std::nullopt;
        attribute.quote = text[p++];
        attribute.valueStart = p;
        // readXml took the document, so a value holds no literal copy of its own quote, and the
        // first one found closes it.
        const auto close = text.find (attribute.quote, p);
        if (close == std::string_view::npos)
            return std::nullopt;
        attribute.valueEnd = close;
        p = close + 1;
        tag.afterLastAttribute = p;
        tag.attributes.push_back (attribute);
    }
}

// The value as JUCE's writer puts it between double quotes (every character outside plain ASCII
// as a reference, so that the text is the same in any encoding); an apostrophe is escaped too
// where the value stands between apostrophes.
std::string escapedValue (const juce::String& value, char quote)
{
    // JUCE's escaping is borrowed by writing a one-attribute element and cutting the value out of
    // its text.
    juce::XmlElement element ("a");
    element.setAttribute ("v", value);
    const auto text = element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).toStdString();
    constexpr std::string_view before = "<a v=\"", after = "\"/>";
    // With "<a v=\"x&amp;y\"/>" this drops the 6 bytes before and the 3 after, leaving "x&amp;y".
    auto inner = text.substr (before.size(), text.size() - before.size() - after.size());
    if (quote != '\'')
        return inner;

    // Between apostrophes, each apostrophe becomes &apos;.
    std::string apostrophes;
    for (const auto c : inner)
        apostrophes += c == '\'' ? std::string ("&apos;") : std::string (1, c);
    return apostrophes;
}

// The UTF-8 bytes, so that names and values are compared byte for byte.
std::string bytesOf (const juce::String& text) { return std::string (text.toRawUTF8(), text.getNumBytesAsUTF8()); }
} // namespace

XmlEdit withRootAttributes (const void* data, size_t size, const XmlLimits& limits, const std::vector<XmlAttributeValue>& values)
{
    XmlEdit edit;
    // refused is the default, so every early return below reports it.
    edit.problem = XmlEditProblem::refused;

    const auto root = readXml (data, size, limits);
    if (! root.has_value())
        return edit;
    const auto decoded = utf8TextOf (static_cast<const Byte*> (data), size);
    if (! decoded.has_value())
        return edit;
    const auto& [text, encoding] = *decoded;
    const auto tag = findRootTag (text);
    if (! tag.has_value())
        return edit;

    struct Splice
    {
        size_t start, end;
        std::string with;
    };
    std::vector<Splice> splices;
    std::string added;
    for (const auto& [name, value] : values)
    {
        // Names are compared with the raw bytes of the tag.
        const auto wanted = bytesOf (name);
        const auto at = std::find_if (tag->attributes.begin(), tag->attributes.end(),
                                      [&wanted] (const RootAttribute& a) { return a.name == wanted; });
        // A missing attribute is written in double quotes, and all of them are gathered into one
        // splice.
        if (at == tag->attributes.end())
        {
            added += " " + wanted + "=\"" + escapedValue (value, '"') + "\"";
            continue;
        }
        // The reader takes the first of repeated names, and so is the one changed.
        const auto* now = root->findAttribute (wanted.c_str());
        // An unchanged value is left out, so its bytes stay as written.
        if (now != nullptr && bytesOf (*now) == bytesOf (value))
            continue;
        splices.push_back ({ at->valueStart, at->valueEnd, escapedValue (value, at->quote) });
    }
    // For example, <p a="1"> becomes <p a="1" b="2">.
    if (! added.empty())
        splices.push_back ({ tag->afterLastAttribute, tag->afterLastAttribute, added });
    // Values arrive in the caller's order, but the copy below walks the text forwards. The added
    // splice starts past the last value's closing quote, so it sorts last.
    std::sort (splices.begin(), splices.end(), [] (const Splice& a, const Splice& b) { return a.start < b.start; });

    std::string edited;
    edited.reserve (text.size() + added.size() + 64);
    size_t from = 0;
    for (const auto& s : splices)
    {
        // For <p a="1"/> with a set to 2, the splice is [6,7). This copies <p a=", adds 2, and the
        // final append adds "/>.
        edited.append (text, from, s.start - from);
        edited += s.with;
        from = s.end;
    }
    edited.append (text, from, std::string::npos);

    edit.document = inEncoding (edited, encoding);
    // The size is checked in the document's own encoding, where UTF-16 about doubles ASCII text.
    if (edit.document.size() > limits.maxBytes)
    {
        edit.problem = XmlEditProblem::tooLarge;
        edit.document.clear();
        return edit;
    }

    // What is written must read back, with the values asked for. The document read before, so
    // only what was added can have taken it past a limit (the attributes on one element, say).
    const auto reread = readXml (edit.document.data(), edit.document.size(), limits);
    // Each value asked for must read back as exactly its bytes.
    bool same = reread.has_value();
    for (const auto& [name, value] : values)
    {
        const auto* read = same ? reread->findAttribute (name.toRawUTF8()) : nullptr;
        same = same && read != nullptr && bytesOf (*read) == bytesOf (value);
    }
    if (! same)
    {
        // A document that reads back but with other values is refused. One that no longer reads
        // went past a limit.
        edit.problem = reread.has_value() ? XmlEditProblem::refused : XmlEditProblem::tooLarge;
        edit.document.clear();
        return edit;
    }
    edit.problem = XmlEditProblem::none;
    return edit;
}
} // namespace ivra::readers
