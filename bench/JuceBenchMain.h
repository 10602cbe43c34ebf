#pragma once

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

// The main of benchmark programs that paint: JUCE started on this thread, then the benchmarks.
namespace krobbench
{
inline int runWithJuce (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
} // namespace krobbench
