#pragma once

#include <cstddef>

// How much of a host's state block the plug-in ever reads. The host-state reader refuses a longer
// document, and a wrapper that gathers the block from a host's stream stops where nothing further
// could be used. Plain C++, so that the plug-in format wrappers can include it.
namespace ivra::readers
{
// The XML text of a host state document, in bytes. What the plug-in writes stays far below it
// (its worst case is worked out in HostState.cpp).
inline constexpr size_t maxHostStateTextBytes = 1024 * 1024;

// The framework's binary XML block around the longest text: "VC2!", the text's length, the text
// and its NUL. Bytes beyond it are never read.
inline constexpr size_t maxHostStateBlockBytes = 8 + maxHostStateTextBytes + 1;
} // namespace ivra::readers
