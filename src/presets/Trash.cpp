#include "presets/Trash.h"

#include "presets/FileMoves.h"
#include "readers/FileWrites.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <climits>
 #include <cstdio>
 #include <cstdlib>
 #include <cstring>
 #include <ctime>
 #include <fcntl.h>
 #include <optional>
 #include <sys/stat.h>
 #if JUCE_LINUX
  #include <sys/sysmacros.h>
 #endif
 #include <unistd.h>
#endif

namespace solbrak
{
#if JUCE_LINUX || JUCE_BSD

namespace
{
// The home trash of the freedesktop.org trash layout.
std::string homeTrash()
{
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    const char* dataHome = std::getenv ("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/')
        return std::string (dataHome) + "/Trash";

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Trash").getFullPathName().toStdString();
}

std::string parentOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == 0 || slash == std::string::npos ? std::string ("/") : path.substr (0, slash);
}

TrashProblem problemFromErrno (int error)
{
    switch (error)
    {
        case 0: return TrashProblem::none;
        case ENOTDIR:
        case EEXIST:
        case ELOOP: return TrashProblem::notAFolder;
        case EACCES:
        case EPERM:
        case EROFS: return TrashProblem::notWritable;
        case ENOSPC:
        case EDQUOT: return TrashProblem::diskFull;
        default: return TrashProblem::failed;
    }
}

// Makes the folder (mode) with its parents (as any folder). A folder that exists counts only when
// it is a folder; where links are not allowed (a trash at the top of a disk anyone may write to),
// no link either: that trash must not lead elsewhere.
int makeFolder (const std::string& folder, mode_t mode, bool linkAllowed)
{
    struct stat info {};
    const auto look = [&] { return linkAllowed ? ::stat (folder.c_str(), &info) : ::lstat (folder.c_str(), &info); };
    if (look() == 0)
        return S_ISDIR (info.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT)
        return errno;
    if (const auto parent = parentOf (folder); parent != folder)
        if (const int error = makeFolder (parent, 0777, true); error != 0)
            return error;
    if (::mkdir (folder.c_str(), mode) == 0 || errno == EEXIST)
        return look() == 0 && S_ISDIR (info.st_mode) ? 0 : ENOTDIR;
    return errno;
}

// Which mount a folder is on: the device, and where the kernel tells it the mount's own id, so
// that a folder mounted from elsewhere on the same device (a bind mount) counts as a mount of its
// own; a rename cannot cross it either.
std::optional<std::pair<dev_t, juce::uint64>> mountOf (const std::string& folder)
{
   #if defined (STATX_MNT_ID)
    struct statx extended {};
    if (::statx (AT_FDCWD, folder.c_str(), 0, STATX_MNT_ID, &extended) == 0)
    {
        const auto id = (extended.stx_mask & STATX_MNT_ID) != 0 ? (juce::uint64) extended.stx_mnt_id : 0;
        return std::make_pair (makedev (extended.stx_dev_major, extended.stx_dev_minor), id);
    }
   #endif
    struct stat info {};
    if (::stat (folder.c_str(), &info) != 0)
        return std::nullopt;
    return std::make_pair (info.st_dev, (juce::uint64) 0);
}

// The device of the path, or of the nearest entry on its way up that is there: a home trash not
// made yet, or one that cannot be made because a file stands in its way, is on that one's disk.
std::optional<dev_t> nearestDeviceOf (std::string path)
{
    struct stat info {};
    while (::stat (path.c_str(), &info) != 0)
    {
        if (path == "/")
            return std::nullopt;
        path = parentOf (path);
    }
    return info.st_dev;
}

// The top folder of the mount the folder is on: the last folder on the way up on the same mount.
std::string topFolderOf (const std::string& folder)
{
    const auto mount = mountOf (folder);
    auto top = folder;
    while (mount.has_value() && top != "/")
    {
        const auto parent = parentOf (top);
        if (mountOf (parent) != mount)
            break;
        top = parent;
    }
    return top;
}

// Percent-encodes every byte of the path except unreserved characters and '/': the record names
// the file by its bytes, whatever their encoding.
std::string encodeTrashPath (const std::string& path)
{
    std::string out;
    for (const auto byte : path)
    {
        const auto c = (unsigned char) byte;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
        {
            out += (char) c;
        }
        else
        {
            char hex[4] {};
            std::snprintf (hex, sizeof (hex), "%%%02X", (unsigned) c);
            out += hex;
        }
    }
    return out;
}

std::string localDeletionDate()
{
    const auto now = std::time (nullptr);
    std::tm local {};
    ::localtime_r (&now, &local);
    char text[32] = {};
    std::strftime (text, sizeof (text), "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The name in the trash: the file's own, then with " 2", " 3" and so on before its extension.
std::string trashName (const std::string& fileName, int attempt)
{
    if (attempt == 0)
        return fileName;
    const auto dot = fileName.find_last_of ('.');
    const auto stemEnd = dot == std::string::npos || dot == 0 ? fileName.size() : dot;
    return fileName.substr (0, stemEnd) + " " + std::to_string (attempt + 1) + fileName.substr (stemEnd);
}

// Moves the file into this trash (made when missing), its restore record naming it by
// recordedPath. The record is written and synced before the file moves, so a kill between the
// two leaves a record without its file, which the desktop ignores.
TrashProblem moveIntoTrash (const std::string& trash, const std::string& path, const std::string& recordedPath, bool linksAllowed)
{
    // The trash and its two sub-folders are private to the user.
    const auto filesFolder = trash + "/files", infoFolder = trash + "/info";
    for (const auto& folder : { trash, filesFolder, infoFolder })
        if (const int error = makeFolder (folder, 0700, linksAllowed); error != 0)
            return problemFromErrno (error);

    // The trash serves files on its own file system only; a rename cannot cross devices.
    struct stat fileInfo {}, trashInfo {};
    if (::lstat (path.c_str(), &fileInfo) != 0)
        return TrashProblem::fileGone;
    if (::stat (filesFolder.c_str(), &trashInfo) != 0)
        return problemFromErrno (errno);
    if (trashInfo.st_dev != fileInfo.st_dev)
        return TrashProblem::otherDisk;

    const auto fileName = path.substr (path.find_last_of ('/') + 1);
    const auto record = "[Trash Info]\nPath=" + encodeTrashPath (recordedPath) + "\nDeletionDate=" + localDeletionDate() + "\n";

    constexpr int maxAttempts = 1000;
    for (int attempt = 0; attempt < maxAttempts; ++attempt)
    {
        const auto name = trashName (fileName, attempt);
        const auto infoFile = infoFolder + "/" + name + ".trashinfo";
        const auto target = filesFolder + "/" + name;

        // Creating the record exclusively claims the name against other programs trashing now.
        const int fd = ::open (infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return problemFromErrno (errno);
        }

        int error = ::write (fd, record.data(), record.size()) == (ssize_t) record.size() ? 0 : (errno != 0 ? errno : ENOSPC);
        if (error == 0 && ::fsync (fd) != 0)
            error = errno;
        if (::close (fd) != 0 && error == 0 && errno != EINTR)
            error = errno;
        if (error == 0 && ivra::readers::syncFolder (infoFolder) != ivra::readers::WriteProblem::none)
            error = EIO;
        if (error != 0)
        {
            ::unlink (infoFile.c_str());
            return problemFromErrno (error);
        }

        error = moveFileWithoutReplacing (path, target);
        if (error == 0)
        {
            // The move is done; a folder that cannot be synced leaves it to the file system's own time.
            ivra::readers::syncFolder (filesFolder);
            ivra::readers::syncFolder (parentOf (path));
            return TrashProblem::none;
        }

        ::unlink (infoFile.c_str());
        // A stray file already holds the name in files/: try the next one.
        if (error == EEXIST)
            continue;
        // The same file system mounted twice (a bind mount) is two places a rename cannot cross.
        if (error == EXDEV)
            return TrashProblem::otherDisk;
        return error == ENOENT ? TrashProblem::fileGone : problemFromErrno (error);
    }
    return TrashProblem::failed;
}

// The trash at the top of a file system, for this user: $topdir/.Trash/$uid where the
// administrator made .Trash a sticky folder (and no link, which could lead anywhere), else
// $topdir/.Trash-$uid.
TrashProblem moveIntoTopTrash (const std::string& top, const std::string& path)
{
    // The record names the file relative to the top, so it still names it wherever the disk is mounted.
    const auto base = top == "/" ? std::string ("/") : top + "/";
    const auto relative = path.substr (base.size());
    const auto uid = std::to_string (::getuid());

    const auto shared = base + ".Trash";
    struct stat info {};
    if (::lstat (shared.c_str(), &info) == 0 && S_ISDIR (info.st_mode) && (info.st_mode & S_ISVTX) != 0)
        if (moveIntoTrash (shared + "/" + uid, path, relative, false) == TrashProblem::none)
            return TrashProblem::none;

    const auto own = moveIntoTrash (base + ".Trash-" + uid, path, relative, false);
    return own == TrashProblem::fileGone || own == TrashProblem::none ? own : TrashProblem::otherDisk;
}
} // namespace

TrashProblem moveFileToTrash (const std::string& givenPath)
{
    // A relative path in the record would name another file once the desktop restores it.
    const auto slash = givenPath.find_last_of ('/');
    if (givenPath.empty() || givenPath[0] != '/' || slash + 1 == givenPath.size())
        return TrashProblem::failed;

    // The file's folder as the file system has it (the presets folder may be a link to a library on
    // another disk): the path recorded and the top of its file system follow from it.
    char folder[PATH_MAX] {};
    if (::realpath (parentOf (givenPath).c_str(), folder) == nullptr)
        return TrashProblem::fileGone;
    const std::string folderPath (folder);
    const auto path = (folderPath == "/" ? std::string() : folderPath) + givenPath.substr (slash);

    struct stat fileInfo {};
    if (::lstat (path.c_str(), &fileInfo) != 0)
        return TrashProblem::fileGone;

    const auto home = homeTrash();
    if (nearestDeviceOf (home) == fileInfo.st_dev)
    {
        // A home trash that is a link to another disk serves this file no better than one there.
        if (const auto moved = moveIntoTrash (home, path, path, true); moved != TrashProblem::otherDisk)
            return moved;
    }
    return moveIntoTopTrash (topFolderOf (folderPath), path);
}

#else

TrashProblem moveFileToTrash (const std::string& path)
{
    const juce::File file (juce::String::fromUTF8 (path.data(), (int) path.size()));
    if (! file.exists())
        return TrashProblem::fileGone;
    return file.moveToTrash() && ! file.exists() ? TrashProblem::none : TrashProblem::failed;
}

#endif
} // namespace solbrak
