#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace solbrak
{
// The text's leading number, as juce::String::getDoubleValue reads it. JUCE accumulates the
// exponent in an int, so an absurdly long exponent is first cut to a length that cannot
// overflow; it still reads as infinity or zero, as it would have. The text is walked by its
// bytes: indexing a juce::String walks from its start every time, which made a long exponent
// cost the square of its length.
inline double readLeadingNumber (const juce::String& text)
{
    constexpr size_t maxExponentDigits = 8;

    const std::string utf8 = text.toStdString();
    const auto e = utf8.find_first_of ("eE");
    if (e == std::string::npos)
        return text.getDoubleValue();

    auto isDigitAt = [&utf8] (size_t i) { return i < utf8.size() && utf8[i] >= '0' && utf8[i] <= '9'; };

    auto start = e + 1;
    if (start < utf8.size() && (utf8[start] == '+' || utf8[start] == '-'))
        ++start;
    while (start < utf8.size() && utf8[start] == '0')
        ++start;
    auto end = start;
    while (isDigitAt (end))
        ++end;

    if (end - start <= maxExponentDigits)
        return text.getDoubleValue();

    const auto shortened = utf8.substr (0, start) + std::string (maxExponentDigits, '9') + utf8.substr (end);
    return juce::String::fromUTF8 (shortened.data(), (int) shortened.size()).getDoubleValue();
}
} // namespace solbrak
