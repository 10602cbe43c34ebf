#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace krobtest
{
// Points HOME at a new, empty folder under the system temp folder; returns its path.
inline std::string useScratchHome()
{
    std::string templ = std::string (std::getenv ("TMPDIR") != nullptr ? std::getenv ("TMPDIR") : "/tmp")
                        + "/krob-home-XXXXXX";
    const char* made = ::mkdtemp (templ.data());
    if (made != nullptr)
        ::setenv ("HOME", made, 1);
    return made != nullptr ? std::string (made) : std::string();
}

// Runs the message loop of the calling (message) thread for about the given time, so timers and
// asynchronous calls posted from other threads are delivered.
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    do
    {
        while (juce::dispatchNextMessageOnSystemQueue (true)) {}
        juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounterHiRes() < end);
}

// Runs pump until the condition holds or the time runs out, by the clock (checking the condition
// may take time of its own, a screenshot for one); returns the condition's last value.
template <typename Condition, typename Pump>
bool pumpUntilWith (Condition&& condition, int timeoutMs, Pump&& pump)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return condition();
        pump();
    }
    return true;
}

// Waits by the clock while this thread runs nothing that was posted to it, for what other threads
// do meanwhile; returns the condition's last value.
template <typename Condition>
bool waitWithoutMessages (Condition&& condition, int timeoutMs)
{
    return pumpUntilWith (std::forward<Condition> (condition), timeoutMs, [] { juce::Thread::sleep (1); });
}

// The same, pumping this process's own message queue.
template <typename Condition>
bool pumpUntil (Condition&& condition, int timeoutMs)
{
    return pumpUntilWith (std::forward<Condition> (condition), timeoutMs, []
    {
        while (juce::dispatchNextMessageOnSystemQueue (true)) {}
        juce::Thread::sleep (1);
    });
}

// Paces a test's audio thread at real time: each block begins one block length after the one
// before. A thread that was held up carries on from where it is instead of rendering the blocks
// it missed in one burst; a burst would run audio time ahead of the message thread, which then
// looks stalled to the audio side although it never stopped.
class BlockPacer
{
public:
    explicit BlockPacer (double blockSeconds)
        : period (std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (blockSeconds))) {}

    void waitForNextBlock()
    {
        const auto now = std::chrono::steady_clock::now();
        if (next < now)
            next = now;
        std::this_thread::sleep_until (next);
        next += period;
    }

private:
    std::chrono::steady_clock::duration period;
    std::chrono::steady_clock::time_point next {};
};

// Pumps the message loop until a test's audio thread has finished `blocks` blocks. Audio time,
// not wall-clock time: a loaded machine may render much less in a given time. The bound is only
// there for an audio thread that hangs.
inline bool pumpUntilBlocks (const std::atomic<int>& blocksDone, int blocks, int timeoutMs = 20000)
{
    return pumpUntil ([&] { return blocksDone.load() >= blocks; }, timeoutMs);
}

// Pumps until the audio thread has rendered at least `blocks` blocks and then one more, and
// returns then: a request made at once finds a block that began a moment ago, audio that is
// running, however long the thread was held up before.
inline bool pumpUntilFreshBlock (const std::atomic<int>& blocksDone, int blocks = 0, int timeoutMs = 20000)
{
    if (! pumpUntilBlocks (blocksDone, blocks, timeoutMs))
        return false;
    const int seen = blocksDone.load();
    return pumpUntil ([&] { return blocksDone.load() != seen; }, timeoutMs);
}
} // namespace krobtest
