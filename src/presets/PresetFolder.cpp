#include "presets/PresetFolder.h"

#include "presets/PresetFiles.h"
#include "presets/Trash.h"
#include "readers/BoundedFile.h"
#include "readers/FileWrites.h"

#include <algorithm>
#include <ctime>
#include <mutex>
#include <set>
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

std::string bytesOf (const juce::String& text) { return std::string (text.toRawUTF8(), text.getNumBytesAsUTF8()); }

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

// Each folder is tidied at its first reading in the process; later readings find it tidy.
void tidyOnFirstReading (const std::string& folder)
{
    struct stat info {};
    if (::stat (folder.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode))
        return;

    static std::mutex mutex;
    static std::set<std::string> tidied;
    {
        const std::lock_guard<std::mutex> guard (mutex);
        if (! tidied.insert (folder).second)
            return;
    }
    tidyPresetsFolder (folder);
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

// The folder's presets in no particular order, each with its name.
std::vector<UserPresetFile> readFolder (const std::string& folder)
{
    tidyOnFirstReading (folder);
    std::vector<UserPresetFile> presets;
    DIR* dir = ::opendir (folder.c_str());
    if (dir == nullptr)
        return presets;

    struct Unnamed
    {
        std::string stem, path;
    };
    std::vector<Unnamed> other;
    while (const auto* entry = ::readdir (dir))
    {
        const std::string_view name (entry->d_name);
        if (! endsWithExtension (name) || ! isListedEntry (::dirfd (dir), entry->d_name, entry->d_type))
            continue;
        std::string stem (name.substr (0, name.size() - presetExtension.size()));
        auto path = folder + "/" + std::string (name);
        if (isKeptWholeByJuce (stem))
            presets.push_back ({ juce::String (juce::CharPointer_UTF8 (stem.data()), juce::CharPointer_UTF8 (stem.data() + stem.size())),
                                 std::move (path) });
        else
            other.push_back ({ std::move (stem), std::move (path) });
    }
    ::closedir (dir);
    if (other.empty())
        return presets;

    // Names read as windows-1252 never meet each other, only a name a file has of its own.
    std::unordered_set<std::string> taken;
    for (const auto& p : presets)
        taken.insert (bytesOf (p.name));
    std::sort (other.begin(), other.end(), [] (const Unnamed& a, const Unnamed& b) { return a.stem < b.stem; });

    std::vector<std::pair<juce::String, const Unnamed*>> clashing;
    for (const auto& o : other)
    {
        const auto name = fromWindows1252 (o.stem);
        if (taken.insert (bytesOf (name)).second)
            presets.push_back ({ name, o.path });
        else
            clashing.emplace_back (name, &o);
    }
    for (const auto& [name, o] : clashing)
        for (int n = 2;; ++n)
        {
            const auto numbered = name + " (" + juce::String (n) + ")";
            if (taken.insert (bytesOf (numbered)).second)
            {
                presets.push_back ({ numbered, o->path });
                break;
            }
        }
    return presets;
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

// Natural order of the names with their extension, ignoring case; the bytes of the paths decide
// between names that compare equal.
bool listedBefore (const juce::String& keyA, const std::string& pathA, const juce::String& keyB, const std::string& pathB)
{
    const auto order = keyA.compareNatural (keyB);
    return order != 0 ? order < 0 : pathA < pathB;
}
} // namespace

juce::String presetNameOfFileName (const std::string& stem)
{
    if (isKeptWholeByJuce (stem))
        return juce::String (juce::CharPointer_UTF8 (stem.data()), juce::CharPointer_UTF8 (stem.data() + stem.size()));
    return fromWindows1252 (stem);
}

bool userPresetOrder (const UserPresetFile& a, const UserPresetFile& b)
{
    const juce::String extension (presetExtension.data());
    return listedBefore (a.name + extension, a.path, b.name + extension, b.path);
}

std::vector<UserPresetFile> listUserPresets()
{
    auto presets = readFolder (folderPath());

    struct Keyed
    {
        juce::String key;
        UserPresetFile preset;
    };
    std::vector<Keyed> keyed;
    keyed.reserve (presets.size());
    for (auto& p : presets)
        keyed.push_back ({ p.name + juce::String (presetExtension.data()), std::move (p) });
    // The keys are made once: a sort of thousands of files compares each many times.
    std::sort (keyed.begin(), keyed.end(), [] (const Keyed& a, const Keyed& b) { return listedBefore (a.key, a.preset.path, b.key, b.preset.path); });

    presets.clear();
    for (auto& k : keyed)
        presets.push_back (std::move (k.preset));
    return presets;
}

std::optional<UserPresetFile> findUserPreset (const juce::String& name)
{
    // Names also arrive from host projects and other outside sources: whatever they hold, the
    // path must stay directly inside the presets folder.
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\"))
        return std::nullopt;

    const auto folder = folderPath();
    const auto bytes = bytesOf (name);
    // A file whose own name says it is found without reading the folder.
    if (isKeptWholeByJuce (bytes))
    {
        auto path = folder + "/" + bytes + std::string (presetExtension);
        if (isListedPath (path))
            return UserPresetFile { name, std::move (path) };
    }

    if (! holdsNamesOfOtherBytes (folder))
        return std::nullopt;
    for (auto& p : readFolder (folder))
        if (bytesOf (p.name) == bytes)
            return std::move (p);
    return std::nullopt;
}

int tidyPresetsFolder (const std::string& folder)
{
    int removed = ivra::readers::removeStaleTemporaryFiles (folder, ivra::readers::staleTemporaryFileSeconds);

    DIR* dir = ::opendir (folder.c_str());
    if (dir == nullptr)
        return removed;
    std::vector<std::pair<std::string, std::string>> earlier; // file name, stem
    while (const auto* entry = ::readdir (dir))
        if (auto stem = stemOfEarlierTemporary (entry->d_name))
            earlier.emplace_back (entry->d_name, std::move (*stem));
    ::closedir (dir);

    const auto now = std::time (nullptr);
    for (const auto& [fileName, stem] : earlier)
    {
        const auto path = folder + "/" + fileName;
        struct stat info {};
        if (::lstat (path.c_str(), &info) != 0 || ! S_ISREG (info.st_mode)
            || now - info.st_mtime < (time_t) ivra::readers::staleTemporaryFileSeconds)
            continue;
        if (! ivra::readers::isRegularFile (folder + "/" + stem + std::string (presetExtension)))
            continue;
        // A preset the user named so holds a name of its own; a leftover holds its target's.
        const auto preset = readPresetFile (UserPresetFile { {}, path });
        if (! preset.has_value() || bytesOf (preset->name) != stem)
            continue;
        if (moveFileToTrash (path) == TrashProblem::none)
            ++removed;
    }
    return removed;
}
} // namespace solbrak
