#pragma once

#include <string>

// Paths are the bytes of their names as the file system holds them, which need not be UTF-8.
namespace solbrak
{
// Whether two paths name the same file on disk, by the file system's own identity, so that
// "kit.krob" and "Kit.krob" are one file only where the file system says so.
bool isSameFile (const std::string& a, const std::string& b);

// Moves a file without ever replacing another one at the destination. A destination that is the
// same file (a change of letter case on a case-insensitive file system) is allowed. 0 when moved,
// else the error.
int moveFileWithoutReplacing (const std::string& from, const std::string& to);
} // namespace solbrak
