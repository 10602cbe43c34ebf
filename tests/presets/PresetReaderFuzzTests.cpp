/*
 * Fuzzes the preset reader with mutated copies of hand-written seed documents; each copy is
 * written to a file in the presets folder and then read. seedFiles supplies the starting
 * documents, one of whose DOCTYPE points at a secret file outside the folder. mutate changes the
 * documents with fragments from tokens and pieces of other seeds, and mentionsSecret checks each
 * accepted preset for the secret text. Every accepted preset is written out and read again to
 * check that names, descriptions and parameter values survive. The surrounding tree must end
 * unchanged, and the folder must hold only the two working files.
 */
#include "PresetTestSupport.h"

#include <cmath>
#include <fstream>
#include <random>

using namespace solbrak;
using presettest::PresetFolderTest;

// Thousands of mutated preset files, from a fixed seed so that a failure can be replayed. The
// reader must neither crash nor hang, must never reach outside the presets folder, and whatever
// it accepts must survive being written and read again.
namespace
{
// This text is placed in the secret file's entity definition. If the reader followed a DOCTYPE
// reference to that file, the text would appear in a parsed field, which mentionsSecret looks for.
constexpr const char* secretText = "SECRET-7f3a-outside-the-folder";

// The secret file's full path is embedded in one seed's DOCTYPE, so an external reference points
// to a real file outside the presets folder.
std::vector<std::string> seedFiles (const juce::File& secret)
{
    const auto secretPath = secret.getFullPathName().toStdString();
    return {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<KROBPRESET smash=\"7.0\" mix=\"45.0\" bite=\"1.299999952316284\" "
        "tone=\"-2.5\" presetName=\"Kit Glue\"\r\n            presetCategory=\"User\" presetTags=\"drums, glue\" "
        "presetDescription=\"Warm &amp; dry.\"/>\r\n",
        "<krobpreset mix=\" 45 \" bloom=\"4.5.6\" core=\"1e1\" bite=\"1e999\" os=\"3\"><child a=\"1\"/>text<![CDATA[<x>]]><!-- c --></krobpreset>",
        "<KROBPRESET presetName=\"&#x41;&#66;&#1114112;&#xFFFFFFFF;&#0;&amp;&lt;&unknown;&<a<b<c;\" smash=\"&#55;\"/>",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE KROBPRESET SYSTEM \"" + secretPath + "\">\n<KROBPRESET presetName=\"&x;\"/>",
        "<!DOCTYPE KROBPRESET [<!ENTITY a \"&a;&a;\"><!ENTITY % p SYSTEM \"../../secret.txt\"> %p;]><KROBPRESET presetName=\"&a;\"/>",
        "<KROBPRESET presetDescription='single &apos;quotes&apos;' smash='3'/>",
        "\xef\xbb\xbf<KROBPRESET smash=\"2\" presetName=\"bom\"/>",
        std::string ("\xff\xfe<\0K\0R\0O\0B\0P\0R\0E\0S\0E\0T\0/\0>\0", 28),
        "<KROBPRESET smash=\"1\" presetName=\"\xc3\x28\xa0\xa1\xf0\x28\x8c\xbc\"/>",
        "<KROBPRESET" + std::string (20000, ' ') + "smash=\"5\">" + std::string (3000, '<') + "</KROBPRESET>",
        "<KROBPRESET smash=\"5\">" + [] { std::string s; for (int i = 0; i < 50000; ++i) s += "<a>"; return s; }(),
        std::string ("<KROBPRESET presetName=\"&#x41\0\xff\xff\xff\xff\" smash=\"1\"/>", 47),
        "<KROBPRESET smash=\"2e-000000999999999999\" presetName=\"&#x41",
        "<KROBPRESET pre\xc1\xacsetName=\"x\" mix=\"\xe0\x80\xb4\" tone=\"\xed\xa0\x80\"/>",
        "<KROBPRESET smash=\"1e308\" mix=\"-1e308\" grit=\"1e-320\" tone=\"--5\" floor=\"+-3\" core=\".\" link=\"e5\"/>",
    };
}

// Built once on first call as a function-local static. mutate indexes it through pick, so it must
// not be empty.
const std::vector<std::string>& tokens()
{
    static const std::vector<std::string> t {
        "<", ">", "/>", "</", "\"", "'", "=", "&", "&#", "&#x", ";", "&amp;", "<!DOCTYPE ", "<!ENTITY ", "SYSTEM ",
        "<![CDATA[", "]]>", "<!--", "-->", "<?", "?>", "KROBPRESET", "krobpreset", " presetName=\"", " presetTags=\"",
        " presetCategory=\"", " smash=\"", " os=\"", "1e999", "-0", "nan", "\xff", "\xc3", std::string (1, '\0'),
        "../", "\r\n", "%p;",
    };
    return t;
}

std::string mutate (std::string s, const std::vector<std::string>& seeds, std::mt19937& rng)
{
    // pick returns 0 when n is zero, so an empty string never reaches a modulo by zero. Otherwise
    // it gives a value from 0 to n-1.
    auto pick = [&rng] (size_t n) { return n == 0 ? (size_t) 0 : (size_t) (rng() % n); };
    // Each call applies one to six mutations, each chosen from six operations; the sixth, the
    // default case, truncates the string.
    const int steps = 1 + (int) (rng() % 6);
    for (int i = 0; i < steps; ++i)
    {
        switch (rng() % 6)
        {
            case 0: if (! s.empty()) s[pick (s.size())] = (char) (rng() & 0xff); break;
            case 1: s.insert (pick (s.size() + 1), tokens()[pick (tokens().size())]); break;
            case 2:
            {
                if (s.empty()) break;
                const auto at = pick (s.size());
                // Because at is below the size, at least one byte remains after it. The erased
                // count runs from 1 to the smaller of 64 and the bytes remaining: at 7 in a
                // 10-byte string, 1 to 3 bytes are erased.
                s.erase (at, 1 + pick (std::min<size_t> (64, s.size() - at)));
                break;
            }
            case 3:
            {
                if (s.empty()) break;
                const auto at = pick (s.size());
                // The copied chunk is 1 to 128 bytes from at and never runs past the end. It is
                // inserted at an independent position, possibly inside its own source range.
                const auto len = 1 + pick (std::min<size_t> (128, s.size() - at));
                s.insert (pick (s.size() + 1), s.substr (at, len));
                break;
            }
            case 4:
            {
                const auto& other = seeds[pick (seeds.size())];
                // Keeps a prefix of s and appends a suffix of a random seed. Either part may be
                // empty, so the result can be empty or a whole seed.
                s = s.substr (0, pick (s.size() + 1)) + other.substr (pick (other.size() + 1));
                break;
            }
            default: s.resize (pick (s.size() + 1)); break;
        }
    }
    return s;
}

bool mentionsSecret (const PresetFile& p)
{
    auto has = [] (const juce::String& s) { return s.contains (secretText); };
    // Tags are joined so that a secret inside any one tag is still found. Parameter identifiers
    // are checked in the loop below.
    if (has (p.name) || has (p.meta.category) || has (p.meta.description) || has (p.meta.tags.joinIntoString (",")))
        return true;
    for (const auto& v : p.values)
        if (has (v.name.toString()))
            return true;
    return false;
}
} // namespace

TEST_F (PresetFolderTest, ReaderSurvivesMutatedFilesAndStaysInsideTheFolder)
{
    const auto secret = ivra::settings::settingsFolder().getChildFile ("secret.txt");
    // The secret file holds an entity definition, so following a DOCTYPE reference to it would
    // define x as the secret text.
    ASSERT_TRUE (secret.replaceWithText (juce::String ("<!ENTITY x \"") + secretText + "\">"));
    presetsFolder().createDirectory();
    // Taken after the presets folder exists, so creating the folder does not count as a change in
    // the final comparison.
    const auto before = presettest::snapshot (presettest::home(), presetsFolder());

    const auto seeds = seedFiles (secret);
    const auto input = presetsFolder().getChildFile ("fuzz.krob");
    const auto output = presetsFolder().getChildFile ("again.krob");

    // A fixed seed makes the whole sequence of mutations repeatable. The generator state runs
    // across rounds, so replaying one round needs all the rounds before it.
    std::mt19937 rng (20240611u);
    constexpr int rounds = 4000;
    int accepted = 0;

    for (int round = 0; round < rounds; ++round)
    {
        const auto& seed = seeds[(size_t) round % seeds.size()];
        // The first seeds.size() rounds read each seed unchanged. Later rounds mutate the seed
        // chosen round-robin by the round index.
        const auto bytes = round < (int) seeds.size() ? seed : mutate (seed, seeds, rng);
        {
            // A plain stream: the round trip below already exercises the careful writer.
            std::ofstream out (input.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
            out.write (bytes.data(), (std::streamsize) bytes.size());
            ASSERT_TRUE (out.good());
        }

        const auto read = readPresetFile (input);
        if (! read.has_value())
            continue;
        ++accepted;
        SCOPED_TRACE ("round " + std::to_string (round));
        // An assertion here stops the test at the first leak, and SCOPED_TRACE reports the round
        // number.
        ASSERT_FALSE (mentionsSecret (*read));

        ASSERT_TRUE (writePresetFile (output, *read));
        const auto again = readPresetFile (output);
        ASSERT_TRUE (again.has_value());
        // After the round trip, name and description come back trimmed, so the comparison is
        // against the trimmed text of the first read.
        EXPECT_EQ (again->name, read->name.trim());
        EXPECT_EQ (again->meta.description, read->meta.description.trim());

        for (const auto& v : read->values)
        {
            const auto id = v.name.toString();
            const auto value = (double) v.value;
            // Only what can be written as a well-formed attribute comes back; parameter ids always can.
            if (isNonPresetParameter (id) || ! juce::XmlElement::isValidXmlName (id) || ! std::isfinite (value))
                continue;
            ASSERT_TRUE (again->values.contains (v.name)) << id;
            const auto back = (double) again->values[v.name];
            // The tolerance is relative above magnitude 1: a value of 1000 may differ by 1e-9.
            // Anything of magnitude up to 1 gets an absolute 1e-12.
            EXPECT_NEAR (back, value, 1.0e-12 * std::max (1.0, std::abs (value))) << id;
        }
    }

    // The fixed seed gives both outcomes many times; if it ever stops doing so the mutations have
    // lost their reach. The reader takes only well-formed documents, and most mutations break
    // one: about one in eighty still reads.
    RecordProperty ("accepted", accepted);
    // With 4000 rounds, more than 40 files must be accepted and fewer than 3600.
    EXPECT_GT (accepted, rounds / 100);
    EXPECT_LT (accepted, rounds - rounds / 10);

    EXPECT_EQ (presettest::snapshot (presettest::home(), presetsFolder()), before);
    juce::StringArray inFolder;
    // The listing is recursive and does not follow symlinks. Sorting case-sensitively gives a
    // fixed order for the comparison, in which only the two working files may appear.
    for (const auto& f : presetsFolder().findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        inFolder.add (f.getFileName());
    inFolder.sort (false);
    EXPECT_EQ (inFolder, juce::StringArray ({ "again.krob", "fuzz.krob" }));
}
