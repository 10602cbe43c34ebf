#include "presets/PresetFolder.h"

#include "presets/PresetFiles.h"
#include "presets/Trash.h"
#include "readers/BoundedFile.h"
#include "readers/FileWrites.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace solbrak
{
namespace
{
using Byte = unsigned char;

constexpr std::string_view presetExtension = ".krob";

// What windows-1252 puts at 0x80 to 0x9f; the five places it leaves empty keep ISO 8859-1's
// control characters.
constexpr juce::juce_wchar windows1252High[32] = {
    0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d, 0x017d, 0x008f,
    0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178,
};

// Bytes that a juce::String keeps as they are and that go through JUCE's XML writer and our
// reader unchanged: every character in the one form JUCE's encoder writes for it, none of them
// NUL. JUCE's decoder reads a lead byte's continuation bytes without looking at them, and reads a
// continuation byte alone as another character, so any other bytes come back changed, or run
// into what follows them.
bool isKeptWholeByJuce (const std::string& bytes)
{
    const auto* s = reinterpret_cast<const Byte*> (bytes.data());
    const auto n = bytes.size();
    for (size_t i = 0; i < n;)
    {
        const auto lead = s[i];
        if (lead < 0x80)
        {
            if (lead == 0)
                return false;
            ++i;
            continue;
        }
        if (lead < 0xc0)
            return false;

        const size_t extra = lead < 0xe0 ? 1 : lead < 0xf0 ? 2 : 3;
        if (n - i <= extra)
            return false;
        juce::uint32 code = lead & (0x7fu >> extra);
        for (size_t k = 1; k <= extra; ++k)
        {
            if ((s[i + k] & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (s[i + k] & 0x3fu);
        }
        const size_t shortest = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (code == 0 || shortest != extra + 1)
            return false;
        i += extra + 1;
    }
    return true;
}

juce::String fromWindows1252 (const std::string& bytes)
{
    std::vector<juce::juce_wchar> characters;
    characters.reserve (bytes.size() + 1);
    for (const auto b : bytes)
    {
        const auto c = (Byte) b;
        characters.push_back (c >= 0x80 && c < 0xa0 ? windows1252High[c - 0x80] : (juce::juce_wchar) c);
    }
    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}

bool endsWithExtension (std::string_view name)
{
    return name.size() > presetExtension.size() && name.substr (name.size() - presetExtension.size()) == presetExtension;
}

// Whether an entry of the folder counts as a file, as JUCE's listing counted it: anything that is
// no folder once its links are followed (a link to nowhere included). The entry's type from the
// folder saves a look at most entries.
bool isListedEntry (int folderFd, const char* name, unsigned char type)
{
    if (type == DT_REG)
        return true;
    if (type == DT_DIR)
        return false;
    struct stat info {};
    if (::fstatat (folderFd, name, &info, 0) == 0)
        return ! S_ISDIR (info.st_mode);
    return ::fstatat (folderFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool isListedPath (const std::string& path)
{
    struct stat info {};
    if (::stat (path.c_str(), &info) == 0)
        return ! S_ISDIR (info.st_mode);
    return ::lstat (path.c_str(), &info) == 0;
}

std::string folderPath() { return presetsFolder().getFullPathName().toStdString(); }

std::atomic<long long> folderReadPauseMicroseconds { 0 };

// Each folder is tidied at its first reading in the process; later readings find it tidy. A
// reading that gave up leaves the tidying to the next one.
class FirstReadings
{
public:
    bool begin (const std::string& folder)
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return tidied.insert (folder).second;
    }

    void gaveUp (const std::string& folder)
    {
        const std::lock_guard<std::mutex> guard (mutex);
        tidied.erase (folder);
    }

private:
    std::mutex mutex;
    std::set<std::string> tidied;
};

FirstReadings& firstReadings()
{
    static FirstReadings readings;
    return readings;
}

// Whether a file's name in the folder is read from other bytes; most folders hold none, and a
// name that is not found at its own path is then known to name nothing without more work.
bool holdsNamesOfOtherBytes (const std::string& folder)
{
    DIR* dir = ::opendir (folder.c_str());
    if (dir == nullptr)
        return false;
    bool found = false;
    while (const auto* entry = ::readdir (dir))
    {
        const std::string_view name (entry->d_name);
        if (endsWithExtension (name) && ! isKeptWholeByJuce (std::string (name.substr (0, name.size() - presetExtension.size()))))
        {
            found = true;
            break;
        }
    }
    ::closedir (dir);
    return found;
}

// A file earlier versions' writer (JUCE's TemporaryFile) left: "<stem>_temp", one to eight
// lower-case hex digits, ".krob". The stem, or nothing.
std::optional<std::string> stemOfEarlierTemporary (std::string_view name)
{
    if (! endsWithExtension (name))
        return std::nullopt;
    name.remove_suffix (presetExtension.size());
    size_t digits = 0;
    while (digits < name.size() && digits < 9 && std::string_view ("0123456789abcdef").find (name[name.size() - 1 - digits]) != std::string_view::npos)
        ++digits;
    constexpr std::string_view mark = "_temp";
    if (digits == 0 || digits > 8 || name.size() <= digits + mark.size())
        return std::nullopt;
    name.remove_suffix (digits);
    if (name.substr (name.size() - mark.size()) != mark)
        return std::nullopt;
    name.remove_suffix (mark.size());
    return std::string (name);
}

// Removes, moved to the trash rather than deleted, what earlier versions' writer left
// ("<name>_temp<hex>.krob", which were listed as presets) where nothing but such a leftover can be
// meant: a regular file older than any write can take, the preset "<name>.krob" beside it, and
// inside it the preset name "<name>" that those versions wrote into the file they were saving.
// The paths of the files that went are added to trashed; how many went.
int tidyEarlierTemporaries (const std::string& folder, const std::vector<std::string>& fileNames, std::set<std::string>& trashed)
{
    const auto now = std::time (nullptr);
    int removed = 0;
    for (const auto& fileName : fileNames)
    {
        const auto stem = stemOfEarlierTemporary (fileName);
        const auto path = folder + "/" + fileName;
        struct stat info {};
        if (! stem.has_value() || ::lstat (path.c_str(), &info) != 0 || ! S_ISREG (info.st_mode)
            || now - info.st_mtime < (time_t) ivra::readers::staleTemporaryFileSeconds)
            continue;
        if (! ivra::readers::isRegularFile (folder + "/" + *stem + std::string (presetExtension)))
            continue;
        // A preset the user named so holds a name of its own; a leftover holds its target's.
        const auto preset = readPresetFile (UserPresetFile { {}, path });
        if (! preset.has_value() || utf8Bytes (preset->name) != *stem)
            continue;
        if (moveFileToTrash (path) == TrashProblem::none)
        {
            trashed.insert (path);
            ++removed;
        }
    }
    return removed;
}

const ListingStop neverStop = [] { return false; };

// The folder's presets in no particular order, each with its name; nothing when stop said to give
// up. The first reading of a folder in the process tidies it in the same pass (see listUserPresets).
std::optional<std::vector<UserPresetFile>> readFolder (const std::string& folder, const ListingStop& stop)
{
    std::vector<UserPresetFile> presets;
    DIR* dir = ::opendir (folder.c_str());
    if (dir == nullptr)
        return presets;
    const bool tidying = firstReadings().begin (folder);

    struct Unnamed
    {
        std::string stem, path;
    };
    std::vector<Unnamed> other;
    std::vector<std::string> earlierTemporaries;
    bool temporaries = false;
    const auto pause = std::chrono::microseconds (folderReadPauseMicroseconds.load());
    // Each entry may cost a call to the disk; a stop is heard between any two.
    for (;;)
    {
        if (pause.count() > 0)
            std::this_thread::sleep_for (pause);
        if (stop())
        {
            ::closedir (dir);
            if (tidying)
                firstReadings().gaveUp (folder);
            return std::nullopt;
        }
        const auto* entry = ::readdir (dir);
        if (entry == nullptr)
            break;
        const std::string_view name (entry->d_name);
        temporaries = temporaries || (tidying && ivra::readers::isTemporaryFileName (entry->d_name));
        if (! endsWithExtension (name) || ! isListedEntry (::dirfd (dir), entry->d_name, entry->d_type))
            continue;
        if (tidying && stemOfEarlierTemporary (name))
            earlierTemporaries.emplace_back (name);
        std::string stem (name.substr (0, name.size() - presetExtension.size()));
        auto path = folder + "/" + std::string (name);
        if (isKeptWholeByJuce (stem))
            presets.push_back ({ juce::String (juce::CharPointer_UTF8 (stem.data()), juce::CharPointer_UTF8 (stem.data() + stem.size())),
                                 std::move (path) });
        else
            other.push_back ({ std::move (stem), std::move (path) });
    }
    ::closedir (dir);

    if (temporaries)
        ivra::readers::removeStaleTemporaryFiles (folder, ivra::readers::staleTemporaryFileSeconds);
    if (! earlierTemporaries.empty())
    {
        std::set<std::string> trashed;
        tidyEarlierTemporaries (folder, earlierTemporaries, trashed);
        const auto gone = [&] (const std::string& path) { return trashed.count (path) > 0; };
        presets.erase (std::remove_if (presets.begin(), presets.end(), [&] (const UserPresetFile& p) { return gone (p.path); }), presets.end());
        other.erase (std::remove_if (other.begin(), other.end(), [&] (const Unnamed& o) { return gone (o.path); }), other.end());
    }
    if (other.empty())
        return presets;

    // Names read as windows-1252 never meet each other, only a name a file has of its own.
    std::unordered_set<std::string> taken;
    for (const auto& p : presets)
        taken.insert (utf8Bytes (p.name));
    std::sort (other.begin(), other.end(), [] (const Unnamed& a, const Unnamed& b) { return a.stem < b.stem; });

    std::vector<std::pair<juce::String, const Unnamed*>> clashing;
    for (const auto& o : other)
    {
        const auto name = fromWindows1252 (o.stem);
        if (taken.insert (utf8Bytes (name)).second)
            presets.push_back ({ name, o.path });
        else
            clashing.emplace_back (name, &o);
    }
    for (const auto& [name, o] : clashing)
        for (int n = 2;; ++n)
        {
            const auto numbered = name + " (" + juce::String (n) + ")";
            if (taken.insert (utf8Bytes (numbered)).second)
            {
                presets.push_back ({ numbered, o->path });
                break;
            }
        }
    return presets;
}

// Natural order of the names shown, ignoring case; the bytes of the paths decide between names
// that compare equal.
bool listedBefore (const UserPresetFile& a, const UserPresetFile& b)
{
    const auto order = a.name.compareNatural (b.name);
    return order != 0 ? order < 0 : a.path < b.path;
}

// What ends a sort that was asked to stop: std::sort has no other way out.
struct SortStopped
{
};
} // namespace

void setFolderReadPause (std::chrono::microseconds perEntry) { folderReadPauseMicroseconds = perEntry.count(); }

juce::String presetNameOfFileName (const std::string& stem)
{
    if (isKeptWholeByJuce (stem))
        return juce::String (juce::CharPointer_UTF8 (stem.data()), juce::CharPointer_UTF8 (stem.data() + stem.size()));
    return fromWindows1252 (stem);
}

bool userPresetOrder (const UserPresetFile& a, const UserPresetFile& b) { return listedBefore (a, b); }

std::vector<UserPresetFile> listUserPresets()
{
    auto presets = listUserPresets (neverStop);
    return std::move (*presets);
}

std::optional<std::vector<UserPresetFile>> listUserPresets (const ListingStop& stop)
{
    auto presets = readFolder (folderPath(), stop);
    if (! presets.has_value())
        return std::nullopt;

    // A sort of a large library takes a while: the stop is asked every few thousand comparisons.
    constexpr unsigned comparisonsBetweenStops = 4096;
    unsigned comparisons = 0;
    try
    {
        std::sort (presets->begin(), presets->end(), [&] (const UserPresetFile& a, const UserPresetFile& b)
        {
            if (++comparisons % comparisonsBetweenStops == 0 && stop())
                throw SortStopped();
            return listedBefore (a, b);
        });
    }
    catch (const SortStopped&)
    {
        return std::nullopt;
    }
    return presets;
}

std::optional<UserPresetFile> findUserPreset (const juce::String& name)
{
    // Names also arrive from host projects and other outside sources: whatever they hold, the
    // path must stay directly inside the presets folder.
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\"))
        return std::nullopt;

    const auto folder = folderPath();
    const auto bytes = utf8Bytes (name);
    // A file whose own name says it is found without reading the folder.
    if (isKeptWholeByJuce (bytes))
    {
        auto path = folder + "/" + bytes + std::string (presetExtension);
        if (isListedPath (path))
            return UserPresetFile { name, std::move (path) };
    }

    if (! holdsNamesOfOtherBytes (folder))
        return std::nullopt;
    auto presets = readFolder (folder, neverStop);
    for (auto& p : *presets)
        if (utf8Bytes (p.name) == bytes)
            return std::move (p);
    return std::nullopt;
}

} // namespace solbrak
