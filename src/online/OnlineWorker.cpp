#include "online/OnlineWorker.h"

#include "online/HttpTransport.h"

#include <juce_core/juce_core.h>

namespace ivra::online
{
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
        job();
    }

private:
    std::function<void()> job;
};

std::unique_ptr<Job> updateJobSlot;
std::mutex onlineJobsMutex;

bool runOnlineJob (std::unique_ptr<Job>& slot, std::function<void()> job)
{
    const std::lock_guard<std::mutex> lock (onlineJobsMutex);

    if (slot != nullptr && slot->isThreadRunning())
        return false; // the job function is destroyed uncalled when this returns

    if (slot != nullptr)
        slot->stopThread (100);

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
