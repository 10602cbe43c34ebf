#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The user presets as the presets folder holds them. A file's name is what the file system holds:
// bytes that need not be UTF-8 (a pack unpacked with unzip from an archive made on another system,
// files copied from a FAT or SMB mount with a Latin-1 charset). A preset's name is always text
// that the lists, a host's project and the messages carry whole, and it leads back to its file.
namespace solbrak
{
struct UserPresetFile
{
    juce::String name; // the preset's name: its file's name less ".krob", readable
    std::string path;  // the file's path, its name's bytes as the file system holds them
};

// A name's UTF-8 bytes: the file name this version gives it, less ".krob".
inline std::string utf8Bytes (const juce::String& text) { return std::string (text.toRawUTF8(), text.getNumBytesAsUTF8()); }

// The name of the preset in a file named with these bytes followed by ".krob":
// - UTF-8: the text itself.
// - Bytes that JUCE's text keeps whole and that its XML writer and our reader carry through a
//   project or a list exactly (a surrogate's bytes, a character past U+10FFFF in the form JUCE
//   writes it): the bytes as they are, the name earlier versions gave such a preset, so that what
//   they stored for it in projects and lists still finds it.
// - Anything else: every byte read as windows-1252, the reading web browsers give text labelled
//   Latin-1 (ISO 8859-1's characters, and the printable ones Windows puts at 0x80 to 0x9F; 0x81,
//   0x8d, 0x8f, 0x90 and 0x9d stay the control characters ISO 8859-1 has there). One byte is one
//   character, so no two such files read alike.
juce::String presetNameOfFileName (const std::string& stem);

// The user presets directly inside presetsFolder(), in natural order of their names ignoring case.
// Every entry whose name ends in ".krob" and that is no folder (links followed) is one; a folder
// that cannot be read holds none. Where a name read as windows-1252 is one that a file's own name
// already has, the file whose name says it keeps it and the other is listed with " (2)", " (3)"
// and so on added, the first that is free, taken in the order of the files' bytes: every preset
// has a name of its own, and the same folder always gives the same names. The first listing of a
// folder in a process removes what writes cut short left in it, once it is older than any write
// can take (ivra::readers::staleTemporaryFileSeconds): the hidden temporary files of this
// version's writer, and, moved to the trash rather than deleted, those of earlier versions' writer
// ("<name>_temp<hex>.krob", which were listed as presets) where nothing but such a leftover can be
// meant.
std::vector<UserPresetFile> listUserPresets();

// Asked between the entries of a listing and through its sort; true: the listing gives up.
using ListingStop = std::function<bool()>;

// The same, unless stop asked it to give up: then nothing. A folder on a slow disk or network
// share takes a call to the disk every few hundred entries, so a stop is heard within about one.
std::optional<std::vector<UserPresetFile>> listUserPresets (const ListingStop& stop);

// The order of listUserPresets(): true when a comes before b.
bool userPresetOrder (const UserPresetFile& a, const UserPresetFile& b);

// The user preset listUserPresets() lists under this name; names that earlier versions gave a
// preset (its file's bytes) lead to it as well. Empty when there is none.
std::optional<UserPresetFile> findUserPreset (const juce::String& name);

// For tests and benchmarks that play a slow disk: a pause before each entry of a listing of the
// presets folder is read. Zero: none.
void setFolderReadPause (std::chrono::microseconds perEntry);
} // namespace solbrak
