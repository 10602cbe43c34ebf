#pragma once

#include <cstdio>
#include <set>
#include <string>

#include <dirent.h>

// Files by the bytes of their paths, as the file system holds them: the names of preset files
// made on other systems need not be UTF-8, which a juce::File cannot carry.
namespace krobtest
{
// The whole content of the file at the path; empty when there is none.
inline std::string bytesAt (const std::string& path)
{
    std::string bytes;
    if (auto* f = std::fopen (path.c_str(), "rb"))
    {
        char buffer[4096];
        for (size_t n; (n = std::fread (buffer, 1, sizeof (buffer), f)) > 0;)
            bytes.append (buffer, n);
        std::fclose (f);
    }
    return bytes;
}

// Makes the file at the path hold exactly these bytes.
inline bool putBytesAt (const std::string& path, const std::string& bytes)
{
    auto* f = std::fopen (path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool written = std::fwrite (bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose (f) == 0 && written;
}

// The names of a folder's entries; empty when it cannot be read.
inline std::set<std::string> entriesOf (const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* dir = ::opendir (folder.c_str()))
    {
        while (const auto* e = ::readdir (dir))
            if (std::string (e->d_name) != "." && std::string (e->d_name) != "..")
                names.insert (e->d_name);
        ::closedir (dir);
    }
    return names;
}
} // namespace krobtest
