#include "processor/HostCallLock.h"
#include "processor/KrobProcessor.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The name the plug-in gives the one thread that bounds its host calls' waits.
constexpr const char* watchdogName = "Krob watchdog";

// The threads of this process as the kernel lists them; with a name, only those that bear it.
int threadsInProcess (const char* named = nullptr)
{
    int n = 0;
    if (DIR* tasks = ::opendir ("/proc/self/task"))
    {
        while (const dirent* e = ::readdir (tasks))
        {
            if (e->d_name[0] == '.')
                continue;
            std::string name;
            if (named != nullptr)
                std::getline (std::ifstream (std::string ("/proc/self/task/") + e->d_name + "/comm"), name);
            n += named == nullptr || name == named ? 1 : 0;
        }
        ::closedir (tasks);
    }
    return n;
}

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli> (steady_clock::now().time_since_epoch()).count();
}

float smashIn (const juce::MemoryBlock& state)
{
    KrobProcessor p;
    p.setStateInformation (state.getData(), (int) state.getSize());
    return p.getParameterValue ("smash");
}
} // namespace

// Hosts save and restore many instances from several threads of their own. Their calls share one
// watchdog: the process gains no thread per call, neither while the message thread grants the
// calls nor while every call waits in vain for it, and those waits still end after their bound
// with the call carried out.
TEST (HostCallLock, StateCallsFromManyHostThreadsShareOneWatchdog)
{
    constexpr int hosts = 4;
    std::vector<std::unique_ptr<KrobProcessor>> instances;
    std::vector<juce::MemoryBlock> states (hosts);
    for (int h = 0; h < hosts; ++h)
    {
        instances.push_back (std::make_unique<KrobProcessor>());
        auto* smash = instances[(size_t) h]->getParameterTree().getParameter ("smash");
        smash->setValueNotifyingHost (smash->convertTo0to1 (2.0f + (float) h));
        instances[(size_t) h]->getStateInformation (states[(size_t) h]);
    }

    // Runs one call per host thread at once; true once all have returned.
    auto callFromEveryHost = [&] (auto&& call, auto&& whileWaiting)
    {
        std::atomic<int> returned { 0 };
        std::vector<std::thread> threads;
        for (int h = 0; h < hosts; ++h)
            threads.emplace_back ([&, h] { call (h); ++returned; });
        const bool all = whileWaiting ([&] { return returned.load() == hosts; });
        krobtest::pumpUntil ([&] { return returned.load() == hosts; }, 20000); // frees calls left waiting
        for (auto& t : threads)
            t.join();
        return all;
    };

    // Whatever the first guarded call starts is there before counting.
    ASSERT_TRUE (callFromEveryHost ([&] (int h) { juce::MemoryBlock b; instances[(size_t) h]->getStateInformation (b); },
                                    [] (auto&& done) { return krobtest::pumpUntil (done, 20000); }));
    krobtest::pumpMessages (50);
    const int before = threadsInProcess();
    int most = before;
    auto countingUntil = [&] (auto&& done, bool runMessages)
    {
        auto sampled = [&] { most = std::max (most, threadsInProcess()); return done(); };
        return runMessages ? krobtest::pumpUntil (sampled, 60000) : krobtest::waitWithoutMessages (sampled, 20000);
    };

    // Granted: the message thread runs between the calls.
    EXPECT_TRUE (callFromEveryHost ([&] (int h)
    {
        auto& p = *instances[(size_t) h];
        juce::MemoryBlock block;
        for (int round = 0; round < 25; ++round)
        {
            p.getStateInformation (block);
            p.setStateInformation (block.getData(), (int) block.getSize());
        }
    }, [&] (auto&& done) { return countingUntil (done, true); }));
    EXPECT_LE (most, before + hosts) << "threads before the calls " << before;

    // Never granted: this (message) thread runs nothing until every call has returned. Half the
    // hosts save, half restore their instance's first state.
    std::vector<double> tookMs (hosts);
    std::vector<juce::MemoryBlock> saved (hosts);
    for (int h = 1; h < hosts; h += 2)
    {
        auto* smash = instances[(size_t) h]->getParameterTree().getParameter ("smash");
        smash->setValueNotifyingHost (smash->convertTo0to1 (0.0f));
    }
    most = before;
    EXPECT_TRUE (callFromEveryHost ([&] (int h)
    {
        auto& p = *instances[(size_t) h];
        const auto start = nowMs();
        if (h % 2 == 0)
            p.getStateInformation (saved[(size_t) h]);
        else
            p.setStateInformation (states[(size_t) h].getData(), (int) states[(size_t) h].getSize());
        tookMs[(size_t) h] = nowMs() - start;
    }, [&] (auto&& done) { return countingUntil (done, false); })) << "a host's call waited with no bound";
    EXPECT_LE (most, before + hosts) << "threads before the calls " << before;

    for (int h = 0; h < hosts; ++h)
    {
        // Every wait began at once and ends at its own bound, none after another's.
        EXPECT_GE (tookMs[(size_t) h], solbrak::HostCallLock::maxWaitMs) << "host " << h;
        EXPECT_LT (tookMs[(size_t) h], 2 * solbrak::HostCallLock::maxWaitMs) << "host " << h;
        const float smash = h % 2 == 0 ? smashIn (saved[(size_t) h]) : instances[(size_t) h]->getParameterValue ("smash");
        EXPECT_NEAR (smash, 2.0f + (float) h, 1e-4f) << "host " << h;
    }

    krobtest::pumpMessages (50);
    EXPECT_EQ (threadsInProcess(), before);
    EXPECT_EQ (threadsInProcess (watchdogName), 1);
}

namespace
{
bool threadCreationFails()
{
    pthread_t t;
    if (::pthread_create (&t, nullptr, [] (void*) -> void* { return nullptr; }, nullptr) != 0)
        return true;
    ::pthread_join (t, nullptr);
    return false;
}

// Lets this process start no further thread. The limit spares root, so a child running as root
// becomes nobody first.
bool refuseNewThreads()
{
    rlimit limit {};
    ::getrlimit (RLIMIT_NPROC, &limit);
    limit.rlim_cur = 0;
    if (::setrlimit (RLIMIT_NPROC, &limit) != 0)
        return false;
    if (! threadCreationFails() && ::geteuid() == 0)
    {
        constexpr unsigned nobody = 65534;
        if (::setgid (nobody) != 0 || ::setuid (nobody) != 0)
            return false;
    }
    return threadCreationFails();
}

[[noreturn]] void childFails (int code, const char* what)
{
    std::fprintf (stderr, "%s\n", what);
    std::_Exit (code);
}

// A host's thread saves the state twice: first where the process can make no thread, then after
// the limit is lifted, while this (message) thread runs nothing.
void saveTwiceFromAHostThread()
{
    KrobProcessor p;
    juce::MemoryBlock block;
    std::atomic<int> asked { 0 }, saves { 0 };
    std::atomic<bool> quit { false };
    std::thread host ([&]
    {
        while (! quit)
        {
            if (saves.load() < asked.load())
            {
                p.getStateInformation (block);
                ++saves;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    rlimit original {};
    ::getrlimit (RLIMIT_NPROC, &original);
    if (! refuseNewThreads())
        childFails (3, "this process could not be kept from making threads");

    asked = 1;
    if (! krobtest::waitWithoutMessages ([&] { return saves.load() == 1; }, 10000))
        childFails (4, "the save waited although nothing could bound its wait");
    if (block.isEmpty() || juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()) == nullptr)
        childFails (5, "the save wrote no state");

    if (::setrlimit (RLIMIT_NPROC, &original) != 0)
        childFails (3, "the thread limit could not be lifted");
    asked = 2;
    // The call waits for this thread now, bounded by the watchdog it started.
    if (! krobtest::waitWithoutMessages ([&] { return threadsInProcess (watchdogName) == 1; }, 1000) || saves.load() != 1)
        childFails (6, "the next save did not start the watchdog");
    if (! krobtest::pumpUntil ([&] { return saves.load() == 2; }, 10000))
        childFails (7, "the second save never returned");

    quit = true;
    host.join();
    // Past the last deadline the watchdog sleeps with no time to wake at: only the stop on the
    // way out wakes it.
    std::this_thread::sleep_for (std::chrono::milliseconds (solbrak::HostCallLock::maxWaitMs + 200));
}

[[noreturn]] void saveWhereNoThreadCanBeMade()
{
    saveTwiceFromAHostThread();
    // Ends as a host's process does, JUCE's threads first; the exit handlers stop and join the
    // watchdog, which must not keep the process from ending: an exit that hangs ends by the
    // alarm's signal instead of the code the test expects.
    juce::shutdownJuce_GUI();
    ::alarm (10);
    std::exit (0);
}
} // namespace

// Where the process can make no more threads (a host at its limit, or short of memory), the
// watchdog cannot start: a host's call goes on unguarded instead of ending the host, and a later
// call, with threads to be had again, starts it; the process still ends with the watchdog
// running. Run in a child process of its own, which gives up root for the limit to hold.
TEST (HostCallLock, AStateSaveWhereNoThreadCanBeMadeReturnsAndALaterOneStartsTheWatchdog)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (saveWhereNoThreadCanBeMade(), ::testing::ExitedWithCode (0), "");
}
