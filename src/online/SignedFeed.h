#pragma once

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

// The update feed is a JSON object signed with the maker's RSA key: "sig" holds, in hexadecimal,
// the digest of the canonical text raised to the private exponent modulo the modulus (no padding).
namespace ivra::online
{
// The product's public feed key.
juce::RSAKey productFeedKey();

// The feed object when the text parses and its signature holds with the key, else a void var.
juce::var parseSignedJson (const juce::String& text, const juce::RSAKey& key);

bool verifySignedJson (const juce::var& object, const juce::RSAKey& key);

// The signature the private key gives the object, as hexadecimal text (what the signing tool
// writes into "sig"). Empty when the object is not an object or the key is not valid.
juce::String signJsonObject (const juce::var& object, const juce::RSAKey& privateKey);

// Nesting deeper than this is refused before parsing: the framework's parser recurses per level.
constexpr int maxFeedNesting = 64;
bool jsonNestingWithin (const juce::String& text, int maxDepth);
} // namespace ivra::online
