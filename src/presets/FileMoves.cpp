/*
 * Decides whether two names in a folder are one file under different letter case, and moves files
 * without replacing another one. folded puts a name's letters in one case, decoding valid UTF-8 by
 * character and treating other names byte by byte. entrySpelledAs uses that to find the one entry
 * a case-ignoring file system would resolve a name to, and isOtherSpellingOf and spellingReplaced
 * are built on it. isSameFile falls back to that check when the inodes differ, and
 * moveFileWithoutReplacing relies on isSameFile to allow a rename that only changes case onto a
 * destination that already exists.
 */
#include "presets/FileMoves.h"

#include "readers/FileWrites.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <locale>

#include <dirent.h>
#include <sys/stat.h>

namespace solbrak
{
namespace
{
// Splits at the last slash, and a name without one lies in the current folder: "kit.krob" gives
// {".", "kit.krob"}, and "/a/b.krob" gives {"/a", "b.krob"}.
std::pair<std::string, std::string> folderAndName (const std::string& path)
{
    const auto slash = path.rfind ('/');
    if (slash == std::string::npos)
        return { ".", path };
    return { path.substr (0, slash), path.substr (slash + 1) };
}

// Unicode's lower case of a character, from a locale of our own (never the process's, which the
// host owns): the C.UTF-8 locale every glibc since 2.35 has built in. Without it, ASCII's letters.
wchar_t lowerCase (wchar_t c)
{
    // The facet is looked up once and kept in a function-local static, so later calls reuse it.
    // When the locale's constructor throws for an unknown name, nullptr selects the ASCII fallback
    // below.
    static const std::ctype<wchar_t>* const letters = []() -> const std::ctype<wchar_t>*
    {
        try
        {
            static const std::locale utf8 ("C.UTF-8");
            return &std::use_facet<std::ctype<wchar_t>> (utf8);
        }
        catch (const std::exception&)
        {
            return nullptr;
        }
    }();
    if (letters != nullptr)
        return letters->tolower (c);
    // Only A to Z change here: L'K' gives L'k', and any letter outside ASCII stays as it is.
    return c >= L'A' && c <= L'Z' ? (wchar_t) (c - L'A' + L'a') : c;
}

// The name with its letters in one case: text by its characters, other bytes by ASCII's letters.
std::string folded (const std::string& name)
{
    // Only valid UTF-8 is decoded; any other bytes take the byte-wise path, so a name that is no
    // text still folds the same way every time.
    if (juce::CharPointer_UTF8::isValidString (name.data(), (int) name.size()))
    {
        juce::String lower;
        for (auto p = juce::CharPointer_UTF8 (name.data()); ! p.isEmpty();)
            lower += juce::String::charToString ((juce::juce_wchar) lowerCase ((wchar_t) p.getAndAdvance()));
        // The result is turned back into UTF-8 bytes so that folded names compare with one another
        // byte for byte.
        return std::string (lower.toRawUTF8(), lower.getNumBytesAsUTF8());
    }
    auto result = name;
    std::transform (result.begin(), result.end(), result.begin(), [] (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; });
    return result;
}
} // namespace

std::string entrySpelledAs (const std::string& name, const std::vector<std::string>& entries)
{
    // An exact entry wins even beside entries differing only in case: with entries {"kick",
    // "KICK"}, the name "KICK" gives "KICK".
    if (std::find (entries.begin(), entries.end(), name) != entries.end())
        return name;
    const auto key = folded (name);
    std::string found;
    // A second entry that matches ignoring case makes the answer ambiguous: the name "Kick" with
    // entries {"kick", "KICK"} gives empty, and with {"kick"} alone gives "kick".
    for (const auto& entry : entries)
        if (folded (entry) == key)
        {
            if (! found.empty())
                return {};
            found = entry;
        }
    return found;
}

bool isOtherSpellingOf (const std::string& source, const std::string& target, const std::vector<std::string>& entries)
{
    // With source "kit.krob", target "Kit.krob" and entries {"kit.krob"}, the result is true; once
    // "Kit.krob" is listed too, target resolves to itself and the result is false.
    return source != target && entrySpelledAs (target, entries) == source;
}

std::string spellingReplaced (const std::string& written, const std::vector<std::string>& before, const std::vector<std::string>& after)
{
    // With before {"kick"}, written "KICK" and after {"KICK"}, old is "kick": it differs from
    // written, after holds written exactly and no longer holds "kick", so "kick" is returned. If
    // after still held "kick", both files exist and nothing was replaced.
    const auto old = entrySpelledAs (written, before);
    if (old.empty() || old == written || entrySpelledAs (written, after) != written
        || std::find (after.begin(), after.end(), old) != after.end())
        return {};
    return old;
}

std::vector<std::string> folderEntries (const std::string& folder)
{
    std::vector<std::string> names;
    // A folder that cannot be opened yields an empty list; the "." and ".." entries that readdir
    // reports are kept like any others.
    if (DIR* dir = ::opendir (folder.c_str()))
    {
        while (const auto* entry = ::readdir (dir))
            names.emplace_back (entry->d_name);
        ::closedir (dir);
    }
    return names;
}

bool isSameFile (const std::string& a, const std::string& b)
{
    struct stat infoA, infoB;
    // lstat does not follow symbolic links, so a link and its target count as different files; an
    // empty path or one that cannot be stat'ed gives false.
    if (a.empty() || b.empty() || ::lstat (a.c_str(), &infoA) != 0 || ::lstat (b.c_str(), &infoB) != 0)
        return false;
    if (infoA.st_dev != infoB.st_dev)
        return false;
    if (infoA.st_ino == infoB.st_ino)
        return true;
    // Different inodes on one device count as one file only when both paths have the same folder
    // text and that folder's listing shows b as a respelling of a.
    const auto [folderA, nameA] = folderAndName (a);
    const auto [folderB, nameB] = folderAndName (b);
    return folderA == folderB && isOtherSpellingOf (nameA, nameB, folderEntries (folderA));
}

int moveFileWithoutReplacing (const std::string& from, const std::string& to)
{
    struct stat fromInfo;
    // Empty paths fail with EINVAL before any system call is made.
    if (from.empty() || to.empty())
        return EINVAL;
    if (::lstat (from.c_str(), &fromInfo) != 0)
        return errno;
    // The source is confirmed to exist first, so moving a file onto its own exact path succeeds
    // without doing anything.
    if (from == to)
        return 0;

    struct stat toInfo;
    if (::lstat (to.c_str(), &toInfo) == 0)
    {
        // Only the same file under another spelling may be "replaced": that renames it in place.
        if (! isSameFile (from, to))
            return EEXIST;
        // The destination here is the source under another spelling, so the rename only changes
        // the letter case of one file.
        return ::rename (from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }

    // Nothing was at the destination when lstat ran; the move is left to renameWithoutReplacing,
    // and its result is returned unchanged.
    return ivra::readers::renameWithoutReplacing (from.c_str(), to.c_str());
}
} // namespace solbrak
