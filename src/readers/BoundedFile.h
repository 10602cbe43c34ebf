#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>
#include <string>

// Every file that reaches the plug-in from outside (preset files and packs, the settings file, a
// "file:" feed address) is read through here. A shared preset pack can carry links to devices
// and pipes, whose reported size is 0: reading one would run out of memory or block for good.
namespace ivra::readers
{
// Which version of a file is on disk: a writer that replaces the file (a new inode) or changes its
// length or time stamp gives another one.
struct FileStamp
{
    juce::uint64 device = 0, inode = 0, size = 0;
    juce::int64 modifiedNs = 0;

    bool operator== (const FileStamp& other) const noexcept
    {
        return device == other.device && inode == other.inode && size == other.size && modifiedNs == other.modifiedNs;
    }
    bool operator!= (const FileStamp& other) const noexcept { return ! operator== (other); }
};

// True when the path, after its links are resolved, is a regular file. Never blocks.
bool isRegularFile (const juce::File& file);
bool isRegularFile (const std::string& path);

// The stamp of what the path names now (links resolved); empty when nothing is there.
std::optional<FileStamp> stampOf (const juce::File& file);
std::optional<FileStamp> stampOf (const std::string& path);

// The stamp of the entry at the path itself (a link is not followed): what a rename of the path
// moves. Empty when nothing is there.
std::optional<FileStamp> stampOfEntry (const juce::File& file);

// The stamp of an open file.
std::optional<FileStamp> stampOfDescriptor (int fd);

// The whole content of a regular file (links resolved) of at most maxBytes. Empty when the path
// is missing, not a regular file, larger than maxBytes (however large it claims to be) or cannot
// be read. Never blocks on a device, pipe or socket, and never holds more than maxBytes + 1 bytes.
// When stamp is given, it receives the stamp of the file that was opened (also when it was too
// large), so that it describes the very bytes that were read.
std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, size_t maxBytes, FileStamp* stamp = nullptr);
// The same for a path given by the bytes of its names as the file system holds them, which need
// not be UTF-8 (a preset pack unpacked from another system's archive): a juce::File cannot carry
// every such name.
std::optional<juce::MemoryBlock> readRegularFile (const std::string& path, size_t maxBytes, FileStamp* stamp = nullptr);
} // namespace ivra::readers
