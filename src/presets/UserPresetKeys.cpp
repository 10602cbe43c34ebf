#include "presets/UserPresetKeys.h"

#include "presets/LoadedPreset.h"
#include "presets/UserPresetCache.h"
#include "readers/BoundedFile.h"


namespace solbrak
{
namespace
{
const juce::String userPrefix { "U:" };
const juce::String bytesPrefix { "U:/" };

// A name whose file is the name's own bytes needs nothing more than a look at that path.
bool namesItsOwnFile (const juce::String& name)
{
    const auto bytes = utf8Bytes (name);
    return presetNameOfFileName (bytes) == name && ivra::readers::stampOf (presetPathOfStem (bytes)).has_value();
}
} // namespace

juce::String userPresetKey (const UserPresetFile& file)
{
    const auto stem = presetFileStem (file.path);
    if (utf8Bytes (file.name) == stem)
        return userPrefix + file.name;
    return bytesPrefix + hexOfFileName (stem);
}

juce::String userPresetKeyOfName (const juce::String& name)
{
    if (namesItsOwnFile (name))
        return userPrefix + name;
    const auto found = findUserPreset (name);
    return found.has_value() ? userPresetKey (*found) : userPrefix + name;
}

std::optional<UserPresetFile> userPresetOfKey (const juce::String& key)
{
    if (key.startsWith (bytesPrefix))
    {
        const auto path = presetPathOfStem (fileNameOfHex (key.substring (bytesPrefix.length())));
        if (path.empty() || ! ivra::readers::stampOf (path).has_value())
            return std::nullopt;
        const auto listed = listedNameAt (path, false);
        return UserPresetFile { listed.isNotEmpty() ? listed : presetNameOfFileName (presetFileStem (path)), path };
    }
    if (key.startsWith (userPrefix))
        return findUserPreset (key.substring (userPrefix.length()));
    return std::nullopt;
}

juce::StringArray withFileKeys (const juce::StringArray& keys)
{
    juce::StringArray result;
    std::shared_ptr<const UserPresetListing> listing;
    for (const auto& key : keys)
    {
        auto translated = key;
        if (key.startsWith (userPrefix) && ! key.startsWith (bytesPrefix))
        {
            const auto name = key.substring (userPrefix.length());
            if (listing == nullptr)
                listing = cachedUserPresets();
            // Once the folder was read, what was read answers without a look at the disk: the
            // lists are read at every paint and star, and thousands of entries may be on them.
            if (listing->complete)
            {
                if (const auto* record = listing->listedUnder (name); record != nullptr && presetFileStem (record->path) != utf8Bytes (name))
                    translated = userPresetKey (UserPresetFile { record->name, record->path });
            }
            else if (! namesItsOwnFile (name))
            {
                // Until the folder was read once, only what was read so far answers: looking for
                // the name in the whole folder would list it on the caller's thread, at every
                // paint of a browser while a large library is first read.
                if (const auto* record = listing->listedUnder (name); record != nullptr)
                    translated = userPresetKey (UserPresetFile { record->name, record->path });
            }
        }
        result.add (translated);
    }
    return result;
}
} // namespace solbrak
