#include "presets/PresetFiles.h"

#include "parameters/ParameterTable.h"
#include "presets/FileMoves.h"
#include "presets/NumberText.h"
#include "presets/PresetLists.h"
#include "presets/Trash.h"
#include "presets/UserPresetCache.h"
#include "readers/BoundedFile.h"
#include "readers/FileWrites.h"
#include "readers/SafeXml.h"
#include "settings/Settings.h"

#include <algorithm>

namespace solbrak
{
namespace
{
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
    // the line-based preset lists, so they never reach a file name.
    auto result = juce::File::createLegalFileName (withoutControlCharacters (name).trim()).trim();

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

juce::Array<juce::File> listUserPresets()
{
    const auto folder = presetsFolder();
    if (! folder.isDirectory())
        return {};

    auto files = folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + presetExtension);
    std::sort (files.begin(), files.end(), userPresetOrder);
    return files;
}

bool userPresetOrder (const juce::File& a, const juce::File& b)
{
    const auto order = a.getFileName().compareNatural (b.getFileName());
    return order != 0 ? order < 0 : a.getFileName() < b.getFileName();
}

std::optional<PresetFile> readPresetFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return std::nullopt;

    const auto data = ivra::readers::readRegularFile (file, maxPresetFileBytes);
    if (! data.has_value())
        return std::nullopt;

    const auto root = ivra::readers::readXml (data->getData(), data->getSize(), presetLimits);
    if (! root.has_value() || ! root->tag.equalsIgnoreCase (presetRootTag))
        return std::nullopt;

    auto textOf = [&root] (const juce::Identifier& name)
    {
        const auto* value = root->findAttribute (name.toString().toRawUTF8());
        return value != nullptr ? *value : juce::String();
    };

    PresetFile preset;
    const auto* name = root->findAttribute (nameAttribute.toString().toRawUTF8());
    preset.name = boundedPresetName (name != nullptr ? *name : file.getFileNameWithoutExtension());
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
                preset.values.set (juce::Identifier (parameter->id), readLeadingNumber (valueText));
        }
        else if (! isMetaAttribute (attribute.name))
        {
            preset.otherValues.emplace_back (attribute.name, attribute.value);
        }
    }

    return preset;
}

bool writePresetFile (const juce::File& file, const PresetFile& preset)
{
    if (file.getFullPathName().isEmpty())
        return false;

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
        return false;

    const bool written = ivra::readers::replaceFileContent (file, text.getData(), text.getDataSize()) == ivra::readers::WriteProblem::none;
    if (written && isUserPresetFile (file))
        userPresetFileChanged (file);
    return written;
}

bool updatePresetFileMeta (const juce::String& name, const PresetMeta& meta)
{
    const auto file = presetFileFor (name);
    auto preset = readPresetFile (file);
    if (! preset.has_value())
        return false;

    preset->meta = meta;
    preset->meta.tags = parsePresetTags (meta.tags.joinIntoString (","));
    return writePresetFile (file, *preset);
}

int saveUserPresetFile (const PresetFile& preset, bool overwrite, juce::String& savedName)
{
    const auto name = sanitisePresetName (preset.name);
    const auto file = presetFileFor (name);
    if (name.isEmpty() || file == juce::File())
        return presetNameUnusable;

    if (! presetsFolder().createDirectory())
        return presetWriteFailed;

    if (file.exists() && ! overwrite)
        return presetExists;

    auto copy = preset;
    copy.name = name;
    if (! writePresetFile (file, copy))
        return presetWriteFailed;

    savedName = name;
    return presetSaved;
}

juce::String renameUserPresetFile (const juce::String& oldName, const juce::String& newName, bool* listsKept)
{
    const auto target = sanitisePresetName (newName);
    const auto oldFile = presetFileFor (oldName);
    if (target.isEmpty() || ! oldFile.existsAsFile())
        return {};

    const auto newFile = presetFileFor (target);
    if (newFile == juce::File())
        return {};

    // Another preset's file is never replaced. Only the same file under another spelling (a
    // change of letter case where the file system ignores case) counts as free.
    if ((newFile.exists() || newFile.isSymbolicLink()) && ! isSameFile (oldFile, newFile))
        return {};

    auto preset = readPresetFile (oldFile);
    if (! preset.has_value())
        return {};

    const auto original = ivra::readers::readRegularFile (oldFile, maxPresetFileBytes);
    if (! original.has_value())
        return {};

    preset->name = target;
    if (! writePresetFile (oldFile, *preset))
        return {};

    if (! moveFileWithoutReplacing (oldFile, newFile))
    {
        // The old file must not keep a name it does not carry.
        ivra::readers::replaceFileContent (oldFile, original->getData(), original->getSize());
        return {};
    }

    userPresetFileChanged (oldFile);
    userPresetFileChanged (newFile);
    const auto oldKey = presetListKey (true, oldName);
    const auto newKey = presetListKey (true, target);
    const bool favouritesKept = replacePresetKey (favouritesKey, oldKey, newKey);
    const bool recentKept = replacePresetKey (recentPresetsKey, oldKey, newKey);
    if (listsKept != nullptr)
        *listsKept = favouritesKept && recentKept;
    return target;
}

bool deleteUserPreset (const juce::String& name)
{
    const auto file = presetFileFor (name);
    if (name.isEmpty() || ! file.existsAsFile())
        return false;

    if (! moveFileToTrash (file) && ! file.deleteFile())
        return false;

    userPresetFileChanged (file);
    const auto key = presetListKey (true, name);
    replacePresetKey (favouritesKey, key, {});
    replacePresetKey (recentPresetsKey, key, {});
    return true;
}
} // namespace solbrak
