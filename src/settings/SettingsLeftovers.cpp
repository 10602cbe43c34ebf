#include "readers/FileWrites.h"
#include "settings/SettingsStore.h"

#include <string>

namespace ivra::settings
{
namespace
{
bool isHexDigit (char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool isDigit (char c)
{
    return c >= '0' && c <= '9';
}

// JUCE's TemporaryFile, with which earlier versions saved: the file's name, "_temp", the hex digits
// of a random 32-bit number, and, where that name was taken, a number after it (after an
// underscore when the digits end in one).
bool isEarlierTemporaryName (const std::string& name, const std::string& stem, const std::string& extension)
{
    const auto prefix = stem + "_temp";
    if (name.size() <= prefix.size() + extension.size() || name.compare (0, prefix.size(), prefix) != 0
        || name.compare (name.size() - extension.size(), extension.size(), extension) != 0)
        return false;

    const auto middle = name.substr (prefix.size(), name.size() - prefix.size() - extension.size());
    size_t hex = 0;
    while (hex < middle.size() && isHexDigit (middle[hex]))
        ++hex;
    if (hex == 0 || hex > 16)
        return false;
    if (hex == middle.size())
        return true;
    if (middle[hex] != '_' || hex + 1 == middle.size())
        return false;
    for (size_t i = hex + 1; i < middle.size(); ++i)
        if (! isDigit (middle[i]))
            return false;
    return true;
}
} // namespace

void removeStaleSettingsLeftovers (const juce::File& folder)
{
    const auto file = settingsFile();
    const std::string name (file.getFileName().toRawUTF8());
    const std::string stem (file.getFileNameWithoutExtension().toRawUTF8());
    const std::string extension (file.getFileExtension().toRawUTF8());
    const auto ownPrefix = "." + name + ".tmp-";

    readers::removeStaleFiles (std::string (folder.getFullPathName().toRawUTF8()), readers::staleTemporaryFileSeconds,
                               [&] (const std::string& entry)
    {
        if (readers::isTemporaryFileName (entry))
            return entry.compare (0, ownPrefix.size(), ownPrefix) == 0;
        return isEarlierTemporaryName (entry, stem, extension);
    });
}
} // namespace ivra::settings
