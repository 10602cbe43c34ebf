#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace krobtest
{
// A file system of its own over a folder, for the mount's lifetime: a folder that cannot be
// written, or one with little room. Permission bits do not stop root, and tests run as root in
// CI; a read-only or full file system stops everyone. The calling thread (the message thread, on
// which every preset operation runs) enters a mount namespace of its own first, so that nothing
// outside the test sees the mount. Where that is not allowed (not root), isMounted() is false and
// why() says so.
class FolderMount
{
public:
    // The folder as it is, read-only.
    static FolderMount readOnly (const juce::File& folder)
    {
        auto m = boundOverItself (folder);
        if (m.isMounted() && ::mount (nullptr, m.path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            m.failTo ("make the folder read-only");
        return m;
    }

    // The folder as it is, mounted over itself: a mount of its own on the same device, as a
    // container's volume or a bind-mounted library is.
    static FolderMount boundOverItself (const juce::File& folder)
    {
        FolderMount m (folder);
        if (! m.enterOwnNamespace())
            return m;
        if (::mount (m.path.c_str(), m.path.c_str(), nullptr, MS_BIND, nullptr) != 0)
            m.failTo ("bind the folder");
        else
            m.mounted = true;
        return m;
    }

    // An empty file system of this size (whole pages) where the folder is.
    static FolderMount smallFileSystem (const juce::File& folder, size_t bytes)
    {
        FolderMount m (folder);
        if (! m.enterOwnNamespace())
            return m;
        const auto options = "size=" + std::to_string (bytes);
        if (::mount ("tmpfs", m.path.c_str(), "tmpfs", 0, options.c_str()) != 0)
            m.failTo ("mount a small file system");
        else
            m.mounted = true;
        return m;
    }

    FolderMount (FolderMount&& other) noexcept : path (std::move (other.path)), problem (std::move (other.problem)), mounted (other.mounted)
    {
        other.mounted = false;
    }
    FolderMount& operator= (FolderMount&&) = delete;

    ~FolderMount()
    {
        if (mounted)
            ::umount2 (path.c_str(), MNT_DETACH);
    }

    bool isMounted() const noexcept { return mounted && problem.empty(); }

    // Fills the file system with one file in the folder, then frees one page of it: some room,
    // less than a file of a few pages needs. False when it could not.
    bool leaveOnePageFree() const
    {
        const auto filler = path + "/filler.bin";
        auto* f = std::fopen (filler.c_str(), "wb");
        if (f == nullptr)
            return false;
        const std::string page (4096, 'x');
        while (std::fwrite (page.data(), 1, page.size(), f) == page.size() && std::fflush (f) == 0) {}
        std::fclose (f);
        struct stat info {};
        return ::stat (filler.c_str(), &info) == 0 && info.st_size >= 4096 && ::truncate (filler.c_str(), info.st_size - 4096) == 0;
    }
    const std::string& why() const noexcept { return problem; }

private:
    explicit FolderMount (const juce::File& folder) : path (folder.getFullPathName().toStdString())
    {
        folder.createDirectory();
    }

    bool enterOwnNamespace()
    {
        // Mounts made here must never reach the machine's own namespace.
        if (::unshare (CLONE_NEWNS) != 0)
            return failTo ("enter a mount namespace (tests that need one run as root)");
        if (::mount ("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return failTo ("keep mounts private");
        return true;
    }

    bool failTo (const char* what)
    {
        problem = std::string ("cannot ") + what + ": " + std::strerror (errno);
        return false;
    }

    std::string path, problem;
    bool mounted = false;
};
} // namespace krobtest
