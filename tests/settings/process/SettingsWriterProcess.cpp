// A second process for the settings tests: another host, or the other plug-in format, writing the
// same settings file with a store of its own. HOME comes from the test that starts it.
//
//   add <prefix> <count> [how]  adds the favourites <prefix>0 .. <prefix><count - 1>, one change
//                               each, and says "not kept: <key>" for each change not kept and
//                               "waited: <ms>" for the longest change; exits 0 when every change
//                               was kept. how: "no-locks" runs where every lock fails with ENOLCK
//                               (a network home without a lock daemon); "no-descriptors" makes its
//                               changes with no file descriptor left
//   hold <count> <marks> <ms>   where every lock fails with ENOLCK, takes the settings lock count
//                               times and, while it holds it (ms each time), makes the file
//                               <marks>/held only if absent; says "two holders" and exits 1 when
//                               it was there
//   hold-and-die                takes the settings lock there and ends without letting it go, as a
//                               crash does
//   list <key>                  says each entry of the list as a fresh store reads it, one a line
//   small-fs                    in a mount namespace of its own, puts a small file system where
//                               the settings folder is, leaves a page of room for a file that
//                               needs two, and checks what becomes of the changes that no longer
//                               fit; exits 0 when all is as it should be, 77 when no such file
//                               system can be made here, 1 otherwise
#include "readers/FileWrites.h"
#include "settings/Settings.h"
#include "settings/SettingsFileLock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace ivra::settings;

namespace
{
constexpr int cannotBeMadeHere = 77;

// Every flock and every fcntl lock fails as on a network file system without a lock daemon.
bool refuseLocks()
{
   #if defined (__x86_64__)
    constexpr juce::uint32 arch = AUDIT_ARCH_X86_64;
   #elif defined (__aarch64__)
    constexpr juce::uint32 arch = AUDIT_ARCH_AARCH64;
   #else
    return false;
   #endif
    constexpr juce::uint32 refuse = SECCOMP_RET_ERRNO | (ENOLCK & SECCOMP_RET_DATA);
    sock_filter filter[] = {
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, arch)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, nr)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, __NR_flock, 8, 0),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, __NR_fcntl, 1, 0),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, args[1])),
        BPF_JUMP (BPF_JMP | BPF_JGE | BPF_K, F_GETLK, 0, 1), // F_GETLK, F_SETLK, F_SETLKW: 5 to 7
        BPF_JUMP (BPF_JMP | BPF_JGT | BPF_K, F_SETLKW, 0, 3),
        BPF_JUMP (BPF_JMP | BPF_JGE | BPF_K, F_OFD_GETLK, 0, 1), // the same on open files: 36 to 38
        BPF_JUMP (BPF_JMP | BPF_JGT | BPF_K, F_OFD_SETLKW, 0, 1),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT (BPF_RET | BPF_K, refuse),
    };
    const sock_fprog program { (unsigned short) (sizeof (filter) / sizeof (filter[0])), filter };
    return ::prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Takes every file descriptor that is left.
void useUpDescriptors()
{
    while (::dup (STDERR_FILENO) >= 0) {}
}

int addFavourites (const juce::String& prefix, int count, const std::string& how)
{
    if (how == "no-locks" && ! refuseLocks())
    {
        std::printf ("locks cannot be refused here\n");
        return cannotBeMadeHere;
    }
    readSettingsList ("favourites"); // the store reads the file while it still can
    if (how == "no-descriptors")
        useUpDescriptors();

    int notKept = 0;
    double longestMs = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto key = prefix + juce::String (i);
        const auto start = std::chrono::steady_clock::now();
        const auto problem = changeSettingsList ("favourites", [key] (juce::StringArray& list) { list.add (key); });
        longestMs = std::max (longestMs, std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
        if (problem != WriteProblem::none)
        {
            std::printf ("not kept: %s (%d)\n", key.toRawUTF8(), (int) problem);
            ++notKept;
        }
    }
    // Changes still with the writer when their call returned are on disk before the process ends.
    waitForSettingsWrites();
    std::printf ("%d of %d changes not kept\nwaited: %.1f\n", notKept, count, longestMs);
    return notKept == 0 ? 0 : 1;
}

int holdTheLock (int count, const std::string& marks, int holdMs)
{
    if (! refuseLocks())
    {
        std::printf ("locks cannot be refused here\n");
        return cannotBeMadeHere;
    }
    const auto held = marks + "/held";
    int failures = 0;
    for (int i = 0; i < count; ++i)
    {
        const SettingsFileLock lock (settingsFolder(), 5000);
        if (! lock.isHeld())
        {
            std::printf ("not held: %d\n", (int) lock.problem());
            return 1;
        }
        const int fd = ::open (held.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            std::printf ("two holders: %d and %s\n", (int) ::getpid(), juce::File (held).loadFileAsString().toRawUTF8());
            ++failures;
            continue;
        }
        const auto me = std::to_string (::getpid());
        [[maybe_unused]] const auto written = ::write (fd, me.data(), me.size());
        ::close (fd);
        ::usleep ((useconds_t) holdMs * 1000);
        ::unlink (held.c_str());
    }
    return failures == 0 ? 0 : 1;
}

int holdAndDie()
{
    if (! refuseLocks())
        return cannotBeMadeHere;
    const SettingsFileLock lock (settingsFolder(), 1000);
    std::fflush (stdout);
    ::_exit (lock.isHeld() ? 0 : 1);
}

int sayList (const juce::String& key)
{
    for (const auto& entry : readSettingsList (key))
        std::printf ("%s\n", entry.toRawUTF8());
    return 0;
}

bool writeText (const char* path, const std::string& text)
{
    std::ofstream out (path);
    out << text;
    return static_cast<bool> (out);
}

// Root may mount in a namespace of its own; another user first becomes root of a user namespace.
bool enterMountNamespace()
{
    if (::geteuid() == 0)
        return ::unshare (CLONE_NEWNS) == 0;

    const auto uid = std::to_string (::geteuid()), gid = std::to_string (::getegid());
    return ::unshare (CLONE_NEWUSER | CLONE_NEWNS) == 0 && writeText ("/proc/self/setgroups", "deny")
           && writeText ("/proc/self/uid_map", "0 " + uid + " 1") && writeText ("/proc/self/gid_map", "0 " + gid + " 1");
}

int check (bool condition, const char* what)
{
    if (! condition)
        std::printf ("not as it should be: %s\n", what);
    return condition ? 0 : 1;
}

// Fills the file system, then gives back one page.
bool leaveOnePage (const juce::File& filler)
{
    const int fd = ::open (filler.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::string block (4096, 'x');
    off_t size = 0;
    for (ssize_t n; (n = ::write (fd, block.data(), block.size())) > 0;)
        size += n;
    const bool full = errno == ENOSPC && size >= 4096 && ::ftruncate (fd, size - 4096) == 0;
    ::close (fd);
    return full;
}

// The names in the folder that no store of ours leaves behind.
juce::StringArray strayNames (const juce::File& folder)
{
    juce::StringArray stray;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        if (! juce::StringArray { "settings.xml", "filler", ".settings.lock", ".settings.queue" }.contains (f.getFileName()))
            stray.add (f.getFileName());
    return stray;
}

// What the next start finds: a process of its own, in this mount namespace.
juce::StringArray favouritesAtNextStart()
{
    juce::ChildProcess next;
    if (! next.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(), "list", "favourites" }))
        return {};
    juce::StringArray lines;
    lines.addLines (next.readAllProcessOutput());
    lines.removeEmptyStrings();
    return lines;
}

int onANearlyFullFileSystem()
{
    const auto folder = settingsFolder();
    if (! folder.createDirectory() || ! enterMountNamespace()
        || ::mount ("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=64k") != 0)
    {
        std::printf ("no small file system can be made here\n");
        return cannotBeMadeHere;
    }

    // 200 favourites, a file of two pages.
    juce::StringArray favourites;
    for (int i = 0; i < 200; ++i)
        favourites.add ("U:Favourite preset number " + juce::String (i).paddedLeft ('0', 3));
    int failures = check (changeSettingsList ("favourites", [favourites] (juce::StringArray& list) { list = favourites; }) == WriteProblem::none,
                          "a write with room to spare is kept");
    failures += check (storeSetting ("tooltips", false) == WriteProblem::none, "and another");
    const auto settingsXml = folder.getChildFile ("settings.xml");
    const auto settingsText = settingsXml.loadFileAsString();
    failures += check (settingsXml.getSize() > 4096 + 2048 && settingsXml.getSize() < 8192, "the file needs two pages");

    if (! leaveOnePage (folder.getChildFile ("filler")))
    {
        std::printf ("the small file system could not be filled\n");
        return 1;
    }

    const auto starred = changeSettingsList ("favourites", [] (juce::StringArray& list) { list.add ("F:Room Smash"); });
    const auto sizeAfterStar = settingsXml.getSize();
    const auto atNextStart = favouritesAtNextStart();
    std::printf ("star: %d (0: kept); the file: %d of %d bytes; the next start: %d of %d favourites\n", (int) starred,
                 (int) sizeAfterStar, (int) settingsText.getNumBytesAsUTF8(), atNextStart.size(), favourites.size());
    failures += check (starred == WriteProblem::diskFull, "a star that does not fit is reported, as a full disk");
    failures += check (readSettingsList ("favourites") == favourites, "and undone");
    failures += check (settingsXml.loadFileAsString() == settingsText, "the file is whole, as it was");
    failures += check (strayNames (folder).isEmpty(), ("no temporary file is left: " + strayNames (folder).joinIntoString (" ")).toRawUTF8());
    failures += check (atNextStart == favourites, "the next start reads every favourite");

    failures += check (storeSetting ("presetKeepOpen", true) == WriteProblem::diskFull, "a switch that does not fit says so");
    failures += check (! getSettings()->containsKey ("presetKeepOpen"), "and is undone");
    failures += check (storeSetting ("lastUpdateCheck", "1700000000000", IfNotWritten::keepForNextWrite) == WriteProblem::none,
                       "a record is not waited for");
    waitForSettingsWrites();
    failures += check (getSettings()->getValue ("lastUpdateCheck") == "1700000000000", "and waits for the next write");
    failures += check (settingsXml.loadFileAsString() == settingsText, "the file is still whole");

    folder.getChildFile ("filler").deleteFile();
    failures += check (storeSetting ("presetKeepOpen", true) == WriteProblem::none, "with room again, a change is kept");
    const auto written = settingsXml.loadFileAsString();
    failures += check (written.contains ("presetKeepOpen") && written.contains ("1700000000000"),
                       "the record went to disk with it");
    return failures == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "add" && (argc == 4 || argc == 5))
        return addFavourites (juce::String (juce::CharPointer_UTF8 (argv[2])), std::atoi (argv[3]), argc == 5 ? argv[4] : "");
    if (mode == "hold" && argc == 5)
        return holdTheLock (std::atoi (argv[2]), argv[3], std::atoi (argv[4]));
    if (mode == "hold-and-die")
        return holdAndDie();
    if (mode == "list" && argc == 3)
        return sayList (juce::String (juce::CharPointer_UTF8 (argv[2])));
    if (mode == "small-fs")
        return onANearlyFullFileSystem();

    std::fprintf (stderr, "usage: %s add <prefix> <count> [no-locks | no-descriptors] | hold <count> <marks> <ms> | hold-and-die | list <key> | small-fs\n", argv[0]);
    return 2;
}
