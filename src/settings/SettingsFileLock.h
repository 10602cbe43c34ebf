#pragma once

#include "readers/FileWrites.h"

#include <juce_core/juce_core.h>

#include <string>

namespace ivra::settings
{
// Held by a store while it reads the settings file again, changes it and writes it, so that the
// stores of other processes (another host, the other plug-in format) wait for it instead of
// writing back a copy that misses its change. Within one process the store's own lock already keeps
// writers apart.
//
// The lock is an exclusive flock of ".settings.lock" in the settings folder, which earlier versions
// take as well; it dies with its process, so a crash never leaves it held. Waiters queue for it in
// the order they came, by tickets held as byte-range locks on ".settings.queue" (which die with
// their process too), so that under contention each gets its turn within the bound instead of
// losing the race to others again and again. Where ".settings.lock" cannot be used (a folder or a
// link at its name) the settings folder itself is locked the same way; where the file system has
// no locks at all (a network home without a lock daemon) a file made only if absent stands in,
// and one a crash left behind is taken over once it is stale. No write runs without one of them:
// when none can be had (no descriptors left), the write is refused and says so.
class SettingsFileLock
{
public:
    explicit SettingsFileLock (const juce::File& folder);
    ~SettingsFileLock();

    // None while the lock is held; busy when others held it for longer than maxWaitMs; otherwise
    // why no lock could be had. The caller writes only while it is held.
    readers::WriteProblem problem() const noexcept { return why; }
    bool isHeld() const noexcept { return why == readers::WriteProblem::none; }

    // A bound on the wait that a host's GUI thread can take.
    static constexpr int maxWaitMs = 1000;

    // How old a stand-in lock file must be before it counts as left by a crash: far longer than
    // any holder keeps it.
    static constexpr int staleStandInSeconds = 30;

private:
    readers::WriteProblem why = readers::WriteProblem::failed;
    int lockFd = -1;        // flocked: ".settings.lock" or the folder
    int queueFd = -1;       // ".settings.queue": holds this waiter's ticket until the lock is let go
    std::string standInPath; // the stand-in file while this lock holds it

    JUCE_DECLARE_NON_COPYABLE (SettingsFileLock)
};
} // namespace ivra::settings
