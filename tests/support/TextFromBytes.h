#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace krobtest
{
// A text as JUCE keeps it when it reads it from a file name that is not UTF-8 (a preset pack made
// on another system): the bytes as they are, which JUCE's XML writer then spells as character
// references of what its decoder makes of them.
inline juce::String fromBytes (const std::string& bytes)
{
    return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
}

// Those bytes count times over, as one such text.
inline juce::String repeatedBytes (const std::string& piece, int count)
{
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += piece;
    return fromBytes (bytes);
}

// The piece repeated to exactly this many characters.
inline juce::String repeatedUpTo (const juce::String& piece, int characters)
{
    juce::String text;
    while (text.length() < characters)
        text += piece;
    return text.substring (0, characters);
}
} // namespace krobtest
