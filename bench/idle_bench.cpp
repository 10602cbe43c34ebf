// The open editor's cost while nobody touches it: the plug-in processes audio in real time on an
// audio thread (a drum-like signal, so the compressor pumps and the meter needle moves), the
// message thread runs its loop, and for a fixed time the process's CPU time (getrusage, every
// thread) is taken. The reference is the same run without an editor, measured before it; the
// difference is what the editor costs, in percent of one core ("editor%"). The same pair with
// silent audio, where nothing on the panel moves, gives what an open window costs by itself
// ("stillEditor%"). The X server's own work of putting the frames on the screen is another
// process and is not counted. On a loaded machine the shares scatter; "editorWakeups/s", the
// voluntary context switches the editor adds per second (every thread of the process going to
// sleep once more), does not, and shows how often the editor makes the process run at all.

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

struct Usage
{
    double cpuSeconds = 0.0, wakeups = 0.0;
};

Usage usage()
{
    rusage u {};
    getrusage (RUSAGE_SELF, &u);
    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1e-6; };
    return { seconds (u.ru_utime) + seconds (u.ru_stime), (double) u.ru_nvcsw };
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

struct Rate
{
    double corePercent = 0.0, wakeupsPerSecond = 0.0;
};

// CPU time of the whole process over `ms` of wall time, in percent of one core, and its wakeups
// per second.
Rate perSecond (int ms)
{
    const auto before = usage();
    const double wall0 = juce::Time::getMillisecondCounterHiRes();
    runMessageLoop (ms);
    const double wall = (juce::Time::getMillisecondCounterHiRes() - wall0) / 1000.0;
    const auto after = usage();
    return { 100.0 * (after.cpuSeconds - before.cpuSeconds) / wall, (after.wakeups - before.wakeups) / wall };
}

struct Shares
{
    Rate without, with;
};

Shares measure (int ms, bool silent)
{
    Shares s;
    KrobProcessor processor;
    AudioThread audio (processor, silent);
    runMessageLoop (500); // the audio thread settles
    s.without = perSecond (ms);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    editor->addToDesktop (0);
    editor->setVisible (true);
    runMessageLoop (1000); // first frame and its images out of the way
    s.with = perSecond (ms);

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
    state.counters["noEditor%"] = moving.without.corePercent;
    state.counters["withEditor%"] = moving.with.corePercent;
    state.counters["editor%"] = moving.with.corePercent - moving.without.corePercent;
    state.counters["stillEditor%"] = still.with.corePercent - still.without.corePercent;
    state.counters["editorWakeups/s"] = moving.with.wakeupsPerSecond - moving.without.wakeupsPerSecond;
}
} // namespace

BENCHMARK (editorIdleWithAudio)->Arg (8)->Iterations (1)->Unit (benchmark::kSecond);

int main (int argc, char** argv)
{
    krobtest::internWindowManagerAtoms();
    return krobbench::runWithJuce (argc, argv);
}
