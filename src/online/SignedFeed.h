#pragma once

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

#include <cstddef>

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

// A real feed is a few hundred bytes two levels deep; these bound what a hostile one can make
// the reader build before its signature is checked.
constexpr size_t maxFeedBytes = 64 * 1024;
constexpr int maxFeedNesting = 64;

// The feed's text read as JSON within those bounds (the signing tool reads with it too, so that
// it signs only what the plug-in reads); void when refused.
juce::var readFeedJson (const juce::String& text);
} // namespace ivra::online
