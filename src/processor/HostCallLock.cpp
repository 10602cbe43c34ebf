#include "processor/HostCallLock.h"

#include "processor/MessageThread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace solbrak
{
HostCallLock::HostCallLock()
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr || messageThreadHeld())
        return;

    // The framework's lock waits until it is granted or abandoned from another thread.
    std::mutex mutex;
    std::condition_variable decided;
    bool done = false;
    std::thread watchdog ([&]
    {
        std::unique_lock<std::mutex> sl (mutex);
        if (! decided.wait_for (sl, std::chrono::milliseconds (maxWaitMs), [&] { return done; }))
            lock.abort();
    });

    locked = lock.tryEnter();

    {
        const std::lock_guard<std::mutex> sl (mutex);
        done = true;
    }
    decided.notify_one();
    watchdog.join();
}

HostCallLock::~HostCallLock()
{
    if (locked)
        lock.exit();
}
} // namespace solbrak
