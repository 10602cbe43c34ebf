#include "readers/FileWrites.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ivra::readers
{
bool replaceFileContent (const juce::File& file, const void* data, size_t size)
{
    if (file.getFullPathName().isEmpty())
        return false;

    juce::TemporaryFile temporary (file);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk() || ! out.write (data, size))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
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
