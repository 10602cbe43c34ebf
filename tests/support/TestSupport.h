#pragma once

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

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

// Pumps until the condition holds or the time runs out; returns the condition's last value.
template <typename Condition>
bool pumpUntil (Condition&& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return condition();
        while (juce::dispatchNextMessageOnSystemQueue (true)) {}
        juce::Thread::sleep (1);
    }
    return true;
}
} // namespace krobtest
