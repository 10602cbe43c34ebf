// Cost of the oversampler and of the whole engine in ns per stereo frame at 48 kHz, beside
// JUCE's own oversampler (polyphase IIR and FIR equiripple halfband stages, up and straight back
// down) measured in the same run. A summary with the share of one core and the ratios to the
// FIR reference follows the benchmark table. On a shared machine, run it as
//   engine_bench --benchmark_repetitions=6 --benchmark_enable_random_interleaving=true
//                --benchmark_report_aggregates_only=true
// and the summary takes each benchmark's fastest repetition.

#include "engine/Engine.h"
#include "engine/HalfbandOversampler.h"
#include "support/EveryFeature.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <map>
#include <set>
#include <random>
#include <string>
#include <vector>

namespace
{
// Times stereo round trips through the own halfband oversampler and through JUCE's oversampler
// with FIR and IIR halfband filters, then the whole engine with every feature on, once with the
// corePre flag false and once true, over factor and block size. Each benchmark pulls consecutive
// blocks of one shared synthetic drum signal through BlockFeeder and records seconds per frame
// with setFrameCounters. SummaryReporter passes every run on to the console and keeps ns per frame
// per base name, preferring the "min" aggregate from fastestOf over single runs. After all
// benchmarks, printSummary reads those values back by "name/factor/block" keys and prints the
// share of one core and the ratios to the JUCE FIR round trip.
constexpr double hostRate = 48000.0;
// One second at hostRate; BlockFeeder wraps around inside it.
constexpr int signalLength = 48000;

// Time per stereo frame (shown as seconds with an SI prefix, e.g. "180n" = 180 ns).
void setFrameCounters (benchmark::State& state, int framesPerIteration)
{
    // The rate flag multiplies by iterations and divides by elapsed time, giving frames per
    // second, and kInvert flips that to seconds per frame: 512 frames in 10 µs per iteration is
    // 51.2 M frames/s, shown as about 19.5 ns.
    state.counters["per_frame"] = benchmark::Counter ((double) framesPerIteration,
                                                      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Drum-like material: decaying low thump plus noise, with a different mix per channel, so the
// compressor, the floor and the grit all have something to do.
struct StereoSignal
{
    std::vector<float> l, r;

    StereoSignal()
        : l ((size_t) signalLength), r ((size_t) signalLength)
    {
        // A fixed seed gives every run and every benchmark the same noise.
        std::mt19937 gen (3);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        for (int i = 0; i < signalLength; ++i)
        {
            // The modulo restarts the envelope every 12000 samples, four hits per second: sample
            // 12000 maps back to t = 0.
            const double t = (double) (i % 12000) / hostRate;
            // Decays to e^-2.5, about 0.08, after 0.1 s.
            const float env = (float) std::exp (-t * 25.0);
            const float body = (float) std::sin (2.0 * M_PI * 62.0 * t);
            l[(size_t) i] = 0.8f * env * (0.7f * body + 0.3f * noise (gen));
            r[(size_t) i] = 0.8f * env * (0.55f * body + 0.45f * noise (gen));
        }
    }
};

const StereoSignal& signal()
{
    // Built once, on first use, and shared by every benchmark.
    static const StereoSignal s;
    return s;
}

// Copies the next block of the test signal into the work buffers.
struct BlockFeeder
{
    std::vector<float> l, r;
    int position = 0;

    explicit BlockFeeder (int block) : l ((size_t) block), r ((size_t) block) {}

    void next()
    {
        const auto& s = signal();
        const int n = (int) l.size();
        // Wraps before a block would run past the end: with 512-sample blocks, position 47616 +
        // 512 exceeds 48000, so the last 384 samples are skipped. With 64-sample blocks it divides
        // evenly, 750 blocks.
        if (position + n > signalLength)
            position = 0;
        std::copy (s.l.begin() + position, s.l.begin() + position + n, l.begin());
        std::copy (s.r.begin() + position, s.r.begin() + position + n, r.begin());
        position += n;
    }
};

int stagesOf (int factor)
{
    // Number of 2x stages: 8 gives 3, 4 gives 2, 2 gives 1, 1 gives 0; other factors round down,
    // so 6 gives 2.
    return factor >= 8 ? 3 : factor >= 4 ? 2 : factor >= 2 ? 1 : 0;
}

void oursRoundTrip (benchmark::State& state)
{
    const int factor = (int) state.range (0);
    const int block = (int) state.range (1);
    solbrak::HalfbandOversampler os;
    os.prepare (block);
    os.setNumStages (stagesOf (factor));
    BlockFeeder feed (block);

    for (auto _ : state)
    {
        feed.next();
        float* io[2] = { feed.l.data(), feed.r.data() };
        // Left unset here and passed for upsampleStereo to fill; downsampleStereo then writes back
        // into the feeder's buffers, so each round trip ends where it began.
        float* up[2];
        os.upsampleStereo (io, up, block);
        os.downsampleStereo (up, io, block);
        // Marks the outputs as used so the round trip cannot be optimized away.
        benchmark::DoNotOptimize (feed.l.data());
        benchmark::DoNotOptimize (feed.r.data());
    }
    setFrameCounters (state, block);
}

void juceRoundTrip (benchmark::State& state, juce::dsp::Oversampling<float>::FilterType type)
{
    const int factor = (int) state.range (0);
    const int block = (int) state.range (1);
    // Two channels, stagesOf as JUCE's stage count, maximum-quality filters, no integer latency.
    juce::dsp::Oversampling<float> os (2, (size_t) stagesOf (factor), type, true, false);
    os.initProcessing ((size_t) block);
    BlockFeeder feed (block);

    for (auto _ : state)
    {
        feed.next();
        float* io[2] = { feed.l.data(), feed.r.data() };
        // Wraps the feeder's buffers; processSamplesDown writes its result back into them.
        juce::dsp::AudioBlock<float> audio (io, 2, (size_t) block);
        auto up = os.processSamplesUp (audio);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        os.processSamplesDown (audio);
        benchmark::DoNotOptimize (feed.l.data());
        benchmark::DoNotOptimize (feed.r.data());
    }
    setFrameCounters (state, block);
}

void juceFirRoundTrip (benchmark::State& state)
{
    juceRoundTrip (state, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple);
}

void juceIirRoundTrip (benchmark::State& state)
{
    juceRoundTrip (state, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR);
}

void wholeEngine (benchmark::State& state, bool corePre)
{
    const int factor = (int) state.range (0);
    const int block = (int) state.range (1);
    solbrak::Engine engine;
    engine.prepare (hostRate, block, krobtest::everyFeatureOn (factor, corePre));
    BlockFeeder feed (block);

    // Settle auto gain and the compressor before measuring.
    for (int i = 0; i < signalLength / block; ++i)
    {
        // One second of audio before timing: 750 blocks of 64, or 93 of 512.
        feed.next();
        float* io[2] = { feed.l.data(), feed.r.data() };
        // The same per-block calls in the same order as the timed loop, so the settling sees what
        // is measured.
        engine.applyDriveSettings();
        engine.updateFilters();
        engine.process (io, 2, block);
    }

    for (auto _ : state)
    {
        feed.next();
        float* io[2] = { feed.l.data(), feed.r.data() };
        engine.applyDriveSettings();
        engine.updateFilters();
        engine.process (io, 2, block);
        benchmark::DoNotOptimize (feed.l.data());
        benchmark::DoNotOptimize (feed.r.data());
    }
    setFrameCounters (state, block);
}

void enginePost (benchmark::State& state) { wholeEngine (state, false); }
void enginePre (benchmark::State& state) { wholeEngine (state, true); }

// Records ns per frame per benchmark name for the summary: the fastest repetition when the run
// repeats (--benchmark_repetitions), since on a shared machine the other processes only ever
// add time; else the single run.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> nsPerFrame;
    std::set<std::string> fromRepetitions;

    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
        {
            // "min" is the aggregate registered through ComputeStatistics with fastestOf.
            const bool fastest = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
            if (run.run_type != Run::RT_Iteration && ! fastest)
                continue;
            auto it = run.counters.find ("per_frame");
            const std::string name = baseName (run.benchmark_name());
            // A min aggregate always overwrites; a single run counts only until a min for that
            // name has been seen, so repeated runs end on the fastest repetition.
            if (it != run.counters.end() && (fastest || fromRepetitions.count (name) == 0))
                nsPerFrame[name] = it->second.value * 1.0e9;
            if (fastest)
                fromRepetitions.insert (name);
        }
        ConsoleReporter::ReportRuns (runs);
    }

    // Strips an aggregate suffix so "oursRoundTrip/2/64_min" matches the key "oursRoundTrip/2/64".
    static std::string baseName (std::string name)
    {
        for (const char* suffix : { "_min", "_median", "_mean", "_stddev", "_cv" })
        {
            const std::string s (suffix);
            if (name.size() > s.size() && name.compare (name.size() - s.size(), s.size(), s) == 0)
                name.erase (name.size() - s.size());
        }
        return name;
    }
};

// Same shape as the names of the two-argument benchmarks, e.g. "enginePost/4/512".
std::string key (const char* name, int factor, int block)
{
    return std::string (name) + "/" + std::to_string (factor) + "/" + std::to_string (block);
}

void printSummary (const SummaryReporter& r)
{
    auto get = [&] (const std::string& k) -> double
    {
        auto it = r.nsPerFrame.find (k);
        // -1 marks a missing result, printed as "-".
        return it == r.nsPerFrame.end() ? -1.0 : it->second;
    };
    // ns times 48000 frames a second as a fraction of one second of one core: 180 ns gives 0.864
    // %.
    auto pct = [] (double ns) { return ns * hostRate * 1.0e-9 * 100.0; };

    std::printf ("\nns per stereo frame at 48 kHz (share of one core); ratio = ours / JUCE FIR round trip\n");
    std::printf ("%-7s %-6s %14s %14s %14s %8s %16s %8s %16s %8s\n", "factor", "block", "JUCE FIR", "JUCE IIR",
                 "ours OS", "ratio", "engine POST", "ratio", "engine PRE", "ratio");
    // Factor 1 has no oversampler benchmarks, so those cells of its rows stay "-".
    for (int factor : { 1, 2, 4, 8 })
        for (int block : { 64, 512 })
        {
            const double fir = get (key ("juceFirRoundTrip", factor, block));
            const double iir = get (key ("juceIirRoundTrip", factor, block));
            const double ours = get (key ("oursRoundTrip", factor, block));
            const double post = get (key ("enginePost", factor, block));
            const double pre = get (key ("enginePre", factor, block));
            auto cell = [&] (double ns)
            {
                // Four rotating static buffers: a returned pointer stays valid until four more
                // calls, and each printf below uses at most two cells.
                static char buf[4][32];
                static int slot = 0;
                char* b = buf[slot++ & 3];
                if (ns < 0)
                    std::snprintf (b, 32, "-");
                else
                    std::snprintf (b, 32, "%.1f (%.2f%%)", ns, pct (ns));
                return (const char*) b;
            };
            auto ratio = [&] (double ns)
            {
                static char buf[4][16];
                static int slot = 0;
                char* b = buf[slot++ & 3];
                // A ratio is printed only when both times exist, since missing ones are -1.
                if (fir > 0 && ns > 0)
                    std::snprintf (b, 16, "%.3f", ns / fir);
                else
                    std::snprintf (b, 16, "-");
                return (const char*) b;
            };
            std::printf ("%-7d %-6d %14s %14s", factor, block, cell (fir), cell (iir));
            std::printf (" %14s %8s", cell (ours), ratio (ours));
            std::printf (" %16s %8s", cell (post), ratio (post));
            std::printf (" %16s %8s\n", cell (pre), ratio (pre));
        }
}
} // namespace

double fastestOf (const std::vector<double>& v)
{
    // The vector holds one value per repetition and must not be empty.
    return *std::min_element (v.begin(), v.end());
}

// Oversamplers are registered for factors 2, 4 and 8 only; the "min" statistic feeds
// SummaryReporter.
BENCHMARK (juceFirRoundTrip)->ArgsProduct ({ { 2, 4, 8 }, { 64, 512 } })->ComputeStatistics ("min", fastestOf);
BENCHMARK (juceIirRoundTrip)->ArgsProduct ({ { 2, 4, 8 }, { 64, 512 } })->ComputeStatistics ("min", fastestOf);
BENCHMARK (oursRoundTrip)->ArgsProduct ({ { 2, 4, 8 }, { 64, 512 } })->ComputeStatistics ("min", fastestOf);
// The engine also runs at factor 1.
BENCHMARK (enginePost)->ArgsProduct ({ { 1, 2, 4, 8 }, { 64, 512 } })->ComputeStatistics ("min", fastestOf);
BENCHMARK (enginePre)->ArgsProduct ({ { 1, 2, 4, 8 }, { 64, 512 } })->ComputeStatistics ("min", fastestOf);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    // Passed to the library as the display reporter, so it sees every run before the console does.
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    // Printed after the whole run, so the summary follows the benchmark table.
    printSummary (reporter);
    benchmark::Shutdown();
    return 0;
}
