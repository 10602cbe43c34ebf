#pragma once

namespace krobtest
{
// Counts the heap allocations made on the calling thread while it lives, the plug-in's included:
// the test program replaces the global allocation functions, and a loaded plug-in resolves them
// to ours.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    int count() const noexcept;

private:
    int start = 0;
    bool wasCounting = false;
};

// Blocks from operator new not yet deleted, on every thread of the process and in the loaded
// plug-in: the same count after a round of work means the round left nothing behind.
long liveAllocations() noexcept;
} // namespace krobtest
