#include "online/OpenExternally.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ivra::online
{
namespace
{
std::mutex recorderMutex;
OpenRecorder recorder;

juce::String findProgram (const juce::String& name)
{
    const auto* path = std::getenv ("PATH");
    const auto folders = juce::StringArray::fromTokens (path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin", ":", "");

    for (const auto& folder : folders)
    {
        if (! juce::File::isAbsolutePath (folder))
            continue; // a relative PATH entry would run whatever the host's working folder holds

        const auto candidate = juce::File (folder).getChildFile (name);
        if (::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate.getFullPathName();
    }
    return {};
}

// Starts xdg-open on the target through a short-lived intermediate process, so the opener is
// re-parented at once and the host is left with no child to reap.
bool launch (const juce::String& target)
{
    // Nothing we open is empty or starts with a dash; xdg-open would read such a target as an option.
    if (target.isEmpty() || target.startsWithChar ('-'))
        return false;

    OpenRecorder record;
    {
        const std::lock_guard<std::mutex> lock (recorderMutex);
        record = recorder;
    }
    if (record)
    {
        record (target);
        return true;
    }

    const auto program = findProgram ("xdg-open");
    if (program.isEmpty())
        return false;

    // Everything the children need is built before fork: after it only async-signal-safe calls.
    std::string programText = program.toStdString();
    std::string targetText = target.toStdString();
    std::vector<char*> argv { programText.data(), targetText.data(), nullptr };

    const pid_t child = ::fork();
    if (child < 0)
        return false;

    if (child == 0)
    {
        ::setsid();
        const pid_t opener = ::fork();
        if (opener == 0)
        {
            ::execve (argv[0], argv.data(), environ);
            ::_exit (127);
        }
        ::_exit (opener < 0 ? 1 : 0);
    }

    int status = 0;
    pid_t waited;
    do
        waited = ::waitpid (child, &status, 0);
    while (waited < 0 && errno == EINTR);

    if (waited < 0)
        return errno == ECHILD; // the host ignores SIGCHLD: the child was reaped for us
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
} // namespace

bool openLink (const juce::String& link)
{
    // xdg-open would also open a file, a folder, a share or a script handler; a link, from the
    // feed or anywhere else, only ever means a web page. Our own files take openPath.
    const auto target = link.trim();
    for (const auto* scheme : { "https://", "http://" })
        if (target.startsWithIgnoreCase (scheme) && target.length() > (int) std::strlen (scheme))
            return launch (target);
    return false;
}

bool openPath (const juce::File& fileOrFolder)
{
    if (! fileOrFolder.exists())
        return false;
    return launch (fileOrFolder.getFullPathName());
}

bool revealInFileManager (const juce::File& fileOrFolder)
{
    if (fileOrFolder.isDirectory())
        return launch (fileOrFolder.getFullPathName());

    const auto folder = fileOrFolder.getParentDirectory();
    return folder.isDirectory() && launch (folder.getFullPathName());
}

void setOpenRecorder (OpenRecorder newRecorder)
{
    const std::lock_guard<std::mutex> lock (recorderMutex);
    recorder = std::move (newRecorder);
}
} // namespace ivra::online
