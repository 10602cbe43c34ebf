// How long one change of a setting holds the lock between processes: a star added and taken away
// again, each taken in, written through a temporary file, synced and renamed under the lock, on the
// settings file a person has (200 favourites, 7 kB) and on a large one (0.9 MB). "after another
// wrote" has another process's write come before each change, so that the change reads the file
// again first, as every waiter does under contention. As the reference the same run writes the
// same bytes with the careful writer alone, without the lock or the store; the reader and the
// writer of the large file's document are timed apart.
//   settings_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// HOME points at a scratch folder of its own: the settings of the person running it are never
// touched.

#include "readers/FileWrites.h"
#include "settings/Settings.h"
#include "settings/SettingsDocument.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace
{
using ivra::readers::WriteProblem;

juce::File settingsFile() { return ivra::settings::settingsFolder().getChildFile ("settings.xml"); }

// 200 favourites of a person, or enough long non-Latin ones for 0.9 MB.
juce::StringArray favouritesOf (bool large)
{
    juce::String longName;
    for (int i = 0; i < 100; ++i)
        longName += juce::String::charToString ((juce::juce_wchar) (0x4e00 + i));
    juce::StringArray keys;
    for (int i = 0; large ? keys.size() * (100 * 8 + 16) < 900 * 1000 : keys.size() < 200; ++i)
        keys.add (large ? "U:" + juce::String (i) + longName : "U:Favourite preset number " + juce::String (i).paddedLeft ('0', 3));
    return keys;
}

void withFavourites (bool large)
{
    const auto keys = favouritesOf (large);
    ivra::settings::changeSettingsList ("favourites", [keys] (juce::StringArray& list) { list = keys; });
}

// Another process's write: the same values, a file of its own.
void anotherProcessWrites()
{
    juce::MemoryBlock bytes;
    settingsFile().loadFileAsData (bytes);
    ivra::readers::replaceFileContent (settingsFile(), bytes.getData(), bytes.getSize());
}

void oneChange (benchmark::State& state)
{
    const bool large = state.range (0) != 0, afterAnother = state.range (1) != 0;
    withFavourites (large);
    bool starred = false;
    for (auto _ : state)
    {
        if (afterAnother)
        {
            state.PauseTiming();
            anotherProcessWrites();
            state.ResumeTiming();
        }
        starred = ! starred;
        const auto problem = ivra::settings::changeSettingsList ("favourites", [starred] (juce::StringArray& list)
        {
            if (starred)
                list.add ("F:Room Smash");
            else
                list.removeString ("F:Room Smash");
        });
        if (problem != WriteProblem::none)
            state.SkipWithError ("a change was not kept");
    }
    state.SetLabel (std::string (large ? "0.9 MB" : "7 kB") + (afterAnother ? ", after another wrote" : ""));
}

void carefulWriteAlone (benchmark::State& state)
{
    withFavourites (state.range (0) != 0);
    juce::MemoryBlock bytes;
    settingsFile().loadFileAsData (bytes);
    const auto scratch = ivra::settings::settingsFolder().getChildFile ("reference.xml");
    for (auto _ : state)
        if (ivra::readers::replaceFileContent (scratch, bytes.getData(), bytes.getSize()) != WriteProblem::none)
            state.SkipWithError ("the write failed");
    state.SetLabel (state.range (0) != 0 ? "0.9 MB" : "7 kB");
}
// The parts of a change on the large file: the hardened reader over its bytes, and the writer's
// document.
void documentRead (benchmark::State& state)
{
    withFavourites (true);
    juce::MemoryBlock bytes;
    settingsFile().loadFileAsData (bytes);
    for (auto _ : state)
        benchmark::DoNotOptimize (ivra::settings::readSettingsDocument (bytes.getData(), bytes.getSize()));
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) bytes.getSize());
}

void documentWrite (benchmark::State& state)
{
    juce::StringPairArray values;
    values.set ("favourites", favouritesOf (true).joinIntoString ("\n"));
    size_t size = 0;
    for (auto _ : state)
        size = ivra::settings::writeSettingsDocument (values).getSize();
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) size);
}
} // namespace

BENCHMARK (documentRead)->Unit (benchmark::kMillisecond);
BENCHMARK (documentWrite)->Unit (benchmark::kMillisecond);
BENCHMARK (oneChange)->ArgsProduct ({ { 0, 1 }, { 0, 1 } })->Unit (benchmark::kMillisecond);
BENCHMARK (carefulWriteAlone)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    std::string home = std::string (std::getenv ("TMPDIR") != nullptr ? std::getenv ("TMPDIR") : "/tmp") + "/krob-settings-bench-XXXXXX";
    if (::mkdtemp (home.data()) == nullptr)
        return 1;
    ::setenv ("HOME", home.c_str(), 1);

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    juce::File (juce::String (home)).deleteRecursively();
    return 0;
}
