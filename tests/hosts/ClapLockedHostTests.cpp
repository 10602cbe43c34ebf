// The built Krob.clap in a host that guards each instance with one lock: its main thread holds the
// lock across every call it makes into the instance, and the plug-in's requests (restart, callback,
// flush) take it too. A request made on another thread than the host's main thread while the host
// is in a call waits until that call has returned; a call that waited in turn for that thread would
// never return. The host offers neither timer-support nor posix-fd-support, so only a thread of the
// plug-in's own can notice that its messages wait.

#include "ClapTestHost.h"
#include "EditorHarness.h"

#include "processor/HostCallLock.h"
#include "support/ParameterReference.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace krobtest;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr uint32_t blockSize = 256;
// What the plug-in does besides answering the host's calls comes whenever a loaded machine (or the
// thread sanitizer) lets it run; only a plug-in that never asks meets this bound.
constexpr int answerBoundMs = 20000;
// A host's call that has not returned by then never will.
constexpr int hangMs = 20000;
constexpr int boundMs = solbrak::HostCallLock::maxWaitMs;

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli> (steady_clock::now().time_since_epoch()).count();
}

// Ends the test program when the call it was made for has not returned after hangMs. A deadlock
// cannot be undone from inside the process: waiting on would only hold the run to its time-out.
class HangAlarm
{
public:
    explicit HangAlarm (const char* whatIn) : what (whatIn), watcher ([this] { watch(); }) {}

    ~HangAlarm()
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            returned = true;
        }
        wake.notify_all();
        watcher.join();
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock (mutex);
        if (wake.wait_for (lock, std::chrono::milliseconds (hangMs), [this] { return returned; }))
            return;
        std::fprintf (stderr, "%s did not return within %d ms: the host hangs\n", what, hangMs);
        std::_Exit (1);
    }

    const char* what;
    std::mutex mutex;
    std::condition_variable wake;
    bool returned = false;
    std::thread watcher;
};

// The host's main thread begins a call of its own: it holds the instance's lock, with no callback
// the plug-in asked for left unanswered, so that the next request the plug-in makes waits.
std::unique_lock<std::recursive_mutex> beginHostCall (ClapTestHost& host)
{
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        host.pump (2);
        std::unique_lock<std::recursive_mutex> busy (host.instanceLock);
        if (! host.callbackWaiting())
            return busy;
    }
    ADD_FAILURE() << "the plug-in asked for a callback every time the host's main thread was free";
    return {};
}

// Gives the plug-in something it answers by asking the host, on whatever thread runs its messages:
// on an active instance a change of oversampling (a restart, for the latency), on an inactive one
// the choice of "R / Side" (it turns the split on and leaves linked stereo, and tells the host).
// Where the host lends no loop, that thread also asks for callbacks as long as messages wait.
void makeThePluginAsk (ClapTestHost& host)
{
    EventList in;
    if (! host.isActive())
    {
        in.add (paramValueEvent (expectedClapParamId ("stereoEdit"), 2.0));
        host.flush (in);
        return;
    }
    in.add (paramValueEvent (expectedClapParamId ("os"), 3.0));
    AudioBlock block (2, (int) blockSize);
    EventList out;
    host.process (block, false, in, out);
}

// Makes a call while the host's main thread holds the lock a request of the plug-in's waits for;
// returns how long the call took, or -1 where no request came.
double timeWhileARequestWaits (ClapTestHost& host, const char* what, const std::function<void()>& call)
{
    auto busy = beginHostCall (host);
    makeThePluginAsk (host);
    if (! waitWithoutMessages ([&] { return host.requestsWaiting > 0; }, answerBoundMs))
    {
        ADD_FAILURE() << what << ": the plug-in asked nothing of the host";
        return -1.0;
    }
    const HangAlarm alarm (what);
    const auto start = nowMs();
    call();
    return nowMs() - start;
}

// A byte stream a host's worker thread saves into or loads from, without the host's own helpers,
// which take the instance's lock.
struct Bytes
{
    std::vector<uint8_t> data;
    size_t position = 0;

    clap_ostream_t sink()
    {
        return { this, [] (const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t {
                    auto& self = *static_cast<Bytes*> (s->ctx);
                    const auto* b = static_cast<const uint8_t*> (buffer);
                    self.data.insert (self.data.end(), b, b + size);
                    return (int64_t) size;
                } };
    }

    clap_istream_t source()
    {
        return { this, [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t {
                    auto& self = *static_cast<Bytes*> (s->ctx);
                    const auto n = (size_t) std::min<uint64_t> (size, self.data.size() - self.position);
                    std::memcpy (buffer, self.data.data() + self.position, n);
                    self.position += n;
                    return (int64_t) n;
                } };
    }
};

std::vector<uint8_t> stateWithSmash (double smash)
{
    ClapTestHost source;
    EXPECT_TRUE (source.create());
    EventList in;
    in.add (paramValueEvent (expectedClapParamId ("smash"), smash));
    source.flush (in);
    return source.saveState();
}

// How long a call took, in the test's XML report.
void recordMs (const std::string& call, double ms)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.2f", ms);
    ::testing::Test::RecordProperty (call + " ms", text);
}

struct MainThreadCall
{
    const char* name;
    std::function<void (ClapTestHost&)> prepare;
    std::function<void (ClapTestHost&)> call;
    // What the call did, seen once the host's main thread is free again.
    std::function<void (ClapTestHost&)> check;
};

// Each call once, on an instance of its own, while the request waits for the call's lock: it
// returns, and before the bound of any wait for the plug-in's messages could have run out.
void expectEachReturnsWhileARequestWaits (const std::vector<MainThreadCall>& calls)
{
    for (const auto& c : calls)
    {
        SCOPED_TRACE (c.name);
        ClapTestHost host (LoopMode::callbacksOnly, HostLock::perInstance);
        ASSERT_TRUE (host.create());
        c.prepare (host);

        const double took = timeWhileARequestWaits (host, c.name, [&] { c.call (host); });
        EXPECT_GE (took, 0.0);
        EXPECT_LT (took, boundMs);
        recordMs (c.name, took);

        c.check (host);
        EXPECT_EQ (host.hostMisuse, 0);
    }
}

const auto nothing = [] (ClapTestHost&) {};
} // namespace

// The host's audio thread changes the oversampling, so the plug-in asks for a restart, while the
// host's main thread saves the state.
TEST (ClapLockedHost, AStateSaveWhileTheAudioThreadChangesTheOversamplingReturns)
{
    ClapTestHost host (LoopMode::callbacksOnly, HostLock::perInstance);
    ASSERT_TRUE (host.create());
    ASSERT_TRUE (host.activate (sampleRate, blockSize));
    ASSERT_EQ ((int) host.latency->get (host.plugin), latencyForOs[1]);

    std::atomic<bool> playing { true };
    std::thread audio;
    std::vector<uint8_t> saved;
    double took = -1.0;
    {
        auto busy = beginHostCall (host);
        audio = std::thread ([&] {
            AudioBlock block (2, (int) blockSize);
            EventList in, out;
            in.add (paramValueEvent (expectedClapParamId ("os"), 3.0));
            BlockPacer pacer (blockSize / sampleRate);
            while (playing)
            {
                pacer.waitForNextBlock();
                host.process (block, false, in, out);
                in.clear();
            }
        });
        ASSERT_TRUE (waitWithoutMessages ([&] { return host.requestsWaiting > 0; }, answerBoundMs));
        const HangAlarm alarm ("state->save");
        const auto start = nowMs();
        saved = host.saveState();
        took = nowMs() - start;
    }
    EXPECT_LT (took, boundMs);
    recordMs ("state->save", took);

    // The restart is still asked for, and the state saved meanwhile is whole.
    EXPECT_TRUE (host.pumpUntil ([&] { return host.restartRequests > 0; }, answerBoundMs));
    playing = false;
    audio.join();
    host.deactivate();
    ASSERT_TRUE (host.activate (sampleRate, blockSize));
    EXPECT_EQ ((int) host.latency->get (host.plugin), latencyForOs[3]);
    EXPECT_EQ (host.hostMisuse, 0);

    ClapTestHost other;
    ASSERT_TRUE (other.create());
    ASSERT_TRUE (other.loadState (saved));
    EXPECT_EQ (other.paramValue ("os"), 3.0);
    EXPECT_EQ (other.saveState(), saved);
}

TEST (ClapLockedHost, MainThreadCallsReturnWhileARequestWaits)
{
    const auto other = stateWithSmash (9.0);
    auto activate = [] (ClapTestHost& host) { ASSERT_TRUE (host.activate (sampleRate, blockSize)); };
    expectEachReturnsWhileARequestWaits ({
        // Active, so that the request comes from a latency change: the gesture the choice of
        // "R / Side" begins, beside a restore, takes locks in the order the sanitizer reads as a
        // deadlock (see tools/test.sh).
        { "state->load", activate,
          [&] (ClapTestHost& host) { EXPECT_TRUE (host.loadState (other)); },
          [] (ClapTestHost& host) { EXPECT_EQ (host.paramValue ("smash"), 9.0); } },
        { "activate", nothing, activate, [] (ClapTestHost& host) { EXPECT_TRUE (host.isActive()); } },
        { "deactivate", activate, [] (ClapTestHost& host) { host.deactivate(); },
          [] (ClapTestHost& host) { EXPECT_FALSE (host.isActive()); } },
        { "destroy", nothing, [] (ClapTestHost& host) { host.destroy(); },
          [] (ClapTestHost& host) { EXPECT_EQ (host.plugin, nullptr); } },
    });
}

TEST (ClapLockedHostEditor, GuiCallsReturnWhileARequestWaits)
{
    openPluginEditorsQuietly();
    auto open = [] (ClapTestHost& host) { ASSERT_TRUE (host.openGui()); };
    expectEachReturnsWhileARequestWaits ({
        { "gui: open", nothing, open, [] (ClapTestHost& host) { EXPECT_NE (host.guiSize().first, 0u); } },
        { "gui: resize", open, [] (ClapTestHost& host) { host.resizeGui (1250, 450); },
          [] (ClapTestHost& host) { EXPECT_EQ (host.guiSize(), std::make_pair (1250u, 450u)); } },
        { "gui: close", open, [] (ClapTestHost& host) { host.closeGui(); },
          [] (ClapTestHost& host) { EXPECT_EQ (host.guiSize().first, 0u); } },
        { "destroy with the editor open", open, [] (ClapTestHost& host) { host.destroy(); },
          [] (ClapTestHost& host) { EXPECT_EQ (host.plugin, nullptr); } },
    });
}

// A host whose main thread, holding the instance's lock, waits while a worker thread of its own
// calls the plug-in, against the rule that those calls come from the main thread. The plug-in's
// messages run on that main thread and wait too: each call waits for them no longer than the
// bound, and then answers. The state is saved and loaded all the same; the editor is not made.
TEST (ClapLockedHost, CallsFromAHostsOtherThreadAnswerWhenTheBoundRunsOut)
{
    ClapTestHost saving (LoopMode::callbacksOnly, HostLock::perInstance), loading, opening;
    ASSERT_TRUE (saving.create() && loading.create() && opening.create());
    const auto other = stateWithSmash (9.0);

    Bytes savedBytes, loadedBytes { other };
    bool savedOk = false, loadedOk = false, created = true;
    double took[3] {};
    {
        auto busy = beginHostCall (saving);
        makeThePluginAsk (saving);
        ASSERT_TRUE (waitWithoutMessages ([&] { return saving.requestsWaiting > 0; }, answerBoundMs));

        auto timed = [&] (double& ms, auto&& call) {
            return std::thread ([&ms, call] {
                const auto start = nowMs();
                call();
                ms = nowMs() - start;
            });
        };
        const HangAlarm alarm ("the host's worker threads");
        std::thread workers[] = {
            timed (took[0], [&] { const auto s = savedBytes.sink(); savedOk = saving.state->save (saving.plugin, &s); }),
            timed (took[1], [&] { const auto s = loadedBytes.source(); loadedOk = loading.state->load (loading.plugin, &s); }),
            timed (took[2], [&] { created = opening.gui->create (opening.plugin, CLAP_WINDOW_API_X11, false); }),
        };
        for (auto& w : workers)
            w.join();
    }

    for (const double ms : took)
    {
        EXPECT_GE (ms, boundMs);
        EXPECT_LT (ms, 2 * boundMs);
    }
    recordMs ("state->save", took[0]);
    recordMs ("state->load", took[1]);
    recordMs ("gui->create", took[2]);

    // The state saved holds the value the host set last.
    EXPECT_TRUE (savedOk);
    ClapTestHost check;
    ASSERT_TRUE (check.create());
    EXPECT_TRUE (check.loadState (savedBytes.data));
    EXPECT_EQ (check.paramValue ("stereoEdit"), 2.0);
    EXPECT_TRUE (loadedOk);
    EXPECT_EQ (loading.paramValue ("smash"), 9.0);
    EXPECT_FALSE (created);
    uint32_t width = 0, height = 0;
    EXPECT_FALSE (opening.gui->get_size (opening.plugin, &width, &height)) << "no editor was made";
}
