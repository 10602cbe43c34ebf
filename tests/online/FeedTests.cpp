#include "online/OnlineTestSupport.h"

#include <gtest/gtest.h>

#include <random>

#include <sys/stat.h>

using namespace ivra::online;

namespace
{
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// Runs the signing tool with a umask of 0, so that the files it makes get exactly the modes it
// asks for; returns its exit code, or -1 when it did not run to its end.
int runSigningTool (const juce::StringArray& arguments)
{
    juce::StringArray command { "/bin/sh", "-c", "umask 0 && exec \"$0\" \"$@\"", KROB_SIGN_FEED_TOOL };
    command.addArray (arguments);
    juce::ChildProcess tool;
    if (! tool.start (command) || ! tool.waitForProcessToFinish (120000))
        return -1;
    return (int) tool.getExitCode();
}

mode_t modeOf (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

const char* const baseFeed = R"({"product": "KROB", "latest": "1.2.0", "released": "2026-11-16",
    "critical": false, "download": {"win": "https://example.invalid/krob.exe"},
    "notes": ["Faster meters", "Gr\u00fc\u00dfe to the room"], "ratio": 2.50})";
} // namespace

// The canonical text is the signed contract between the signing tool and every shipped plug-in:
// any change to it invalidates every published feed.
TEST (CanonicalText, GoldenStrings)
{
    struct Case { const char* json; const char* canonical; };
    const Case cases[] = {
        { R"({ "product":"KROB",  "latest" : "1.2.0" })", R"({"product": "KROB", "latest": "1.2.0"})" },
        { R"({"b": 1, "a": 2})", R"({"b": 1, "a": 2})" },
        { R"({"sig": "ab12", "a": 1, "z": {"sig": 3}})", R"({"a": 1, "z": {"sig": 3}})" },
        { R"({"a": [], "b": {}, "c": [1, true, false, null, "x"]})", R"({"a": [], "b": {}, "c": [1, true, false, null, "x"]})" },
        { R"({"s": "q\"b\\s\/t\tn\nr\rb\bf\fu\u0001\u001f~"})", R"({"s": "q\"b\\s/t\tn\nr\rb\bf\fu\u0001\u001f~"})" },
        { "{\"n\": \"Gr\\u00fc\\u00dfe \\u2013 \xc3\xa9\"}", "{\"n\": \"Gr\xc3\xbc\xc3\x9f" "e \xe2\x80\x93 \xc3\xa9\"}" },
        { R"({"whole": 3, "neg": -2, "big": 5000000000})", R"({"whole": 3, "neg": -2, "big": 5000000000})" },
        { R"({"a": 3.0, "b": 2.50, "c": 1e6, "d": 1.5e-7, "e": 0.0})", R"({"a": 3.0, "b": 2.5, "c": 1.0e6, "d": 1.5e-7, "e": 0.0})" },
        { R"({"a": -0.25, "b": 0.1, "c": 123456.5, "d": 1e-5, "e": 0.00002})", R"({"a": -0.25, "b": 0.1, "c": 123456.5, "d": 1.0e-5, "e": 0.00002})" },
        { R"({"a": 12345678.9, "b": 1e21, "c": 999999.0, "d": -1e2, "e": 0.333333333333333333})",
          R"({"a": 1.23456789e7, "b": 1.0e21, "c": 999999.0, "d": -100.0, "e": 0.333333333333333})" },
        { R"({})", R"({})" },
        { R"([1, 2])", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (canonicalJsonText (juce::JSON::parse (utf8 (c.json))), utf8 (c.canonical)) << c.json;

    EXPECT_EQ (canonicalJsonText (juce::var()), "");
    EXPECT_EQ (canonicalJsonText (juce::var ("text")), "");
}

// The digest is the SHA-256 of the UTF-8 bytes read with the first byte least significant.
TEST (CanonicalText, DigestIsLittleEndianSha256)
{
    // SHA-256("abc") = ba7816bf ... f20015ad; little-endian puts the last byte first.
    EXPECT_EQ (jsonDigest ("abc").toString (16),
               "ad1500f261ff10b49c7a1796a36103b02322ae5dde404141eacf018fbf1678ba");
    EXPECT_EQ (jsonDigest (utf8 ("\xc3\xa9")), jsonDigest (juce::String::charToString (0xe9)));
}

TEST (FeedSignature, VerificationTable)
{
    const auto signedText = krobtest::signFeed (utf8 (baseFeed));
    const auto key = krobtest::testPublicKey();
    ASSERT_TRUE (key.isValid());

    const auto sig = juce::JSON::parse (signedText).getProperty ("sig", {}).toString();
    ASSERT_TRUE (sig.isNotEmpty());

    const auto withSig = [&] (const juce::String& value)
    {
        auto feed = juce::JSON::parse (signedText);
        feed.getDynamicObject()->setProperty ("sig", value);
        return jsonText (feed);
    };

    // The modulus, for a value equal to it and for a multiple of the valid signature.
    const auto modulus = juce::BigInteger ([&] {
        juce::BigInteger n;
        n.parseString (krobtest::onlineFixture ("test-feed-public.key").loadFileAsString().fromFirstOccurrenceOf (",", false, false).trim(), 16);
        return n;
    }());
    juce::BigInteger s;
    s.parseString (sig, 16);
    const auto multiple = s * modulus;

    // Guard for the fault this table pins: the framework's key alone accepts the multiple.
    {
        auto raw = multiple;
        key.applyToValue (raw);
        ASSERT_EQ (raw, jsonDigest (canonicalJsonText (juce::JSON::parse (signedText))));
    }

    const auto otherKeySig = [&]
    {
        juce::RSAKey otherPublic, otherPrivate;
        juce::RSAKey::createKeyPair (otherPublic, otherPrivate, 512);
        return signJsonObject (juce::JSON::parse (signedText), otherPrivate);
    }();

    struct Case { const char* name; juce::String text; bool verifies; };
    const Case cases[] = {
        { "valid", signedText, true },
        { "members reordered", signedText.replace ("\"product\": \"KROB\", \"latest\": \"1.2.0\"", "\"latest\": \"1.2.0\", \"product\": \"KROB\""), false },
        { "member added", signedText.replace ("{\"product\"", "{\"extra\": 1, \"product\""), false },
        { "value changed", signedText.replace ("1.2.0", "1.2.1"), false },
        { "signature moved first", "{\"sig\": \"" + sig + "\", " + signedText.fromFirstOccurrenceOf ("{", false, false).upToLastOccurrenceOf (", \"sig\"", false, false) + "}", true },
        { "pretty printed", signedText.replace (", ", ",\n    ").replace ("{", "{\n    "), true },
        { "signature upper case", withSig (sig.toUpperCase()), true },
        { "no signature", jsonText ([&] { auto f = juce::JSON::parse (signedText); f.getDynamicObject()->removeProperty ("sig"); return f; }()), false },
        { "empty signature", withSig (""), false },
        { "zero", withSig ("0"), false },
        { "negative", withSig ("-" + sig), false },
        { "leading space", withSig (" " + sig), false },
        { "stray characters", withSig (sig.substring (0, 10) + "zz" + sig.substring (10)), false },
        { "not hex", withSig ("xyz"), false },
        { "equal to the modulus", withSig (modulus.toString (16)), false },
        { "multiple of the signature", withSig (multiple.toString (16)), false },
        { "another key", withSig (otherKeySig), false },
        { "one bit off", withSig ((s + 1).toString (16)), false },
        { "huge", withSig (juce::String::repeatedString ("f", 200000)), false },
        { "not an object", "[1, 2, 3]", false },
        { "not JSON", "<html>captive portal</html>", false },
        { "empty", "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseSignedJson (c.text, key).isObject(), c.verifies) << c.name;

    // The product's key does not take a feed signed with the test key, and an invalid key takes nothing.
    EXPECT_FALSE (parseSignedJson (signedText, productFeedKey()).isObject());
    EXPECT_FALSE (parseSignedJson (signedText, juce::RSAKey()).isObject());
}

// Non-ASCII text and fractional numbers survive signing, writing and reading back.
TEST (FeedSignature, NonAsciiAndFractionsRoundTrip)
{
    const auto text = krobtest::signFeed (utf8 (R"({"product": "KROB", "note": "\u00c5ngstr\u00f6m \u2013 \u65e5\u672c", "a": 0.1, "b": 1.5e-7, "c": 12345678.9, "d": 1e300})"));
    const auto feed = parseSignedJson (text, krobtest::testPublicKey());
    ASSERT_TRUE (feed.isObject());
    EXPECT_EQ (feed.getProperty ("note", {}).toString(), utf8 ("\xc3\x85ngstr\xc3\xb6m \xe2\x80\x93 \xe6\x97\xa5\xe6\x9c\xac"));
    EXPECT_TRUE (text.contains (utf8 ("\xe6\x97\xa5"))) << "non-ASCII is written as UTF-8, not escaped";
}

// The feed arrives from the network before anything is verified: no input may crash the parser
// or the verifier, and no change to the signed content may verify.
TEST (FeedSignature, BoundedFuzzOfParserAndVerifier)
{
    const auto key = krobtest::testPublicKey();
    const auto original = krobtest::signFeed (utf8 (baseFeed)).toStdString();
    const auto originalCanonical = canonicalJsonText (juce::JSON::parse (juce::String (original)));

    std::mt19937 random (20261116);
    const std::string alphabet = "{}[]\",:\\/ 0123456789.eE-+abcdfnrtu\xc3\xa9";
    int accepted = 0;

    for (int round = 0; round < 4000; ++round)
    {
        auto text = original;
        const int edits = 1 + (int) (random() % 3);
        for (int e = 0; e < edits && ! text.empty(); ++e)
        {
            const auto at = random() % text.size();
            switch (random() % 4)
            {
                case 0: text[at] = alphabet[random() % alphabet.size()]; break;
                case 1: text.erase (at, 1 + random() % 8); break;
                case 2: text.insert (at, 1 + random() % 4, alphabet[random() % alphabet.size()]); break;
                default: text.insert (at, text.substr (at, random() % 16)); break;
            }
        }

        const auto feed = parseSignedJson (juce::String::fromUTF8 (text.data(), (int) text.size()), key);
        if (feed.isObject())
        {
            ++accepted;
            EXPECT_EQ (canonicalJsonText (feed), originalCanonical) << text;
        }
    }
    EXPECT_LT (accepted, 4000);

    // Nesting far beyond any feed is refused without recursing, also behind a minus that the
    // framework's parser took the next character of as a digit (here a quote, which opened a
    // string for a guard that counted brackets).
    for (const auto* start : { "", "{\"a\": ", "[-\",", "{\"a\": [-'," })
        for (const auto* open : { "[", "{\"a\": " })
            EXPECT_FALSE (parseSignedJson (start + juce::String::repeatedString (open, 10000), key).isObject()) << start << open;
}

// The signing tool and the plug-in share one canonical writer: what the tool signs verifies.
TEST (FeedSignature, SigningToolOutputVerifies)
{
    const auto folder = juce::File::createTempFile ("krob-sign");
    ASSERT_TRUE (folder.createDirectory());
    const auto input = folder.getChildFile ("feed.json");
    const auto output = folder.getChildFile ("signed.json");
    ASSERT_TRUE (input.replaceWithText (utf8 (baseFeed)));

    const auto privateKey = krobtest::onlineFixture ("test-feed-private.key").getFullPathName();
    EXPECT_EQ (runSigningTool ({ "sign", privateKey, input.getFullPathName(), output.getFullPathName() }), 0);

    const auto feed = parseSignedJson (output.loadFileAsString(), krobtest::testPublicKey());
    ASSERT_TRUE (feed.isObject());
    EXPECT_EQ (feed.getProperty ("notes", {})[1].toString(), utf8 ("Gr\xc3\xbc\xc3\x9f" "e to the room"));

    // A file that is not a JSON object is refused with an error, and nothing is written.
    ASSERT_TRUE (input.replaceWithText ("[1, 2]"));
    output.deleteFile();
    EXPECT_NE (runSigningTool ({ "sign", privateKey, input.getFullPathName(), output.getFullPathName() }), 0);
    EXPECT_FALSE (output.exists());
    folder.deleteRecursively();
}

// A new key pair: never below 2048 bits, never over an existing key file, and the private key is
// the owner's alone from the moment its file exists, even when the run fails half-way.
TEST (SigningTool, NewKeyIsLargeEnoughAndPrivateFromTheStart)
{
    const auto folder = juce::File::createTempFile ("krob-keys");
    ASSERT_TRUE (folder.createDirectory());

    struct Case
    {
        const char* name;
        const char* bits;
        bool privateExists, publicExists, publicFolderMissing, succeeds;
    };
    const Case cases[] = {
        { "512 bits", "512", false, false, false, false },
        { "1024 bits", "1024", false, false, false, false },
        { "not a multiple of 16", "2056", false, false, false, false },
        { "private key file exists", "2048", true, false, false, false },
        { "public key file exists", "2048", false, true, false, false },
        { "public key cannot be written", "2048", false, false, true, false },
        { "2048 bits", "2048", false, false, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto privateFile = folder.getChildFile (juce::String (c.name).replaceCharacter (' ', '-') + ".key");
        const auto publicFile = c.publicFolderMissing ? folder.getChildFile ("missing").getChildFile ("public.key")
                                                      : privateFile.withFileExtension ("pub");
        if (c.privateExists)
        {
            ASSERT_TRUE (privateFile.replaceWithText ("earlier private key"));
        }
        if (c.publicExists)
        {
            ASSERT_TRUE (publicFile.replaceWithText ("earlier public key"));
        }

        const int exitCode = runSigningTool ({ "new-key", c.bits, privateFile.getFullPathName(), publicFile.getFullPathName() });
        ASSERT_NE (exitCode, -1);
        EXPECT_EQ (exitCode == 0, c.succeeds);

        if (! c.succeeds)
        {
            // Whatever was there is untouched, and no private key is left behind.
            EXPECT_EQ (privateFile.existsAsFile(), c.privateExists);
            if (c.privateExists)
            {
                EXPECT_EQ (privateFile.loadFileAsString(), "earlier private key");
            }
            if (c.publicExists)
            {
                EXPECT_EQ (publicFile.loadFileAsString(), "earlier public key");
            }
            continue;
        }

        EXPECT_EQ (modeOf (privateFile), (mode_t) 0600);
        EXPECT_EQ (modeOf (publicFile), (mode_t) 0644);

        // The two files are one pair, of the size asked for.
        const juce::RSAKey privateKey (privateFile.loadFileAsString().trim()), publicKey (publicFile.loadFileAsString().trim());
        auto feed = juce::JSON::parse (utf8 (baseFeed));
        feed.getDynamicObject()->setProperty ("sig", signJsonObject (feed, privateKey));
        EXPECT_TRUE (parseSignedJson (jsonText (feed), publicKey).isObject());
        juce::BigInteger modulus;
        modulus.parseString (publicFile.loadFileAsString().fromFirstOccurrenceOf (",", false, false).trim(), 16);
        EXPECT_EQ (modulus.getHighestBit() + 1, 2048);
    }
    folder.deleteRecursively();
}

// A feed signed once with the product's private key (kept outside the repository) verifies with
// the key built into the plug-in.
TEST (FeedSignature, ProductKeyVerifiesItsSampleFeed)
{
    const auto key = productFeedKey();
    ASSERT_TRUE (key.isValid());
    const auto feed = parseSignedJson (krobtest::onlineFixture ("product-signed-feed.json").loadFileAsString(), key);
    ASSERT_TRUE (feed.isObject());
    EXPECT_EQ (feed.getProperty ("product", {}).toString(), "KROB");
    EXPECT_FALSE (parseSignedJson (krobtest::onlineFixture ("product-signed-feed.json").loadFileAsString(),
                                   krobtest::testPublicKey()).isObject());
}
