#pragma once

#include "presets/PresetFiles.h"
#include "readers/BoundedFile.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

// The user preset file an instance loaded or last saved, as it was then. Another instance or
// process may rename, replace or delete a file behind an instance's back: SAVE writes over a file
// only while it is still the one this instance knows, and follows it where it was renamed to.
namespace solbrak
{
struct LoadedPresetFile
{
    std::string path; // in the bytes the file system holds
    // Empty when nothing was there, or, with known false, when the file was named (by a host's
    // project) but not looked at yet.
    std::optional<ivra::readers::FileStamp> stamp;
    bool known = false;
    // The file's bytes with the name inside set aside: all a rename by this version changes.
    juce::uint64 sameness = 0;
    PresetMeta meta; // as it was read, for SAVE AS where the file is gone
};

// A user preset read for loading, with the version of the file it was read from.
struct PresetReadForLoad
{
    PresetFile preset;
    LoadedPresetFile file;
};

// Why a user preset could not be read for loading.
enum class PresetReadProblem
{
    none,
    missing,   // no file is there any more
    unreadable // the file is there, but it is no preset this version reads (or could not be opened)
};

// "The preset "X" could not be read: " and why.
juce::String presetNotReadMessage (const juce::String& name, PresetReadProblem problem);

std::optional<PresetReadForLoad> readUserPresetForLoad (const UserPresetFile& file, PresetReadProblem* why = nullptr);

// The version of the file at the path now (after a save, or a project named it).
LoadedPresetFile identifyPresetFile (const std::string& path);

// Where the file an instance loaded is now.
enum class LoadedPresetState
{
    same,    // still at its path, unchanged
    moved,   // unchanged under another name (renamed elsewhere)
    changed, // its path holds another file, or the file changed
    gone     // nowhere in the folder
};

struct LoadedPresetWhereabouts
{
    LoadedPresetState state = LoadedPresetState::gone;
    UserPresetFile file; // where it is now (same, moved) or the file at its path (changed)
};

// Looks for the loaded file: at its path, else among the folder's files (the same file under
// another name, or one whose bytes are the same but for the name inside, as a rename by this
// version leaves it; at most a few dozen files newer than it are read for that). The folder is
// read now when asked, else as the process's cache last read it.
LoadedPresetWhereabouts findLoadedPreset (const LoadedPresetFile& loaded, bool readFolderNow);

// The name the folder lists the file at this path under; empty when it lists none there.
juce::String listedNameAt (const std::string& path, bool readFolderNow);

// The file's own name less ".krob", in bytes; and the path of the file so named in the presets
// folder. What a project stores beside the shown name, which alone may not name one file.
std::string presetFileStem (const std::string& path);
std::string presetPathOfStem (const std::string& stem);

// A file's name in bytes as lower-case hex digits, and back: how a project and the lists carry
// bytes that need not be text. A text that is no such name (empty, odd, longer than a file's name
// of 255 bytes, other characters) gives none.
juce::String hexOfFileName (const std::string& bytes);
std::string fileNameOfHex (const juce::String& hex);
} // namespace solbrak
