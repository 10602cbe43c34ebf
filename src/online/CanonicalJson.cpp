/*
 * Writes a JSON value as one fixed text, so that the signing tool and the verifier hash identical
 * bytes: objects keep their stored member order, separators are always ", " and ": ", strings
 * escape only quotes, backslashes and control characters, and finite doubles always carry a
 * fraction or an exponent. canonicalJsonText leaves out the top-level "sig" member, and jsonDigest
 * hashes the result.
 */
#include "online/CanonicalJson.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cmath>
#include <locale>
#include <sstream>

namespace ivra::online
{
namespace
{
// With std::fixed this is 15 digits after the point; with std::scientific, 15 after the leading
// digit.
constexpr int decimals = 15;

void writeString (juce::MemoryOutputStream& out, const juce::String& text)
{
    out << '"';
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        switch (c)
        {
            case '"':  out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            case '\b': out << "\\b"; break;
            case '\f': out << "\\f"; break;
            case '\t': out << "\\t"; break;
            case '\r': out << "\\r"; break;
            case '\n': out << "\\n"; break;
            default:
                if (c < 0x20)
                    out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                else
                    out.appendUTF8Char (c); // non-ASCII stays as its own UTF-8 bytes
                break;
        }
    }
    out << '"';
}

// Drops the fraction's trailing zeros down to one digit, and the exponent's plus sign and
// leading zeros, or the whole exponent when it is zero.
juce::String shorten (const juce::String& number)
{
    // For example "1.500000000000000e+07" becomes "1.5e7", and "0.000000000000000e+00" becomes
    // "0.0".
    auto mantissa = number;
    juce::String exponent;

    const int e = number.indexOfChar ('e');
    if (e >= 0)
    {
        mantissa = number.substring (0, e);
        auto digits = number.substring (e + 1);
        const bool negative = digits.startsWithChar ('-');
        digits = digits.trimCharactersAtStart ("+-").trimCharactersAtStart ("0");
        if (digits.isNotEmpty())
            exponent = juce::String ("e") + (negative ? "-" : "") + digits;
    }

    const int point = mantissa.indexOfChar ('.');
    if (point >= 0)
    {
        int end = mantissa.length();
        // Stops two places after the point, so "2.000" keeps "2.0".
        while (end > point + 2 && mantissa[end - 1] == '0')
            --end;
        mantissa = mantissa.substring (0, end);
    }
    return mantissa + exponent;
}

void writeValue (juce::MemoryOutputStream& out, const juce::var& v);

void writeObject (juce::MemoryOutputStream& out, juce::DynamicObject& object, bool skipSig)
{
    out << '{';
    bool first = true;
    for (const auto& member : object.getProperties())
    {
        // Only the top-level object skips "sig": nested objects reach here through writeValue with
        // skipSig false.
        if (skipSig && member.name.toString() == "sig")
            continue;
        if (! first)
            out << ", ";
        first = false;
        writeString (out, member.name.toString());
        out << ": ";
        writeValue (out, member.value);
    }
    out << '}';
}

void writeValue (juce::MemoryOutputStream& out, const juce::var& v)
{
    if (v.isString())
        writeString (out, v.toString());
    else if (v.isVoid())
        out << "null";
    else if (v.isBool())
        out << (static_cast<bool> (v) ? "true" : "false");
    else if (v.isInt())
        out << juce::String (static_cast<int> (v));
    else if (v.isInt64())
        out << juce::String (static_cast<juce::int64> (v));
    else if (v.isDouble())
        out << canonicalJsonNumber (static_cast<double> (v));
    else if (const auto* array = v.getArray())
    {
        out << '[';
        for (int i = 0; i < array->size(); ++i)
        {
            if (i > 0)
                out << ", ";
            writeValue (out, array->getReference (i));
        }
        out << ']';
    }
    else if (auto* object = v.getDynamicObject())
        writeObject (out, *object, false);
    else
        out << "null"; // the parser makes nothing else; anything else has no JSON form
}
} // namespace

juce::String canonicalJsonNumber (double value)
{
    if (! std::isfinite (value))
        return "null";

    const double magnitude = std::abs (value);
    // Whole numbers in this range skip the stream, so 42.0 becomes "42.0"; zero fails the first
    // test and goes to the scientific branch below.
    if (magnitude > 1.0e-5 && magnitude < 1.0e6 && value == std::floor (value))
        return juce::String (static_cast<juce::int64> (value)) + ".0";

    // The classic locale: a host that set a comma as its decimal point must not change the text.
    std::ostringstream stream;
    stream.imbue (std::locale::classic());
    stream.precision (decimals);
    // Fixed for 1e-5 < |x| < 1e6, scientific otherwise: 0.25 prints as "0.250000000000000" and
    // shortens to "0.25", while 2500000.5 prints as "2.500000500000000e+06" and shortens to
    // "2.5000005e6".
    if (magnitude >= 1.0e6 || magnitude <= 1.0e-5)
        stream << std::scientific << value;
    else
        stream << std::fixed << value;

    return shorten (stream.str());
}

juce::String canonicalJsonText (const juce::var& object)
{
    auto* dynamicObject = object.getDynamicObject();
    if (dynamicObject == nullptr)
        return {};

    juce::MemoryOutputStream out;
    writeObject (out, *dynamicObject, true);
    return out.toUTF8();
}

juce::String jsonText (const juce::var& value)
{
    juce::MemoryOutputStream out;
    writeValue (out, value);
    return out.toUTF8();
}

juce::BigInteger jsonDigest (const juce::String& text)
{
    // getRawData gives the 32 digest bytes, which loadFromMemoryBlock turns into one number.
    const auto digest = juce::SHA256 (text.toRawUTF8(), text.getNumBytesAsUTF8()).getRawData();
    juce::BigInteger number;
    number.loadFromMemoryBlock (digest);
    return number;
}
} // namespace ivra::online
