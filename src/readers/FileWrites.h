#pragma once

#include "readers/BoundedFile.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <string>

// The ways files the readers read back (settings, presets) are written or moved: never by halves,
// never over another file, and never reported done before the disk says so.
namespace ivra::readers
{
// Why a write, move or removal did not happen, in terms a person can act on.
enum class WriteProblem
{
    none,        // done: on disk
    diskFull,    // no space or quota left
    readOnly,    // the folder or file may not be written (permissions, a read-only file system)
    busy,        // another process held the file for longer than a person should wait
    tooLarge,    // the file would grow past what its reader takes back
    gone,        // the file (or its folder) acted on is no longer there
    nameTooLong, // the file's name is longer than the file system takes
    nameRefused, // the file system takes no file of that name (text it cannot store, say)
    failed       // anything else the system reported
};

// The problem an errno value stands for.
WriteProblem writeProblemFromErrno (int error) noexcept;

// Writes the bytes as the whole content of the file at path (the bytes of its name as the file
// system holds them, which need not be UTF-8): into a temporary file beside it, checking every
// write's count, syncing the file and checking its close, then renaming it over the file and
// syncing the folder. Anything short of the rename leaves the file as it was, removes the
// temporary file and reports why; a folder that cannot be synced after the rename is reported too,
// with the new content already in place. An existing file's permission bits are kept where the
// file system keeps them. A path that is a link to a regular file is written in its target, with
// the same care (the temporary file beside the target, the target's folder synced), so that the
// link stays; a link to nothing or to anything else is replaced, as the readers take it for no file.
WriteProblem replaceFileContent (const std::string& path, const void* data, size_t size);
WriteProblem replaceFileContent (const juce::File& file, const void* data, size_t size);

// The same, for a file that other processes write too. mayReplace, when given, is asked once the
// new content is synced, just before the rename: false leaves the file as it is, removes the
// temporary file and reports busy (another writer changed the file since the caller read it).
// written, when given, receives the stamp of the new file once the write is done.
WriteProblem replaceFileContent (const juce::File& file, const void* data, size_t size,
                                 const std::function<bool()>& mayReplace, FileStamp* written);

// The name of a new temporary file for a file of this name (the bytes of a name, UTF-8 or not):
// hidden, within 255 bytes, and only whole UTF-8 characters of the name, so that every file system
// takes it whatever the name.
std::string temporaryFileNameFor (const std::string& name);

// True for the names replaceFileContent gives its temporary files: hidden (a leading dot) and
// ending in ".tmp-" and 16 hex digits, so that no listing by extension ever takes one.
bool isTemporaryFileName (const std::string& name);

// Removes the temporary files of this writer in the folder that were last written more than
// minimumAgeSeconds ago (a write cut short by a crash or a kill leaves one; a write still running
// keeps its file younger than that). Regular files only, never through a link. How many went.
int removeStaleTemporaryFiles (const std::string& folder, int minimumAgeSeconds);

// The same for the files whose names isLeftover takes (the temporary files of earlier writers).
int removeStaleFiles (const std::string& folder, int minimumAgeSeconds, const std::function<bool (const std::string&)>& isLeftover);

// How old a temporary file must be before it counts as a leftover: far longer than any write of a
// settings or preset file takes, even on a slow network file system.
inline constexpr int staleTemporaryFileSeconds = 15 * 60;

// Syncs a folder, so that what was made, moved or removed in it survives a power cut. A file system
// that cannot sync a folder at all and says so is no failure.
WriteProblem syncFolder (const std::string& folder);

// Renames a path without ever replacing what is at the destination: 0 when moved, else the error
// (EEXIST when the destination is taken, ENOENT when nothing is at the source).
int renameWithoutReplacing (const char* from, const char* to);
} // namespace ivra::readers
