/*
 * Parses JSON text into juce::var values under a byte cap and a nesting cap, reporting why input
 * was refused. readJson checks the UTF-8 size, then Reader walks the text with its own stack of
 * open containers instead of recursion, so depth is bounded by maxDepth and not by the call stack.
 * The top level must be an object or an array, and parsing stops when that outermost container
 * closes. Scalars are read by hand: integers are checked against int64 overflow, and exponents are
 * checked for length before the framework's double reader is used.
 */
#include "readers/BoundedJson.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace ivra::readers
{
namespace
{
using Cursor = juce::String::CharPointerType;

// The framework's parser reads an exponent's digits into an int without a check.
constexpr int maxExponentDigits = 9;

// A single-use parser: at only moves forward, and open holds every unfinished container, innermost
// last.
class Reader
{
public:
    Reader (Cursor text, int maxDepthIn) : at (text), maxDepth (maxDepthIn) {}

    JsonReading read()
    {
        skipWhitespace();
        // Empty or whitespace-only text returns a default JsonReading rather than a refusal built
        // here.
        if (isEnd())
            return {};

        const auto first = readChar();
        if (first != '{' && first != '[')
            return refused (JsonRefusal::syntax);
        if (! openContainer (first == '{'))
            return refused (JsonRefusal::tooDeep);

        // True once a member or element is complete; the next token must then be a comma or the
        // container's closing bracket.
        bool afterValue = false;
        for (;;)
        {
            // Taken afresh on each pass, because openContainer and closeContainer may reallocate
            // or pop the vector.
            auto& top = open.back();

            if (afterValue)
            {
                skipWhitespace();
                if (matchIf (','))
                {
                    afterValue = false;
                    continue;
                }
                // After a comma the loop goes back to reading a member, and a closing bracket is
                // accepted there too, so [1,2,] parses.
                if (! matchIf (top.isObject ? '}' : ']'))
                    return refused (JsonRefusal::syntax);
                // Closing the outermost container ends the parse; any text after it is not read.
                if (auto done = closeContainer())
                    return { std::move (*done), JsonRefusal::none };
                continue;
            }

            // A member or element, or the container's end (a comma before it is allowed).
            skipWhitespace();
            if (top.isObject)
            {
                // At the end of the text c is 0, which fails the quote test below and is refused.
                const auto c = readChar();
                if (c == '}')
                {
                    if (auto done = closeContainer())
                        return { std::move (*done), JsonRefusal::none };
                    afterValue = true;
                    continue;
                }

                juce::String name;
                // Keys need double quotes and must be non-empty, so {"":1} and {'a':1} are
                // refused.
                if (c != '"' || ! readString ('"', name) || name.isEmpty())
                    return refused (JsonRefusal::syntax);
                skipWhitespace();
                if (readChar() != ':')
                    return refused (JsonRefusal::syntax);
                // The name waits in top.name until addToTop stores the member's value under it.
                top.name = juce::Identifier (name);
            }
            else
            {
                if (matchIf (']'))
                {
                    if (auto done = closeContainer())
                        return { std::move (*done), JsonRefusal::none };
                    afterValue = true;
                    continue;
                }
                // Checked here so readChar below does not step past the terminator inside an
                // array.
                if (isEnd())
                    return refused (JsonRefusal::syntax);
            }

            skipWhitespace();
            const auto valueStart = at;
            const auto c = readChar();
            if (c == '{' || c == '[')
            {
                if (! openContainer (c == '{'))
                    return refused (JsonRefusal::tooDeep);
                continue;
            }

            // Rewound so readScalar sees the scalar's first character.
            at = valueStart;
            juce::var value;
            const auto refusal = readScalar (value);
            if (refusal != JsonRefusal::none)
                return refused (refusal);
            addToTop (std::move (value));
            afterValue = true;
        }
    }

private:
    struct Open
    {
        juce::var container;
        bool isObject = false;
        juce::Identifier name; // the member whose value is being read
    };

    static JsonReading refused (JsonRefusal why) { return { {}, why }; }

    bool isEnd() const noexcept { return *at == 0; }
    // Never called at the end of the text except where the caller stops at once: the framework's
    // cursor steps past the terminator.
    juce::juce_wchar readChar() noexcept { return at.getAndAdvance(); }
    void skipWhitespace() noexcept { at = at.findEndOfWhitespace(); }

    bool matchIf (char c) noexcept
    {
        if (*at != (juce::juce_wchar) c)
            return false;
        ++at;
        return true;
    }

    bool matchWord (const char* rest) noexcept
    {
        while (*rest != 0)
            if (! matchIf (*rest++))
                return false;
        return true;
    }

    bool openContainer (bool isObject)
    {
        if ((int) open.size() >= maxDepth)
            return false;
        // Depth counts open containers: with maxDepth 2, [[1]] parses and [[[1]]] is refused as
        // tooDeep.
        open.push_back ({ isObject ? juce::var (new juce::DynamicObject()) : juce::var (juce::Array<juce::var>()), isObject, {} });
        return true;
    }

    // The finished outermost value, or nothing when the closed container went into its parent.
    std::optional<juce::var> closeContainer()
    {
        auto done = std::move (open.back().container);
        open.pop_back();
        if (open.empty())
            return done;
        addToTop (std::move (done));
        return std::nullopt;
    }

    void addToTop (juce::var value)
    {
        auto& top = open.back();
        if (top.isObject)
            top.container.getDynamicObject()->setProperty (top.name, std::move (value)); // a repeated name keeps its first place
        else
            top.container.getArray()->add (std::move (value));
    }

    JsonRefusal readScalar (juce::var& value)
    {
        const auto start = at;
        const auto c = readChar();
        switch (c)
        {
            case '"':
            case '\'':
            {
                juce::String text;
                if (! readString (c, text))
                    return JsonRefusal::syntax;
                value = text;
                return JsonRefusal::none;
            }

            case '-':
                // Whitespace between the sign and the digits is skipped, so "- 5" reads as -5;
                // readNumber gets only the digits and applies the sign itself.
                skipWhitespace();
                if (! at.isDigit())
                    return JsonRefusal::malformedNumber;
                return readNumber (true, value);

            // The value is set before the word is checked; on a mismatch the caller returns the
            // refusal and drops the value.
            case 't': value = true;  return matchWord ("rue") ? JsonRefusal::none : JsonRefusal::syntax;
            case 'f': value = false; return matchWord ("alse") ? JsonRefusal::none : JsonRefusal::syntax;
            case 'n': value = juce::var(); return matchWord ("ull") ? JsonRefusal::none : JsonRefusal::syntax;

            default:
                if (c >= '0' && c <= '9')
                {
                    // Rewound so readNumber reads the first digit as well.
                    at = start;
                    return readNumber (false, value);
                }
                return JsonRefusal::syntax;
        }
    }

    bool readString (juce::juce_wchar quote, juce::String& text)
    {
        juce::MemoryOutputStream buffer (256);

        for (;;)
        {
            auto c = readChar();
            if (c == quote)
                break;

            if (c == '\\')
            {
                // The framework's lenient rules: \a is accepted, and any other escaped character,
                // such as \q, stands for itself.
                c = readChar();
                switch (c)
                {
                    case 'a': c = '\a'; break;
                    case 'b': c = '\b'; break;
                    case 'f': c = '\f'; break;
                    case 'n': c = '\n'; break;
                    case 'r': c = '\r'; break;
                    case 't': c = '\t'; break;
                    case 'u':
                    {
                        c = 0;
                        for (int i = 0; i < 4; ++i)
                        {
                            // At the end of the text readChar gives 0, which is not a hex digit,
                            // so the string is refused.
                            const auto digit = juce::CharacterFunctions::getHexDigitValue (readChar());
                            if (digit < 0)
                                return false;
                            c = (juce::juce_wchar) ((c << 4) + digit);
                        }
                        break;
                    }
                    default: break; // any other character stands for itself
                }
            }

            if (c == 0) // the end of the text, or a \u0000, which the framework refuses too
                return false;
            buffer.appendUTF8Char (c);
        }

        text = buffer.toUTF8();
        return true;
    }

    // True when the framework can read the number's exponent without overflowing.
    static bool exponentFits (Cursor p) noexcept
    {
        while (p.isDigit())
            ++p;
        if (*p == '.')
            for (++p; p.isDigit();)
                ++p;
        if (*p != 'e' && *p != 'E')
            return true;
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        // Leading zeros do not count toward the limit: 1e000000000005 fits, while a ten-digit
        // exponent such as 1e1234567890 does not.
        while (*p == '0')
            ++p;
        for (int digits = 0; p.isDigit(); ++p)
            if (++digits > maxExponentDigits)
                return false;
        return true;
    }

    JsonRefusal readNumber (bool negative, juce::var& value)
    {
        constexpr auto int64Max = (std::uint64_t) std::numeric_limits<juce::int64>::max();
        const auto start = at;
        std::uint64_t magnitude = 0;
        bool tooLong = false;

        for (;;)
        {
            const auto before = at;
            const auto c = readChar();
            const auto digit = (int) c - '0';

            if (digit >= 0 && digit < 10)
            {
                // Checked before multiplying: at magnitude 922337203685477580, digit 7 still fits
                // (int64 max), but digit 8 exceeds (int64Max - 8) / 10 = 922337203685477579, so
                // the number is marked too long.
                if (magnitude > (int64Max - (std::uint64_t) digit) / 10)
                    tooLong = true;
                else
                    magnitude = magnitude * 10 + (std::uint64_t) digit;
                // Digits past the limit are still read, so the whole token is refused, not split
                // into two.
                continue;
            }

            if (c == '.' || c == 'e' || c == 'E')
            {
                // A decimal point or exponent hands the whole token to the double path, even one
                // whose integer part was too long: 99999999999999999999.5 is accepted.
                if (! exponentFits (start))
                    return JsonRefusal::malformedNumber;
                at = start;
                // readDoubleValue advances at past the number; the sign was read earlier, hence
                // the negation here.
                const auto d = juce::CharacterFunctions::readDoubleValue (at);
                value = negative ? -d : d;
                return JsonRefusal::none;
            }

            // Only a delimiter may end a number, and at is put back onto it for the caller; "12a"
            // is a syntax refusal.
            if (juce::CharacterFunctions::isWhitespace (c) || c == ',' || c == '}' || c == ']' || c == 0)
            {
                at = before;
                break;
            }
            return JsonRefusal::syntax;
        }

        if (tooLong)
            return JsonRefusal::malformedNumber;

        // The framework's choice of type: whatever needs more than 31 bits is a 64-bit number.
        const auto signedValue = negative ? -(juce::int64) magnitude : (juce::int64) magnitude;
        // For example, 2147483647 stays an int, while 2147483648 and -2147483648 both become
        // 64-bit values.
        value = (magnitude >> 31) != 0 ? juce::var (signedValue) : juce::var ((int) signedValue);
        return JsonRefusal::none;
    }

    Cursor at;
    const int maxDepth;
    std::vector<Open> open;
};
} // namespace

JsonReading readJson (const juce::String& text, const JsonLimits& limits)
{
    // The cap is in UTF-8 bytes and checked before any parsing: with a limit of 100, 101 bytes are
    // refused even if they are all whitespace.
    if ((size_t) text.getNumBytesAsUTF8() > limits.maxBytes)
        return { {}, JsonRefusal::tooLarge };
    return Reader (text.getCharPointer(), limits.maxDepth).read();
}
} // namespace ivra::readers
