#include "presets/FileMoves.h"

#include "readers/FileWrites.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <cstdio>
 #include <sys/stat.h>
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

    return ivra::readers::renameWithoutReplacing (src, dst) == 0;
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
