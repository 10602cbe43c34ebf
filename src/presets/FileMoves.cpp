#include "presets/FileMoves.h"

#include "readers/FileWrites.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace solbrak
{
bool isSameFile (const std::string& a, const std::string& b)
{
    struct stat infoA, infoB;
    if (a.empty() || b.empty() || ::lstat (a.c_str(), &infoA) != 0 || ::lstat (b.c_str(), &infoB) != 0)
        return false;
    return infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
}

int moveFileWithoutReplacing (const std::string& from, const std::string& to)
{
    struct stat fromInfo;
    if (from.empty() || to.empty())
        return EINVAL;
    if (::lstat (from.c_str(), &fromInfo) != 0)
        return errno;
    if (from == to)
        return 0;

    struct stat toInfo;
    if (::lstat (to.c_str(), &toInfo) == 0)
    {
        // Only the same file under another spelling may be "replaced": that renames it in place.
        if (toInfo.st_dev != fromInfo.st_dev || toInfo.st_ino != fromInfo.st_ino)
            return EEXIST;
        return ::rename (from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }

    return ivra::readers::renameWithoutReplacing (from.c_str(), to.c_str());
}
} // namespace solbrak
