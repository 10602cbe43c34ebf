// The update feed's reader on answers as large as the transport takes (64 KiB), in the shapes
// that cost it most: one object of distinct names (each new name is searched for among those
// before it, by the framework's object), one long array of numbers, and a flat run of short
// strings. Reported in bytes a second, beside the framework's own parser on the same text, which the
// plug-in no longer lets see outside text.
//   feed_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "online/SignedFeed.h"
#include "readers/BoundedJson.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace
{
juce::String fill (const juce::String& open, const std::function<juce::String (int)>& item, const juce::String& close)
{
    juce::String text = open;
    for (int i = 0; text.getNumBytesAsUTF8() + 64 < ivra::online::maxFeedBytes; ++i)
        text << (i > 0 ? ", " : "") << item (i);
    return text + close;
}

juce::String answer (int shape)
{
    switch (shape)
    {
        case 0:  return fill ("{", [] (int i) { return "\"" + juce::String::toHexString (i) + "\": " + juce::String (i); }, "}");
        case 1:  return fill ("[", [] (int i) { return juce::String (i * 7919) + ".5"; }, "]");
        default: return fill ("[", [] (int i) { return "\"note " + juce::String (i) + "\""; }, "]");
    }
}

void report (benchmark::State& state, const juce::String& text)
{
    const char* shapes[] { "distinct names", "numbers", "strings" };
    state.SetLabel (shapes[state.range (0)]);
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}

void feedReader (benchmark::State& state)
{
    const auto text = answer ((int) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (ivra::readers::readJson (text, { ivra::online::maxFeedBytes, ivra::online::maxFeedNesting }));
    report (state, text);
}

void frameworkParser (benchmark::State& state)
{
    const auto text = answer ((int) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (juce::JSON::parse (text));
    report (state, text);
}
} // namespace

BENCHMARK (feedReader)->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);
BENCHMARK (frameworkParser)->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
