// libFuzzer entry for the preset file reader: every input is written as a ".krob" file into the
// presets folder of a private scratch home, read, and when it reads, written and read again.
#include "ScratchFolder.h"
#include "presets/PresetFiles.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace
{
juce::File prepareScratchHome()
{
    const auto home = krobfuzz::makeScratchFolder ("krob-fuzz-home");
    ::setenv ("HOME", home.c_str(), 1);
    ::setenv ("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    auto folder = solbrak::presetsFolder();
    if (! folder.createDirectory())
        std::abort();
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const juce::File folder = prepareScratchHome();
    static const juce::File input = folder.getChildFile ("fuzz.krob");
    static const juce::File output = folder.getChildFile ("again.krob");

    {
        std::ofstream out (input.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
        out.write (reinterpret_cast<const char*> (data), (std::streamsize) size);
    }

    const auto read = solbrak::readPresetFile (input);
    if (! read.has_value())
        return 0;

    if (! solbrak::writePresetFile (output, *read))
        std::abort();

    const auto again = solbrak::readPresetFile (output);
    if (! again.has_value() || again->name != read->name.trim())
        std::abort();

    for (const auto& v : read->values)
    {
        const auto value = (double) v.value;
        // Only what can be written as a well-formed attribute comes back; parameter ids always can.
        if (solbrak::isNonPresetParameter (v.name.toString()) || ! juce::XmlElement::isValidXmlName (v.name.toString())
            || ! std::isfinite (value))
            continue;
        if (! again->values.contains (v.name)
            || std::abs ((double) again->values[v.name] - value) > 1.0e-12 * std::max (1.0, std::abs (value)))
            std::abort();
    }

    // A later version's values come back as they were read, the last of a repeated name winning;
    // as above, only a finite value under a well-formed name can be written.
    std::map<std::string, double> others, othersAgain;
    for (const auto& [name, value] : read->otherValues)
        if (juce::XmlElement::isValidXmlName (name))
            others[name.toStdString()] = value;
    for (auto i = others.begin(); i != others.end();)
        i = std::isfinite (i->second) ? std::next (i) : others.erase (i);
    for (const auto& [name, value] : again->otherValues)
        othersAgain[name.toStdString()] = value;
    if (others.size() != othersAgain.size())
        std::abort();
    for (const auto& [name, value] : others)
        if (othersAgain.count (name) == 0 || std::abs (othersAgain[name] - value) > 1.0e-12 * std::max (1.0, std::abs (value)))
            std::abort();
    return 0;
}
