// Preset files from outside, read from a file in a scratch folder as the browser reads every file
// of the presets folder: a preset the plug-in wrote; a 1 MB file of 100,000 distinct attributes;
// a 1 MB value whose exponent runs to a million digits. Goal: well under a millisecond per
// kilobyte for each (bytes per second shown). As the reference the same run reads the wide
// file's bytes alone, without parsing them.
//   reader_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "presets/PresetFiles.h"
#include "readers/BoundedFile.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
constexpr size_t megabyte = 1000 * 1000;

juce::File scratchFolder()
{
    static const auto folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("reader-bench", {});
        f.createDirectory();
        return f;
    }();
    return folder;
}

juce::File fileWith (const char* name, const std::string& content)
{
    auto file = scratchFolder().getChildFile (name);
    file.replaceWithData (content.data(), content.size());
    return file;
}

const juce::File& wideFile()
{
    static const auto file = []
    {
        std::string text = "<KROBPRESET";
        for (int i = 0; text.size() < megabyte - 20; ++i)
            text += " a" + std::to_string (i) + "=\"1\"";
        return fileWith ("Wide.krob", text + "/>");
    }();
    return file;
}

const juce::File& longExponentFile()
{
    static const auto file = fileWith ("Exponent.krob", "<KROBPRESET smash=\"1e-" + std::string (megabyte - 40, '0') + "1\"/>");
    return file;
}

const juce::File& ownFile()
{
    static const auto file = []
    {
        solbrak::PresetFile preset;
        preset.name = "Kit Glue";
        preset.meta.tags = { "drums", "glue" };
        preset.meta.description = "Warm & dry.";
        for (const auto* id : { "smash", "grit", "bloom", "mix", "tone", "bite", "core", "floor", "range", "link" })
            preset.values.set (id, 1.299999952316284);
        const auto f = scratchFolder().getChildFile ("Own.krob");
        solbrak::writePresetFile (f, preset);
        return f;
    }();
    return file;
}

void readPreset (benchmark::State& state, const juce::File& file)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (solbrak::readPresetFile (file));
    state.SetBytesProcessed ((int64_t) state.iterations() * file.getSize());
}

void readBytesOnly (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (ivra::readers::readRegularFile (wideFile(), 2 * megabyte));
    state.SetBytesProcessed ((int64_t) state.iterations() * wideFile().getSize());
}
} // namespace

BENCHMARK_CAPTURE (readPreset, ownPreset, ownFile())->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (readPreset, wideAttributes, wideFile())->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readPreset, longExponent, longExponentFile())->Unit (benchmark::kMillisecond);
BENCHMARK (readBytesOnly)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    scratchFolder().deleteRecursively();
    return 0;
}
