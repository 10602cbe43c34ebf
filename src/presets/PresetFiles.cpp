#include "presets/PresetFiles.h"

#include "parameters/ParameterTable.h"
#include "presets/FileMoves.h"
#include "presets/NumberText.h"
#include "presets/PresetLists.h"
#include "presets/Trash.h"
#include "settings/Settings.h"

#include <algorithm>
#include <cstring>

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

// A preset file is a couple of kilobytes; anything far larger is not one, and is not read
// into memory.
constexpr juce::int64 maxPresetFileBytes = 1024 * 1024;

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

// A numeric character reference must name a Unicode character. JUCE's parser takes any 32-bit
// value and writes it out as malformed UTF-8, which later string operations overrun. The value
// is worked out here exactly as that parser does, so no reference it would decode slips through.
bool hasIllegalCharacterReference (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        if (p.getAndAdvance() != '&' || *p != '#')
            continue;

        auto q = p + 1;
        juce::int64 code = 0;

        if (*q == 'x' || *q == 'X')
        {
            ++q;
            for (int digits = 0; *q != ';'; ++q)
            {
                const auto value = juce::CharacterFunctions::getHexDigitValue (*q);
                if (value < 0 || ++digits > 8)
                    break;
                code = (code << 4) | value;
            }
        }
        else if (*q >= '0' && *q <= '9')
        {
            for (int chars = 0; *q != 0 && *q != ';' && ++chars <= 12; ++q)
                code = code * 10 + ((juce::int64) *q - '0');
        }
        else
        {
            continue;
        }

        const auto c = static_cast<juce::uint32> (static_cast<juce::uint64> (code)); // as the parser truncates it
        if (c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            return true;
    }
    return false;
}

juce::String categoryOrDefault (const juce::String& category)
{
    const auto trimmed = category.trim();
    return trimmed.isEmpty() ? juce::String (userCategory) : trimmed;
}

// The file's text, when it is text JUCE's XML parser can be trusted with.
std::optional<juce::String> readPresetText (const juce::File& file)
{
    if (file.getSize() > maxPresetFileBytes)
        return std::nullopt;

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return std::nullopt;

    // XML text never holds a NUL character. JUCE's parser treats one as the end of the text
    // yet may step past it, so such a file is refused before it gets there.
    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    const auto size = data.getSize();
    const bool utf16 = size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
                                     || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes));
    for (size_t i = utf16 ? 2 : 0; i < size; i += utf16 ? 2 : 1)
        if (bytes[i] == 0 && (! utf16 || (i + 1 < size && bytes[i + 1] == 0)))
            return std::nullopt;

    const auto decoded = juce::String::createStringFromData (data.getData(), (int) size);

    // JUCE accepts over-long UTF-8 forms but counts their length as if they were written the
    // short way, so it later copies too few or too many bytes. Such text is not valid UTF-8.
    // (toUTF32 may move the string's own buffer, so the canonical copy is made first.)
    const juce::String canonical (decoded.toUTF32());
    if (std::strcmp (canonical.toRawUTF8(), decoded.toRawUTF8()) != 0)
        return std::nullopt;

    // A preset never has a document type. JUCE's parser would follow one to other files and
    // expand its entities without limit.
    if (decoded.containsIgnoreCase ("<!DOCTYPE") || hasIllegalCharacterReference (decoded))
        return std::nullopt;

    // The parser also steps one character past a character reference that runs to the end of
    // the text; a closing line feed gives it that character.
    return decoded + "\n";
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
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        const auto order = a.getFileName().compareNatural (b.getFileName());
        return order != 0 ? order < 0 : a.getFileName() < b.getFileName();
    });
    return files;
}

std::optional<PresetFile> readPresetFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.exists() || file.isDirectory())
        return std::nullopt;

    const auto text = readPresetText (file);
    if (! text.has_value())
        return std::nullopt;

    // Everything a preset holds is in the root element's attributes. Reading only that element
    // keeps the parser from recursing through nested content, which a crafted file can make
    // deep enough to exhaust the stack.
    juce::XmlDocument document (*text);
    const auto root = document.getDocumentElement (true);
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (presetRootTag))
        return std::nullopt;

    PresetFile preset;
    preset.name = root->hasAttribute (nameAttribute.toString()) ? root->getStringAttribute (nameAttribute)
                                                                : file.getFileNameWithoutExtension();
    const auto category = root->getStringAttribute (categoryAttribute);
    preset.meta.category = category.trim().isEmpty() ? juce::String (userCategory) : category;
    preset.meta.tags = parsePresetTags (root->getStringAttribute (tagsAttribute));
    preset.meta.description = root->getStringAttribute (descriptionAttribute);

    for (int i = 0; i < root->getNumAttributes(); ++i)
    {
        const auto attributeName = root->getAttributeName (i);
        if (attributeName.isEmpty() || isMetaAttribute (attributeName))
            continue;

        const auto valueText = root->getAttributeValue (i).trim();
        if (isNumberText (valueText))
            preset.values.set (juce::Identifier (attributeName), readLeadingNumber (valueText));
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

    root.setAttribute (nameAttribute, preset.name.trim());
    root.setAttribute (categoryAttribute, categoryOrDefault (preset.meta.category));
    root.setAttribute (tagsAttribute, preset.meta.tags.joinIntoString (", "));
    root.setAttribute (descriptionAttribute, preset.meta.description.trim());

    return root.writeTo (file);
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

juce::String renameUserPresetFile (const juce::String& oldName, const juce::String& newName)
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

    juce::MemoryBlock original;
    if (! oldFile.loadFileAsData (original))
        return {};

    preset->name = target;
    if (! writePresetFile (oldFile, *preset))
        return {};

    if (! moveFileWithoutReplacing (oldFile, newFile))
    {
        // The old file must not keep a name it does not carry.
        oldFile.replaceWithData (original.getData(), original.getSize());
        return {};
    }

    const auto oldKey = presetListKey (true, oldName);
    const auto newKey = presetListKey (true, target);
    replacePresetKey (favouritesKey, oldKey, newKey);
    replacePresetKey (recentPresetsKey, oldKey, newKey);
    return target;
}

bool deleteUserPreset (const juce::String& name)
{
    const auto file = presetFileFor (name);
    if (name.isEmpty() || ! file.existsAsFile())
        return false;

    if (! moveFileToTrash (file) && ! file.deleteFile())
        return false;

    const auto key = presetListKey (true, name);
    replacePresetKey (favouritesKey, key, {});
    replacePresetKey (recentPresetsKey, key, {});
    return true;
}
} // namespace solbrak
