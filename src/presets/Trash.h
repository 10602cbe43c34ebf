#pragma once

#include <string>

namespace solbrak
{
// Moves a file to the user's trash so that it can be restored from the desktop. On Linux this
// follows the freedesktop.org layout of the home trash ($XDG_DATA_HOME/Trash, created when
// missing, with a restore record in info/); elsewhere it uses the system's recycle bin.
// The path is the bytes of its names as the file system holds them, which need not be UTF-8.
// False when the file could not be moved there; it is then left where it was.
bool moveFileToTrash (const std::string& path);
} // namespace solbrak
