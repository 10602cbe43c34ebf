#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// JSON that reaches the plug-in from outside (the update feed) is read here, never by the
// framework's parser, which recurses once per level without a limit: a few hundred kilobytes of
// brackets overflow the host's stack.
namespace ivra::readers
{
struct JsonLimits
{
    size_t maxBytes = 0; // of the text as UTF-8
    int maxDepth = 0;    // objects and arrays open at once, the outermost included
};

enum class JsonRefusal
{
    none,
    tooLarge,
    tooDeep,
    malformedNumber,
    syntax
};

struct JsonReading
{
    juce::var value; // void when refused, and for a text of nothing but white space
    JsonRefusal refusal = JsonRefusal::none;

    bool accepted() const noexcept { return refusal == JsonRefusal::none; }
};

// Reads the text as juce::JSON::parse reads it, to the same values, member order and number
// types, its leniencies included (single-quoted strings, a comma before a closing bracket, text
// after the outermost object or array left unread), so that a signed text keeps its signature.
// It works without recursion, in time linear in the text apart from the framework's own search of
// an object's members for a repeated name. Besides what the framework refuses and what lies
// beyond the limits, it refuses the numbers the framework misreads: a minus not followed by a
// digit (the framework takes whatever follows for a digit, a quote or a bracket included), a
// whole number beyond 64 bits and an exponent of more than nine digits.
JsonReading readJson (const juce::String& text, const JsonLimits& limits);
} // namespace ivra::readers
