// libFuzzer entry for the preset file reader: every input is written as a ".krob" file into the
// presets folder of a private scratch home, read, and when it reads, written and read again, and
// described in place as the plate describes a preset.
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

    // The writer spends at most ten bytes on a byte it read, and declines only a preset whose file
    // would be larger than any the reader takes.
    if (! solbrak::writePresetFile (output, *read))
    {
        if (size * 10 <= solbrak::maxPresetFileBytes)
            std::abort();
        return 0;
    }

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

    // A later version's attributes come back with the text they were read with, the last of a
    // repeated name winning; as above, only what stands under a well-formed name can be written.
    std::map<std::string, juce::String> others, othersAgain;
    for (const auto& [name, text] : read->otherValues)
        if (juce::XmlElement::isValidXmlName (name))
            others[name.toStdString()] = text;
    for (const auto& [name, text] : again->otherValues)
        othersAgain[name.toStdString()] = text;
    if (others != othersAgain)
        std::abort();

    // Described as the plate describes it, the file gets the new details and keeps everything else
    // as it was; it is never made one the reader refuses, and only an attribute or a byte too many
    // keeps the describe from happening.
    solbrak::PresetMeta meta;
    meta.category = "Fuzzed";
    meta.tags = { "a" };
    meta.description = "Described.";
    const auto described = solbrak::updatePresetFileMeta ("fuzz", meta);
    const auto after = solbrak::readPresetFile (input);
    if (! after.has_value())
        std::abort();
    if (! described.done())
    {
        if (described.writeProblem != ivra::readers::WriteProblem::tooLarge)
            std::abort();
        return 0;
    }
    if (after->name != read->name || after->meta.category != meta.category || after->meta.tags != meta.tags
        || after->meta.description != meta.description || after->otherValues != read->otherValues
        || after->values.size() != read->values.size())
        std::abort();
    for (int i = 0; i < read->values.size(); ++i)
    {
        const auto before = (double) read->values.getValueAt (i), now = (double) after->values.getValueAt (i);
        if (read->values.getName (i) != after->values.getName (i) || ! (before == now || (std::isnan (before) && std::isnan (now))))
            std::abort();
    }
    return 0;
}
