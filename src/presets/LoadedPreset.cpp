/*
 * Tracks the user preset file an instance loaded, so that it can later be found again. Reading a
 * preset keeps the file's stamp and a hash of its bytes with the name inside set aside.
 * findLoadedPreset then compares the path's current stamp, and the stamps and hashes of the
 * folder's other files, against those values. listing supplies the folder either read now or as
 * the process cache last held it. Other functions map between paths, file-name stems and hex text,
 * since names need not be UTF-8.
 */
#include "presets/LoadedPreset.h"

#include "presets/UserPresetCache.h"

namespace solbrak
{
namespace
{
// Compared byte for byte with case, so "kick.KROB" keeps its extension in the stem.
constexpr std::string_view presetExtension = ".krob";
// A file that is the loaded one renamed is newer than it; no more than these are read to find it.
constexpr int maxFilesReadToFindARename = 48;

std::string folderPath() { return presetsFolder().getFullPathName().toStdString(); }

std::shared_ptr<const UserPresetListing> listing (bool readFolderNow)
{
    if (readFolderNow)
        return readUserPresetsNow();
    // An incomplete cached listing is still returned as it is, so callers only see the files read
    // so far.
    auto cached = cachedUserPresets();
    // What is not read yet is asked for; its notice brings the question back.
    if (! cached->complete)
        rereadUserPresets();
    return cached;
}
} // namespace

juce::String presetNotReadMessage (const juce::String& name, PresetReadProblem problem)
{
    const auto why = problem == PresetReadProblem::missing ? "it is no longer in the presets folder."
                                                           : "its file is none this version can read, or it could not be opened.";
    return "The preset \"" + name + "\" could not be read: " + why;
}

std::optional<PresetReadForLoad> readUserPresetForLoad (const UserPresetFile& file, PresetReadProblem* why)
{
    ivra::readers::FileStamp stamp;
    // The stamp filled by this read is stored together with the hash of these same bytes, so both
    // describe one version of the file.
    const auto data = ivra::readers::readRegularFile (file.path, maxPresetFileBytes, &stamp);
    const auto preset = data.has_value() ? readPresetData (*data, file.name) : std::nullopt;
    if (! preset.has_value())
    {
        if (why != nullptr)
            *why = ivra::readers::stampOf (file.path).has_value() ? PresetReadProblem::unreadable : PresetReadProblem::missing;
        return std::nullopt;
    }
    return PresetReadForLoad { *preset, { file.path, stamp, true, presetHashWithoutName (*data), preset->meta } };
}

LoadedPresetFile identifyPresetFile (const std::string& path)
{
    LoadedPresetFile loaded;
    loaded.path = path;
    // known is set even when the read fails; the stamp then stays empty and sameness stays 0, so
    // findLoadedPreset skips the search and reports changed or gone.
    loaded.known = true;
    ivra::readers::FileStamp stamp;
    if (const auto data = ivra::readers::readRegularFile (path, maxPresetFileBytes, &stamp))
    {
        loaded.stamp = stamp;
        loaded.sameness = presetHashWithoutName (*data);
        if (const auto preset = readPresetData (*data, {}))
            loaded.meta = preset->meta;
    }
    return loaded;
}

juce::String listedNameAt (const std::string& path, bool readFolderNow)
{
    const auto stem = presetFileStem (path);
    const auto name = presetNameOfFileName (stem);
    // A name that is its file's own bytes is the name it is listed under; one read from other
    // bytes may carry a number that depends on the files beside it.
    if (std::string (name.toRawUTF8(), name.getNumBytesAsUTF8()) == stem && ivra::readers::stampOf (path).has_value())
        return name;
    for (const auto& record : listing (readFolderNow)->presets)
        if (record->path == path)
            return record->name;
    return {};
}

LoadedPresetWhereabouts findLoadedPreset (const LoadedPresetFile& loaded, bool readFolderNow)
{
    const auto now = ivra::readers::stampOf (loaded.path);
    if (now.has_value() && loaded.stamp.has_value() && *now == *loaded.stamp)
        return { LoadedPresetState::same, { listedNameAt (loaded.path, readFolderNow), loaded.path } };

    // Without a stamp from when it was loaded, the file cannot be recognised under any other name.
    if (loaded.stamp.has_value())
    {
        int read = 0;
        for (const auto& record : listing (readFolderNow)->presets)
        {
            if (record->path == loaded.path || ! record->stamp.has_value())
                continue;
            const auto& stamp = *record->stamp;
            // A move by a file manager or another program keeps everything of a file.
            if (stamp == *loaded.stamp)
                return { LoadedPresetState::moved, { record->name, record->path } };
            // Older files are only compared by stamp, and once 48 files have been read, every
            // remaining file is too.
            if (stamp.modifiedNs < loaded.stamp->modifiedNs || read >= maxFilesReadToFindARename)
                continue;
            ++read;
            if (const auto data = ivra::readers::readRegularFile (record->path, maxPresetFileBytes);
                data.has_value() && presetHashWithoutName (*data) == loaded.sameness)
                return { LoadedPresetState::moved, { record->name, record->path } };
        }
    }

    // A path that still holds something is reported as changed; otherwise the result is gone, with
    // an empty name.
    if (now.has_value())
        return { LoadedPresetState::changed, { listedNameAt (loaded.path, readFolderNow), loaded.path } };
    return { LoadedPresetState::gone, { {}, loaded.path } };
}

std::string presetFileStem (const std::string& path)
{
    const auto slash = path.rfind ('/');
    auto name = slash == std::string::npos ? path : path.substr (slash + 1);
    // The extension is stripped only when something is left before it, so a file named ".krob"
    // keeps that whole name as its stem.
    if (name.size() > presetExtension.size() && name.compare (name.size() - presetExtension.size(), presetExtension.size(), presetExtension) == 0)
        name.resize (name.size() - presetExtension.size());
    return name;
}

std::string presetPathOfStem (const std::string& stem)
{
    // Rejects stems that would name the folder itself, its parent or a path in another folder, and
    // stems that a NUL byte would cut short in the C path.
    if (stem.empty() || stem == "." || stem == ".." || stem.find ('/') != std::string::npos || stem.find ('\0') != std::string::npos)
        return {};
    return folderPath() + "/" + stem + std::string (presetExtension);
}
juce::String hexOfFileName (const std::string& bytes)
{
    // The 0 puts no separator between the bytes' digit pairs, so "Ab" gives "4162".
    return juce::String::toHexString (bytes.data(), (int) bytes.size(), 0);
}

std::string fileNameOfHex (const juce::String& hex)
{
    constexpr int longestFileName = 255;
    // Only lower-case digits are accepted, and at most 510 of them, so upper-case hex also gives
    // empty.
    if (hex.isEmpty() || hex.length() % 2 != 0 || hex.length() > 2 * longestFileName || ! hex.containsOnly ("0123456789abcdef"))
        return {};
    std::string bytes;
    for (int i = 0; i < hex.length(); i += 2)
        bytes.push_back ((char) hex.substring (i, i + 2).getHexValue32());
    return bytes;
}
} // namespace solbrak
