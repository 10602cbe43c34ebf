#include "Vst3DirectHost.h"

#include "support/ParameterReference.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

using namespace krobtest;
using CallKind = HandlerCall::Kind;

namespace
{
// Waits by the clock for something the plug-in's own message thread does; this thread pumps
// nothing the plug-in needs.
template <typename Condition>
bool waitFor (Condition&& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return condition();
        juce::Thread::sleep (1);
    }
    return true;
}

Steinberg::Vst::ParamID idOf (const Vst3DirectHost& host, const char* id) { return host.paramId (expectedIndexOf (id)); }

double normalised (const char* id, double value)
{
    const auto& e = expectedParameters[expectedIndexOf (id)];
    return (value - e.min) / (e.max - e.min);
}

// Everything the plug-in's message thread was asked to do before this call has been done once it
// returns: a change of oversampling, heard by one block on an audio thread, reaches the latency the
// plug-in reports only from a timer of that thread, which runs after the work queued before it.
void drainPluginMessageThread (Vst3DirectHost& host, int os)
{
    ASSERT_TRUE (host.prepare (48000.0, 512));
    host.setParam (idOf (host, "os"), normalised ("os", os));
    std::thread audio ([&] { host.processSilence (512); });
    audio.join();
    ASSERT_TRUE (waitFor ([&] { return host.latencySamples() == latencyForOs[os]; }, 20000))
        << "latency " << host.latencySamples();
    host.stop();
}

bool isEdit (CallKind k) { return k == CallKind::beginEdit || k == CallKind::performEdit || k == CallKind::endEdit; }

// A program the host chose has loaded once its values have come back as edits from another thread.
void chooseProgramAndWaitForItsValues (Vst3DirectHost& host, int program)
{
    const auto hostThread = std::this_thread::get_id();
    auto valuesFromPlugin = [&]
    {
        int n = 0;
        for (const auto& call : host.handler.calls())
            n += call.thread != hostThread && call.kind == CallKind::performEdit ? 1 : 0;
        return n;
    };
    const int before = valuesFromPlugin();
    host.setProgram (program);
    ASSERT_TRUE (waitFor ([&] { return valuesFromPlugin() > before; }, 20000)) << "program " << program;
}

// The plug-in's document as the fresh instance saves it, with the given plain values put in.
juce::MemoryBlock documentWith (const juce::MemoryBlock& saved, std::initializer_list<std::pair<const char*, double>> values)
{
    auto doc = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    if (doc == nullptr)
        return {};
    for (auto [id, value] : values)
        for (auto* p : doc->getChildWithTagNameIterator ("PARAM"))
            if (p->getStringAttribute ("id") == id)
                p->setAttribute ("value", value);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*doc, block);
    return block;
}

// The host answers the first edit of a program load slowly: whatever the host calls next arrives
// in the middle of the load, on its own thread.
class SlowProgramLoad
{
public:
    SlowProgramLoad (Vst3DirectHost& hostIn, int program) : host (hostIn)
    {
        // Shared with the hook, which the plug-in's thread may still be leaving when this goes.
        host.handler.setOnCall ([s = state, hostThread = std::this_thread::get_id()] (const HandlerCall& call)
        {
            if (call.thread != hostThread && call.kind == CallKind::performEdit && ! s->delayed.exchange (true))
            {
                s->underWay.signal();
                s->hostCallReturned.wait (1000);
            }
        });
        host.setProgram (program);
    }

    ~SlowProgramLoad() { host.handler.setOnCall (nullptr); }

    bool waitUntilUnderWay() { return state->underWay.wait (20000); }
    void hostCallDone() { state->hostCallReturned.signal(); }

private:
    struct State
    {
        std::atomic<bool> delayed { false };
        juce::WaitableEvent underWay, hostCallReturned;
    };

    Vst3DirectHost& host;
    std::shared_ptr<State> state = std::make_shared<State>();
};

std::vector<double> pluginParams (const Vst3DirectHost& host)
{
    std::vector<double> values;
    for (int i = 0; i < host.numParams(); ++i)
        values.push_back (host.param (host.paramId (i)));
    return values;
}
} // namespace

// With no editor open JUCE's wrapper runs the plug-in's message thread privately. A host expects
// its component handler to be called on its own thread; from that private thread come only what
// the host learns no other way: the values of a program it chose (the wrapper reports parameter
// moves made on its message thread as edits) and latency changes. Never a parameter-values restart,
// which a host may queue with a pointer to an instance it is about to delete.
TEST (Vst3HostThreads, WithoutAnEditorTheHostHearsFromThePluginsThreadOnlyWhatItCannotKnow)
{
    Vst3DirectHost host;
    ASSERT_TRUE (host.open());
    const auto hostThread = std::this_thread::get_id();

    ASSERT_TRUE (host.prepare (48000.0, 512));
    host.setParam (idOf (host, "smash"), 0.8);
    host.setParam (idOf (host, "tone"), 0.25);
    chooseProgramAndWaitForItsValues (host, 12);
    drainPluginMessageThread (host, 0);
    const auto atProgram12 = host.saveState();

    // Restored while the host shows another program: the restored one differs from what it shows.
    chooseProgramAndWaitForItsValues (host, 30);
    drainPluginMessageThread (host, 2);
    host.restoreState (atProgram12);
    EXPECT_NEAR (host.param (host.programParamId()), 12.0 / (host.numPrograms() - 1), 1e-9);
    drainPluginMessageThread (host, 3);

    bool latencyArrived = false, hostThreadRestart = false;
    for (const auto& call : host.handler.calls())
    {
        if (call.thread == hostThread)
        {
            hostThreadRestart = hostThreadRestart || call.kind == CallKind::restartComponent;
            continue;
        }
        latencyArrived = latencyArrived || (call.kind == CallKind::restartComponent && call.flags == Steinberg::Vst::kLatencyChanged);
        EXPECT_TRUE (isEdit (call.kind) || (call.kind == CallKind::restartComponent && call.flags == Steinberg::Vst::kLatencyChanged))
            << "from the plug-in's own thread: call kind " << (int) call.kind << ", flags " << call.flags;
    }
    EXPECT_TRUE (latencyArrived);
    EXPECT_TRUE (hostThreadRestart) << "the wrapper re-reads the restored values on the host's thread";
}

// A program change from the host loads on the plug-in's message thread; a state saved meanwhile
// holds the program's name with all of its values, not a half-loaded mix.
TEST (Vst3HostThreads, ASaveDuringADeferredProgramLoadHoldsTheWholeProgram)
{
    Vst3DirectHost host;
    ASSERT_TRUE (host.open());

    juce::MemoryBlock saved;
    {
        SlowProgramLoad load (host, 20);
        ASSERT_TRUE (load.waitUntilUnderWay()) << "the program load never reached the host";
        saved = host.saveState();
        load.hostCallDone();
        drainPluginMessageThread (host, 0);
    }
    const auto loaded = pluginParams (host);

    Vst3DirectHost other;
    ASSERT_TRUE (other.open());
    other.restoreState (saved);
    EXPECT_NEAR (other.param (other.programParamId()), 20.0 / (other.numPrograms() - 1), 1e-9);
    const auto restored = pluginParams (other);
    for (int i = 0; i < host.numParams(); ++i)
    {
        if (i == expectedIndexOf ("os"))
            continue;
        EXPECT_NEAR (restored[(size_t) i], loaded[(size_t) i], 1e-6) << expectedParameters[i].id;
    }
}

// Hosts set the program before they load a saved chunk: the state restored while the deferred
// load is still under way must come out exactly as saved, and so must one that arrives while a
// stereo-edit choice waits to be acted on.
TEST (Vst3HostThreads, ARestoreRacingADeferredProgramLoadRestoresTheSavedValues)
{
    Vst3DirectHost host;
    ASSERT_TRUE (host.open());

    // Split on, editing the side, the stereo mode set back to LINK afterwards: a document a
    // stereo-edit choice acted on late would not keep.
    const std::initializer_list<std::pair<const char*, double>> saved {
        { "smash", 9.0 }, { "sideSmash", 2.0 }, { "stmode", 0.0 }, { "stereoSplit", 1.0 }, { "stereoEdit", 2.0 }, { "tone", -4.0 },
    };
    const auto document = documentWith (host.saveState(), saved);
    ASSERT_FALSE (document.isEmpty());

    {
        SlowProgramLoad load (host, 20);
        ASSERT_TRUE (load.waitUntilUnderWay()) << "the program load never reached the host";
        host.setParam (idOf (host, "stereoEdit"), normalised ("stereoEdit", 0)); // "L / Mid", acted on later
        host.restoreState (document);
        load.hostCallDone();
    }

    const auto restored = pluginParams (host);
    for (auto [id, value] : saved)
        EXPECT_NEAR (restored[(size_t) expectedIndexOf (id)], normalised (id, value), 1e-6) << id;

    drainPluginMessageThread (host, 3);
    const auto later = pluginParams (host);
    for (int i = 0; i < host.numParams(); ++i)
    {
        if (i == expectedIndexOf ("os"))
            continue;
        EXPECT_NEAR (later[(size_t) i], restored[(size_t) i], 1e-6) << expectedParameters[i].id << " changed after the restore";
    }
    EXPECT_NEAR (host.param (host.programParamId()), 0.0, 1e-9) << "the restored document names Init";
}
