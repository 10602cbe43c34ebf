// The open editor's cost while nobody touches it: the plug-in processes audio in real time on an
// audio thread (a drum-like signal, so the compressor pumps and the meter needle moves), the
// message thread runs its loop, and for a fixed time the process's CPU time (getrusage, every
// thread) is taken. The reference is the same run without an editor, measured before it; the
// difference is what the editor costs, in percent of one core ("editor%"). The same pair with
// silent audio, where nothing on the panel moves, gives what an open window costs by itself
// ("stillEditor%"). The X server's own work of putting the frames on the screen is another
// process and is not counted.

#include "JuceBenchMain.h"

#include "processor/KrobProcessor.h"
#include "support/BareX11.h"
#include "support/TestSupport.h"

#include <sys/resource.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

double cpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

// Real-time audio on a thread of its own: a kick-like burst four times a second over a quiet bed.
class AudioThread
{
public:
    explicit AudioThread (KrobProcessor& p, bool silent) : processor (p), gain (silent ? 0.0f : 1.0f)
    {
        processor.prepareToPlay (sampleRate, blockSize);
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
        processor.releaseResources();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        krobtest::BlockPacer pacer (blockSize / sampleRate);
        long sample = 0;
        while (running)
        {
            pacer.waitForNextBlock();
            for (int i = 0; i < blockSize; ++i, ++sample)
            {
                const double t = (double) (sample % 12000) / sampleRate;
                const float x = (float) (0.9 * std::exp (-t * 18.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * t)
                                         + 0.01 * std::sin ((double) sample * 0.05));
                buffer.setSample (0, i, x * gain);
                buffer.setSample (1, i, x * gain);
            }
            processor.processBlock (buffer, midi);
        }
    }

    KrobProcessor& processor;
    const float gain;
    std::atomic<bool> running { true };
    std::thread thread;
};

// The message loop as a host runs it, blocking between events, for the given time.
struct StopAfter : juce::Timer
{
    explicit StopAfter (int ms) { startTimer (ms); }
    void timerCallback() override
    {
        stopTimer();
        done = true;
    }
    bool done = false;
};

void runMessageLoop (int ms)
{
    StopAfter stop (ms);
    while (! stop.done)
        juce::dispatchNextMessageOnSystemQueue (false);
}

// CPU time of the whole process over `ms` of wall time, in percent of one core.
template <typename Body>
double corePercent (int ms, Body&& body)
{
    const double cpu0 = cpuSeconds();
    const double wall0 = juce::Time::getMillisecondCounterHiRes();
    body (ms);
    const double wall = (juce::Time::getMillisecondCounterHiRes() - wall0) / 1000.0;
    return 100.0 * (cpuSeconds() - cpu0) / wall;
}

struct Shares
{
    double without = 0.0, with = 0.0;
};

Shares measure (int ms, bool silent)
{
    Shares s;
    KrobProcessor processor;
    AudioThread audio (processor, silent);
    runMessageLoop (500); // the audio thread settles
    s.without = corePercent (ms, runMessageLoop);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    editor->addToDesktop (0);
    editor->setVisible (true);
    runMessageLoop (1000); // first frame and its images out of the way
    s.with = corePercent (ms, runMessageLoop);

    processor.editorBeingDeleted (editor.get());
    return s;
}

// Argument: seconds of each of the four runs.
void editorIdleWithAudio (benchmark::State& state)
{
    const int ms = (int) state.range (0) * 1000;
    Shares moving, still;
    for (auto _ : state)
    {
        moving = measure (ms, false);
        still = measure (ms, true);
    }
    state.counters["noEditor%"] = moving.without;
    state.counters["withEditor%"] = moving.with;
    state.counters["editor%"] = moving.with - moving.without;
    state.counters["stillEditor%"] = still.with - still.without;
}
} // namespace

BENCHMARK (editorIdleWithAudio)->Arg (8)->Iterations (1)->Unit (benchmark::kSecond);

int main (int argc, char** argv)
{
    krobtest::internWindowManagerAtoms();
    return krobbench::runWithJuce (argc, argv);
}
