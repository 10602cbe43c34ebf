#include "look/FallbackFaces.h"

#include "look/GlyphCoverage.h"
#include "look/SymbolFace.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace ivra
{
namespace
{
// A face file larger than this is passed over: its bytes are held in memory for the process's life.
constexpr juce::int64 largestFaceFile = 64 * 1024 * 1024;

// The faces fontconfig picked so far, each with the characters it has, and the pick per character.
// Painting may happen on more than one thread, so the table is locked; no audio thread comes here.
class InstalledFaces
{
public:
    ~InstalledFaces()
    {
        for (auto& face : faces)
            FcCharSetDestroy (face.characters);
        if (anyFaceHas != nullptr)
            FcCharSetDestroy (anyFaceHas);
    }

    // The index of the face for c, or -1 when no installed face has it.
    int indexFor (juce::juce_wchar c)
    {
        const juce::ScopedLock lock (mutex);
        if (const auto known = picks.find (c); known != picks.end())
            return known->second;

        int index = -1;
        for (size_t i = 0; i < faces.size() && index < 0; ++i)
            if (FcCharSetHasChar (faces[i].characters, static_cast<FcChar32> (c)))
                index = static_cast<int> (i);
        if (index < 0)
            index = pick (c);
        picks.emplace (c, index);
        return index;
    }

    juce::Typeface::Ptr face (int index)
    {
        const juce::ScopedLock lock (mutex);
        return juce::isPositiveAndBelow (index, static_cast<int> (faces.size())) ? faces[static_cast<size_t> (index)].typeface
                                                                                 : juce::Typeface::Ptr();
    }

private:
    struct Face
    {
        juce::Typeface::Ptr typeface;
        FcCharSet* characters;
    };

    // Asks fontconfig for the sans-serif faces in order of preference and loads the first one
    // that has c and that JUCE can read: an outline face, first in its file. A name can hold any
    // characters, so one no installed face has is turned away before the sorting, which costs
    // milliseconds: the sorts stay as few as the faces.
    int pick (juce::juce_wchar c)
    {
        if (anyFaceHas == nullptr)
            anyFaceHas = charactersOfAllFaces();
        if (anyFaceHas == nullptr || ! FcCharSetHasChar (anyFaceHas, static_cast<FcChar32> (c)))
            return -1;

        auto* pattern = FcPatternCreate();
        auto* wanted = FcCharSetCreate();
        if (pattern == nullptr || wanted == nullptr)
        {
            if (pattern != nullptr)
                FcPatternDestroy (pattern);
            if (wanted != nullptr)
                FcCharSetDestroy (wanted);
            return -1;
        }
        FcCharSetAddChar (wanted, static_cast<FcChar32> (c));
        FcPatternAddCharSet (pattern, FC_CHARSET, wanted);
        FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> ("sans-serif"));
        FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);

        int index = -1;
        FcResult result = FcResultNoMatch;
        if (auto* candidates = FcFontSort (nullptr, pattern, FcFalse, nullptr, &result))
        {
            for (int i = 0; i < candidates->nfont && index < 0; ++i)
                index = load (candidates->fonts[i], c);
            FcFontSetDestroy (candidates);
        }
        FcCharSetDestroy (wanted);
        FcPatternDestroy (pattern);
        return index;
    }

    int load (FcPattern* candidate, juce::juce_wchar c)
    {
        FcCharSet* characters = nullptr;
        FcChar8* file = nullptr;
        int faceIndex = 0;
        FcBool outline = FcFalse;
        if (FcPatternGetCharSet (candidate, FC_CHARSET, 0, &characters) != FcResultMatch
            || ! FcCharSetHasChar (characters, static_cast<FcChar32> (c))
            || FcPatternGetString (candidate, FC_FILE, 0, &file) != FcResultMatch
            || FcPatternGetInteger (candidate, FC_INDEX, 0, &faceIndex) != FcResultMatch || faceIndex != 0
            || FcPatternGetBool (candidate, FC_OUTLINE, 0, &outline) != FcResultMatch || outline == FcFalse)
            return -1;

        const juce::File source (juce::String::fromUTF8 (reinterpret_cast<const char*> (file)));
        juce::MemoryBlock bytes;
        if (source.getSize() <= 0 || source.getSize() > largestFaceFile || ! source.loadFileAsData (bytes))
            return -1;
        auto typeface = juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize());
        if (typeface == nullptr)
            return -1;

        faces.push_back ({ std::move (typeface), FcCharSetCopy (characters) });
        return static_cast<int> (faces.size()) - 1;
    }

    static FcCharSet* charactersOfAllFaces()
    {
        auto* all = FcCharSetCreate();
        auto* pattern = FcPatternCreate();
        auto* objects = FcObjectSetBuild (FC_CHARSET, nullptr);
        if (all != nullptr && pattern != nullptr && objects != nullptr)
            if (auto* list = FcFontList (nullptr, pattern, objects))
            {
                for (int i = 0; i < list->nfont; ++i)
                {
                    FcCharSet* characters = nullptr;
                    if (FcPatternGetCharSet (list->fonts[i], FC_CHARSET, 0, &characters) == FcResultMatch)
                        FcCharSetMerge (all, characters, nullptr);
                }
                FcFontSetDestroy (list);
            }
        if (objects != nullptr)
            FcObjectSetDestroy (objects);
        if (pattern != nullptr)
            FcPatternDestroy (pattern);
        return all;
    }

    juce::CriticalSection mutex;
    FcCharSet* anyFaceHas = nullptr;
    std::vector<Face> faces;
    std::unordered_map<juce::juce_wchar, int> picks;
};

// The characters of the installed face of that family and style, or null when fontconfig has
// no such face.
FcCharSet* charactersOfInstalledFace (const juce::String& family, const juce::String& style)
{
    auto* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return nullptr;
    FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> (family.toRawUTF8()));
    FcPatternAddString (pattern, FC_STYLE, reinterpret_cast<const FcChar8*> (style.toRawUTF8()));
    FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute (pattern);

    FcCharSet* characters = nullptr;
    FcResult result = FcResultNoMatch;
    if (auto* match = FcFontMatch (nullptr, pattern, &result))
    {
        FcChar8* matchedFamily = nullptr;
        FcCharSet* matchedCharacters = nullptr;
        if (FcPatternGetString (match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch
            && family.equalsIgnoreCase (juce::String::fromUTF8 (reinterpret_cast<const char*> (matchedFamily)))
            && FcPatternGetCharSet (match, FC_CHARSET, 0, &matchedCharacters) == FcResultMatch)
            characters = FcCharSetCopy (matchedCharacters);
        FcPatternDestroy (match);
    }
    FcPatternDestroy (pattern);
    return characters;
}

InstalledFaces& installedFaces()
{
    static InstalledFaces table;
    return table;
}

// A glyph number holds the face in its top bits and the face's own glyph number below: the
// faces here number their glyphs by character, which fits in 21 bits. The own face is 0, so a
// text of its characters carries exactly the glyph numbers it had without the fallback.
constexpr int glyphBits = 21;
constexpr int glyphMask = (1 << glyphBits) - 1;
constexpr int ownFace = 0;
constexpr int symbolFace = 1;
constexpr int firstInstalledFace = 2;
constexpr int lastFace = (1 << (31 - glyphBits)) - 1;

class FallbackTypeface final : public juce::Typeface
{
public:
    explicit FallbackTypeface (juce::Typeface::Ptr face)
        : juce::Typeface (face->getName(), face->getStyle()), own (std::move (face)), symbols (getSymbolTypeface())
    {
    }

    ~FallbackTypeface() override
    {
        if (installedCharacters != nullptr)
            FcCharSetDestroy (installedCharacters);
    }

    FallbackTypeface (const FallbackTypeface&) = delete;
    FallbackTypeface& operator= (const FallbackTypeface&) = delete;

    float getAscent() const override { return own->getAscent(); }
    float getDescent() const override { return own->getDescent(); }
    float getHeightToPointsFactor() const override { return own->getHeightToPointsFactor(); }
    bool isHinted() const override { return own->isHinted(); }

    float getStringWidth (const juce::String& text) override
    {
        if (ownFaceCovers (text))
            return own->getStringWidth (text);

        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        getGlyphPositions (text, glyphs, offsets);
        return offsets.isEmpty() ? 0.0f : offsets.getLast();
    }

    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& offsets) override
    {
        if (ownFaceCovers (text))
        {
            own->getGlyphPositions (text, glyphs, offsets);
            return;
        }

        // Each run of characters of one face is laid out by that face, so the own face's kerning
        // within a run stays as it is; the runs follow each other on the pen's advance.
        offsets.add (0.0f);
        float x = 0.0f;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto index = faceIndexFor (*p);
            juce::String run;
            while (! p.isEmpty() && faceIndexFor (*p) == index)
                run += juce::String::charToString (p.getAndAdvance());

            juce::Array<int> runGlyphs;
            juce::Array<float> runOffsets;
            if (auto typeface = faceAt (index))
                typeface->getGlyphPositions (run, runGlyphs, runOffsets);
            for (int i = 0; i < runGlyphs.size() && i + 1 < runOffsets.size(); ++i)
            {
                glyphs.add ((index << glyphBits) | (runGlyphs[i] & glyphMask));
                offsets.add (x + runOffsets[i + 1]);
            }
            x = offsets.getLast();
        }
    }

    bool getOutlineForGlyph (int glyph, juce::Path& path) override
    {
        auto typeface = faceAt (glyph >> glyphBits);
        return typeface != nullptr && typeface->getOutlineForGlyph (glyph & glyphMask, path);
    }

    juce::EdgeTable* getEdgeTableForGlyph (int glyph, const juce::AffineTransform& transform, float fontHeight) override
    {
        auto typeface = faceAt (glyph >> glyphBits);
        return typeface != nullptr ? typeface->getEdgeTableForGlyph (glyph & glyphMask, transform, fontHeight) : nullptr;
    }

private:
    // The compiled-in faces' characters are known from their own bytes; an installed face (the
    // system font JUCE's own widgets use) has those fontconfig lists for its family and style.
    // When fontconfig does not know the face, it is taken to have every character.
    bool ownHas (juce::juce_wchar c)
    {
        if (c < 0x20 || c == 0x7f || coverageKnown (this))
            return typefaceHasGlyph (this, c);
        std::call_once (installedCharactersRead, [this] { installedCharacters = charactersOfInstalledFace (getName(), getStyle()); });
        return installedCharacters == nullptr || FcCharSetHasChar (installedCharacters, static_cast<FcChar32> (c));
    }

    bool ownFaceCovers (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            if (! ownHas (p.getAndAdvance()))
                return false;
        return true;
    }

    int faceIndexFor (juce::juce_wchar c)
    {
        if (ownHas (c))
            return ownFace;
        if (symbols != nullptr && typefaceHasGlyph (symbols.get(), c))
            return symbolFace;
        const auto installed = installedFaces().indexFor (c);
        return installed >= 0 && installed + firstInstalledFace <= lastFace ? installed + firstInstalledFace : ownFace;
    }

    juce::Typeface::Ptr faceAt (int index) const
    {
        if (index == ownFace)
            return own;
        if (index == symbolFace)
            return symbols;
        return installedFaces().face (index - firstInstalledFace);
    }

    const juce::Typeface::Ptr own;
    const juce::Typeface::Ptr symbols;
    std::once_flag installedCharactersRead;
    FcCharSet* installedCharacters = nullptr;
};
} // namespace

juce::Typeface::Ptr installedFaceFor (juce::juce_wchar c) { return installedFaces().face (installedFaces().indexFor (c)); }

juce::Typeface::Ptr makeFallbackTypeface (juce::Typeface::Ptr primary)
{
    return primary != nullptr ? juce::Typeface::Ptr (new FallbackTypeface (std::move (primary))) : juce::Typeface::Ptr();
}

juce::Font withFallback (const juce::Font& font)
{
    const auto primary = font.getTypefacePtr();
    if (primary == nullptr)
        return font;

    static juce::CriticalSection mutex;
    static std::map<const juce::Typeface*, std::pair<juce::Typeface::Ptr, juce::Typeface::Ptr>> made;
    juce::Typeface::Ptr typeface;
    {
        const juce::ScopedLock lock (mutex);
        auto& entry = made[primary.get()];
        if (entry.first == nullptr)
            entry = { primary, makeFallbackTypeface (primary) };
        typeface = entry.second;
    }

    auto fallback = juce::Font (typeface).withHeight (font.getHeight()).withHorizontalScale (font.getHorizontalScale());
    fallback.setExtraKerningFactor (font.getExtraKerningFactor());
    return fallback;
}
} // namespace ivra
