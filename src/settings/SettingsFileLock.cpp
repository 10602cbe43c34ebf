#include "settings/SettingsFileLock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ivra::settings
{
namespace
{
constexpr const char* lockFileName = ".settings.lock";
constexpr int retryMs = 2;
} // namespace

SettingsFileLock::SettingsFileLock (const juce::File& folder)
{
    if (! folder.createDirectory())
        return;

    // Not followed through a link, never blocking on a pipe: whatever sits at the lock's path is
    // only ever locked, never read or written.
    fd = ::open (folder.getChildFile (lockFileName).getFullPathName().toRawUTF8(),
                 O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    struct stat info {};
    if (fd >= 0 && (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode)))
    {
        ::close (fd);
        fd = -1;
    }
    if (fd < 0)
        return;

    // A lock of the open file, not of the process: two opens in one process exclude each other too,
    // and closing another descriptor of the same file does not drop it.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) maxWaitMs;
    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
            return;
        const int error = errno;
        if (error == EINTR)
            continue;
        // A file system without locks leaves nothing to wait for.
        if (error != EWOULDBLOCK)
            break;
        if (juce::Time::getMillisecondCounter() >= deadline)
        {
            timedOut = true;
            break;
        }
        juce::Thread::sleep (retryMs);
    }

    ::close (fd);
    fd = -1;
}

SettingsFileLock::~SettingsFileLock()
{
    if (fd >= 0)
        ::close (fd); // closing the last descriptor of the open file releases the lock
}
} // namespace ivra::settings
