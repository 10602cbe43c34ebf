#pragma once

#include "readers/BoundedFile.h"

#include <juce_core/juce_core.h>

namespace ivra::settings
{
// How many files set aside are kept beside the settings file; the ones set aside first go first.
constexpr int keptRefusedFiles = 5;

enum class SetAside
{
    done,    // the refused file was moved aside: nothing is at its place now
    changed, // the file at the place is not the one that was refused (or is gone): read it again
    stuck    // it could not be moved
};

// Moves a file the store refused out of its way, beside it as "<name>.refused.<n>-<UTC date and
// time>.<extension>", n counting up with every file set aside, so that it can still be looked at
// and an earlier one is never overwritten. Only the very file that was refused is moved: refused
// is the stamp of its entry when it was read (a link is not followed), and a file another writer
// put there since is left where it is. Then removes the files set aside first beyond
// keptRefusedFiles, by n and never by the time in the name (a clock set back gives an earlier
// time), counting those of earlier versions ("<name>.refused-<time>-<k>.<extension>", and
// "<name>.refused.<extension>" before them) as set aside before any numbered one; the file just
// set aside is never removed. Runs under the lock between processes.
SetAside setFileAside (const juce::File& file, const readers::FileStamp& refused);
} // namespace ivra::settings
