#include "online/OnlineWorker.h"

#include "online/HttpTransport.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>

namespace ivra::online
{
namespace
{
// How long the process's exit waits for a job whose request it aborted. The rest of a check takes
// moments, unless it is writing the settings file, which can wait up to a second for the lock.
constexpr int exitWaitMs = 1000;

// The job threads under way, from before they start until their job is done, and whether the
// process's exit has closed the way to any further job.
struct JobGate
{
    std::mutex mutex;
    std::condition_variable idle;
    int threads = 0;
    bool closed = false;

    bool enter()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (closed)
            return false;
        ++threads;
        return true;
    }

    void leave()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            --threads;
        }
        idle.notify_all();
    }

    bool isClosed()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return closed;
    }
};

JobGate& jobGate()
{
    static auto& gate = *new JobGate();
    return gate;
}

// Runs when the host's process exits, before the HTTP library's clean-up and the destruction of
// every static object made before the first job began: a job still running would go on inside
// them, and so would a job thread that is only starting, in the framework's own thread records. Its
// request is aborted, so it ends within moments, and no job starts from then on. What a job makes
// for itself later, and a job not done within the bound, meet only objects of ours that are never
// destroyed.
void holdJobsAtExit()
{
    stopRequests();
    auto& gate = jobGate();
    std::unique_lock<std::mutex> lock (gate.mutex);
    gate.closed = true;
    gate.idle.wait_for (lock, std::chrono::milliseconds (exitWaitMs), [&gate] { return gate.threads == 0; });
}

void holdJobsAtExitFromNowOn()
{
    // What a job uses that is made on first use is made here, before the hold: the exit then
    // destroys it after the hold, not under a job that still runs. The HTTP library with JUCE's
    // objects around it, JUCE's record of its threads, which every thread reads as it starts, and
    // its pool of names, which the settings file's writer takes its names from.
    prepareRequests();
    juce::ignoreUnused (juce::Thread::getCurrentThread(), juce::StringPool::getGlobalPool());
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

    // Entered the gate before it started.
    void run() override
    {
        if (! jobGate().isClosed())
            job();
        jobGate().leave();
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
    if (! jobGate().enter())
        return false; // the process is exiting
    allowRequests();
    slot = std::make_unique<Job> (std::move (job));
    if (! slot->startThread())
        jobGate().leave();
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
