#pragma once

#include <string>
#include <vector>

// Paths are the bytes of their names as the file system holds them, which need not be UTF-8.
namespace solbrak
{
// Whether two paths name the same file on disk: the file system's own identity says so, or, in
// one folder, the second name can only be another spelling of the first (see isOtherSpellingOf),
// so that "kit.krob" and "Kit.krob" are one file only where the file system says so.
bool isSameFile (const std::string& a, const std::string& b);

// The entry of a folder (its names in entries) that a file system ignoring case finds under this
// name: the name itself where the folder holds it, else the one entry equal to it ignoring case;
// empty when there is none or more than one.
std::string entrySpelledAs (const std::string& name, const std::vector<std::string>& entries);

// Whether the name target, which the file system found in a folder of these entries, is the entry
// source under another spelling: no entry is spelled like target itself, and source is the one
// equal to it ignoring case. A file system that ignores case but numbers each spelling's inode
// apart (exFAT and FAT through FUSE, as a library on a USB stick is mounted) leaves nothing else
// to tell a change of letter case from another file.
bool isOtherSpellingOf (const std::string& source, const std::string& target, const std::vector<std::string>& entries);

// The entry that a write of the file named written replaced under another spelling, given the
// folder's entries before and after it: on a file system that ignores case, saving "KICK" over
// "kick" leaves one file, now spelled "KICK". Empty when the write kept the spelling.
std::string spellingReplaced (const std::string& written, const std::vector<std::string>& before, const std::vector<std::string>& after);

// The names in a folder; empty when it cannot be read.
std::vector<std::string> folderEntries (const std::string& folder);

// Moves a file without ever replacing another one at the destination. A destination that is the
// same file (a change of letter case on a case-insensitive file system) is allowed. 0 when moved,
// else the error.
int moveFileWithoutReplacing (const std::string& from, const std::string& to);
} // namespace solbrak
