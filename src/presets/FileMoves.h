#pragma once

#include <juce_core/juce_core.h>

namespace solbrak
{
// Whether two paths name the same file on disk, by the file system's own identity, so that
// "kit.krob" and "Kit.krob" are one file only where the file system says so.
bool isSameFile (const juce::File& a, const juce::File& b);

// Moves a file without ever replacing another one at the destination. A destination that is the
// same file (a change of letter case on a case-insensitive file system) is allowed.
bool moveFileWithoutReplacing (const juce::File& from, const juce::File& to);
} // namespace solbrak
