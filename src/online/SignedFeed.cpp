#include "online/SignedFeed.h"

#include "online/CanonicalJson.h"
#include "readers/BoundedJson.h"

namespace ivra::online
{
namespace
{
// The framework keeps a key's exponent and modulus to itself.
struct KeyParts : juce::RSAKey
{
    explicit KeyParts (const juce::RSAKey& key) : juce::RSAKey (key) {}
    const juce::BigInteger& modulus() const noexcept { return part2; }
};

bool isPlainHex (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789abcdefABCDEF");
}
} // namespace

juce::RSAKey productFeedKey()
{
    // Only the public half lives here; the private key is kept with the release tooling.
    return juce::RSAKey ("10001,"
                         "b7df0827bab56cbfe8c5ba6d3393948d75d7af37e69e4140d7dd3f36c2b51e5d"
                         "9f2d6456770d407b839a34d95f52b494b008a4cc9c62096f2c87c88c0535b31a"
                         "7b2c934ee0807afed25157627f593688815614534a58e8eb60e10eb2cee8619c"
                         "644b88001515252a6deeacfcbba7608549da73f31151434a92070c160cf8568e"
                         "01a074626633a7cc4843db9fea3163aee6747c3053cd913a9d33da07caa275b1"
                         "9e434a04c12498e9f36d5f203b8d6c56dd85e7adcaeec3d88f4734b8481e4e40"
                         "940b608d0d1208a483481fdcec1e9b68042b920348bd7bdf76176907e533f3c4"
                         "a8fa00355b1a9cab627ff06216c0aa4df6b3a1d485f91d49d51dcf14ccc665a9");
}

juce::var readFeedJson (const juce::String& text)
{
    return readers::readJson (text, { maxFeedBytes, maxFeedNesting }).value;
}

juce::var parseSignedJson (const juce::String& text, const juce::RSAKey& key)
{
    auto parsed = readFeedJson (text);
    if (! parsed.isObject() || ! verifySignedJson (parsed, key))
        return {};
    return parsed;
}

bool verifySignedJson (const juce::var& object, const juce::RSAKey& key)
{
    if (object.getDynamicObject() == nullptr || ! key.isValid())
        return false;

    const auto sigText = object.getProperty ("sig", {}).toString();

    // A well-formed signature is plain hexadecimal below the modulus. The framework's reader
    // skips stray characters, and its key works through a value above the modulus digit by digit,
    // so a multiple of a valid signature would pass: both are refused here.
    const KeyParts parts (key);
    const auto& modulus = parts.modulus();
    if (! isPlainHex (sigText) || sigText.length() > modulus.toString (16).length())
        return false;

    juce::BigInteger value;
    value.parseString (sigText, 16);
    if (value <= 0 || value >= modulus)
        return false;

    if (! key.applyToValue (value))
        return false;

    return value == jsonDigest (canonicalJsonText (object));
}

juce::String signJsonObject (const juce::var& object, const juce::RSAKey& privateKey)
{
    if (object.getDynamicObject() == nullptr || ! privateKey.isValid())
        return {};

    auto value = jsonDigest (canonicalJsonText (object));
    if (! privateKey.applyToValue (value))
        return {};
    return value.toString (16);
}
} // namespace ivra::online
