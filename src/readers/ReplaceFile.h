#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace ivra::readers
{
// Writes the bytes as the whole content of the file, through a temporary file beside it that then
// takes the file's place, checking every step: a write that fails anywhere (a full disk shows only
// when the last bytes are flushed) leaves the file as it was and returns false. The files the
// readers read back (settings, presets) are written only through here.
bool replaceFileContent (const juce::File& file, const void* data, size_t size);
} // namespace ivra::readers
