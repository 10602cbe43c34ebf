#include "presets/UserPresetCache.h"

#include "presets/PresetChanges.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <sys/stat.h>

namespace solbrak
{
namespace
{
using Record = std::shared_ptr<const UserPresetRecord>;
using Clock = std::chrono::steady_clock;

// A first reading of a large folder hands out what it has this often, so that a list can fill in,
// and after at most this many new files, so that what a list makes of each handout holds the
// message thread only a moment.
constexpr auto partialListingInterval = std::chrono::milliseconds (250);
constexpr size_t partialListingFiles = 1000;

std::atomic<juce::uint64> lastVersion { 0 };

struct CacheState
{
    // Guards everything below that is not atomic; held only to look and to swap, never over a file.
    std::mutex mutex;
    std::condition_variable wake;
    std::shared_ptr<const UserPresetListing> listing = std::make_shared<UserPresetListing>();
    // Which reading the listing comes from: a reading that began earlier hands out nothing over it.
    juce::uint64 listingReading = 0, lastReading = 0;
    // Files this process changed, numbered, kept while a reading is under way: the reading takes
    // them in on top of what it saw, whenever in its course they changed.
    juce::uint64 lastChange = 0;
    std::vector<std::pair<juce::uint64, UserPresetFile>> changes;
    int readingsUnderWay = 0;

    std::thread thread;
    bool threadDone = false;
    bool readRequested = false;
    std::atomic<bool> stopping { false };

    // One change of a file is taken in at a time, so that two of the same file land in order.
    std::mutex changeMutex;

    std::function<void()> afterListing;

    // The module is going: its thread must end before its code does, however long that takes.
    ~CacheState() { stopThread (-1); }

    // Under no lock. A negative wait waits for good. True when no thread is left.
    bool stopThread (int maxWaitMs)
    {
        std::unique_lock<std::mutex> lock (mutex);
        stopping = true;
        wake.notify_all();
        const auto ended = [this] { return threadDone || ! thread.joinable(); };
        if (maxWaitMs < 0)
            wake.wait (lock, ended);
        else if (! wake.wait_for (lock, std::chrono::milliseconds (maxWaitMs), ended))
            return false;

        if (thread.joinable())
        {
            auto finished = std::move (thread);
            lock.unlock();
            finished.join();
        }
        return true;
    }
};

CacheState& cache()
{
    static CacheState state;
    return state;
}

float storableValue (double v)
{
    // What a float cannot hold stays out of range, as it would be once narrowed.
    if (! std::isfinite (v) || std::abs (v) > (double) std::numeric_limits<float>::max())
        return std::numeric_limits<float>::quiet_NaN();
    return (float) v;
}

// The one place that reads a user preset for the cache. The stamp is taken before the file is
// read, so a change in between shows as a changed stamp at the next reading.
Record readRecord (const UserPresetFile& file, std::optional<ivra::readers::FileStamp> stamp)
{
    auto record = std::make_shared<UserPresetRecord>();
    record->name = file.name;
    record->path = file.path;
    record->stamp = stamp;
    if (const auto preset = readPresetFile (file))
    {
        record->readable = true;
        record->meta = preset->meta;
        for (const auto& value : preset->values)
        {
            const auto index = parameterIndex (value.name.toString().toRawUTF8());
            if (index < 0)
                continue;
            record->values[(size_t) index] = storableValue ((double) value.value);
            record->stored.set ((size_t) index);
        }
    }
    return record;
}

bool unchanged (const UserPresetRecord& record, const std::optional<ivra::readers::FileStamp>& stamp)
{
    return record.stamp.has_value() && stamp.has_value() && *record.stamp == *stamp;
}

bool isThere (const UserPresetFile& file)
{
    struct stat info {};
    return ::lstat (file.path.c_str(), &info) == 0;
}

std::optional<ivra::readers::FileStamp> stampOf (const UserPresetFile& file)
{
    return ivra::readers::stampOf (file.path);
}

// The file's record put in its place (replacing the one of the same path, or in listing order),
// or the file's record dropped when record is null.
void putInPlace (std::vector<Record>& presets, const UserPresetFile& file, Record record)
{
    const auto same = std::find_if (presets.begin(), presets.end(), [&] (const Record& r) { return r->path == file.path; });
    if (same != presets.end())
    {
        if (record != nullptr)
            *same = std::move (record);
        else
            presets.erase (same);
        return;
    }
    if (record == nullptr)
        return;
    const auto at = std::lower_bound (presets.begin(), presets.end(), file, [] (const Record& r, const UserPresetFile& f)
    {
        return userPresetOrder ({ r->name, r->path }, f);
    });
    presets.insert (at, std::move (record));
}

bool samePresets (const UserPresetListing& a, const UserPresetListing& b)
{
    return a.complete == b.complete && a.presets == b.presets;
}

// Under the mutex. Hands the listing out unless it holds nothing new; true when it was.
bool publish (CacheState& s, std::shared_ptr<UserPresetListing> next, juce::uint64 reading)
{
    if (reading < s.listingReading || samePresets (*next, *s.listing))
        return false;
    next->version = ++lastVersion;
    s.listing = std::move (next);
    s.listingReading = reading;
    if (s.listing->complete)
        s.wake.notify_all();
    return true;
}

// Reads the folder, reusing the record of every file whose stamp is unchanged. On the cache's
// thread it gives up when the cache stops, and the first reading hands out what it has as it goes.
std::shared_ptr<const UserPresetListing> readFolder (bool onCacheThread)
{
    auto& s = cache();
    std::shared_ptr<const UserPresetListing> before;
    juce::uint64 reading = 0, changesSeen = 0;
    {
        const std::lock_guard<std::mutex> lock (s.mutex);
        before = s.listing;
        reading = ++s.lastReading;
        changesSeen = s.lastChange;
        ++s.readingsUnderWay;
    }
    const auto finish = [&s]
    {
        const std::lock_guard<std::mutex> lock (s.mutex);
        if (--s.readingsUnderWay == 0)
            s.changes.clear();
    };

    std::unordered_map<std::string, Record> known;
    known.reserve (before->presets.size());
    for (const auto& record : before->presets)
        known.emplace (record->path, record);

    // Only the cache's own thread is stopped; a caller that reads the folder now wants all of it.
    const auto stopped = [&s, onCacheThread] { return onCacheThread && s.stopping; };
    const auto files = listUserPresets (stopped);
    if (! files.has_value())
    {
        finish();
        return nullptr;
    }
    auto next = std::make_shared<UserPresetListing>();
    next->presets.reserve (files->size());
    auto handedOut = Clock::now();
    size_t filesHandedOut = 0;
    std::function<void()> hook;
    {
        const std::lock_guard<std::mutex> lock (s.mutex);
        hook = s.afterListing;
    }
    if (hook)
        hook();
    for (const auto& file : *files)
    {
        if (stopped())
        {
            finish();
            return nullptr;
        }

        const auto stamp = stampOf (file);
        const auto found = known.find (file.path);
        // A record whose file is unchanged is kept, unless the listing now names it otherwise.
        next->presets.push_back (found != known.end() && unchanged (*found->second, stamp) && found->second->name == file.name
                                     ? found->second
                                     : readRecord (file, stamp));

        if (onCacheThread && ! before->complete
            && (Clock::now() - handedOut >= partialListingInterval || next->presets.size() - filesHandedOut >= partialListingFiles))
        {
            handedOut = Clock::now();
            filesHandedOut = next->presets.size();
            auto partial = std::make_shared<UserPresetListing> (*next);
            bool handed = false;
            {
                const std::lock_guard<std::mutex> lock (s.mutex);
                handed = ! s.listing->complete && publish (s, std::move (partial), reading);
            }
            if (handed)
                announcePresetChange (presetFilesChanged);
        }
    }
    next->complete = true;

    // What this process changed meanwhile is taken in on top, whenever it happened: the folder's
    // listing may have been taken before or after. No change comes in while this holds the lock.
    const std::lock_guard<std::mutex> changing (s.changeMutex);
    std::vector<UserPresetFile> changedMeanwhile;
    {
        const std::lock_guard<std::mutex> lock (s.mutex);
        for (const auto& [number, file] : s.changes)
            if (number > changesSeen)
                changedMeanwhile.push_back (file);
    }
    for (const auto& file : changedMeanwhile)
        putInPlace (next->presets, file, isThere (file) ? readRecord (file, stampOf (file)) : nullptr);

    std::shared_ptr<const UserPresetListing> result;
    bool handed = false;
    {
        const std::lock_guard<std::mutex> lock (s.mutex);
        handed = publish (s, next, reading);
        result = s.listing;
    }
    finish();
    if (handed)
        announcePresetChange (presetFilesChanged);
    return result;
}

void work()
{
    auto& s = cache();
    std::unique_lock<std::mutex> lock (s.mutex);
    for (;;)
    {
        s.wake.wait (lock, [&s] { return s.stopping || s.readRequested; });
        if (s.stopping)
            break;
        s.readRequested = false;
        lock.unlock();
        readFolder (true);
        lock.lock();
    }
    s.threadDone = true;
    s.wake.notify_all();
}
} // namespace

juce::NamedValueSet UserPresetRecord::valueSet() const
{
    juce::NamedValueSet set;
    for (size_t i = 0; i < values.size(); ++i)
        if (stored.test (i))
            set.set (juce::Identifier (parameterTable[i].id), (double) values[i]);
    return set;
}

std::optional<float> UserPresetRecord::value (const char* parameterId) const
{
    const auto index = parameterIndex (parameterId);
    if (index < 0 || ! stored.test ((size_t) index))
        return std::nullopt;
    return values[(size_t) index];
}

UserPresetNameIndex& UserPresetNameIndex::operator= (const UserPresetNameIndex&)
{
    const std::lock_guard<std::mutex> lock (mutex);
    made = false;
    byName.clear();
    return *this;
}

const UserPresetRecord* UserPresetNameIndex::find (const std::vector<std::shared_ptr<const UserPresetRecord>>& presets,
                                                   const juce::String& name) const
{
    const std::lock_guard<std::mutex> lock (mutex);
    if (! made)
    {
        byName.reserve (presets.size());
        for (const auto& record : presets)
            byName.emplace (record->name, record.get());
        made = true;
    }
    const auto found = byName.find (name);
    return found != byName.end() ? found->second : nullptr;
}

std::shared_ptr<const UserPresetListing> cachedUserPresets()
{
    auto& s = cache();
    const std::lock_guard<std::mutex> lock (s.mutex);
    return s.listing;
}

void rereadUserPresets()
{
    auto& s = cache();
    std::thread ended;
    bool started = true;
    {
        const std::lock_guard<std::mutex> lock (s.mutex);
        s.readRequested = true;
        s.stopping = false;
        if (s.thread.joinable() && s.threadDone)
            ended = std::move (s.thread);
        if (! s.thread.joinable())
        {
            s.threadDone = false;
            try
            {
                s.thread = std::thread (work);
            }
            catch (const std::system_error&)
            {
                // No thread to be had: the folder is read here, as it was before the cache.
                s.readRequested = false;
                started = false;
            }
        }
        s.wake.notify_all();
    }
    if (ended.joinable())
        ended.join();
    if (! started)
        readFolder (false);
}

bool awaitUserPresets (int maxWaitMs)
{
    auto& s = cache();
    std::unique_lock<std::mutex> lock (s.mutex);
    return s.wake.wait_for (lock, std::chrono::milliseconds (std::max (0, maxWaitMs)), [&s] { return s.listing->complete; });
}

std::shared_ptr<const UserPresetListing> readUserPresetsNow()
{
    return readFolder (false);
}

void userPresetFileChanged (const UserPresetFile& file)
{
    auto& s = cache();
    bool handed = false;
    {
        const std::lock_guard<std::mutex> changing (s.changeMutex);
        auto record = isThere (file) ? readRecord (file, stampOf (file)) : nullptr;

        const std::lock_guard<std::mutex> lock (s.mutex);
        const auto number = ++s.lastChange;
        if (s.readingsUnderWay > 0)
            s.changes.emplace_back (number, file);
        // A listing that is still filling in is left to its reading, which takes this change in.
        if (s.listing->complete)
        {
            auto next = std::make_shared<UserPresetListing> (*s.listing);
            putInPlace (next->presets, file, std::move (record));
            handed = publish (s, std::move (next), s.listingReading);
        }
    }
    if (handed)
        announcePresetChange (presetFilesChanged);
}

bool userPresetIsThere (const juce::String& name)
{
    return findUserPreset (name).has_value();
}

void setUserPresetListingHook (std::function<void()> afterListing)
{
    auto& s = cache();
    const std::lock_guard<std::mutex> lock (s.mutex);
    s.afterListing = std::move (afterListing);
}

bool releaseUserPresetCache (int maxWaitMs)
{
    auto& s = cache();
    const bool ended = s.stopThread (maxWaitMs);
    const std::lock_guard<std::mutex> lock (s.mutex);
    auto empty = std::make_shared<UserPresetListing>();
    empty->version = ++lastVersion;
    s.listing = std::move (empty);
    // A reading that has not stopped yet hands nothing out over this.
    s.listingReading = ++s.lastReading;
    return ended;
}
} // namespace solbrak
