#include "presets/PresetFiles.h"

#include "parameters/ParameterTable.h"
#include "presets/FileMoves.h"
#include "presets/NumberText.h"
#include "presets/PresetLists.h"
#include "presets/Trash.h"
#include "presets/UserPresetCache.h"
#include "presets/UserPresetKeys.h"
#include "readers/BoundedFile.h"
#include "readers/FileWrites.h"
#include "readers/SafeXml.h"
#include "readers/XmlEdits.h"
#include "settings/Settings.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace solbrak
{
namespace
{
using ivra::readers::WriteProblem;

constexpr const char* presetRootTag = "KROBPRESET";
constexpr const char* presetExtension = ".krob";
constexpr const char* userCategory = "User";

const juce::Identifier nameAttribute { "presetName" };
const juce::Identifier categoryAttribute { "presetCategory" };
const juce::Identifier tagsAttribute { "presetTags" };
const juce::Identifier descriptionAttribute { "presetDescription" };

// A preset is one element with 31 values and 4 meta attributes (38 parameter ids exist in all);
// child elements are allowed and ignored, so a little nesting from another writer still reads.
constexpr ivra::readers::XmlLimits presetLimits {
    maxPresetFileBytes,
    1 + 8,  // the preset element, plus a margin for ignored children
    256,    // attributes on one element
    4096,   // elements in all
};

bool isMetaAttribute (const juce::String& name)
{
    return name == nameAttribute.toString() || name == categoryAttribute.toString()
           || name == tagsAttribute.toString() || name == descriptionAttribute.toString();
}

bool isControlCharacter (juce::juce_wchar c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

// Spaces, joiners, marks of direction and other characters that draw nothing.
bool isInvisibleCharacter (juce::juce_wchar c)
{
    struct Range
    {
        juce::juce_wchar first, last;
    };
    static constexpr Range ranges[] = {
        { 0x0000, 0x0020 }, { 0x007f, 0x00a0 }, { 0x00ad, 0x00ad }, { 0x034f, 0x034f }, { 0x061c, 0x061c },
        { 0x115f, 0x1160 }, { 0x1680, 0x1680 }, { 0x17b4, 0x17b5 }, { 0x180b, 0x180f }, { 0x2000, 0x200f },
        { 0x2028, 0x202f }, { 0x205f, 0x206f }, { 0x2800, 0x2800 }, { 0x3000, 0x3000 }, { 0x3164, 0x3164 },
        { 0xfe00, 0xfe0f }, { 0xfeff, 0xfeff }, { 0xffa0, 0xffa0 }, { 0xfff9, 0xfffb }, { 0x1d173, 0x1d17a },
        { 0xe0000, 0xe0fff },
    };
    return std::any_of (std::begin (ranges), std::end (ranges), [c] (const Range& r) { return c >= r.first && c <= r.last; });
}

// The longest file name, in bytes, that the file systems presets are kept on take.
constexpr int maxFileNameBytes = 255;

// Whether a preset of this (sanitised) name fits a file name.
bool fitsFileName (const juce::String& name)
{
    return (int) name.getNumBytesAsUTF8() + (int) std::char_traits<char>::length (presetExtension) <= maxFileNameBytes;
}

juce::String withoutControlCharacters (const juce::String& text)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8() + 1);
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (! isControlCharacter (c))
            result += juce::String::charToString (c);
    }
    return result;
}

// A value attribute holds a plain number; anything else is dropped on reading.
bool isNumberText (const juce::String& trimmed)
{
    return trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789.-+eE") && trimmed.containsAnyOf ("0123456789");
}

juce::String categoryOrDefault (const juce::String& category)
{
    const auto trimmed = category.trim();
    return trimmed.isEmpty() ? juce::String (userCategory) : trimmed;
}


// The parameter's identifier, made once: making one takes JUCE's string pool lock, which the
// preset cache's thread would otherwise take for every value of thousands of files while the
// message thread takes it for every colour it paints.
const juce::Identifier& identifierOf (const ParameterInfo& parameter)
{
    static const auto identifiers = []
    {
        std::vector<juce::Identifier> made;
        for (const auto& p : parameterTable)
            made.emplace_back (p.id);
        return made;
    }();
    return identifiers[(size_t) (&parameter - parameterTable)];
}

std::optional<PresetFile> readPresetBytes (const juce::MemoryBlock& data, const juce::String& fileName)
{
    const auto root = ivra::readers::readXml (data.getData(), data.getSize(), presetLimits);
    if (! root.has_value() || ! root->tag.equalsIgnoreCase (presetRootTag))
        return std::nullopt;

    auto textOf = [&root] (const juce::Identifier& name)
    {
        const auto* value = root->findAttribute (name.toString().toRawUTF8());
        return value != nullptr ? *value : juce::String();
    };

    PresetFile preset;
    const auto* name = root->findAttribute (nameAttribute.toString().toRawUTF8());
    preset.name = boundedPresetName (name != nullptr ? *name : fileName);
    const auto category = textOf (categoryAttribute);
    preset.meta.category = category.trim().isEmpty() ? juce::String (userCategory) : category;
    preset.meta.tags = parsePresetTags (textOf (tagsAttribute));
    preset.meta.description = textOf (descriptionAttribute);

    // Only the parameters' own ids are looked up: a name from the file never becomes an
    // identifier, which would keep it for the life of the process at a cost that grows with
    // every new name.
    for (const auto& attribute : root->attributes)
    {
        if (const auto* parameter = findParameter (attribute.name.toRawUTF8()))
        {
            if (const auto valueText = attribute.value.trim(); isNumberText (valueText))
                preset.values.set (identifierOf (*parameter), readLeadingNumber (valueText));
        }
        else if (! isMetaAttribute (attribute.name))
        {
            preset.otherValues.emplace_back (attribute.name, attribute.value);
        }
    }

    return preset;
}

std::optional<PresetFile> readPresetAt (const std::string& path, const juce::String& fileName)
{
    if (path.empty())
        return std::nullopt;
    const auto data = ivra::readers::readRegularFile (path, maxPresetFileBytes);
    if (! data.has_value())
        return std::nullopt;
    return readPresetBytes (*data, fileName);
}

WriteProblem writePresetAt (const std::string& path, const PresetFile& preset)
{
    juce::XmlElement root (presetRootTag);

    for (const auto& value : preset.values)
    {
        const auto id = value.name.toString();
        if (isNonPresetParameter (id) || isMetaAttribute (id) || ! juce::XmlElement::isValidXmlName (id))
            continue;
        root.setAttribute (value.name, static_cast<double> (value.value));
    }

    for (const auto& [id, text] : preset.otherValues)
        if (findParameter (id.toRawUTF8()) == nullptr && ! isMetaAttribute (id) && juce::XmlElement::isValidXmlName (id))
            root.setAttribute (id, text);

    root.setAttribute (nameAttribute, preset.name.trim());
    root.setAttribute (categoryAttribute, categoryOrDefault (preset.meta.category));
    root.setAttribute (tagsAttribute, preset.meta.tags.joinIntoString (", "));
    root.setAttribute (descriptionAttribute, preset.meta.description.trim());

    // The text is made in memory first: the writer spends up to ten bytes on a character, and a
    // file the reader would refuse must never replace one it reads.
    juce::MemoryOutputStream text;
    root.writeTo (text, {});
    if (text.getDataSize() > maxPresetFileBytes)
        return WriteProblem::tooLarge;

    return ivra::readers::replaceFileContent (path, text.getData(), text.getDataSize());
}

PresetChange failed (PresetProblem problem, WriteProblem writeProblem = WriteProblem::none)
{
    PresetChange change;
    change.problem = problem;
    change.writeProblem = writeProblem;
    return change;
}

// Sets attributes of a preset file's root element in place and leaves every other byte as it
// was, so that what a later version wrote there survives this version's changes.
PresetChange rewriteAttributes (const std::string& path, const juce::MemoryBlock& original,
                                const std::vector<ivra::readers::XmlAttributeValue>& values)
{
    if (! readPresetBytes (original, {}).has_value())
        return failed (PresetProblem::unreadable);

    const auto edit = ivra::readers::withRootAttributes (original.getData(), original.getSize(), presetLimits, values);
    if (edit.problem == ivra::readers::XmlEditProblem::tooLarge)
        return failed (PresetProblem::notWritten, WriteProblem::tooLarge);
    if (edit.problem != ivra::readers::XmlEditProblem::none)
        return failed (PresetProblem::unreadable);

    if (const auto problem = ivra::readers::replaceFileContent (path, edit.document.data(), edit.document.size());
        problem != WriteProblem::none)
        return failed (PresetProblem::notWritten, problem);
    return {};
}

std::atomic<void (*) (RenameStep)> renameStepHook { nullptr };

void atRenameStep (RenameStep step)
{
    if (const auto hook = renameStepHook.load())
        hook (step);
}

// The keys the lists may hold a user preset under: its file's, and the name an earlier version
// stored where that is another.
juce::StringArray keysOf (const UserPresetFile& file)
{
    juce::StringArray keys { userPresetKey (file) };
    keys.addIfNotAlreadyThere (presetListKey (true, file.name));
    return keys;
}

// The presets folder, made when it is missing (with its parents); why not, when it cannot be.
WriteProblem makePresetsFolder()
{
    const auto folder = presetsFolder();
    if (folder.isDirectory())
        return WriteProblem::none;
    folder.getParentDirectory().createDirectory();
    if (::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0 || folder.isDirectory())
        return WriteProblem::none;
    // Something that is no folder stands where it belongs: there is no presets folder.
    return ivra::readers::writeProblemFromErrno (errno == EEXIST ? ENOTDIR : errno);
}
} // namespace

bool isNonPresetParameter (const juce::String& parameterId)
{
    const auto* info = findParameter (parameterId.toRawUTF8());
    return info != nullptr && ! info->storedInPresets;
}

juce::String presetListKey (bool user, const juce::String& name)
{
    return (user ? "U:" : "F:") + name;
}

juce::String sanitisePresetName (const juce::String& name)
{
    // Line breaks and other control characters are legal in some file systems' names but split
    // the line-based preset lists, so they never reach a file name. The name is never cut: one too
    // long for a file name is refused where it would be written.
    auto result = withoutControlCharacters (name).trim().removeCharacters ("\"#@,;:<>*^|?\\/").trim();

    // A name no one can see (no-break or zero-width spaces alone, say) is as good as none.
    bool visible = false;
    for (auto p = result.getCharPointer(); ! visible && ! p.isEmpty();)
        visible = ! isInvisibleCharacter (p.getAndAdvance());
    if (! visible)
        return {};

    while (result.isNotEmpty() && result.endsWithChar ('.'))
        result = result.dropLastCharacters (1).trimEnd();

    static const juce::StringArray deviceNames { "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                                 "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                                 "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };
    if (deviceNames.contains (result, true))
        return {};

    return result;
}

juce::String boundedPresetName (const juce::String& name)
{
    return name.length() > maxPresetNameChars ? name.substring (0, maxPresetNameChars) : name;
}

juce::StringArray parsePresetTags (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, ",;", "\"");

    juce::StringArray tags;
    for (const auto& token : tokens)
    {
        const auto tag = token.trim().trimCharactersAtStart ("#").trim().toLowerCase();
        if (tag.isNotEmpty() && ! tags.contains (tag))
            tags.add (tag);
    }
    return tags;
}

juce::File presetsFolder()
{
    return ivra::settings::settingsFolder().getChildFile ("Presets");
}

juce::File presetFileFor (const juce::String& name)
{
    // Names also arrive from host projects and other outside sources: whatever they hold, the
    // path must stay directly inside the presets folder.
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\"))
        return {};

    const auto folder = presetsFolder();
    const auto fileName = name + presetExtension;
    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + fileName);

    if (file.getParentDirectory() != folder || file.getFileName() != fileName)
        return {};

    return file;
}

bool isUserPresetFile (const juce::File& file)
{
    return file.getFullPathName().isNotEmpty() && file.hasFileExtension (presetExtension)
           && file.getParentDirectory() == presetsFolder();
}

std::optional<PresetFile> readPresetData (const juce::MemoryBlock& data, const juce::String& fileName)
{
    return readPresetBytes (data, fileName);
}

juce::uint64 presetHashWithoutName (const juce::MemoryBlock& data)
{
    const auto edit = ivra::readers::withRootAttributes (data.getData(), data.getSize(), presetLimits, { { nameAttribute.toString(), {} } });
    const auto* bytes = edit.problem == ivra::readers::XmlEditProblem::none ? edit.document.data() : static_cast<const char*> (data.getData());
    const auto size = edit.problem == ivra::readers::XmlEditProblem::none ? edit.document.size() : data.getSize();
    juce::uint64 hash = 14695981039346656037ull; // FNV-1a
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ (unsigned char) bytes[i]) * 1099511628211ull;
    return hash;
}

std::optional<PresetFile> readPresetFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return std::nullopt;
    return readPresetAt (file.getFullPathName().toStdString(), file.getFileNameWithoutExtension());
}

std::optional<PresetFile> readPresetFile (const UserPresetFile& file)
{
    return readPresetAt (file.path, file.name);
}

bool writePresetFile (const juce::File& file, const PresetFile& preset)
{
    if (file.getFullPathName().isEmpty())
        return false;
    const auto path = file.getFullPathName().toStdString();
    if (writePresetAt (path, preset) != WriteProblem::none)
        return false;
    // A file saved from a dialog into the presets folder is a user preset like any other.
    if (isUserPresetFile (file))
        userPresetFileChanged ({ presetNameOfFileName (file.getFileNameWithoutExtension().toStdString()), path });
    return true;
}

PresetChange updatePresetFileMeta (const juce::String& name, const PresetMeta& meta)
{
    const auto found = findUserPreset (name);
    if (! found.has_value())
        return failed (PresetProblem::missing);
    const auto original = ivra::readers::readRegularFile (found->path, maxPresetFileBytes);
    if (! original.has_value())
        return failed (PresetProblem::unreadable);

    const auto tags = parsePresetTags (meta.tags.joinIntoString (","));
    auto change = rewriteAttributes (found->path, *original,
                                     { { categoryAttribute.toString(), categoryOrDefault (meta.category) },
                                       { tagsAttribute.toString(), tags.joinIntoString (", ") },
                                       { descriptionAttribute.toString(), meta.description.trim() } });
    change.name = found->name;
    if (change.done())
        userPresetFileChanged (*found);
    return change;
}

int saveUserPresetFile (const PresetFile& preset, bool overwrite, juce::String& savedName, WriteProblem* why)
{
    auto tell = [why] (WriteProblem problem)
    {
        if (why != nullptr)
            *why = problem;
        return presetWriteFailed;
    };

    auto existing = findUserPreset (preset.name);
    if (! existing.has_value())
    {
        const auto name = sanitisePresetName (preset.name);
        const auto file = presetFileFor (name);
        if (name.isEmpty() || file == juce::File())
            return presetNameUnusable;
        if (! fitsFileName (name))
            return tell (WriteProblem::nameTooLong);
        existing = findUserPreset (name);
        if (! existing.has_value())
        {
            if (const auto made = makePresetsFolder(); made != WriteProblem::none)
                return tell (made);
            // Whatever stands at the name and is no preset (a folder, say) is never replaced.
            const auto path = file.getFullPathName().toStdString();
            struct stat info {};
            if (::lstat (path.c_str(), &info) == 0)
                return tell (WriteProblem::failed);
            existing = UserPresetFile { name, path };
            overwrite = true;
        }
    }

    if (! overwrite)
        return presetExists;

    auto copy = preset;
    copy.name = existing->name;
    const auto folder = presetsFolder().getFullPathName().toStdString();
    const auto entriesBefore = folderEntries (folder);
    if (const auto problem = writePresetAt (existing->path, copy); problem != WriteProblem::none)
        return tell (problem);

    userPresetFileChanged (*existing);
    // Where the file system ignores case, the preset it replaced under another spelling now has
    // this one: its star and recent entry go with it.
    const auto fileName = existing->path.substr (existing->path.rfind ('/') + 1);
    if (const auto replaced = spellingReplaced (fileName, entriesBefore, folderEntries (folder)); ! replaced.empty())
    {
        const auto stem = replaced.substr (0, replaced.size() - std::string_view (presetExtension).size());
        userPresetFileChanged ({ presetNameOfFileName (stem), folder + "/" + replaced });
        for (const auto* list : { favouritesKey, recentPresetsKey })
            replacePresetKey (list, userPresetKey ({ presetNameOfFileName (stem), folder + "/" + replaced }), presetListKey (true, existing->name));
    }
    savedName = existing->name;
    return presetSaved;
}

WriteProblem saveOverUserPresetFile (const UserPresetFile& file, const PresetFile& preset)
{
    auto copy = preset;
    copy.name = file.name;
    const auto problem = writePresetAt (file.path, copy);
    if (problem == WriteProblem::none)
        userPresetFileChanged (file);
    return problem;
}

void setPresetRenameHook (void (*atStep) (RenameStep))
{
    renameStepHook.store (atStep);
}

PresetChange renameUserPresetFile (const juce::String& oldName, const juce::String& newName)
{
    const auto target = sanitisePresetName (newName);
    const auto newFile = presetFileFor (target);
    if (target.isEmpty() || newFile == juce::File())
        return failed (PresetProblem::nameUnusable);
    if (! fitsFileName (target))
        return failed (PresetProblem::notWritten, WriteProblem::nameTooLong);

    const auto old = findUserPreset (oldName);
    if (! old.has_value())
        return failed (PresetProblem::missing);

    // Another preset's file is never replaced. Only the same file under another spelling (a
    // change of letter case where the file system ignores case) counts as free.
    if (const auto taken = findUserPreset (target); taken.has_value() && ! isSameFile (taken->path, old->path))
        return failed (PresetProblem::nameTaken);

    const auto original = ivra::readers::readRegularFile (old->path, maxPresetFileBytes);
    if (! original.has_value())
        return failed (PresetProblem::unreadable);

    // The lists name the preset both ways before its file moves and lose the old name only after,
    // so that whenever a kill cuts the rename short, they still name the file by the name it has.
    const auto oldKeys = keysOf (*old);
    const auto newKey = presetListKey (true, target);
    bool addedTo[2] {};
    const char* const lists[2] { favouritesKey, recentPresetsKey };
    WriteProblem listsProblem = WriteProblem::none;
    for (int i = 0; i < 2; ++i)
        for (const auto& oldKey : oldKeys)
        {
            bool added = false;
            if (const auto problem = addPresetKeyBeside (lists[i], oldKey, newKey, added); listsProblem == WriteProblem::none)
                listsProblem = problem;
            addedTo[i] = addedTo[i] || added;
        }
    const auto takeBack = [&]
    {
        for (int i = 0; i < 2; ++i)
            if (addedTo[i])
                replacePresetKey (lists[i], newKey, {});
    };

    atRenameStep (RenameStep::listsNameBoth);

    auto change = rewriteAttributes (old->path, *original, { { nameAttribute.toString(), target } });
    if (! change.done())
    {
        takeBack();
        return change;
    }
    atRenameStep (RenameStep::nameInsideChanged);

    const auto newPath = newFile.getFullPathName().toStdString();
    if (const int error = moveFileWithoutReplacing (old->path, newPath); error != 0)
    {
        takeBack();
        auto refused = error == EEXIST   ? failed (PresetProblem::nameTaken)
                       : error == ENOENT ? failed (PresetProblem::missing)
                                         : failed (PresetProblem::notWritten, ivra::readers::writeProblemFromErrno (error));
        // The old file must not keep a name it does not carry: its bytes go back, and are read
        // back to see that they did.
        if (error != ENOENT)
        {
            const auto restored = ivra::readers::replaceFileContent (old->path, original->getData(), original->getSize());
            const auto now = ivra::readers::readRegularFile (old->path, maxPresetFileBytes);
            refused.oldNameNotRestored = restored != WriteProblem::none || ! now.has_value() || *now != *original;
        }
        return refused;
    }

    atRenameStep (RenameStep::fileMoved);
    userPresetFileChanged (*old);
    userPresetFileChanged ({ target, newPath });
    for (const auto* list : lists)
        for (const auto& oldKey : oldKeys)
        {
            // Where the new name was there already, the old one simply goes.
            const auto problem = replacePresetKey (list, oldKey, newKey);
            if (listsProblem == WriteProblem::none)
                listsProblem = problem;
        }
    change.name = target;
    change.listsProblem = listsProblem;
    return change;
}

PresetChange deleteUserPreset (const juce::String& name, bool forGood)
{
    const auto found = findUserPreset (name);
    if (! found.has_value())
        return failed (PresetProblem::missing);

    if (forGood)
    {
        if (::unlink (found->path.c_str()) != 0)
            return failed (errno == ENOENT ? PresetProblem::missing : PresetProblem::notWritten, ivra::readers::writeProblemFromErrno (errno));
    }
    else if (const auto trashed = moveFileToTrash (found->path); trashed != TrashProblem::none)
    {
        if (trashed == TrashProblem::fileGone)
            return failed (PresetProblem::missing);
        // A folder the file may not leave keeps it from any trash: that is the reason to tell.
        const auto folder = found->path.substr (0, found->path.find_last_of ('/'));
        if (::access (folder.c_str(), W_OK) != 0 && (errno == EROFS || errno == EACCES))
            return failed (PresetProblem::notWritten, ivra::readers::writeProblemFromErrno (errno));
        auto change = failed (PresetProblem::notTrashed);
        change.name = found->name;
        change.trashProblem = trashed;
        return change;
    }

    userPresetFileChanged (*found);
    PresetChange change;
    change.name = found->name;
    for (const auto* list : { favouritesKey, recentPresetsKey })
        for (const auto& key : keysOf (*found))
            if (const auto problem = replacePresetKey (list, key, {}); change.listsKept())
                change.listsProblem = problem;
    return change;
}
} // namespace solbrak
