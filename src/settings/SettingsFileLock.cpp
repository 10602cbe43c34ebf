#include "settings/SettingsFileLock.h"

#include "settings/SettingsStore.h"

#include <atomic>
#include <cstdlib>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>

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
constexpr const char* standInFileName = ".settings.lock-held";

constexpr long pollNs = 250 * 1000;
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

void pause (long ns = pollNs) noexcept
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

std::string readLine (const char* path)
{
    std::string text;
    const int fd = ::open (path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return text;
    char buffer[256];
    const auto n = ::read (fd, buffer, sizeof (buffer) - 1);
    ::close (fd);
    if (n > 0)
        text.assign (buffer, (size_t) n);
    return text.substr (0, text.find ('\n'));
}

// When a process began, in clock ticks since boot: with the boot, a process id names one process
// only while it runs.
std::string startOf (pid_t pid)
{
    const auto stat = readLine (("/proc/" + std::to_string (pid) + "/stat").c_str());
    const auto afterName = stat.rfind (')');
    if (afterName == std::string::npos)
        return {};
    // The fields after the name, from the third (state); the start time is the 22nd.
    size_t at = afterName + 2;
    for (int field = 3; field < 22 && at != std::string::npos; ++field)
        at = stat.find (' ', at) + 1;
    if (at == std::string::npos || at == 0)
        return {};
    return stat.substr (at, stat.find (' ', at) - at);
}

std::string thisMachine()
{
    char host[256] {};
    ::gethostname (host, sizeof (host) - 1);
    std::string name (host);
    for (auto& c : name)
        if (c == ' ' || c == '\n')
            c = '_';
    return name + " " + readLine ("/proc/sys/kernel/random/boot_id");
}

// What a stand-in file says of its holder: "<host> <boot id> <pid> <start>".
std::string identityOf (pid_t pid)
{
    return thisMachine() + " " + std::to_string (pid) + " " + startOf (pid);
}

// A name of this process's own beside the stand-in file.
std::string ownName (const std::string& dir, const char* what)
{
    static std::atomic<unsigned> counter { 0 };
    return dir + "/" + standInFileName + "." + what + "." + std::to_string (::getpid()) + "." + std::to_string (++counter);
}

enum class Holder
{
    alive,
    gone,
    unknown // not a holder of this machine's current boot, or not said yet
};

Holder holderOf (const std::string& identity)
{
    const auto machine = thisMachine();
    if (identity.size() <= machine.size() + 1 || identity.compare (0, machine.size() + 1, machine + " ") != 0)
        return Holder::unknown;
    const auto rest = identity.substr (machine.size() + 1);
    const auto space = rest.find (' ');
    if (space == std::string::npos || space == 0 || rest.find_first_not_of ("0123456789") != space)
        return Holder::unknown;
    const auto pid = (pid_t) std::strtol (rest.substr (0, space).c_str(), nullptr, 10);
    const auto start = startOf (pid);
    return ! start.empty() && start == rest.substr (space + 1) ? Holder::alive : Holder::gone;
}

// Whether the file at the path, last changed at changed, is older than the bound by the file
// server's own clock: a file of this process's own is stamped now and compared.
bool olderThanBoundByServer (const std::string& dir, const timespec& changed)
{
    const auto probe = ownName (dir, "clock");
    const int fd = ::open (probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        return false;
    struct stat now {};
    const bool stamped = ::fstat (fd, &now) == 0;
    ::close (fd);
    ::unlink (probe.c_str());
    return stamped && now.st_mtim.tv_sec - changed.tv_sec > SettingsFileLock::staleStandInSeconds;
}

// A removed file's inode number is given to the next file made at once, so the number alone does
// not tell a holder that came since from the file that was judged: its stamp and what it says do.
bool sameFile (const struct stat& a, const struct stat& b) noexcept
{
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Moves the file at the stand-in's name to a name of this process's own and removes it there, but
// only when it is the very file that was judged (expected): any other (a holder that came since)
// goes back to its name, where nobody else can have put a file while it was away unless that one
// was itself put there by a holder that came since.
void removeIfStill (const std::string& path, const struct stat& expected, const std::string& saying, const std::string& movedName)
{
    if (::rename (path.c_str(), movedName.c_str()) != 0)
        return;
    struct stat moved {};
    if (::lstat (movedName.c_str(), &moved) == 0 && (! sameFile (moved, expected) || readLine (movedName.c_str()) != saying))
    {
        // Never over a file another holder made meanwhile.
        if (::link (movedName.c_str(), path.c_str()) != 0 && errno != EEXIST)
            ::rename (movedName.c_str(), path.c_str());
    }
    ::unlink (movedName.c_str());
}

// A stand-in lock where the file system has none: a file made only when none is there, saying
// who holds it. Its identity goes to held.
WriteProblem takeStandIn (const std::string& dir, const Deadline& deadline, struct stat& held)
{
    const auto path = dir + "/" + standInFileName;
    const auto me = identityOf (::getpid()) + "\n";
    for (;;)
    {
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd >= 0)
        {
            const bool said = ::write (fd, me.data(), me.size()) == (ssize_t) me.size();
            const bool known = ::fstat (fd, &held) == 0;
            ::close (fd);
            if (said && known)
                return WriteProblem::none;
            ::unlink (path.c_str()); // nobody else removes a file of a living holder
            return WriteProblem::failed;
        }
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EEXIST)
            return outOfDescriptors (error) ? WriteProblem::failed : readers::writeProblemFromErrno (error);

        // A folder or a link at its name is no stand-in of ours and is left alone. A holder of this
        // machine is gone when its process is; one of another machine, or one that has not said
        // who it is yet, when the server's clock says the file is old.
        struct stat judged {};
        if (::lstat (path.c_str(), &judged) == 0 && S_ISREG (judged.st_mode))
        {
            const auto saying = readLine (path.c_str());
            const auto holder = holderOf (saying);
            if (holder == Holder::gone || (holder == Holder::unknown && olderThanBoundByServer (dir, judged.st_mtim)))
            {
                removeIfStill (path, judged, saying, ownName (dir, "stale"));
                continue;
            }
        }
        if (deadline.passed())
            return WriteProblem::busy;
        pause (standInPollNs);
    }
}
} // namespace

SettingsFileLock::SettingsFileLock (const juce::File& folder, int waitMs)
{
    const Deadline deadline (waitMs);
    why = makeSettingsFolder (folder);
    if (why != WriteProblem::none)
        return;
    const std::string dir (folder.getFullPathName().toRawUTF8());

    int error = 0;
    lockFd = openLockFile (dir + "/" + lockFileName, error);
    if (lockFd < 0 && outOfDescriptors (error))
    {
        why = WriteProblem::failed;
        return;
    }
    if (lockFd < 0)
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
    struct stat held {};
    why = takeStandIn (dir, deadline, held);
    if (why == WriteProblem::none)
    {
        folderPath = dir;
        standIn = held;
    }
}

SettingsFileLock::~SettingsFileLock()
{
    if (! folderPath.empty())
    {
        removeIfStill (folderPath + "/" + standInFileName, standIn, identityOf (::getpid()), ownName (folderPath, "gone"));
    }
    if (lockFd >= 0)
        ::close (lockFd);
}
} // namespace ivra::settings
