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
} // namespace krobtest
