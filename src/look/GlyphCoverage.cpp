/*
 * Answers whether a compiled-in face really has a glyph for a character by loading the same font
 * bytes into FreeType and asking each face's character map. The table is built once, on first use,
 * and pairs each JUCE typeface pointer with its FreeType face; lookups go by pointer, so only the
 * exact typeface objects registered here are known. The free functions below filter control
 * characters and then ask the table, and the two string scans collect each failing character once,
 * in order of first appearance.
 */
#include "look/GlyphCoverage.h"

#include "look/SymbolFace.h"

#include <FontResources.h>
#include <SymbolFontResources.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <vector>

namespace ivra
{
namespace
{
// FreeType reads the same bytes JUCE made the typefaces from and answers from the faces' own
// character maps: JUCE's typefaces cannot tell a real glyph from the missing-glyph box.
class CoverageTable
{
public:
    CoverageTable()
    {
        // If FreeType cannot start, the table stays empty: hasGlyph then answers true for every
        // typeface and knows answers false.
        if (FT_Init_FreeType (&library) != 0)
        {
            library = nullptr;
            return;
        }

        for (int i = 0; i < fontFaceCount; ++i)
        {
            const auto face = static_cast<FontFace> (i);
            // A face whose file name matches no resource gets empty bytes, and add skips it, so
            // that face is simply unknown.
            add (getTypeface (face).get(), fontResourceFor (fontFaceFileName (face)));
        }

        int size = 0;
        // The symbol face's bytes are the first entry of its resource list.
        const auto* data = symbolFontResources::getNamedResource (symbolFontResources::namedResourceList[0], size);
        add (getSymbolTypeface().get(), { data, size });
    }

    ~CoverageTable()
    {
        // Entries hold only faces that opened, so each FT_Done_Face matches one successful
        // FT_New_Memory_Face; the faces are freed before the library that owns them.
        for (auto& entry : entries)
            FT_Done_Face (entry.face);
        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    bool hasGlyph (const juce::Typeface* typeface, juce::juce_wchar c) const
    {
        // FreeType returns index 0 for a character the map lacks, which is the missing-glyph box.
        for (const auto& entry : entries)
            if (entry.typeface == typeface)
                return FT_Get_Char_Index (entry.face, static_cast<FT_ULong> (c)) != 0;
        // A typeface not in the table counts as having every glyph.
        return true;
    }

    bool knows (const juce::Typeface* typeface) const
    {
        return std::any_of (entries.begin(), entries.end(), [typeface] (const Entry& entry) { return entry.typeface == typeface; });
    }

    CoverageTable (const CoverageTable&) = delete;
    CoverageTable& operator= (const CoverageTable&) = delete;

private:
    struct Bytes
    {
        const char* data = nullptr;
        int size = 0;
    };

    struct Entry
    {
        const juce::Typeface* typeface;
        FT_Face face;
    };

    static Bytes fontResourceFor (const char* sourceFileName)
    {
        for (int i = 0; i < fontResources::namedResourceListSize; ++i)
            if (juce::String (fontResources::originalFilenames[i]) == sourceFileName)
            {
                Bytes bytes;
                bytes.data = fontResources::getNamedResource (fontResources::namedResourceList[i], bytes.size);
                return bytes;
            }
        return {};
    }

    void add (const juce::Typeface* typeface, Bytes bytes)
    {
        if (library == nullptr || typeface == nullptr || bytes.data == nullptr || bytes.size <= 0)
            return;

        FT_Face face = nullptr;
        // FreeType reads the font from these bytes in place for as long as the face lives; index 0
        // opens the first face in the file.
        if (FT_New_Memory_Face (library, reinterpret_cast<const FT_Byte*> (bytes.data), bytes.size, 0, &face) == 0)
            entries.push_back ({ typeface, face });
    }

    FT_Library library = nullptr;
    std::vector<Entry> entries;
};

const CoverageTable& coverage()
{
    // Built on the first call (C++ makes that initialisation run once even across threads) and
    // kept until the program ends.
    static const CoverageTable table;
    return table;
}
} // namespace

bool typefaceHasGlyph (const juce::Typeface* typeface, juce::juce_wchar c)
{
    // Characters below space and DEL are taken as drawable without a lookup.
    if (c < 0x20 || c == 0x7f)
        return true;
    return coverage().hasGlyph (typeface, c);
}

bool coverageKnown (const juce::Typeface* typeface) { return coverage().knows (typeface); }

juce::String missingGlyphs (const juce::String& text, const juce::Typeface* typeface)
{
    juce::String missing;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // containsChar keeps each missing character once, so "ééé" yields "é".
        if (! typefaceHasGlyph (typeface, c) && ! missing.containsChar (c))
            missing += juce::String::charToString (c);
    }
    return missing;
}

juce::String undrawableGlyphs (const juce::String& text, FontFace face)
{
    const auto primary = getTypeface (face);
    const auto symbols = getSymbolTypeface();
    juce::String missing;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // A character counts only when both faces lack it: one the face lacks but the symbol face
        // has would be drawn by the symbol face and is left out.
        if (! typefaceHasGlyph (primary.get(), c) && ! typefaceHasGlyph (symbols.get(), c) && ! missing.containsChar (c))
            missing += juce::String::charToString (c);
    }
    return missing;
}
} // namespace ivra
