#include "presets/FileMoves.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <cerrno>
 #include <cstdio>
 #include <sys/stat.h>
 #include <unistd.h>
 #if JUCE_LINUX
  #include <fcntl.h>
 #endif
#endif

namespace solbrak
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC

namespace
{
bool statPath (const juce::File& f, struct stat& info)
{
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0;
}

bool renameNoReplace (const char* from, const char* to)
{
   #if JUCE_LINUX && defined (RENAME_NOREPLACE)
    if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
   #endif

    // A hard link fails when the destination exists, which makes the move atomic where
    // the kernel or the file system cannot do it in one step.
    if (::link (from, to) == 0)
    {
        if (::unlink (from) == 0)
            return true;
        ::unlink (to);
        return false;
    }

    if (errno == EEXIST)
        return false;

    // File systems without hard links: the narrowest check that remains.
    struct stat info;
    if (::lstat (to, &info) == 0 || errno != ENOENT)
        return false;
    return ::rename (from, to) == 0;
}
} // namespace

bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat infoA, infoB;
    if (! statPath (a, infoA) || ! statPath (b, infoB))
        return false;
    return infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
}

bool moveFileWithoutReplacing (const juce::File& from, const juce::File& to)
{
    struct stat fromInfo;
    if (from.getFullPathName().isEmpty() || to.getFullPathName().isEmpty() || ! statPath (from, fromInfo))
        return false;

    if (from.getFullPathName() == to.getFullPathName())
        return true;

    const auto* src = from.getFullPathName().toRawUTF8();
    const auto* dst = to.getFullPathName().toRawUTF8();

    struct stat toInfo;
    if (statPath (to, toInfo))
    {
        // Only the same file under another spelling may be "replaced": that renames it in place.
        if (toInfo.st_dev != fromInfo.st_dev || toInfo.st_ino != fromInfo.st_ino)
            return false;
        return ::rename (src, dst) == 0;
    }

    return renameNoReplace (src, dst);
}

#else

bool isSameFile (const juce::File& a, const juce::File& b)
{
    return a.exists() && b.exists() && a == b;
}

bool moveFileWithoutReplacing (const juce::File& from, const juce::File& to)
{
    if (! from.exists())
        return false;
    if (to.exists() && ! isSameFile (from, to))
        return false;
    return from.moveFileTo (to);
}

#endif
} // namespace solbrak
