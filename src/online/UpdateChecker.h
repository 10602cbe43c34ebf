#pragma once

#include "readers/FileWrites.h"

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace ivra::online
{
// A newer version's details, as the feed gives them.
struct UpdateInfo
{
    juce::String latest;
    juce::String released;
    juce::String download;
    juce::StringArray notes;
    bool critical = false;
};

// The process-wide update state. Checks run on the online worker thread; every finished check is
// announced to the listeners on the message thread.
class UpdateChecker : public juce::ChangeBroadcaster
{
public:
    enum Status
    {
        noResultYet = 0,
        upToDate = 1,
        newerAvailable = 2,
        checkFailed = 3
    };

    using FetchFunction = std::function<juce::String (const juce::URL&, const juce::String&, int)>;
    using Clock = std::function<juce::int64()>;

    // The one checker of the process; every editor shares it.
    static UpdateChecker& instance();

    // Tests make checkers of their own; the plug-in uses instance().
    UpdateChecker();
    ~UpdateChecker() override;

    // The automatic check: once per process, only when switched on and 24 hours have passed.
    void checkIfDue();
    // A check now, whatever the time since the last one.
    void checkNow();
    // Runs one check on the calling thread; true when a newer version is known afterwards.
    bool check (bool force);

    UpdateInfo getInfo() const;
    bool isUpdateAvailable() const;
    int getStatus() const noexcept { return status.load(); }

    // True once per critical newer version (and settings file); marks it as announced.
    bool shouldShowCritical();

    bool isAutoCheckOn() const;
    // Why the setting could not be kept, if it could not (it is then left as it was).
    readers::WriteProblem setAutoCheck (bool on);

    // Test seams: the transport, the key the feed must verify with, and the clock.
    void setFetch (FetchFunction newFetch);
    void setFeedKey (const juce::RSAKey& key);
    void setClock (Clock newClock);

    static constexpr juce::int64 checkIntervalMs = 86'400'000;
    static constexpr int feedTimeoutMs = 5000;

private:
    void startJob (bool force);

    FetchFunction fetch;
    juce::RSAKey feedKey;
    Clock clock;
    const juce::String runningVersion { JucePlugin_VersionString };

    mutable std::mutex infoLock;
    UpdateInfo info;
    bool updateAvailable = false;

    std::atomic<bool> autoCheckQueued { false };
    std::atomic<int> status { noResultYet };

    JUCE_DECLARE_WEAK_REFERENCEABLE (UpdateChecker)
    JUCE_DECLARE_NON_COPYABLE (UpdateChecker)
};

// The feed's address: the "updateUrl" setting when present, else the maker's feed.
juce::URL updateFeedUrl();

// -1, 0 or 1: dotted numbers compared field by field, missing fields count as 0; a field reads
// as getIntValue reads it, but at any length.
int compareVersions (const juce::String& a, const juce::String& b);

// The top bar's badge: "UPDATE " and the version, or empty for no badge.
juce::String updateBadgeText (bool updateAvailable, const juce::String& newerVersion);

// The feed's fields read the way the checker reads them (the Linux download link first), bounded
// for showing: texts cut to their length with control characters made spaces, notes beyond the
// count dropped, and a download link that is too long or holds a control character left out.
UpdateInfo readUpdateInfo (const juce::var& feed);

// Far beyond any real feed; they only keep a badge, a dialog or a settings key within reason.
constexpr int maxVersionLength = 64;
constexpr int maxReleasedLength = 64;
constexpr int maxNoteLength = 500;
constexpr int maxNotes = 32;
constexpr int maxLinkLength = 2048;

// At most maxLength characters of the text, each control character replaced by a space.
juce::String boundedFeedText (const juce::String& text, int maxLength);
} // namespace ivra::online
