#include "readers/BoundedJson.h"
#include "readers/SameJsonValue.h"

#include <gtest/gtest.h>

using ivra::readers::JsonLimits;
using ivra::readers::JsonRefusal;
using ivra::readers::readJson;

namespace
{
constexpr JsonLimits limits { 4096, 8 };

juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

juce::String nested (int depth) { return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth); }
} // namespace

// Whatever the framework's parser reads, within the limits, reads to the same values: numbers of
// the same type to the bit, members in document order, its leniencies included. A signed feed
// depends on it: its signature covers the text these values are written back to.
TEST (BoundedJson, ReadsWhatTheFrameworkReadsToTheSameValues)
{
    const juce::String texts[] = {
        "", " \t\r\n ", "{}", "[]", "[[]]", "  {\"a\": 1}  and anything after it",
        "{\n  \"product\": \"KROB\",\n  \"latest\": \"1.2.0\",\n  \"notes\": [\"a\", \"b\"]\n}",
        "{\"a\": [1, 2,], \"b\": {\"c\": true,},}",
        "['single', \"double\", 'it\\'s', \"a\\\"b\"]",
        "[\"\\a\\b\\f\\n\\r\\t\\/\\\\\\q\\u00e9\\uD83D\\uDE00\", \"raw\ttab\nline\"]",
        utf8 ("{\"Gr\xc3\xbc\xc3\x9f" "e\": \"\xe6\x97\xa5\xe6\x9c\xac\"}"),
        "[0, -0, 007, -7, 2147483647, 2147483648, -2147483648, -2147483649, 9223372036854775807, -9223372036854775807]",
        "[1.5, -1.5e3, 1e400, -1e-400, 1.0e+2, 1.5E-0000000000012, 12345678901234567890123.5, 0.1, 3.0, 1.]",
        "[- 5, -\t2.5, 1 , 2\n]",
        "{\"a\": 1, \"b\": 2, \"a\": 3}",
        "[true, false, null, \"\"]",
        nested (limits.maxDepth),
        "{\"a\": {\"b\": {\"c\": {\"d\": {\"e\": {\"f\": {\"g\": {}}}}}}}}",
        juce::String::repeatedString ("[", 3) + "\"" + juce::String::repeatedString ("[{", 500) + "\"]]]",
    };

    for (const auto& text : texts)
    {
        juce::var expected;
        ASSERT_TRUE (juce::JSON::parse (text, expected).wasOk()) << "the framework reads it: " << text;

        const auto read = readJson (text, limits);
        EXPECT_TRUE (read.accepted()) << text;
        EXPECT_TRUE (krobtest::sameJsonValue (read.value, expected)) << text << "\nreads as " << juce::JSON::toString (read.value, true)
                                                                      << "\nnot " << juce::JSON::toString (expected, true);
    }
}

// The forms that made the framework's parser recurse without end or misread a number are refused,
// and so is everything the framework itself refuses.
TEST (BoundedJson, RefusesWhatCannotBeReadSafely)
{
    struct Case { juce::String text; JsonRefusal refusal; };
    const Case cases[] = {
        // A minus takes the next character as a digit there, a quote included: a guard that counted
        // brackets outside strings then saw a string where the parser saw brackets.
        { "[-\"," + juce::String::repeatedString ("[", 3000), JsonRefusal::malformedNumber },
        { "{\"a\": [-'," + juce::String::repeatedString ("[", 3000), JsonRefusal::malformedNumber },
        { "[-x]", JsonRefusal::malformedNumber },
        { "[-]", JsonRefusal::malformedNumber },
        { "[- ]", JsonRefusal::malformedNumber },
        { "[--1]", JsonRefusal::malformedNumber },
        // At the end of the text the framework's parser reads on past it.
        { "[-", JsonRefusal::malformedNumber },
        { "{\"a\": - ", JsonRefusal::malformedNumber },
        { "[9223372036854775808]", JsonRefusal::malformedNumber },
        { "[-9223372036854775808]", JsonRefusal::malformedNumber },
        { "[123456789012345678901234567890]", JsonRefusal::malformedNumber },
        { "[1e1234567890]", JsonRefusal::malformedNumber },
        { "[1.5E-99999999999]", JsonRefusal::malformedNumber },

        { juce::String::repeatedString ("[", limits.maxDepth + 1), JsonRefusal::tooDeep },
        { nested (limits.maxDepth + 1), JsonRefusal::tooDeep },
        { juce::String::repeatedString ("{\"a\": ", 100000), JsonRefusal::tooLarge },
        { "[\"" + juce::String::repeatedString ("x", (int) limits.maxBytes - 3) + "\"]", JsonRefusal::tooLarge },

        { "{\"a\" 1}", JsonRefusal::syntax },
        { "{'a': 1}", JsonRefusal::syntax },
        { "{\"\": 1}", JsonRefusal::syntax },
        { "[1 2]", JsonRefusal::syntax },
        { "[,]", JsonRefusal::syntax },
        { "{,}", JsonRefusal::syntax },
        { "[tru]", JsonRefusal::syntax },
        { "[nul", JsonRefusal::syntax },
        { "[\"\\u00zz\"]", JsonRefusal::syntax },
        { "[\"\\u0000\"]", JsonRefusal::syntax },
        { "[\"unterminated", JsonRefusal::syntax },
        { "[\"escape at the end\\", JsonRefusal::syntax },
        { "[1.5x]", JsonRefusal::syntax },
        { "[0x10]", JsonRefusal::syntax },
        { "[1", JsonRefusal::syntax },
        { "{\"a\": 1", JsonRefusal::syntax },
        { "{\"a\":", JsonRefusal::syntax },
        { "\"a string\"", JsonRefusal::syntax },
        { "7", JsonRefusal::syntax },
        { "<html>", JsonRefusal::syntax },
    };

    for (const auto& c : cases)
    {
        const auto read = readJson (c.text, limits);
        EXPECT_EQ (read.refusal, c.refusal) << c.text.substring (0, 80);
        EXPECT_TRUE (read.value.isVoid()) << c.text.substring (0, 80);

        // Where the framework can be asked without harm, it refuses the same syntax.
        if (c.refusal == JsonRefusal::syntax)
        {
            juce::var ignored;
            EXPECT_TRUE (juce::JSON::parse (c.text, ignored).failed()) << c.text;
        }
    }

    // The limits themselves are reachable.
    const auto atSize = "[\"" + juce::String::repeatedString ("x", (int) limits.maxBytes - 4) + "\"]";
    EXPECT_TRUE (readJson (atSize, limits).accepted());
}
