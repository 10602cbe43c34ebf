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

#include <cerrno>
#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Below this a key can be factored with ordinary means.
constexpr int minKeyBits = 2048;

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

// A new file with its permissions from the moment it exists, so that a private key is never
// readable by others for an instant: never one that is there already, and never through a link.
bool writeNewFile (const juce::File& file, const juce::String& text, mode_t mode)
{
    const auto path = file.getFullPathName();
    const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return false;

    const auto* data = text.toRawUTF8();
    size_t left = text.getNumBytesAsUTF8();
    bool written = true;
    while (left > 0 && written)
    {
        const auto n = ::write (fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        if (written)
        {
            data += n;
            left -= (size_t) n;
        }
    }
    written = ::fsync (fd) == 0 && written;
    if (::close (fd) != 0 || ! written)
    {
        ::unlink (path.toRawUTF8());
        return false;
    }
    return true;
}

int newKey (int bits, const juce::File& privateFile, const juce::File& publicFile)
{
    if (bits < minKeyBits || bits % 16 != 0)
        return fail ("the key needs at least " + juce::String (minKeyBits) + " bits, a multiple of 16");

    // Checked before the search, which takes a while; the files themselves are made exclusively.
    for (const auto& file : { privateFile, publicFile })
        if (file.exists() || file.isSymbolicLink())
            return fail (file.getFullPathName() + " exists already: a key file is never replaced");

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
        if (! writeNewFile (privateFile, privateText + "\n", 0600))
            return fail ("cannot create " + privateFile.getFullPathName());
        if (! writeNewFile (publicFile, publicText + "\n", 0644))
        {
            privateFile.deleteFile(); // a private key without its public half is of no use
            return fail ("cannot create " + publicFile.getFullPathName());
        }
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
