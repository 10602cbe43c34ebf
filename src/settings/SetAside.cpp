#include "settings/SetAside.h"

#include "readers/FileWrites.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <vector>

#include <unistd.h>

namespace ivra::settings
{
namespace
{
constexpr int maxNumberedNames = 100;

juce::String refusedPrefix (const juce::File& file) { return file.getFileNameWithoutExtension() + ".refused"; }

// Sorts as it counts, and reads the same in every time zone.
juce::String utcTimeText()
{
    const auto nowMs = juce::Time::currentTimeMillis();
    const auto seconds = (std::time_t) (nowMs / 1000);
    std::tm utc {};
    char text[32] {};
    if (::gmtime_r (&seconds, &utc) == nullptr || std::strftime (text, sizeof (text), "%Y%m%d-%H%M%S", &utc) == 0)
        return juce::String (nowMs);
    return juce::String (text) + "-" + juce::String (nowMs % 1000).paddedLeft ('0', 3);
}

void dropOldestRefusedFiles (const juce::File& file)
{
    const auto prefix = refusedPrefix (file);
    const auto extension = file.getFileExtension();
    const auto legacyName = prefix + extension;

    std::vector<juce::String> names;
    for (const auto& entry : juce::RangedDirectoryIterator (file.getParentDirectory(), false, prefix + "*" + extension,
                                                            juce::File::findFilesAndDirectories))
        names.push_back (entry.getFile().getFileName());

    // The time in the names sorts them; the name without a time is older than all of them.
    std::sort (names.begin(), names.end(), [&legacyName] (const juce::String& a, const juce::String& b)
    {
        if ((a == legacyName) != (b == legacyName))
            return a == legacyName;
        return a.compareNatural (b) < 0;
    });

    // A folder that was set aside counts, but only what unlink removes is removed: never anything
    // inside a folder.
    for (size_t i = 0; i + (size_t) keptRefusedFiles < names.size(); ++i)
        ::unlink (file.getSiblingFile (names[i]).getFullPathName().toRawUTF8());
}
} // namespace

bool setFileAside (const juce::File& file)
{
    const auto path = file.getFullPathName();
    const auto stem = refusedPrefix (file) + "-" + utcTimeText();

    for (int n = 1; n <= maxNumberedNames; ++n)
    {
        const auto aside = file.getSiblingFile (stem + "-" + juce::String (n) + file.getFileExtension());
        const int error = readers::renameWithoutReplacing (path.toRawUTF8(), aside.getFullPathName().toRawUTF8());
        if (error == 0)
        {
            dropOldestRefusedFiles (file);
            return true;
        }
        if (error == ENOENT)
            return true; // another process moved it first; what it leaves there is its store's file
        if (error != EEXIST)
            return false;
    }
    return false;
}
} // namespace ivra::settings
