#pragma once

#include <string>

namespace solbrak
{
// Why a file could not go to the trash.
enum class TrashProblem
{
    none,        // in the trash, with its restore record
    fileGone,    // the file is no longer there
    otherDisk,   // the home trash is on another disk, and the file's own disk has no trash that takes it
    notAFolder,  // something that is no folder stands where a folder of the trash belongs
    notWritable, // the trash may not be written (permissions, a read-only file system)
    diskFull,    // no room for the trash's restore record
    failed       // anything else the system reported
};

// Moves a file to the user's trash so that it can be restored from the desktop. On Linux this
// follows the freedesktop.org trash layout: the home trash ($XDG_DATA_HOME/Trash) for a file on
// its file system, else the trash at the top of the file's own file system ($topdir/.Trash/$uid
// where .Trash is a sticky folder and no link, else $topdir/.Trash-$uid), created when missing,
// with a restore record in info/ that is on disk before the file moves. A kill at any moment
// leaves the file where it was or in the trash beside its record. Elsewhere it uses the system's
// recycle bin. The path is the bytes of its names as the file system holds them, which need not
// be UTF-8. Anything but none leaves the file where it was.
TrashProblem moveFileToTrash (const std::string& path);
} // namespace solbrak
