#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace ivra::online
{
class Job; // a one-shot thread named "KROB online" running one job function

// The process-wide slot: the latest job, running or finished, until the next one replaces it.
// Never destroyed, like everything a job uses: when the host's process exits while a job runs,
// its thread goes on while the process's static objects are destroyed, and nothing may wait for it
// there or end what it uses.
extern std::unique_ptr<Job>& updateJobSlot;
extern std::mutex onlineJobsMutex;

// Starts the job on a new thread and returns true, or, while the slot's job still runs, drops it
// without calling it and returns false. Message thread.
bool runOnlineJob (std::unique_ptr<Job>& slot, std::function<void()> job);

// The last plug-in instance is going: aborts the request under way, waits up to the given time for
// the job's thread to end, and from then on jobs post nothing to the message thread. True when
// no job is left running. Message thread.
bool finishOnlineWork (int maxWaitMs = 3000);

// True between finishOnlineWork and the next accepted job.
bool onlineWorkFinished();
} // namespace ivra::online
