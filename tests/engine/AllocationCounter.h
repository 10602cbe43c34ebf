#pragma once

#include <cstddef>

namespace krobtest
{
// How many times the global operator new has run in this test program so far, on any thread.
// Compare the count before and after the code under test.
std::size_t allocationCount();
} // namespace krobtest
