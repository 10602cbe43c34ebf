#include "clap/ClapMessageWatcher.h"

#include "processor/ModulePin.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace solbrak
{
// Shared with the thread, which may outlive the watcher by a request the host still holds.
struct ClapMessageWatcher::State
{
    ~State()
    {
        if (wakeFd >= 0)
            ::close (wakeFd);
    }

    // Under the mutex or not: the descriptor lives as long as the state.
    void wake() const noexcept
    {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (wakeFd, &one, sizeof (one));
    }

    const int wakeFd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::mutex mutex;
    std::condition_variable requestReturned;
    const clap_host_t* host = nullptr;
    std::vector<int> descriptors;
    bool awaitingCallback = false;
    bool requesting = false;
    bool quit = false;
};

namespace
{
bool anyReadable (const std::vector<pollfd>& watched)
{
    return std::any_of (watched.begin() + 1, watched.end(), [] (const pollfd& p) { return p.revents != 0; });
}
} // namespace

void ClapMessageWatcher::watch (const std::shared_ptr<State>& s)
{
    std::vector<pollfd> watched;
    std::unique_lock<std::mutex> lock (s->mutex);
    while (! s->quit)
    {
        watched.assign (1, pollfd { s->wakeFd, POLLIN, 0 });
        if (s->host != nullptr && ! s->awaitingCallback)
            for (const int fd : s->descriptors)
                watched.push_back ({ fd, POLLIN, 0 });
        lock.unlock();

        const bool ready = ::poll (watched.data(), (nfds_t) watched.size(), -1) > 0 && anyReadable (watched);
        if ((watched.front().revents & POLLIN) != 0)
        {
            uint64_t count = 0;
            [[maybe_unused]] const auto drained = ::read (s->wakeFd, &count, sizeof (count));
        }

        lock.lock();
        if (! ready || s->quit || s->host == nullptr || s->awaitingCallback)
            continue;
        const auto* host = s->host;
        s->awaitingCallback = true;
        s->requesting = true;
        lock.unlock();
        host->request_callback (host);
        lock.lock();
        s->requesting = false;
        s->requestReturned.notify_all();
    }
}

ClapMessageWatcher::~ClapMessageWatcher()
{
    if (! thread.joinable())
        return;
    bool heldByHost = false;
    {
        const std::lock_guard<std::mutex> guard (state->mutex);
        state->quit = true;
        state->host = nullptr;
        heldByHost = state->requesting;
    }
    state->wake();
    if (! heldByHost)
    {
        thread.join();
        return;
    }
    // The host still holds the request, maybe until its main thread, which is here, is free: the
    // thread is left to end when the request returns, with the state its own. The host may unload
    // us first, so the module stays mapped for the thread to return into. Where it cannot be kept,
    // the thread is left all the same: joining it could wait for good.
    keepModuleMapped();
    thread.detach();
}

bool ClapMessageWatcher::serve (const clap_host_t* host, std::vector<int> descriptors)
{
    if (state == nullptr || state->wakeFd < 0)
        state = std::make_shared<State>();
    {
        const std::lock_guard<std::mutex> guard (state->mutex);
        state->host = host;
        state->descriptors = std::move (descriptors);
        state->awaitingCallback = false;
    }
    state->wake();
    if (thread.joinable())
        return true;
    if (state->wakeFd < 0)
        return false;

    // Born with every signal blocked: the host's signals belong to the host's own threads.
    sigset_t all, previous;
    ::sigfillset (&all);
    const bool masked = ::pthread_sigmask (SIG_SETMASK, &all, &previous) == 0;
    try
    {
        thread = std::thread (watch, state);
    }
    catch (...)
    {
    }
    if (masked)
        ::pthread_sigmask (SIG_SETMASK, &previous, nullptr);
    if (! thread.joinable())
        return false;
    ::pthread_setname_np (thread.native_handle(), "Krob callbacks");
    return true;
}

void ClapMessageWatcher::setDescriptors (std::vector<int> descriptors)
{
    if (state == nullptr)
        return;
    {
        const std::lock_guard<std::mutex> guard (state->mutex);
        state->descriptors = std::move (descriptors);
    }
    state->wake();
}

void ClapMessageWatcher::answered (std::vector<int> descriptors)
{
    if (state == nullptr)
        return;
    {
        const std::lock_guard<std::mutex> guard (state->mutex);
        state->descriptors = std::move (descriptors);
        state->awaitingCallback = false;
    }
    state->wake();
}

void ClapMessageWatcher::stopServing()
{
    if (state == nullptr)
        return;
    std::unique_lock<std::mutex> lock (state->mutex);
    state->host = nullptr;
    state->awaitingCallback = false;
    state->wake();
    state->requestReturned.wait_for (lock, std::chrono::milliseconds (requestWaitMs), [this] { return ! state->requesting; });
}
} // namespace solbrak
