#include "readers/BoundedFile.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ivra::readers
{
namespace
{
class FileDescriptor
{
public:
    explicit FileDescriptor (int fdIn) noexcept : fd (fdIn) {}
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
    FileDescriptor (const FileDescriptor&) = delete;
    FileDescriptor& operator= (const FileDescriptor&) = delete;

    int get() const noexcept { return fd; }

private:
    int fd;
};

FileStamp stampFrom (const struct stat& info) noexcept
{
    FileStamp stamp;
    stamp.device = (juce::uint64) info.st_dev;
    stamp.inode = (juce::uint64) info.st_ino;
    stamp.size = (juce::uint64) info.st_size;
    stamp.modifiedNs = (juce::int64) info.st_mtim.tv_sec * 1000000000 + (juce::int64) info.st_mtim.tv_nsec;
    return stamp;
}

// The stamp of what the path names, looked at with stat (links followed) or lstat (not).
std::optional<FileStamp> stampAt (const std::string& path, int (*look) (const char*, struct stat*))
{
    struct stat info {};
    if (path.empty() || look (path.c_str(), &info) != 0)
        return std::nullopt;
    return stampFrom (info);
}
} // namespace

bool isRegularFile (const std::string& path)
{
    struct stat info {};
    return ! path.empty() && ::stat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode);
}

bool isRegularFile (const juce::File& file)
{
    return isRegularFile (file.getFullPathName().toStdString());
}

std::optional<FileStamp> stampOf (const juce::File& file)
{
    return stampAt (file.getFullPathName().toStdString(), ::stat);
}

std::optional<FileStamp> stampOf (const std::string& path)
{
    return stampAt (path, ::stat);
}

std::optional<FileStamp> stampOfEntry (const juce::File& file)
{
    return stampAt (file.getFullPathName().toStdString(), ::lstat);
}

std::optional<FileStamp> stampOfDescriptor (int fd)
{
    struct stat info {};
    if (::fstat (fd, &info) != 0)
        return std::nullopt;
    return stampFrom (info);
}

std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, size_t maxBytes, FileStamp* stamp)
{
    return readRegularFile (file.getFullPathName().toStdString(), maxBytes, stamp);
}

std::optional<juce::MemoryBlock> readRegularFile (const std::string& path, size_t maxBytes, FileStamp* stamp)
{
    // Opening some devices has effects of its own, so the type is checked before the open, and
    // again on what was opened, in case the path was swapped in between. O_NONBLOCK keeps the open
    // of a pipe from waiting for a writer.
    if (! isRegularFile (path))
        return std::nullopt;

    const FileDescriptor fd (::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        return std::nullopt;

    struct stat info {};
    if (::fstat (fd.get(), &info) != 0)
        return std::nullopt;
    if (stamp != nullptr)
        *stamp = stampFrom (info);
    if (! S_ISREG (info.st_mode) || info.st_size < 0 || (juce::uint64) info.st_size > (juce::uint64) maxBytes)
        return std::nullopt;

    // The reported size is only a hint: the file may grow while it is read, so the read stops
    // one byte past the cap, which is enough to know it is too large.
    juce::MemoryBlock data ((size_t) info.st_size + 1, false);
    size_t filled = 0;
    for (;;)
    {
        if (filled == data.getSize())
        {
            if (filled > maxBytes)
                return std::nullopt;
            data.setSize (std::min (maxBytes + 1, std::max (filled * 2, (size_t) 4096)), false);
        }

        const auto got = ::read (fd.get(), static_cast<char*> (data.getData()) + filled, data.getSize() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        filled += (size_t) got;
    }

    if (filled > maxBytes)
        return std::nullopt;
    data.setSize (filled, false);
    return data;
}
} // namespace ivra::readers
