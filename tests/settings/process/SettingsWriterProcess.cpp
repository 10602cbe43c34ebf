// A second process for the settings tests: another host, or the other plug-in format, writing the
// same settings file with a store of its own. HOME comes from the test that starts it.
//
//   add <prefix> <count>   adds the favourites <prefix>0 .. <prefix><count - 1>, one change each;
//                          exits 0 when every change was kept
//   small-fs               in a mount namespace of its own, puts a small file system where the
//                          settings folder is, fills it, and checks what becomes of the changes
//                          that no longer fit; exits 0 when all is as it should be, 77 when no
//                          such file system can be made here, 1 otherwise
#include "settings/Settings.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace ivra::settings;

namespace
{
constexpr int cannotMakeAFileSystem = 77;

int addFavourites (const juce::String& prefix, int count)
{
    int failed = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto key = prefix + juce::String (i);
        if (! changeSettingsList ("favourites", [&key] (juce::StringArray& list) { list.add (key); }))
            ++failed;
    }
    std::printf ("%d of %d changes not kept\n", failed, count);
    return failed == 0 ? 0 : 1;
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

int onASmallFullFileSystem()
{
    const auto folder = settingsFolder();
    if (! folder.createDirectory() || ! enterMountNamespace()
        || ::mount ("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=64k") != 0)
    {
        std::printf ("no small file system can be made here\n");
        return cannotMakeAFileSystem;
    }

    int failures = check (storeSetting ("tooltips", false), "a write with room to spare is kept");
    const auto settingsText = folder.getChildFile ("settings.xml").loadFileAsString();

    // Fill what is left, so that the next file cannot be written beside the present one.
    {
        std::ofstream filler (folder.getChildFile ("filler").getFullPathName().toStdString(), std::ios::binary);
        const std::string block (4096, 'x');
        while (filler.write (block.data(), (std::streamsize) block.size()))
            filler.flush();
    }

    auto* store = getSettings();
    failures += check (! storeSetting ("presetKeepOpen", true), "a change that cannot be written says so");
    failures += check (! store->containsKey ("presetKeepOpen"), "and is undone");
    failures += check (! changeSettingsList ("favourites", [] (juce::StringArray& list) { list.add ("U:Kit"); }),
                       "a list change that cannot be written says so");
    failures += check (readSettingsList ("favourites").isEmpty(), "and is undone");
    failures += check (! storeSetting ("lastUpdateCheck", "1700000000000", IfNotWritten::keepForNextWrite),
                       "a record that cannot be written says so");
    failures += check (store->getValue ("lastUpdateCheck") == "1700000000000", "and waits for the next write");
    failures += check (folder.getChildFile ("settings.xml").loadFileAsString() == settingsText, "the file is as it was");
    failures += check (folder.findChildFiles (juce::File::findFiles, false, "settings*").size() == 1, "no partial file is left");

    folder.getChildFile ("filler").deleteFile();
    failures += check (storeSetting ("presetKeepOpen", true), "with room again, a change is kept");
    const auto written = folder.getChildFile ("settings.xml").loadFileAsString();
    failures += check (written.contains ("presetKeepOpen") && written.contains ("1700000000000"),
                       "the record went to disk with it");
    return failures == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "add" && argc == 4)
        return addFavourites (juce::String (juce::CharPointer_UTF8 (argv[2])), std::atoi (argv[3]));
    if (mode == "small-fs")
        return onASmallFullFileSystem();

    std::fprintf (stderr, "usage: %s add <prefix> <count> | small-fs\n", argv[0]);
    return 2;
}
