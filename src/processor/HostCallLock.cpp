#include "processor/HostCallLock.h"

#include "processor/MessageThread.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <type_traits>

namespace solbrak
{
namespace
{
// A host's call waiting for the message thread, on the caller's own stack. The watchdog touches
// it only while it is listed, under the watchdog's mutex, and the caller takes it off the list
// before its lock can go away: the watchdog never aborts a lock that is gone.
struct Waiter
{
    const juce::MessageManager::Lock* lock = nullptr;
    timespec deadline {};
    Waiter* previous = nullptr;
    Waiter* next = nullptr;
    bool listed = false;
};

// One thread for the whole module abandons the waits whose deadline passed; hosts with many
// instances save their projects from several threads, and a thread per call is a call that can
// fail where threads or memory run short. Every deadline is the same time after its call began,
// so the list, kept in the order of the calls, is also in the order of the deadlines.
//
// Plain data with constant initialisers, never destroyed: a call that comes after the module's
// teardown stopped the thread (a host thread still busy while the process exits) still finds the
// mutex and the "stopped" flag, and goes on unguarded.
struct Watchdog
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant" // the C library's initialiser spells a null pointer 0
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
#pragma GCC diagnostic pop
    pthread_cond_t wake {};
    bool wakeMade = false;
    pthread_t thread {};
    bool running = false;
    bool stopped = false;
    Waiter* first = nullptr;
    Waiter* last = nullptr;
};

Watchdog watchdog;
static_assert (std::is_trivially_destructible_v<Watchdog>);

// Small enough that a process short of memory can still afford it: the thread only compares
// times and signals locks.
constexpr size_t watchdogStackBytes = 256 * 1024;

timespec now()
{
    timespec t {};
    ::clock_gettime (CLOCK_MONOTONIC, &t);
    return t;
}

timespec later (timespec t, int milliseconds)
{
    constexpr long nanosPerSecond = 1000000000L;
    t.tv_sec += milliseconds / 1000;
    t.tv_nsec += (long) (milliseconds % 1000) * 1000000L;
    if (t.tv_nsec >= nanosPerSecond)
    {
        t.tv_sec += 1;
        t.tv_nsec -= nanosPerSecond;
    }
    return t;
}

bool reached (const timespec& deadline, const timespec& t)
{
    return t.tv_sec > deadline.tv_sec || (t.tv_sec == deadline.tv_sec && t.tv_nsec >= deadline.tv_nsec);
}

// Under the mutex.
void unlist (Waiter& w)
{
    (w.previous != nullptr ? w.previous->next : watchdog.first) = w.next;
    (w.next != nullptr ? w.next->previous : watchdog.last) = w.previous;
    w.previous = w.next = nullptr;
    w.listed = false;
}

void* watch (void*)
{
    ::pthread_mutex_lock (&watchdog.mutex);
    while (! watchdog.stopped)
    {
        const auto t = now();
        while (watchdog.first != nullptr && reached (watchdog.first->deadline, t))
        {
            auto& due = *watchdog.first;
            unlist (due);
            // Its caller cannot withdraw it, nor its lock go, before this returns and the mutex
            // is free. The framework's lock either gives up its wait, or, when the message
            // thread granted it meanwhile, keeps the grant and ignores this.
            due.lock->abort();
        }

        if (watchdog.first == nullptr)
        {
            ::pthread_cond_wait (&watchdog.wake, &watchdog.mutex);
        }
        else
        {
            // A copy: the waiter may be withdrawn, and its stack reused, while this thread sleeps.
            const auto next = watchdog.first->deadline;
            ::pthread_cond_timedwait (&watchdog.wake, &watchdog.mutex, &next);
        }
    }
    ::pthread_mutex_unlock (&watchdog.mutex);
    return nullptr;
}

void stopWatchdog()
{
    ::pthread_mutex_lock (&watchdog.mutex);
    watchdog.stopped = true;
    // A host thread still waiting while the process ends goes on unguarded rather than for ever.
    while (watchdog.first != nullptr)
    {
        auto& w = *watchdog.first;
        unlist (w);
        w.lock->abort();
    }
    const bool join = watchdog.running;
    const auto thread = watchdog.thread;
    watchdog.running = false;
    if (join)
        ::pthread_cond_signal (&watchdog.wake);
    ::pthread_mutex_unlock (&watchdog.mutex);

    if (join)
        ::pthread_join (thread, nullptr);
}

// Its destructor runs when the module is closed (or, where it stays mapped, when the process
// exits): the thread runs the module's code, so it ends, joined, before that code is unmapped.
struct WatchdogStopper
{
    ~WatchdogStopper() { stopWatchdog(); }
};

// Under the mutex. Reports failure as false; the next call tries again.
bool startWatchdog()
{
    static WatchdogStopper stopper;

    if (! watchdog.wakeMade)
    {
        pthread_condattr_t attributes;
        if (::pthread_condattr_init (&attributes) != 0)
            return false;
        // Deadlines on the monotonic clock: a change of the wall clock neither stretches nor cuts a wait.
        watchdog.wakeMade = ::pthread_condattr_setclock (&attributes, CLOCK_MONOTONIC) == 0
                            && ::pthread_cond_init (&watchdog.wake, &attributes) == 0;
        ::pthread_condattr_destroy (&attributes);
        if (! watchdog.wakeMade)
            return false;
    }

    pthread_attr_t attributes;
    if (::pthread_attr_init (&attributes) != 0)
        return false;
    ::pthread_attr_setstacksize (&attributes, watchdogStackBytes);

    // Born with every signal blocked: the host's signals belong to the host's own threads.
    sigset_t all, previous;
    ::sigfillset (&all);
    const bool masked = ::pthread_sigmask (SIG_SETMASK, &all, &previous) == 0;
    const bool started = ::pthread_create (&watchdog.thread, &attributes, watch, nullptr) == 0;
    if (masked)
        ::pthread_sigmask (SIG_SETMASK, &previous, nullptr);
    ::pthread_attr_destroy (&attributes);

    if (started)
        ::pthread_setname_np (watchdog.thread, "Krob watchdog");
    return started;
}

// Lists the waiter with a deadline maxWaitMs from now, the watchdog started if it was not running.
// False where the watchdog cannot run: the caller then goes on without waiting.
bool enlist (Waiter& w, const juce::MessageManager::Lock& lock)
{
    ::pthread_mutex_lock (&watchdog.mutex);
    if (! watchdog.stopped && ! watchdog.running)
        watchdog.running = startWatchdog();
    const bool guarded = watchdog.running;
    if (guarded)
    {
        w.lock = &lock;
        w.deadline = later (now(), HostCallLock::maxWaitMs);
        w.previous = watchdog.last;
        (watchdog.last != nullptr ? watchdog.last->next : watchdog.first) = &w;
        watchdog.last = &w;
        w.listed = true;
        // A later entry's deadline is never earlier than the first's, which the watchdog already
        // waits for.
        if (watchdog.first == &w)
            ::pthread_cond_signal (&watchdog.wake);
    }
    ::pthread_mutex_unlock (&watchdog.mutex);
    return guarded;
}

void withdraw (Waiter& w)
{
    ::pthread_mutex_lock (&watchdog.mutex);
    if (w.listed)
        unlist (w);
    ::pthread_mutex_unlock (&watchdog.mutex);
}
} // namespace

HostCallLock::HostCallLock() noexcept
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr || messageThreadHeld())
        return;

    // The framework's lock waits until it is granted or abandoned from another thread; with no
    // watchdog to abandon it, the call is not guarded at all, as after a wait in vain.
    Waiter waiter;
    held = false;
    if (! enlist (waiter, lock))
        return;
    locked = held = lock.tryEnter();
    withdraw (waiter);
}

HostCallLock::~HostCallLock()
{
    if (locked)
        lock.exit();
}
} // namespace solbrak
