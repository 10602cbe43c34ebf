#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// The two ways files the readers read back (settings, presets) are written or moved: never by
// halves, never over another file.
namespace ivra::readers
{
// Writes the bytes as the whole content of the file, through a temporary file beside it that then
// takes the file's place, checking every step: a write that fails anywhere (a full disk shows only
// when the last bytes are flushed) leaves the file as it was and returns false.
bool replaceFileContent (const juce::File& file, const void* data, size_t size);

// Renames a path without ever replacing what is at the destination: 0 when moved, else the error
// (EEXIST when the destination is taken, ENOENT when nothing is at the source).
int renameWithoutReplacing (const char* from, const char* to);
} // namespace ivra::readers
