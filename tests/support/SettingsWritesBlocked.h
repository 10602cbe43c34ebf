#pragma once

#include "settings/Settings.h"
#include "settings/SettingsStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace krobtest
{
// Holds the settings file's lock between processes for its lifetime, as another process does
// while it writes that file, and for longer than the store's writer waits, which meanwhile gives
// up at once instead of after its bound: no write of this process's store can be kept meanwhile,
// and the change is told within the time its caller waits. A real failure of the store's write,
// not a stand-in, and one that stops root as well as any other user.
class SettingsWritesBlocked
{
public:
    SettingsWritesBlocked()
    {
        const auto folder = ivra::settings::settingsFolder();
        folder.createDirectory();
        fd = ::open (folder.getChildFile (".settings.lock").getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        held = fd >= 0 && ::flock (fd, LOCK_EX | LOCK_NB) == 0;
        ivra::settings::storeState().writer.lockWaitMs = 0;
    }

    ~SettingsWritesBlocked()
    {
        ivra::settings::waitForSettingsWrites();
        ivra::settings::storeState().writer.lockWaitMs = ivra::settings::SettingsWriter::maxLockWaitMs;
        if (fd >= 0)
            ::close (fd);
    }

    bool isHeld() const noexcept { return held; }

private:
    int fd = -1;
    bool held = false;
};
} // namespace krobtest
