/*
 * Tests the bounded XML reader readXml and textOfBinaryXmlBlock. Each test builds a table of cases
 * and checks every case in one of three ways: against an expected outline, against the bytes
 * JUCE's own writer and reader produce, or for an empty result. The helpers read, bytes, rawBytes
 * and repeated make inputs that plain literals cannot: sizes that count embedded NULs, non-UTF-8
 * bytes kept raw, and very long documents. The limit test pairs a document that sits exactly at
 * each limit with one that goes one step past it.
 */
#include "readers/SafeXml.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

using ivra::readers::readXml;
using ivra::readers::textOfBinaryXmlBlock;
using ivra::readers::XmlLimits;
using ivra::readers::XmlNode;

namespace
{
// The fields are in the order bytes, depth, attributes per element and elements, as the limit
// cases below vary them one at a time. 1 << 20 is 1,048,576 bytes, and none of the well-formed
// documents here comes near any of these limits.
constexpr XmlLimits roomy { 1 << 20, 16, 64, 1024 };

std::optional<XmlNode> read (const std::string& text, const XmlLimits& limits = roomy)
{
    // The size is passed explicitly, so a NUL inside the text counts as input instead of ending
    // it.
    return readXml (text.data(), text.size(), limits);
}

// The bytes of a literal that holds NULs.
template <size_t n>
std::string bytes (const char (&literal)[n])
{
    // n counts the literal's closing NUL, so n - 1 keeps every written byte: bytes ("a\0b") has n
    // = 4 and gives 3 bytes.
    return std::string (literal, n - 1);
}

// A juce::String holding exactly these bytes, UTF-8 or not, as JUCE keeps a file name it read.
juce::String rawBytes (const char* text)
{
    // The end is found with strlen, so the bytes taken stop at the first NUL.
    return juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + std::strlen (text)));
}

// A count of zero or less gives an empty string.
std::string repeated (const std::string& piece, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += piece;
    return s;
}

// The tree as one line of text, to compare a whole document at once: tag, attributes in order,
// text in brackets, children in braces.
std::string outline (const XmlNode& node)
{
    // An element R with attribute a=1, text t and a child A gives "R a=1 [t] { A }". An empty text
    // adds nothing, and neither does a lack of children.
    std::string s = node.tag.toStdString();
    for (const auto& a : node.attributes)
        s += " " + a.name.toStdString() + "=" + a.value.toStdString();
    if (node.text.isNotEmpty())
        s += " [" + node.text.toStdString() + "]";
    if (! node.children.empty())
    {
        s += " {";
        for (const auto& child : node.children)
            s += " " + outline (child);
        s += " }";
    }
    return s;
}
} // namespace

TEST (SafeXml, ReadsWhatWellFormedDocumentsHold)
{
    struct Case
    {
        const char* what;
        std::string text;
        std::string expected;
    };
    // The expected outlines show the decoding. Entities and references resolve in both values and
    // text. CDATA is kept as written, so its &amp; stays. Text around children joins into the
    // parent's text, so "v" and the CDATA give [v<w>&amp;]. Byte order marks are dropped and
    // UTF-16 comes out as UTF-8.
    const Case cases[] = {
        { "declaration, comments and instructions around the root",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- a -->\n<?pi x?><R a=\"1\"/>\n<!-- b --><?pi?>\n", "R a=1" },
        { "single quotes and white space around the equals sign", "<R a = '1' b\t=\n\"x'y\"/>", "R a=1 b=x'y" },
        { "the five entities", "<R a=\"&amp;&lt;&gt;&quot;&apos;\"/>", "R a=&<>\"'" },
        { "character references", "<R a=\"&#65;&#x42;&#x00000043;&#233;&#x1F600;\"/>", "R a=ABC\xc3\xa9\xf0\x9f\x98\x80" },
        { "white space inside values kept as written", "<R a=\" x\ty\r\nz \"/>", "R a= x\ty\r\nz " },
        { "a repeated attribute, first found", "<R a=\"1\" a=\"2\"/>", "R a=1 a=2" },
        { "children, text and CDATA", "<R><A x=\"1\">t&amp;u</A>v<![CDATA[<w>&amp;]]><B/></R>",
          "R [v<w>&amp;] { A x=1 [t&u] B }" },
        { "end tags with white space", "<R><A></A  ></R\n>", "R { A }" },
        { "names with digits, dots, dashes, colons and letters beyond ASCII",
          "<ns:R a.b-1=\"1\" _c=\"2\" \xc3\xa9t\xc3\xa9=\"3\"/>", "ns:R a.b-1=1 _c=2 \xc3\xa9t\xc3\xa9=3" },
        { "UTF-8 byte order mark", "\xef\xbb\xbf<R a=\"\xe2\x82\xac\"/>", "R a=\xe2\x82\xac" },
        { "UTF-16 little-endian", bytes ("\xff\xfe<\0R\0 \0a\0=\0\"\0\xac\x20\x3d\xd8\x00\xde\"\0/\0>\0"),
          "R a=\xe2\x82\xac\xf0\x9f\x98\x80" },
        { "UTF-16 big-endian", bytes ("\xfe\xff\0<\0R\0/\0>"), "R" },
    };
    for (const auto& c : cases)
    {
        const auto root = read (c.text);
        // ASSERT stops at the first case that fails to read, before outline would be given an
        // empty optional.
        ASSERT_TRUE (root.has_value()) << c.what;
        EXPECT_EQ (outline (*root), c.expected) << c.what;
    }
}

// Whatever JUCE's writer makes of texts, however odd, reads back exactly: equal as JUCE compares
// strings, and to the byte wherever the bytes are ones JUCE's own reader can give (so that a name
// from a file names that file again). A juce::String keeps the bytes of a file name or pasted
// text that is not UTF-8, and the writer emits what JUCE's decoder makes of them.
TEST (SafeXml, ReadsBackWhatJucesWriterWrites)
{
    struct Value
    {
        juce::String text;
        // This is false only for the Latin-1 entry, whose bytes JUCE's decoder has already changed
        // before writing.
        bool sameBytes = true;
    };
    const Value values[] = {
        { "plain" },
        { "<tag attr=\"x\"> & 'quotes' \"double\"" },
        { juce::String::fromUTF8 ("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xef\xbf\xbd") },
        { "line\nbreaks\r\nand\ttabs" },
        { juce::String::charToString (1) + juce::String::charToString (0x1f) + juce::String::charToString (0x7f) },
        { "&#65; &amp;" },
        { juce::String() },
        { rawBytes ("Kick \xed\xa0\x80") },                        // a surrogate, written &#55296;
        { rawBytes ("\xed\xbf\xbf\xf4\x90\x80\x80") },               // the last surrogate, U+10FFFF + 1
        { rawBytes ("\xff\xbf\xbf\xbf x") },                         // the largest JUCE's decoder yields
        // Latin-1: JUCE's decoder reads 0xe9 and what follows as a broken sequence, so the
        // writer has already lost the byte; what it wrote is still read back equal.
        { rawBytes ("Caf\xe9"), false },
    };
    // Each value is written three times: as root attribute v<i>, as attribute "text" of a CHILD,
    // and as the text of a TEXT element. So children come in pairs, and value 3 sits at attribute
    // index 3 and children 6 and 7.
    juce::XmlElement root ("ROOT");
    for (int i = 0; i < (int) std::size (values); ++i)
    {
        root.setAttribute ("v" + juce::String (i), values[i].text);
        root.createNewChildElement ("CHILD")->setAttribute ("text", values[i].text);
        root.createNewChildElement ("TEXT")->addTextElement (values[i].text);
    }
    // Both the default layout and the single-line layout are read, so the reader is checked
    // against both forms JUCE's writer can make.
    for (const auto& format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine() })
    {
        const auto text = root.toString (format).toStdString();
        const auto read = readXml (text.data(), text.size(), roomy);
        ASSERT_TRUE (read.has_value()) << text;
        // The counts are asserted first because the loop below indexes attributes by i and
        // children by 2 * i + 1.
        ASSERT_EQ (read->attributes.size(), std::size (values));
        ASSERT_EQ (read->children.size(), 2 * std::size (values));
        for (size_t i = 0; i < std::size (values); ++i)
        {
            const auto& expected = values[i].text;
            // The three places each value was written are checked in turn: the root attribute, the
            // CHILD attribute found by name, and the TEXT element's text.
            for (const auto* got : { &read->attributes[i].value, read->children[2 * i].findAttribute ("text"),
                                     &read->children[2 * i + 1].text })
            {
                // This compares as JUCE strings compare. The byte comparison that follows is made
                // only where sameBytes holds.
                EXPECT_EQ (*got, expected) << i;
                if (values[i].sameBytes)
                {
                    EXPECT_EQ (got->toStdString(), expected.toStdString()) << i;
                }
            }
        }
        // A name that was never written must give a null pointer and not an empty value.
        EXPECT_EQ (read->findAttribute ("missing"), nullptr);
    }
}

// A numeric reference reads as JUCE's own reader reads it: a surrogate in the 3-byte form, a value
// beyond U+10FFFF up to the largest JUCE's decoder yields in the 4-byte form with a lead byte of
// 0xf4 to 0xff. Above that, where JUCE's writer never goes, as U+FFFD.
TEST (SafeXml, ReferencesResolveToTheBytesJucesReaderGives)
{
    struct Case
    {
        const char* reference;
        std::string bytes;
        bool asJuce = true; // JUCE's reader gives the same bytes
    };
    // The values cover both ends of the surrogate range, U+10FFFF and one past it, and up to
    // 4194303 in decimal. At 4194304, one more, the reference reads as U+FFFD, and JUCE's reader
    // is not consulted. Eight hex digits are accepted, so &#xFFFFFFFF; gives U+FFFD and is not
    // refused.
    const Case cases[] = {
        { "&#9;", "\t" },
        { "&#127;", "\x7f" },
        { "&#xFFFD;", "\xef\xbf\xbd" },
        { "&#55295;", "\xed\x9f\xbf" },
        { "&#55296;", "\xed\xa0\x80" },
        { "&#xdbff;", "\xed\xaf\xbf" },
        { "&#xDC00;", "\xed\xb0\x80" },
        { "&#57343;", "\xed\xbf\xbf" },
        { "&#x10FFFF;", "\xf4\x8f\xbf\xbf" },
        { "&#1114112;", "\xf4\x90\x80\x80" },
        { "&#x00200000;", "\xf8\x80\x80\x80" },
        { "&#4194303;", "\xff\xbf\xbf\xbf" },
        { "&#4194304;", "\xef\xbf\xbd", false },
        { "&#99999999;", "\xef\xbf\xbd", false },
        { "&#xFFFFFFFF;", "\xef\xbf\xbd", false },
    };
    for (const auto& c : cases)
    {
        // The reference sits between x and y, in both a value and text, so a reader that swallowed
        // or left a neighbouring byte would fail the comparison.
        const auto text = std::string ("<R a=\"x") + c.reference + "y\">x" + c.reference + "y</R>";
        const auto root = read (text);
        ASSERT_TRUE (root.has_value()) << c.reference;
        const auto expected = "x" + c.bytes + "y";
        EXPECT_EQ (root->attributes[0].value.toStdString(), expected) << c.reference;
        EXPECT_EQ (root->text.toStdString(), expected) << c.reference;
        if (c.asJuce)
        {
            // JUCE's parser is compared on the attribute only. Its result must be non-null before
            // it is used.
            const auto juces = juce::parseXML (juce::String (juce::CharPointer_UTF8 (text.c_str())));
            ASSERT_NE (juces, nullptr) << c.reference;
            EXPECT_EQ (juces->getStringAttribute ("a").toStdString(), expected) << c.reference;
        }
    }
}

TEST (SafeXml, RefusesWhatIsNotAWellFormedDocumentOfItsOwn)
{
    struct Case
    {
        const char* what;
        std::string text;
    };
    // Each of these must give no tree at all. Any DOCTYPE is refused, so no entity can be
    // declared. A numeric reference may hold at most 8 digits, even when they are leading zeros:
    // &#x000000041; and &#000055296; have 9 and are refused. Raw UTF-8 is held strictly, so an
    // encoded surrogate is refused here even though &#55296; is read above.
    const Case cases[] = {
        { "empty", "" },
        { "white space only", " \n " },
        { "declaration only", "<?xml version=\"1.0\"?>" },
        { "text before the root", "x<R/>" },
        { "text after the root", "<R/>x" },
        { "two roots", "<R/><R/>" },
        { "document type", "<!DOCTYPE R><R/>" },
        { "document type with entities", "<!DOCTYPE R [<!ENTITY a \"&xa;\">]><R a=\"&a;\"/>" },
        { "document type inside", "<R><!DOCTYPE R></R>" },
        { "unknown entity", "<R a=\"&nbsp;\"/>" },
        { "entity in capitals", "<R a=\"&AMP;\"/>" },
        { "entity without its semicolon", "<R a=\"&amp\"/>" },
        { "bare ampersand in text", "<R>a & b</R>" },
        { "reference to NUL", "<R a=\"&#0;\"/>" },
        { "reference to NUL in hexadecimal", "<R a=\"&#x00000000;\"/>" },
        { "reference with too many digits", "<R a=\"&#x000000041;\"/>" },
        { "decimal reference with too many digits", "<R a=\"&#000055296;\"/>" },
        { "reference with a sign", "<R a=\"&#-1;\"/>" },
        { "reference without digits", "<R a=\"&#;\"/>" },
        { "hexadecimal reference without digits", "<R a=\"&#x;\"/>" },
        { "hexadecimal reference with a capital X", "<R a=\"&#X41;\"/>" },
        { "decimal reference with a letter", "<R a=\"&#6a;\"/>" },
        { "reference running to the end", "<R a=\"&#x41" },
        { "NUL byte", bytes ("<R a=\"\0\"/>") },
        { "NUL byte in a reference", bytes ("<R a=\"&#x41\0\xff\xff\"/>") },
        { "over-long two-byte form", "<R a=\"\xc1\xad\"/>" },
        { "over-long NUL", "<R a=\"\xc0\x80\"/>" },
        { "over-long three-byte form", "<R a=\"\xe0\x80\xaf\"/>" },
        { "encoded surrogate", "<R a=\"\xed\xa0\x80\"/>" },
        { "beyond Unicode in UTF-8", "<R a=\"\xf4\x90\x80\x80\"/>" },
        { "lone continuation byte", "<R a=\"\x80\"/>" },
        { "sequence cut short", "<R a=\"\xe2\x82\"/>" },
        { "sequence cut by the end", "<R/>\xe2\x82" },
        { "Latin-1 byte", "<R a=\"caf\xe9\"/>" },
        { "UTF-16 of odd length", bytes ("\xff\xfe<\0R\0/\0>\0x") },
        { "UTF-16 lone surrogate", bytes ("\xff\xfe<\0R\0 \0a\0=\0\"\0\x00\xd8\"\0/\0>\0") },
        { "UTF-16 NUL", bytes ("\xff\xfe<\0R\0\0\0/\0>\0") },
        { "unclosed root", "<R>" },
        { "unclosed child", "<R><A></R>" },
        { "mismatched end tag", "<R></S>" },
        { "end tag without its bracket", "<R></R" },
        { "tag name missing", "< R/>" },
        { "tag name starting with a digit", "<1R/>" },
        { "a character no name may hold", "<R a\xc2\xad" "b=\"1\"/>" },
        { "a name starting with a combining mark", "<\xcc\x81R/>" },
        { "attribute without a value", "<R a/>" },
        { "unquoted value", "<R a=1/>" },
        { "unterminated value", "<R a=\"1/>" },
        { "no space between attributes", "<R a=\"1\"b=\"2\"/>" },
        { "less-than sign in a value", "<R a=\"<\"/>" },
        { "instruction inside an element", "<R><?pi?>x</R>" },
        { "unterminated comment", "<R/><!-- x" },
        { "comment closed by its own opening", "<R><!--->x</R>" },
        { "comment closed by its own opening before the root", "<!--->\n<R/>" },
        { "instruction closed by its own opening", "<?><R/>" },
        { "unterminated instruction", "<?xml version=\"1.0\"<R/>" },
        { "unterminated CDATA", "<R><![CDATA[x</R>" },
        { "slash without its bracket", "<R/ >" },
    };
    for (const auto& c : cases)
        EXPECT_FALSE (read (c.text).has_value()) << c.what;
}

TEST (SafeXml, LimitsHoldExactly)
{
    struct Case
    {
        const char* what;
        XmlLimits limits;
        std::string atLimit;
        std::string overLimit;
    };
    // Depth 3 admits R, A, B and refuses a fourth level C. The unclosed document of 100,000 <A>
    // tags is about 300,000 bytes, inside the byte limit, so only the depth limit can refuse it.
    // The element count of 3 includes the root. "<R a=\"1\"/>" is exactly 10 bytes.
    const Case cases[] = {
        { "depth", { 1 << 20, 3, 8, 64 }, "<R><A><B/></A></R>", "<R><A><B><C/></B></A></R>" },
        { "depth of a document that never closes", { 1 << 20, 3, 8, 64 }, "<R><A><B/></A></R>", "<R>" + repeated ("<A>", 100000) },
        { "attributes", { 1 << 20, 3, 3, 64 }, "<R a=\"1\" b=\"2\" c=\"3\"/>", "<R a=\"1\" b=\"2\" c=\"3\" d=\"4\"/>" },
        { "elements", { 1 << 20, 3, 8, 3 }, "<R><A/><B/></R>", "<R><A/><B/><C/></R>" },
        { "bytes", { 10, 3, 8, 64 }, "<R a=\"1\"/>", "<R a=\"12\"/>" },
    };
    for (const auto& c : cases)
    {
        // Each limit passes at its value and fails one step beyond it.
        EXPECT_TRUE (read (c.atLimit, c.limits).has_value()) << c.what;
        EXPECT_FALSE (read (c.overLimit, c.limits).has_value()) << c.what;
    }
}

TEST (SafeXml, BinaryBlockTextIsReadAsTheFrameworkReadsIt)
{
    juce::MemoryBlock written;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("KROB"), written);
    // The block JUCE writes is read as bytes: a 4-byte magic number, a 4-byte length, then the
    // text.
    const std::string block (static_cast<const char*> (written.getData()), written.getSize());
    const std::string text = juce::XmlElement ("KROB").toString (juce::XmlElement::TextFormat().singleLine()).toStdString();

    const auto whole = textOfBinaryXmlBlock (block.data(), block.size());
    ASSERT_TRUE (whole.has_value());
    EXPECT_EQ (*whole, text);

    // The stated length is rewritten in place and the rest of the block is kept, so each case
    // changes only that field.
    auto withLength = [&] (juce::uint32 length)
    {
        auto b = block;
        // The length goes into bytes 4 to 7, low byte first: 1000 (0x3E8) becomes E8 03 00 00.
        for (int i = 0; i < 4; ++i)
            b[(size_t) (4 + i)] = (char) ((length >> (8 * i)) & 0xff);
        return b;
    };
    struct Case
    {
        const char* what;
        std::string bytes;
        std::optional<std::string> expected;
    };
    // The text is taken from byte 8 up to the first of the stated length, the first NUL, and the
    // block's end. A block with no byte after the header gives nothing. So do another magic
    // number, a length of zero and a length with its top bit set.
    const Case cases[] = {
        { "cut short by the block's end", block.substr (0, 20), block.substr (8, 12) },
        { "a shorter stated length", withLength (5), block.substr (8, 5) },
        { "a longer stated length, ending at the NUL", withLength (1000), text },
        { "a NUL inside the stated length", block.substr (0, 12) + std::string (1, '\0') + block.substr (13), block.substr (8, 4) },
        { "header only", block.substr (0, 8), std::nullopt },
        { "another magic number", "VC3!" + block.substr (4), std::nullopt },
        { "length of zero", withLength (0), std::nullopt },
        { "length with its top bit set", withLength (0x80000005u), std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto got = textOfBinaryXmlBlock (c.bytes.data(), c.bytes.size());
        // The presence of a result must match before a value is compared, so a missing result is
        // never dereferenced.
        ASSERT_EQ (got.has_value(), c.expected.has_value()) << c.what;
        if (got.has_value())
        {
            EXPECT_EQ (*got, *c.expected) << c.what;
        }
    }
}
