#include "settings/SettingsFileLock.h"

#include "settings/SettingsStore.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ivra::settings
{
namespace
{
using readers::WriteProblem;

constexpr const char* lockFileName = ".settings.lock";
constexpr const char* queueFileName = ".settings.queue";
constexpr const char* standInFileName = ".settings.lock-held";

// The queue file: the next ticket's number in its first bytes, then a ring of one byte per ticket.
// A waiter keeps its ticket's byte locked while it waits and while it holds the lock, and waits
// until no ticket before its own is held.
constexpr off_t counterBytes = 8;
constexpr off_t firstSlot = 4096;
constexpr std::uint64_t slotCount = 1024;
// Far more tickets than processes ever wait at once, and less than the ring, so that the byte of a
// waiter behind this one is never taken for one ahead of it.
constexpr std::uint64_t waitWindow = slotCount / 2;

// The waiter next in line looks often, so that the lock passes on at once; the ones behind it
// look seldom, so that their looks take no time from the holder on a machine of few cores.
constexpr long nextInLinePollNs = 250 * 1000;
constexpr long furtherBackPollNs = 2 * 1000 * 1000;
// A stand-in lock file is looked at over the network, where each look is a round trip.
constexpr long standInPollNs = 1000 * 1000;

class Deadline
{
public:
    explicit Deadline (int ms) noexcept : end (now() + (std::int64_t) ms * 1000000) {}
    bool passed() const noexcept { return now() >= end; }

private:
    static std::int64_t now() noexcept
    {
        timespec t {};
        ::clock_gettime (CLOCK_MONOTONIC, &t);
        return (std::int64_t) t.tv_sec * 1000000000 + t.tv_nsec;
    }
    std::int64_t end;
};

void pause (long ns = nextInLinePollNs) noexcept
{
    const timespec t { 0, ns };
    ::nanosleep (&t, nullptr);
}

bool outOfDescriptors (int error) noexcept
{
    return error == EMFILE || error == ENFILE || error == ENOMEM;
}

// A regular file of its own at the path, never through a link and never blocking on a pipe:
// whatever sits there is only ever locked, never read or written by anyone else. -1 with the
// reason in error otherwise.
int openLockFile (const std::string& path, int& error)
{
    const int fd = ::open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0)
    {
        error = errno;
        return -1;
    }
    struct stat info {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        error = EISDIR;
        return -1;
    }
    return fd;
}

int lockRange (int fd, short type, std::uint64_t start, std::uint64_t length)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = (off_t) start;
    range.l_len = (off_t) length;
    return ::fcntl (fd, F_OFD_SETLK, &range) == 0 ? 0 : errno;
}

off_t slotOf (std::uint64_t ticket) noexcept
{
    return firstSlot + (off_t) (ticket % slotCount);
}

// Takes the next ticket: its byte is locked before the number moves on, so that every later
// waiter finds it held. Nothing when the queue cannot be used (a file system without such locks);
// the lock itself still keeps writers apart, only without an order among its waiters.
std::optional<std::uint64_t> takeTicket (int fd, const Deadline& deadline)
{
    for (;;)
    {
        const int error = lockRange (fd, F_WRLCK, 0, counterBytes);
        if (error == 0)
            break;
        if (error == EINTR)
            continue;
        if ((error != EAGAIN && error != EACCES) || deadline.passed())
            return std::nullopt;
        pause();
    }

    std::uint64_t next = 0;
    if (::pread (fd, &next, sizeof (next), 0) != (ssize_t) sizeof (next))
        next = 0;

    // A byte still held a whole ring behind belongs to a waiter far back: that number is skipped.
    std::optional<std::uint64_t> ticket;
    for (std::uint64_t k = 0; k < slotCount && ! ticket.has_value(); ++k)
        if (lockRange (fd, F_WRLCK, (std::uint64_t) slotOf (next + k), 1) == 0)
            ticket = next + k;

    if (ticket.has_value())
    {
        const std::uint64_t after = *ticket + 1;
        if (::pwrite (fd, &after, sizeof (after), 0) != (ssize_t) sizeof (after))
        {
            lockRange (fd, F_UNLCK, (std::uint64_t) slotOf (*ticket), 1);
            ticket.reset();
        }
    }
    lockRange (fd, F_UNLCK, 0, counterBytes);
    return ticket;
}

bool anyHeld (int fd, std::uint64_t firstIndex, std::uint64_t count)
{
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = firstSlot + (off_t) firstIndex;
    range.l_len = (off_t) count;
    // What cannot be told is not waited for: the lock still keeps writers apart.
    if (::fcntl (fd, F_OFD_GETLK, &range) != 0)
        return false;
    return range.l_type != F_UNLCK;
}

// Whether any of the count tickets before this one is still held.
bool anyTicketHeld (int fd, std::uint64_t ticket, std::uint64_t count)
{
    const auto span = std::min ({ ticket, count, waitWindow });
    if (span == 0)
        return false;
    const auto first = (ticket - span) % slotCount;
    const auto last = (ticket - 1) % slotCount;
    if (first <= last)
        return anyHeld (fd, first, last - first + 1);
    return anyHeld (fd, first, slotCount - first) || anyHeld (fd, 0, last + 1);
}

enum class Turn
{
    now,
    next,   // only the ticket just before this one is still held
    later
};

Turn turnOf (int fd, std::uint64_t ticket)
{
    if (ticket > 0 && anyTicketHeld (fd, ticket - 1, waitWindow - 1))
        return Turn::later;
    return anyTicketHeld (fd, ticket, 1) ? Turn::next : Turn::now;
}

enum class Flocked
{
    held,
    busy,
    noLocks // the file system has no locks
};

Flocked flockUntil (int fd, const Deadline& deadline)
{
    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
            return Flocked::held;
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK)
            return Flocked::noLocks;
        if (deadline.passed())
            return Flocked::busy;
        pause();
    }
}

// A stand-in lock where the file system has none: a file made only when none is there.
WriteProblem takeStandIn (const std::string& path, const Deadline& deadline)
{
    for (;;)
    {
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd >= 0)
        {
            ::close (fd);
            return WriteProblem::none;
        }
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EEXIST)
            return outOfDescriptors (error) ? WriteProblem::failed : readers::writeProblemFromErrno (error);

        // No holder keeps it for long; one nobody touched for that long was left by a crash. A
        // folder or a link at its name is no stand-in of ours and is left alone.
        struct stat info {};
        if (::lstat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode)
            && std::time (nullptr) - info.st_mtime > SettingsFileLock::staleStandInSeconds)
            ::unlink (path.c_str());
        if (deadline.passed())
            return WriteProblem::busy;
        pause (standInPollNs);
    }
}
} // namespace

SettingsFileLock::SettingsFileLock (const juce::File& folder)
{
    const Deadline deadline (maxWaitMs);
    why = makeSettingsFolder (folder);
    if (why != WriteProblem::none)
        return;
    const std::string dir (folder.getFullPathName().toRawUTF8());

    int error = 0;
    lockFd = openLockFile (dir + "/" + lockFileName, error);
    if (lockFd >= 0)
    {
        queueFd = openLockFile (dir + "/" + queueFileName, error);
        const auto ticket = queueFd >= 0 ? takeTicket (queueFd, deadline) : std::nullopt;
        if (! ticket.has_value() && queueFd >= 0)
        {
            ::close (queueFd);
            queueFd = -1;
        }
        for (auto turn = ticket.has_value() ? turnOf (queueFd, *ticket) : Turn::now; turn != Turn::now;
             turn = turnOf (queueFd, *ticket))
        {
            if (deadline.passed())
            {
                why = WriteProblem::busy;
                return;
            }
            pause (turn == Turn::next ? nextInLinePollNs : furtherBackPollNs);
        }
    }
    else if (outOfDescriptors (error))
    {
        why = WriteProblem::failed;
        return;
    }
    else
    {
        // Something else is at the lock's name, where every store finds it: they all lock the
        // folder instead.
        lockFd = ::open (dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (lockFd < 0)
        {
            why = outOfDescriptors (errno) ? WriteProblem::failed : readers::writeProblemFromErrno (errno);
            return;
        }
    }

    switch (flockUntil (lockFd, deadline))
    {
        case Flocked::held: why = WriteProblem::none; return;
        case Flocked::busy: why = WriteProblem::busy; return;
        case Flocked::noLocks: break;
    }

    ::close (lockFd);
    lockFd = -1;
    if (queueFd >= 0)
        ::close (queueFd);
    queueFd = -1;
    const auto standIn = dir + "/" + standInFileName;
    why = takeStandIn (standIn, deadline);
    if (why == WriteProblem::none)
        standInPath = standIn;
}

SettingsFileLock::~SettingsFileLock()
{
    if (! standInPath.empty())
        ::unlink (standInPath.c_str());
    // The lock goes before the ticket, so that the waiter next in line finds it free.
    if (lockFd >= 0)
        ::close (lockFd);
    if (queueFd >= 0)
        ::close (queueFd);
}
} // namespace ivra::settings
