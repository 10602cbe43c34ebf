#pragma once

#include <juce_core/juce_core.h>

namespace ivra::settings
{
// Held by a store while it reads the settings file again, changes it and writes it, so that the
// stores of other processes (another host, the other plug-in format) wait for it instead of
// writing back a copy that misses its change. A small lock file of its own in the settings folder,
// where only this user's processes look. Within one process the store's own lock already keeps
// writers apart.
class SettingsFileLock
{
public:
    explicit SettingsFileLock (const juce::File& folder);
    ~SettingsFileLock();

    // False when another process held the lock for longer than maxWaitMs: the caller must not
    // write. Where no lock file can be made (a read-only folder) there is nothing to keep apart
    // from, and the write that follows reports its own failure.
    bool mayWrite() const noexcept { return ! timedOut; }

    static constexpr int maxWaitMs = 1000;

private:
    int fd = -1;
    bool timedOut = false;

    JUCE_DECLARE_NON_COPYABLE (SettingsFileLock)
};
} // namespace ivra::settings
