#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

// Every file that reaches the plug-in from outside (preset files and packs, the settings file, a
// "file:" feed address) is read through here. A shared preset pack can carry links to devices
// and pipes, whose reported size is 0: reading one would run out of memory or block for good.
namespace ivra::readers
{
// True when the path, after its links are resolved, is a regular file. Never blocks.
bool isRegularFile (const juce::File& file);

// The whole content of a regular file (links resolved) of at most maxBytes. Empty when the path
// is missing, not a regular file, larger than maxBytes (however large it claims to be) or cannot
// be read. Never blocks on a device, pipe or socket, and never holds more than maxBytes + 1 bytes.
std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, size_t maxBytes);
} // namespace ivra::readers
