#pragma once

#include <cstddef>

namespace krobtest
{
// Counts global operator new calls made by the calling thread while armed.
struct AllocationScope
{
    AllocationScope();
    ~AllocationScope();
    std::size_t count() const;
};
} // namespace krobtest
