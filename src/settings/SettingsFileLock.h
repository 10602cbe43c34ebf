#pragma once

#include "readers/FileWrites.h"

#include <juce_core/juce_core.h>

#include <string>

#include <sys/stat.h>

namespace ivra::settings
{
// Held by the store's writer while it reads the settings file again, changes it and writes it, so
// that the stores of other processes (another host, the other plug-in format) wait for it instead
// of writing back a copy that misses its change. Within one process only the writer's thread
// writes.
//
// The lock is an exclusive flock of ".settings.lock" in the settings folder, which earlier versions
// take as well; it dies with its process, so a crash never leaves it held. Where ".settings.lock"
// cannot be used (a folder or a link at its name) the settings folder itself is locked the same
// way; where the file system has no locks at all (a network home without a lock daemon) a file
// made only if absent stands in. It names its holder (machine, boot and process), so that one a
// crash left behind is taken over as soon as its holder is known to be gone, or, for a holder on
// another machine, once the file server's own clock says it is stale; a takeover and a release
// move the file to a name of their own first and remove it only when it is the very file they
// judged, so that no slow call ever removes another holder's file. No write runs without one of
// them: when none can be had (no descriptors left), the write is refused and says so.
class SettingsFileLock
{
public:
    // Waits for the lock at most waitMs.
    SettingsFileLock (const juce::File& folder, int waitMs);
    ~SettingsFileLock();

    // None while the lock is held; busy when others held it for longer than maxWaitMs; otherwise
    // why no lock could be had. The caller writes only while it is held.
    readers::WriteProblem problem() const noexcept { return why; }
    bool isHeld() const noexcept { return why == readers::WriteProblem::none; }

    // How old, by the file server's clock, a stand-in lock file of another machine's process must
    // be before it counts as left by a crash: far longer than any holder keeps it.
    static constexpr int staleStandInSeconds = 30;

private:
    readers::WriteProblem why = readers::WriteProblem::failed;
    int lockFd = -1;         // flocked: ".settings.lock" or the folder
    std::string folderPath;  // the stand-in file's folder while this lock holds it
    struct stat standIn {};  // and that file as it was made

    JUCE_DECLARE_NON_COPYABLE (SettingsFileLock)
};
} // namespace ivra::settings
