#include "online/UpdateChecker.h"

#include "online/HttpTransport.h"
#include "online/OnlineWorker.h"
#include "online/SignedFeed.h"
#include "settings/Settings.h"

namespace ivra::online
{
namespace
{
const char* const defaultFeedAddress = "https://updates.ivradsp.com/updates/krob.json";

// The notify step: runs on the worker thread at the end of every job.
void announce (juce::WeakReference<UpdateChecker> checker)
{
    // After the last instance is gone nothing may reach a message queue that outlives our code.
    if (onlineWorkFinished())
        return;

    juce::MessageManager::callAsync ([checker]
    {
        if (auto* c = checker.get())
            c->sendChangeMessage();
    });
}

// A version field as getIntValue reads it (white space, an optional minus, the digits up to the
// first other character), compared as the digits stand, so that no length overflows.
struct VersionField
{
    explicit VersionField (const juce::String& field)
    {
        auto p = field.getCharPointer().findEndOfWhitespace();
        negative = *p == '-';
        if (negative)
            ++p;
        while (*p == '0')
            ++p;
        const auto start = p;
        while (p.isDigit())
            ++p;
        digits = juce::String (start, p);
        negative = negative && digits.isNotEmpty();
    }

    int compare (const VersionField& other) const
    {
        if (negative != other.negative)
            return negative ? -1 : 1;

        const int magnitude = digits.length() != other.digits.length() ? (digits.length() < other.digits.length() ? -1 : 1)
                                                                        : juce::jlimit (-1, 1, digits.compare (other.digits));
        return negative ? -magnitude : magnitude;
    }

    bool negative = false;
    juce::String digits; // without leading zeros: empty for zero
};
} // namespace

UpdateChecker& UpdateChecker::instance()
{
    // Never destroyed: a check may still run on the online thread while the process exits.
    static auto& checker = *new UpdateChecker();
    return checker;
}

UpdateChecker::UpdateChecker()
    : fetch (fetchUrlText),
      feedKey (productFeedKey()),
      clock ([] { return juce::Time::currentTimeMillis(); })
{
}

UpdateChecker::~UpdateChecker()
{
    masterReference.clear();
}

void UpdateChecker::startJob (bool force)
{
    // The weak reference is made here, on the message thread, where the checker is destroyed.
    juce::WeakReference<UpdateChecker> self (this);
    runOnlineJob (updateJobSlot, [this, self, force]
    {
        check (force);
        announce (self);
    });
}

void UpdateChecker::checkIfDue()
{
    if (isAutoCheckOn() && ! autoCheckQueued.exchange (true))
        startJob (false);
}

void UpdateChecker::checkNow()
{
    startJob (true);
}

bool UpdateChecker::check (bool force)
{
    auto* settings = settings::getSettings();
    const auto now = clock();

    if (! force)
    {
        const auto last = settings->getValue ("lastUpdateCheck", "0").getLargeIntValue();
        if (now - last < checkIntervalMs)
            return isUpdateAvailable();
    }

    // Nobody asked for this record: a file that cannot take it now gets it with the next write.
    settings::storeSetting ("lastUpdateCheck", juce::String (now), settings::IfNotWritten::keepForNextWrite);

    const auto text = fetch (updateFeedUrl(), {}, feedTimeoutMs);
    const auto feed = parseSignedJson (text, feedKey);

    if (! feed.isObject() || feed.getProperty ("product", {}).toString() != JucePlugin_Name)
    {
        status = checkFailed;
        return isUpdateAvailable();
    }

    auto read = readUpdateInfo (feed);
    const bool newer = read.latest.isNotEmpty() && compareVersions (read.latest, runningVersion) > 0;

    {
        const std::lock_guard<std::mutex> lock (infoLock);
        updateAvailable = newer;
        info = newer ? std::move (read) : UpdateInfo();
    }

    status = newer ? newerAvailable : upToDate;
    return newer;
}

UpdateInfo UpdateChecker::getInfo() const
{
    const std::lock_guard<std::mutex> lock (infoLock);
    return info;
}

bool UpdateChecker::isUpdateAvailable() const
{
    const std::lock_guard<std::mutex> lock (infoLock);
    return updateAvailable;
}

bool UpdateChecker::shouldShowCritical()
{
    const auto copy = getInfo();
    if (! isUpdateAvailable() || ! copy.critical)
        return false;

    auto* settings = settings::getSettings();
    const auto key = "criticalShown_" + copy.latest;
    if (settings->getBoolValue (key, false))
        return false;

    settings::storeSetting (key, true, settings::IfNotWritten::keepForNextWrite);
    return true;
}

bool UpdateChecker::isAutoCheckOn() const
{
    return settings::getSettings()->getBoolValue ("checkForUpdates", true);
}

readers::WriteProblem UpdateChecker::setAutoCheck (bool on)
{
    return settings::storeSetting ("checkForUpdates", on);
}

void UpdateChecker::setFetch (FetchFunction newFetch)
{
    fetch = std::move (newFetch);
}

void UpdateChecker::setFeedKey (const juce::RSAKey& key)
{
    feedKey = key;
}

void UpdateChecker::setClock (Clock newClock)
{
    clock = std::move (newClock);
}

juce::URL updateFeedUrl()
{
    auto* settings = settings::getSettings();
    if (settings->containsKey ("updateUrl"))
        return juce::URL (settings->getValue ("updateUrl"));
    return juce::URL (defaultFeedAddress);
}

UpdateInfo readUpdateInfo (const juce::var& feed)
{
    UpdateInfo read;
    read.latest = boundedFeedText (feed.getProperty ("latest", {}).toString(), maxVersionLength);
    read.released = boundedFeedText (feed.getProperty ("released", {}).toString(), maxReleasedLength);
    read.critical = static_cast<bool> (feed.getProperty ("critical", false));

    const auto download = feed.getProperty ("download", {});
    if (download.isObject())
    {
        // Linux builds offer their own package when the feed names one, else the Windows link.
        const auto linuxLink = download.getProperty ("linux", {});
        const auto link = linuxLink.isVoid() ? download.getProperty ("win", {}).toString() : linuxLink.toString();

        // A link cut short or with characters changed would lead somewhere else: it is left out.
        if (boundedFeedText (link, maxLinkLength) == link)
            read.download = link;
    }

    if (const auto* notes = feed.getProperty ("notes", {}).getArray())
        for (int i = 0; i < juce::jmin (notes->size(), maxNotes); ++i)
            read.notes.add (boundedFeedText (notes->getReference (i).toString(), maxNoteLength));

    return read;
}

juce::String boundedFeedText (const juce::String& text, int maxLength)
{
    juce::MemoryOutputStream out;
    int length = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty() && length < maxLength; ++length)
    {
        const auto c = p.getAndAdvance();
        const bool control = c < 0x20 || (c >= 0x7f && c < 0xa0);
        out.appendUTF8Char (control ? (juce::juce_wchar) ' ' : c);
    }
    return out.toUTF8();
}

int compareVersions (const juce::String& a, const juce::String& b)
{
    juce::StringArray ta, tb;
    ta.addTokens (a.trim(), ".", "");
    tb.addTokens (b.trim(), ".", "");

    for (int i = 0; i < juce::jmax (ta.size(), tb.size()); ++i)
    {
        const VersionField x (i < ta.size() ? ta[i] : juce::String());
        const VersionField y (i < tb.size() ? tb[i] : juce::String());
        if (const auto order = x.compare (y); order != 0)
            return order;
    }
    return 0;
}

juce::String updateBadgeText (bool updateAvailable, const juce::String& newerVersion)
{
    if (! updateAvailable || newerVersion.isEmpty())
        return {};
    return "UPDATE " + newerVersion;
}
} // namespace ivra::online
