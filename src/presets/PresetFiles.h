#pragma once

#include "presets/PresetFolder.h"
#include "presets/Trash.h"
#include "readers/FileWrites.h"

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
    presetWriteFailed = 3,   // creating the folder or writing the file failed
    // SAVE over the loaded preset only:
    presetChangedElsewhere = 4, // the file at its name is no longer the one loaded or last saved
    presetGoneElsewhere = 5     // the file is no longer in the presets folder
};

// Why a change to a user preset did not happen.
enum class PresetProblem
{
    none,
    nameUnusable, // nothing usable as a file name remains of the new name
    nameTaken,    // another preset has the new name
    missing,      // there is no user preset of that name (any more)
    unreadable,   // its file is none the reader takes
    notWritten,   // the file system refused the change; writeProblem says why
    notTrashed    // a delete the trash could not take, so nothing was deleted; trashProblem says why
};

// What a change to a user preset came to. A change that did not happen left the file and the
// lists as they were.
struct PresetChange
{
    PresetProblem problem = PresetProblem::none;
    ivra::readers::WriteProblem writeProblem = ivra::readers::WriteProblem::none;
    juce::String name;     // the preset's name afterwards (after a rename, the new one)
    // Why the favourites and recent lists did not follow the change on disk; none when they did.
    ivra::readers::WriteProblem listsProblem = ivra::readers::WriteProblem::none;
    TrashProblem trashProblem = TrashProblem::none;
    // A rename that did not happen could not set the name inside the file back to the old one.
    bool oldNameNotRestored = false;

    bool done() const noexcept { return problem == PresetProblem::none; }
    bool listsKept() const noexcept { return listsProblem == ivra::readers::WriteProblem::none; }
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

// The file a user preset with this name is written to when it is new, directly inside
// presetsFolder(); a preset that exists is found with findUserPreset, whatever its file's name.
// A name that could reach anywhere else (path separators, "." or "..", empty) gives the empty
// File, which every caller treats as a missing preset.
juce::File presetFileFor (const juce::String& name);

// A ".krob" file (any case) directly inside presetsFolder().
bool isUserPresetFile (const juce::File& file);

// listUserPresets and findUserPreset are in PresetFolder.h.

// Files ------------------------------------------------------------------------------------------

// The largest preset file read. Whatever is written stays within it: a preset whose file would
// be larger is not written.
inline constexpr size_t maxPresetFileBytes = 1024 * 1024;

// Empty when the file is missing, not a regular file (links are followed), too large, refused by
// the hardened XML reader, or not a KROBPRESET document. A preset file without a name of its own
// takes its file's (for a user preset, the name it is listed under).
std::optional<PresetFile> readPresetFile (const juce::File& file);
std::optional<PresetFile> readPresetFile (const UserPresetFile& file);

// The preset in bytes read from a file, as readPresetFile reads it; and a hash of the bytes with
// the preset's own name set aside, which a rename by this version leaves as it was.
std::optional<PresetFile> readPresetData (const juce::MemoryBlock& data, const juce::String& fileName);
juce::uint64 presetHashWithoutName (const juce::MemoryBlock& data);

// Writes through a temporary file, so a failed write leaves an existing file as it was. False,
// with nothing written, when the file would be larger than maxPresetFileBytes.
bool writePresetFile (const juce::File& file, const PresetFile& preset);

// Sets a user preset's category, tags and description in its file and changes nothing else in it:
// what a later version put there (child elements, texts, values that are no plain numbers,
// attributes of its own) stays as it was written.
PresetChange updatePresetFileMeta (const juce::String& name, const PresetMeta& meta);

// Saves into presetsFolder(); one of SavePresetResult. A preset that exists under exactly this
// name, or else under the name sanitised, is the one saved over (its file keeps its name, UTF-8 or
// not); a new one is stored under the sanitised name. On success savedName receives the name the
// preset is stored under; on presetWriteFailed, why (when given) receives the reason.
int saveUserPresetFile (const PresetFile& preset, bool overwrite, juce::String& savedName,
                        ivra::readers::WriteProblem* why = nullptr);

// Writes the preset over the user preset file at file.path, under the name it is listed under
// (file.name), whatever name the preset had.
ivra::readers::WriteProblem saveOverUserPresetFile (const UserPresetFile& file, const PresetFile& preset);

// Gives a user preset the new name, sanitised: its file is moved to a file of that name (UTF-8,
// whatever the old file's name was) and the name inside it changes, and nothing else in it. A
// rename that does not happen leaves the old file as it was and touches no other preset. The
// favourites and recent lists follow the new name; listsProblem says why that is not on disk.
PresetChange renameUserPresetFile (const juce::String& oldName, const juce::String& newName);

// For tests: runs at these steps of every rename, so that a test can cut one short there (a second
// process kills itself). Null: nothing runs.
enum class RenameStep
{
    listsNameBoth,     // the favourites and recent lists name the preset by both names
    nameInsideChanged, // the file holds the new name
    fileMoved          // the file has the new name; the lists still name both
};
void setPresetRenameHook (void (*atStep) (RenameStep));

// Moves the user preset to the trash, or with forGood (which only the user's own say may give)
// deletes it, and drops it from the favourites and recent lists; listsProblem says why that is not
// on disk. A preset the trash cannot take stays where it is (notTrashed).
PresetChange deleteUserPreset (const juce::String& name, bool forGood = false);
} // namespace solbrak
