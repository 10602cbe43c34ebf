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
constexpr int maxNumberAttempts = 100;

juce::String refusedPrefix (const juce::File& file) { return file.getFileNameWithoutExtension() + ".refused"; }

// For a person looking at the folder; the order comes from the number before it.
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

bool isTimeText (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789-");
}

// A file set aside, by when: the earlier versions' single name, then their timed names (in the
// order of their times, the only order they have), then the numbered ones by number.
struct Aside
{
    juce::String name;
    int generation = 0;
    juce::int64 number = 0;

    bool operator< (const Aside& other) const
    {
        if (generation != other.generation)
            return generation < other.generation;
        if (number != other.number)
            return number < other.number;
        return name.compareNatural (other.name) < 0;
    }
};

// The files this store and earlier versions set aside beside the file; nothing else, whatever its
// name, is ever counted or removed.
std::vector<Aside> filesSetAside (const juce::File& file)
{
    const auto prefix = refusedPrefix (file);
    const auto extension = file.getFileExtension();
    std::vector<Aside> found;
    for (const auto& entry : juce::RangedDirectoryIterator (file.getParentDirectory(), false, prefix + "*" + extension,
                                                            juce::File::findFilesAndDirectories))
    {
        const auto name = entry.getFile().getFileName();
        if (! name.endsWith (extension))
            continue;
        const auto middle = name.substring (prefix.length(), name.length() - extension.length());
        if (middle.isEmpty())
            found.push_back ({ name, 0, 0 });
        else if (middle.startsWithChar ('-') && isTimeText (middle.substring (1)))
            found.push_back ({ name, 1, 0 });
        else if (middle.startsWithChar ('.'))
        {
            const auto number = middle.substring (1).upToFirstOccurrenceOf ("-", false, false);
            const auto time = middle.substring (1 + number.length());
            if (number.isNotEmpty() && number.length() <= 15 && number.containsOnly ("0123456789")
                && time.startsWithChar ('-') && isTimeText (time.substring (1)))
                found.push_back ({ name, 2, number.getLargeIntValue() });
        }
    }
    std::sort (found.begin(), found.end());
    return found;
}

void dropFirstSetAside (const juce::File& file, const juce::String& justSetAside)
{
    auto asides = filesSetAside (file);
    auto extra = (int) asides.size() - keptRefusedFiles;
    // A folder that was set aside counts, but only what unlink removes is removed: never anything
    // inside a folder.
    for (size_t i = 0; i < asides.size() && extra > 0; ++i)
    {
        if (asides[i].name == justSetAside)
            continue;
        ::unlink (file.getSiblingFile (asides[i].name).getFullPathName().toRawUTF8());
        --extra;
    }
}

juce::int64 nextNumber (const juce::File& file)
{
    juce::int64 last = 0;
    for (const auto& aside : filesSetAside (file))
        if (aside.generation == 2)
            last = std::max (last, aside.number);
    return last + 1;
}
} // namespace

SetAside setFileAside (const juce::File& file, const readers::FileStamp& refused)
{
    if (readers::stampOfEntry (file) != std::optional<readers::FileStamp> (refused))
        return SetAside::changed;

    const auto path = file.getFullPathName();
    const auto time = utcTimeText();
    auto number = nextNumber (file);
    for (int attempt = 0; attempt < maxNumberAttempts; ++attempt, ++number)
    {
        const auto aside = file.getSiblingFile (refusedPrefix (file) + "." + juce::String (number) + "-" + time + file.getFileExtension());
        const int error = readers::renameWithoutReplacing (path.toRawUTF8(), aside.getFullPathName().toRawUTF8());
        if (error == EEXIST)
            continue;
        if (error == ENOENT)
            return SetAside::changed;
        if (error != 0)
            return SetAside::stuck;

        // A writer that takes no lock (an earlier version) may have put its file at the place
        // between the look above and the move: that one goes back.
        if (readers::stampOfEntry (aside) != std::optional<readers::FileStamp> (refused))
        {
            readers::renameWithoutReplacing (aside.getFullPathName().toRawUTF8(), path.toRawUTF8());
            return SetAside::changed;
        }
        dropFirstSetAside (file, aside.getFileName());
        return SetAside::done;
    }
    return SetAside::stuck;
}
} // namespace ivra::settings
