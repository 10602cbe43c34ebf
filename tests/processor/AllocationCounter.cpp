/*
 * Replaces the global operator new and delete so a thread can count its own heap allocations.
 * AllocationScope resets the thread-local count and arms counting, every new variant adds one
 * while armed, and destroying the scope disarms it. Both flags are thread_local, so other threads'
 * allocations never reach the count.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool armed = false;
thread_local std::size_t allocations = 0;

void* allocate (std::size_t size)
{
    if (armed)
        ++allocations;
    // A zero-byte request still asks malloc for one byte, so a successful new never returns null;
    // a null from malloc becomes bad_alloc instead.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    if (armed)
        ++allocations;
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& t) noexcept { return operator new (size, t); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace krobtest
{
AllocationScope::AllocationScope()
{
    allocations = 0;
    armed = true;
}
AllocationScope::~AllocationScope() { armed = false; }
std::size_t AllocationScope::count() const { return allocations; }
} // namespace krobtest
