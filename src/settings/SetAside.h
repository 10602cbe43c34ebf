#pragma once

#include <juce_core/juce_core.h>

namespace ivra::settings
{
// How many files set aside are kept beside the settings file; the oldest go first.
constexpr int keptRefusedFiles = 5;

// Moves a file the store refuses to read out of its way, beside it as "<name>.refused-<UTC date
// and time>-<n>.<extension>" (n counting up from 1 while the name is taken), so that it can still
// be looked at and an earlier one is never overwritten; then removes the oldest such files beyond
// keptRefusedFiles, counting the "<name>.refused.<extension>" of earlier versions as the oldest.
// True when nothing is left at the file's place (also when another process moved it first).
bool setFileAside (const juce::File& file);
} // namespace ivra::settings
