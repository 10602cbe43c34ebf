#pragma once

#include <juce_core/juce_core.h>

namespace solbrak
{
// The text's leading number, as juce::String::getDoubleValue reads it. JUCE accumulates the
// exponent in an int, so an absurdly long exponent is first cut to a length that cannot
// overflow; it still reads as infinity or zero, as it would have.
inline double readLeadingNumber (const juce::String& text)
{
    constexpr int maxExponentDigits = 8;

    const auto e = text.indexOfAnyOf ("eE");
    if (e < 0)
        return text.getDoubleValue();

    auto start = e + 1;
    if (text[start] == '+' || text[start] == '-')
        ++start;
    while (text[start] == '0')
        ++start;
    auto end = start;
    while (juce::CharacterFunctions::isDigit (text[end]))
        ++end;

    if (end - start <= maxExponentDigits)
        return text.getDoubleValue();

    return (text.substring (0, start) + juce::String::repeatedString ("9", maxExponentDigits) + text.substring (end))
        .getDoubleValue();
}
} // namespace solbrak
