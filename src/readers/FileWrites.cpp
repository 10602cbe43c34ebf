#include "readers/FileWrites.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ivra::readers
{
namespace
{
constexpr const char* temporaryMark = ".tmp-";
constexpr size_t temporaryDigits = 16;
// A file name holds at most 255 bytes (exFAT: 255 UTF-16 units, never fewer than the UTF-8 bytes
// of the same text); the temporary name spends 1 + 5 + 16 of them on its marks.
constexpr size_t maxFileNameBytes = 255;
constexpr size_t maxTemporaryStemBytes = maxFileNameBytes - 1 - 5 - temporaryDigits;
constexpr int maxTemporaryAttempts = 16;

// The folder part and the name part of a path; a path without a slash is in the current folder.
std::pair<std::string, std::string> splitPath (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    if (slash == std::string::npos)
        return { ".", path };
    return { slash == 0 ? std::string ("/") : path.substr (0, slash), path.substr (slash + 1) };
}

juce::uint64 uniqueNumber()
{
    juce::uint64 value = 0;
    if (::getrandom (&value, sizeof (value), GRND_NONBLOCK) == (ssize_t) sizeof (value))
        return value;

    // Without the kernel's randomness: distinct within the process, and across processes by their id.
    static std::atomic<juce::uint64> counter { 0 };
    timespec now {};
    ::clock_gettime (CLOCK_MONOTONIC, &now);
    return ((juce::uint64) ::getpid() << 40) ^ ((juce::uint64) now.tv_nsec << 8) ^ counter.fetch_add (1);
}

// The length of the UTF-8 character that starts at i, or 0 where no valid one starts there.
size_t utf8CharacterLength (const std::string& text, size_t i)
{
    const auto lead = (unsigned char) text[i];
    if (lead < 0x80)
        return 1;
    // The lead byte's marks, the bits of the value it holds, and the least value of that length.
    struct Form
    {
        unsigned char mask, marks, valueBits;
        size_t length;
        juce::uint32 least;
    };
    static constexpr Form forms[] = { { 0xe0, 0xc0, 0x1f, 2, 0x80 }, { 0xf0, 0xe0, 0x0f, 3, 0x800 }, { 0xf8, 0xf0, 0x07, 4, 0x10000 } };
    const auto* form = std::find_if (std::begin (forms), std::end (forms), [lead] (const Form& f) { return (lead & f.mask) == f.marks; });
    if (form == std::end (forms))
        return 0;
    const auto length = form->length;
    const auto least = form->least;
    juce::uint32 value = lead & form->valueBits;
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k)
    {
        const auto next = (unsigned char) text[i + k];
        if ((next & 0xc0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3f);
    }
    // Overlong forms, surrogates and values past Unicode are no text either.
    if (value < least || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        return 0;
    return length;
}

std::string temporaryPathFor (const std::string& folder, const std::string& name)
{
    return (folder == "/" ? std::string() : folder) + "/" + temporaryFileNameFor (name);
}

bool isHexDigit (char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

WriteProblem writeAll (int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto written = ::write (fd, bytes, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return writeProblemFromErrno (errno);
        }
        // A regular file that takes nothing and reports no error has no room left.
        if (written == 0)
            return WriteProblem::diskFull;
        bytes += written;
        size -= (size_t) written;
    }
    return WriteProblem::none;
}

} // namespace

std::string temporaryFileNameFor (const std::string& name)
{
    // Whole UTF-8 characters only, up to the first byte that starts none: a file system that
    // stores names as text (exFAT, say) refuses a name with half a character.
    size_t stemBytes = 0;
    while (stemBytes < name.size())
    {
        const auto length = utf8CharacterLength (name, stemBytes);
        if (length == 0 || stemBytes + length > maxTemporaryStemBytes)
            break;
        stemBytes += length;
    }

    char digits[temporaryDigits + 1] {};
    std::snprintf (digits, sizeof (digits), "%016llx", (unsigned long long) uniqueNumber());
    return "." + name.substr (0, stemBytes) + temporaryMark + digits;
}

WriteProblem writeProblemFromErrno (int error) noexcept
{
    switch (error)
    {
        case 0: return WriteProblem::none;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return WriteProblem::diskFull;
        case EROFS:
        case EACCES:
        case EPERM: return WriteProblem::readOnly;
        case ENOENT:
        case ENOTDIR: return WriteProblem::gone;
        case ENAMETOOLONG: return WriteProblem::nameTooLong;
        case EILSEQ:
        case EINVAL: return WriteProblem::nameRefused;
        case EWOULDBLOCK:
        case EBUSY:
        case ETXTBSY: return WriteProblem::busy;
        default: return WriteProblem::failed;
    }
}

WriteProblem syncFolder (const std::string& folder)
{
    const int fd = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return writeProblemFromErrno (errno);
    const int result = ::fsync (fd);
    const int error = errno;
    ::close (fd);
    if (result == 0 || error == EINVAL || error == ENOTSUP || error == EROFS)
        return WriteProblem::none;
    return writeProblemFromErrno (error);
}

namespace
{
// Where the new content goes: the path, or, where the path is a link that leads to a regular
// file, the file it leads to (a settings file or a preset kept in a synced folder through a link
// keeps the link). The readers take a link to nothing or to anything but a regular file for no
// file, so such a link is replaced like any other file that is none.
std::string fileToReplace (const std::string& path)
{
    struct stat entry {}, target {};
    if (::lstat (path.c_str(), &entry) != 0 || ! S_ISLNK (entry.st_mode) || ::stat (path.c_str(), &target) != 0
        || ! S_ISREG (target.st_mode))
        return path;
    char resolved[PATH_MAX] {};
    if (::realpath (path.c_str(), resolved) == nullptr)
        return path;
    return resolved;
}

WriteProblem replaceContent (const std::string& givenPath, const void* data, size_t size,
                             const std::function<bool()>& mayReplace, FileStamp* written)
{
    if (givenPath.empty() || (data == nullptr && size > 0))
        return WriteProblem::failed;

    const auto path = fileToReplace (givenPath);
    const auto [folder, name] = splitPath (path);
    if (name.empty() || name == "." || name == "..")
        return WriteProblem::failed;

    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < maxTemporaryAttempts && fd < 0; ++attempt)
    {
        temporary = temporaryPathFor (folder, name);
        fd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
        if (fd < 0 && errno != EEXIST)
            return writeProblemFromErrno (errno);
    }
    if (fd < 0)
        return WriteProblem::failed;

    // The file keeps what a person set on it (a preset made read-only for others stays so). A file
    // system without permission bits refuses the change, which is no failure of the write.
    struct stat existing {};
    if (::stat (path.c_str(), &existing) == 0 && S_ISREG (existing.st_mode))
        ::fchmod (fd, existing.st_mode & 07777);

    auto problem = writeAll (fd, data, size);
    if (problem == WriteProblem::none && ::fsync (fd) != 0)
        problem = writeProblemFromErrno (errno);
    // A rename keeps the file's identity, size and time, so this is the stamp it has in place.
    const auto stamp = stampOfDescriptor (fd);
    // A network file system reports a write it could not complete only at close.
    if (::close (fd) != 0 && problem == WriteProblem::none && errno != EINTR)
        problem = writeProblemFromErrno (errno);
    if (problem == WriteProblem::none && mayReplace && ! mayReplace())
        problem = WriteProblem::busy;
    if (problem == WriteProblem::none && ::rename (temporary.c_str(), path.c_str()) != 0)
        problem = writeProblemFromErrno (errno);

    if (problem != WriteProblem::none)
    {
        ::unlink (temporary.c_str());
        return problem;
    }
    problem = syncFolder (folder);
    if (problem == WriteProblem::none && written != nullptr && stamp.has_value())
        *written = *stamp;
    return problem;
}
} // namespace

WriteProblem replaceFileContent (const std::string& path, const void* data, size_t size)
{
    return replaceContent (path, data, size, {}, nullptr);
}

WriteProblem replaceFileContent (const juce::File& file, const void* data, size_t size)
{
    return replaceFileContent (file, data, size, {}, nullptr);
}

WriteProblem replaceFileContent (const juce::File& file, const void* data, size_t size,
                                 const std::function<bool()>& mayReplace, FileStamp* written)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return WriteProblem::failed;
    return replaceContent (std::string (path.toRawUTF8()), data, size, mayReplace, written);
}

bool isTemporaryFileName (const std::string& name)
{
    const auto markLength = std::char_traits<char>::length (temporaryMark);
    if (name.size() < 1 + markLength + temporaryDigits || name[0] != '.')
        return false;

    const auto markAt = name.size() - temporaryDigits - markLength;
    if (name.compare (markAt, markLength, temporaryMark) != 0)
        return false;
    for (size_t i = name.size() - temporaryDigits; i < name.size(); ++i)
        if (! isHexDigit (name[i]))
            return false;
    return true;
}

int removeStaleTemporaryFiles (const std::string& folder, int minimumAgeSeconds)
{
    return removeStaleFiles (folder, minimumAgeSeconds, isTemporaryFileName);
}

int removeStaleFiles (const std::string& folder, int minimumAgeSeconds, const std::function<bool (const std::string&)>& isLeftover)
{
    const int folderFd = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return 0;
    DIR* dir = ::fdopendir (folderFd);
    if (dir == nullptr)
    {
        ::close (folderFd);
        return 0;
    }

    const auto now = std::time (nullptr);
    int removed = 0;
    while (const auto* entry = ::readdir (dir))
    {
        const std::string name (entry->d_name);
        if (! isLeftover (name))
            continue;

        struct stat info {};
        if (::fstatat (folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (info.st_mode))
            continue;
        // A clock set back makes a file look young; it is then left for a later start.
        if (now - info.st_mtime < (time_t) minimumAgeSeconds)
            continue;
        if (::unlinkat (folderFd, name.c_str(), 0) == 0)
            ++removed;
    }
    ::closedir (dir); // closes folderFd too
    return removed;
}

int renameWithoutReplacing (const char* from, const char* to)
{
   #if defined (RENAME_NOREPLACE)
    if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
   #endif

    // A hard link fails when the destination exists, which makes the move atomic where the kernel
    // or the file system cannot do it in one step.
    if (::link (from, to) == 0)
    {
        if (::unlink (from) == 0)
            return 0;
        const int error = errno;
        ::unlink (to);
        return error;
    }
    if (errno == EEXIST || errno == ENOENT)
        return errno;

    // File systems without hard links: the narrowest check that remains.
    struct stat info;
    if (::lstat (to, &info) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::rename (from, to) == 0 ? 0 : errno;
}
} // namespace ivra::readers
