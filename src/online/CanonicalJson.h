#pragma once

#include <juce_core/juce_core.h>

// The one text the feed's signature covers: the object without "sig", on one line, in document
// order. The signing tool and the plug-in's verifier both use this writer, byte for byte.
namespace ivra::online
{
// Empty when the value is not an object.
juce::String canonicalJsonText (const juce::var& object);

// The whole value in the same form, "sig" included: how the signing tool writes a signed feed,
// so that reading it back gives the same canonical text.
juce::String jsonText (const juce::var& value);

// A number read with a fraction or an exponent, as it appears in the canonical text.
juce::String canonicalJsonNumber (double value);

// SHA-256 of the text's UTF-8 bytes, read as a non-negative little-endian number.
juce::BigInteger jsonDigest (const juce::String& text);
} // namespace ivra::online
