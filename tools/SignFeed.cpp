// krob-sign-feed: signs the update feed with the maker's private key, and makes key pairs.
//
//   krob-sign-feed sign <private key file> <feed.json> <signed.json>
//   krob-sign-feed new-key <bits> <private key file> <public key file>
//
// A key file holds the framework's key text: two hexadecimal numbers, exponent and modulus,
// separated by a comma. The signature is computed over the same canonical text the plug-in
// verifies, and the signed feed is written in that same form.

#include "online/CanonicalJson.h"
#include "online/SignedFeed.h"

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

#include <iostream>

#include <sys/stat.h>

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "krob-sign-feed: " << message << std::endl;
    return 1;
}

juce::RSAKey readKey (const juce::File& file)
{
    return juce::RSAKey (file.loadFileAsString().trim());
}

int sign (const juce::File& keyFile, const juce::File& feedFile, const juce::File& outFile)
{
    const auto key = readKey (keyFile);
    if (! key.isValid())
        return fail ("no key in " + keyFile.getFullPathName());

    // Read as the plug-in reads it, so that nothing is signed that the plug-in would refuse.
    auto feed = ivra::online::readFeedJson (feedFile.loadFileAsString());
    auto* object = feed.getDynamicObject();
    if (object == nullptr)
        return fail (feedFile.getFullPathName() + " does not hold a JSON object the plug-in can read");

    const auto signature = ivra::online::signJsonObject (feed, key);
    if (signature.isEmpty())
        return fail ("signing failed");
    object->setProperty ("sig", signature);

    if (! outFile.replaceWithText (ivra::online::jsonText (feed) + "\n", false, false, "\n"))
        return fail ("cannot write " + outFile.getFullPathName());
    return 0;
}

// The framework's own prime search seeds itself from the clock; a signing key needs the
// system's random source.
juce::BigInteger randomPrime (int bits)
{
    juce::FileInputStream random (juce::File ("/dev/urandom"));
    if (! random.openedOk())
        return {};

    juce::MemoryBlock bytes;
    if (random.readIntoMemoryBlock (bytes, bits / 8) != (size_t) (bits / 8))
        return {};

    juce::BigInteger candidate;
    candidate.loadFromMemoryBlock (bytes);
    candidate.setBit (bits - 1);
    candidate.setBit (bits - 2); // two top bits: the product has exactly twice the bits
    candidate.setBit (0);

    while (! juce::Primes::isProbablyPrime (candidate, 40))
        candidate += 2;
    return candidate;
}

int newKey (int bits, const juce::File& privateFile, const juce::File& publicFile)
{
    if (bits < 512 || bits % 16 != 0)
        return fail ("the key needs at least 512 bits, a multiple of 16");

    const juce::BigInteger e (65537);
    for (;;)
    {
        auto p = randomPrime (bits / 2);
        auto q = randomPrime (bits / 2);
        if (p.isZero() || q.isZero())
            return fail ("cannot read /dev/urandom");
        if (p == q)
            continue;

        const auto n = p * q;
        auto pm = p - 1, qm = q - 1;
        if (! e.findGreatestCommonDivisor (pm).isOne() || ! e.findGreatestCommonDivisor (qm).isOne())
            continue;

        auto d = e;
        d.inverseModulo (pm * qm);

        const auto privateText = d.toString (16) + "," + n.toString (16);
        const auto publicText = e.toString (16) + "," + n.toString (16);
        if (! privateFile.replaceWithText (privateText + "\n") || ! publicFile.replaceWithText (publicText + "\n"))
            return fail ("cannot write the key files");
        ::chmod (privateFile.getFullPathName().toRawUTF8(), 0600); // the owner's alone
        std::cout << publicText << std::endl;
        return 0;
    }
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    const auto file = [] (const juce::String& path) { return juce::File::getCurrentWorkingDirectory().getChildFile (path); };

    if (args.size() == 4 && args[0] == "sign")
        return sign (file (args[1]), file (args[2]), file (args[3]));
    if (args.size() == 4 && args[0] == "new-key")
        return newKey (args[1].getIntValue(), file (args[2]), file (args[3]));

    return fail ("usage: krob-sign-feed sign <private key> <feed.json> <signed.json>\n"
                 "       krob-sign-feed new-key <bits> <private key> <public key>");
}
