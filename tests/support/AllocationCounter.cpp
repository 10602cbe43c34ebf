/*
 * Replaces every global operator new and delete, so each block comes from malloc or posix_memalign
 * and goes back through free, with a process-wide count of live blocks. While a thread's counting
 * flag is set, its allocations are also tallied per thread. AllocationCounter sets that flag and
 * snapshots the tally on construction, then restores the flag on destruction, so counters can
 * nest.
 */
#include "support/AllocationCounter.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
thread_local bool counting = false;
thread_local int allocations = 0;
// Shared by all threads, so it is atomic; the thread_local tallies above need no atomics because
// each thread touches only its own.
std::atomic<long> live { 0 };

void* allocate (std::size_t size)
{
    if (counting)
        ++allocations;
    // A zero-size request still gets a block of one byte, since malloc(0) may return null, which
    // would throw bad_alloc here.
    if (void* p = std::malloc (size != 0 ? size : 1))
    {
        live.fetch_add (1, std::memory_order_relaxed);
        return p;
    }
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    // Deleting null must not lower the live count.
    if (p == nullptr)
        return;
    live.fetch_sub (1, std::memory_order_relaxed);
    std::free (p);
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++allocations;
    void* p = nullptr;
    // posix_memalign rejects alignments below sizeof(void*), so an alignment of 4 on a 64-bit
    // build is raised to 8.
    const auto a = std::max<std::size_t> (static_cast<std::size_t> (alignment), sizeof (void*));
    if (::posix_memalign (&p, a, size != 0 ? size : 1) == 0)
    {
        live.fetch_add (1, std::memory_order_relaxed);
        return p;
    }
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }

namespace krobtest
{
AllocationCounter::AllocationCounter() : start (allocations), wasCounting (counting) { counting = true; }

AllocationCounter::~AllocationCounter() { counting = wasCounting; }

// Allocations on this thread since construction, including those seen by nested counters.
int AllocationCounter::count() const noexcept { return allocations - start; }

long liveAllocations() noexcept { return live.load (std::memory_order_relaxed); }
} // namespace krobtest
