#include "online/OnlineWorker.h"

#include "online/HttpTransport.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

namespace ivra::online
{
namespace
{
// How long the process's exit waits for a job whose request it aborted; the rest of a check takes
// moments.
constexpr int exitWaitMs = 300;

// Held by a job while it runs; taken for good when the process exits.
std::timed_mutex& jobGate()
{
    static auto& gate = *new std::timed_mutex();
    return gate;
}

std::atomic<bool> exiting { false };

// Runs when the host's process exits, before the HTTP library's clean-up and the destruction of
// every static object made before the first job began: a job still running would go on inside
// them. Its request is aborted, so it ends within moments, and the gate kept from then on lets no
// job run again. What a job makes for itself later, and a job not done within the bound, meet only
// objects of ours that are never destroyed.
void holdJobsAtExit()
{
    exiting = true;
    stopRequests();
    [[maybe_unused]] const bool held = jobGate().try_lock_for (std::chrono::milliseconds (exitWaitMs));
}

void holdJobsAtExitFromNowOn()
{
    prepareRequests();
    static const bool registered = std::atexit (holdJobsAtExit) == 0;
    juce::ignoreUnused (registered);
}
} // namespace

class Job : public juce::Thread
{
public:
    explicit Job (std::function<void()> jobToRun)
        : juce::Thread ("KROB online"), job (std::move (jobToRun))
    {
    }

    ~Job() override
    {
        job = nullptr; // the job's captures go before the thread object
    }

    void run() override
    {
        const std::lock_guard<std::timed_mutex> gate (jobGate());
        if (! exiting)
            job();
    }

private:
    std::function<void()> job;
};

std::unique_ptr<Job>& updateJobSlot = *new std::unique_ptr<Job>();
std::mutex onlineJobsMutex;

bool runOnlineJob (std::unique_ptr<Job>& slot, std::function<void()> job)
{
    const std::lock_guard<std::mutex> lock (onlineJobsMutex);

    if (slot != nullptr && slot->isThreadRunning())
        return false; // the job function is destroyed uncalled when this returns

    if (slot != nullptr)
        slot->stopThread (100);

    holdJobsAtExitFromNowOn();
    allowRequests();
    slot = std::make_unique<Job> (std::move (job));
    slot->startThread();
    return true;
}

bool finishOnlineWork (int maxWaitMs)
{
    stopRequests();

    const std::lock_guard<std::mutex> lock (onlineJobsMutex);
    if (updateJobSlot == nullptr)
        return true;

    // The aborted request lets the job end within moments; the wait only bounds a stuck one.
    if (! updateJobSlot->waitForThreadToExit (maxWaitMs))
        return false;

    updateJobSlot.reset();
    return true;
}

bool onlineWorkFinished()
{
    return requestsStopped();
}
} // namespace ivra::online
