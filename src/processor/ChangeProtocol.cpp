#include "processor/ChangeProtocol.h"

#include "parameters/ParameterTable.h"

#include <algorithm>

namespace solbrak
{
namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

constexpr int idleTickMs = 33;
constexpr int mutingTickMs = 2;

// Audio counts as running while blocks keep coming: the last one began less than four block
// lengths ago, and never less than 100 ms, so a host with long blocks or a little jitter is not
// taken for stopped.
constexpr double runningBlocks = 4.0;
constexpr double runningMinMs = 100.0;

// A fade-out is waited for about three blocks (plus the 5 ms fade itself), and never less than
// 200 ms; then the actions run all the same.
constexpr double acknowledgeBlocks = 3.0;
constexpr double fadeOutMs = 5.0;
constexpr double acknowledgeMinMs = 200.0;
} // namespace

ChangeProtocol::ChangeProtocol (juce::AudioProcessor& p, std::function<double()> rate)
    : processor (p), sampleRate (std::move (rate))
{
    bypass = processor.getParameters()[param::bypass];
    startTimer (idleTickMs);
}

ChangeProtocol::~ChangeProtocol()
{
    stopTimer();
    dropQueued();
}

bool ChangeProtocol::audioIsRunning() const
{
    if (processor.isNonRealtime() || audioBypassed.load() || (bypass != nullptr && bypass->getValue() >= 0.5f))
        return false;
    return nowMs() - lastBlockStartMs.load() < std::max (runningBlocks * blockMs.load(), runningMinMs);
}

void ChangeProtocol::runWithMute (std::function<void()> action, bool mayMute)
{
    {
        const juce::ScopedLock sl (lock);
        if (queue.empty() && ! (mayMute && audioIsRunning()))
        {
            const juce::ScopedUnlock ul (lock);
            action();
            return;
        }
        queue.push_back (std::move (action));
    }

    if (muting)
        return;

    if (audioIsRunning())
    {
        awaitedGeneration = ramp.requested.fetch_add (1, std::memory_order_acq_rel) + 1;
        muting = true;
        muteStartMs = nowMs();
        startTimer (mutingTickMs);
    }
    else
    {
        commitPending();
    }
}

void ChangeProtocol::commitPending()
{
    {
        const juce::ScopedLock sl (lock);
        while (! queue.empty())
        {
            auto action = std::move (queue.front());
            queue.pop_front();
            const juce::ScopedUnlock ul (lock);
            action();
        }
    }

    if (muting)
        finishMute();
}

void ChangeProtocol::dropQueued()
{
    const juce::ScopedLock sl (lock);
    queue.clear();
}

void ChangeProtocol::endMute()
{
    if (muting)
        finishMute();
}

void ChangeProtocol::finishMute()
{
    ramp.applied.store (awaitedGeneration, std::memory_order_release);
    muting = false;
    startTimer (idleTickMs);
}

void ChangeProtocol::timerCallback()
{
    if (everyTick)
        everyTick();

    if (! muting)
        return;

    const auto pending = (int32_t) (ramp.acknowledged.load (std::memory_order_acquire) - awaitedGeneration);
    const double patienceMs = std::max (acknowledgeBlocks * blockMs.load() + fadeOutMs, acknowledgeMinMs);
    if (pending < 0 && audioIsRunning() && nowMs() - muteStartMs <= patienceMs)
        return;

    commitPending();
}

void ChangeProtocol::beginAudioBlock (int numSamples, bool bypassed) noexcept
{
    audioBypassed.store (bypassed);
    const double rate = sampleRate();
    blockMs.store (rate > 0.0 ? numSamples * 1000.0 / rate : 0.0);
    lastBlockStartMs.store (nowMs());
    ramp.beginBlock (bypassed);
}

void ChangeProtocol::endAudioBlock (float* const* channels, int numChannels, int numSamples, int latencySamples) noexcept
{
    ramp.process (channels, numChannels, numSamples, sampleRate(), latencySamples, holdMs);
}
} // namespace solbrak
