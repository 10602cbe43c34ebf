#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace solbrak
{
// The descriptive part of a preset.
struct PresetMeta
{
    juce::String category { "User" };
    juce::StringArray tags;
    juce::String description;
};

// A user preset as read from or written to a ".krob" file: values are plain parameter values
// (doubles) by parameter id.
struct PresetFile
{
    juce::String name;
    PresetMeta meta;
    juce::NamedValueSet values;
    // Attributes of names that are no parameter here (a later version's, say), with their text as
    // read, numbers or not: never applied, written back as they were, so that renaming or
    // describing a preset keeps them. Their names stay text; a name from a file never becomes an
    // identifier.
    std::vector<std::pair<juce::String, juce::String>> otherValues;
};

// Result codes of saveUserPresetFile.
enum SavePresetResult
{
    presetSaved = 0,
    presetExists = 1,        // a preset of that name exists and overwrite was not asked for
    presetNameUnusable = 2,  // nothing usable as a file name remains of the name
    presetWriteFailed = 3    // creating the folder or writing the file failed
};

// Names, tags and places ------------------------------------------------------------------------

// True for the parameters that presets never store, load or compare.
bool isNonPresetParameter (const juce::String& parameterId);

// "U:" or "F:" followed by the name: how the favourites and recent lists refer to a preset.
juce::String presetListKey (bool user, const juce::String& name);

// The name made usable as a file name in every supported file system; empty when nothing
// usable remains.
juce::String sanitisePresetName (const juce::String& name);

// The longest preset name kept, in characters: a file name holds at most 255 bytes, so no user
// preset's name (its file name less ".krob") is longer. Names that arrive from a host's project or
// a preset file are cut to it, which bounds what a saved state or a rewritten file carries back.
inline constexpr int maxPresetNameChars = 250;

// The name cut to maxPresetNameChars characters.
juce::String boundedPresetName (const juce::String& name);

// Tags from a text separated by commas or semicolons: trimmed, without leading '#', lower case,
// each once.
juce::StringArray parsePresetTags (const juce::String& text);

// "Presets" beside the settings file; not created here.
juce::File presetsFolder();

// The file of the user preset with this name, directly inside presetsFolder(). A name that could
// reach anywhere else (path separators, "." or "..", empty) gives the empty File, which every
// caller treats as a missing preset.
juce::File presetFileFor (const juce::String& name);

// A ".krob" file (any case) directly inside presetsFolder().
bool isUserPresetFile (const juce::File& file);

// The ".krob" files directly inside presetsFolder(), in natural order ignoring case.
juce::Array<juce::File> listUserPresets();

// The order of listUserPresets(): true when a comes before b.
bool userPresetOrder (const juce::File& a, const juce::File& b);

// Files ------------------------------------------------------------------------------------------

// The largest preset file read. Whatever is written stays within it: a preset whose file would
// be larger is not written.
inline constexpr size_t maxPresetFileBytes = 1024 * 1024;

// Empty when the file is missing, not a regular file (links are followed), too large, refused by
// the hardened XML reader, or not a KROBPRESET document.
std::optional<PresetFile> readPresetFile (const juce::File& file);

// Writes through a temporary file, so a failed write leaves an existing file as it was. False,
// with nothing written, when the file would be larger than maxPresetFileBytes.
bool writePresetFile (const juce::File& file, const PresetFile& preset);

// Rewrites a user preset's category, tags and description; name and values stay as read.
bool updatePresetFileMeta (const juce::String& name, const PresetMeta& meta);

// Saves into presetsFolder() under the sanitised name; one of SavePresetResult. On success
// savedName receives the name the preset was stored under.
int saveUserPresetFile (const PresetFile& preset, bool overwrite, juce::String& savedName);

// The new name as stored (sanitised); empty when the rename failed, in which case the old file
// is left as it was and no other preset is touched. The favourites and recent lists follow the new
// name; listsKept, when given, receives whether that change is on disk.
juce::String renameUserPresetFile (const juce::String& oldName, const juce::String& newName, bool* listsKept = nullptr);

// Moves the user preset to the trash (or deletes it when that is impossible) and drops it from
// the favourites and recent lists.
bool deleteUserPreset (const juce::String& name);
} // namespace solbrak
