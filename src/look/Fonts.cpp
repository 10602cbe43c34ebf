/*
 * Maps each FontFace to a compiled-in font resource by its source file name, loads all seven once
 * into a shared table of fallback typefaces, and builds fonts from them with a point height and a
 * tracking in ems.
 */
#include "look/Fonts.h"

#include "look/FallbackFaces.h"
#include "look/FontCompat.h"

#include <FontResources.h>

#include <array>
#include <cstring>

namespace ivra
{
namespace
{
// Indexed by the FontFace value, so the names must stay in the enum's order.
constexpr std::array<const char*, fontFaceCount> faceFileNames {
    "BarlowCondensed-Regular.ttf",
    "BarlowCondensed-SemiBold.ttf",
    "BarlowCondensed-Bold.ttf",
    "BarlowCondensed-Black.ttf",
    "Barlow-Regular.ttf",
    "Barlow-SemiBold.ttf",
    "Barlow-Bold.ttf",
};

using TypefaceTable = std::array<juce::Typeface::Ptr, fontFaceCount>;

const TypefaceTable& typefaceTable()
{
    // One load for the whole process, shared by every editor; released at exit.
    static const TypefaceTable table = [] {
        TypefaceTable faces;
        // A missing or unreadable resource leaves its entry null, since makeFallbackTypeface
        // passes a null primary on as null; fromTypeface then gives JUCE's default font instead.
        for (size_t i = 0; i < faces.size(); ++i)
            faces[i] = makeFallbackTypeface (loadEmbeddedTypeface (faceFileNames[i]));
        return faces;
    }();
    return table;
}
} // namespace

const char* fontFaceFileName (FontFace face) { return faceFileNames[static_cast<size_t> (face)]; }

juce::Typeface::Ptr getTypeface (FontFace face) { return typefaceTable()[static_cast<size_t> (face)]; }

juce::Typeface::Ptr loadEmbeddedTypeface (const char* sourceFileName)
{
    if (sourceFileName == nullptr)
        return {};

    // Linear search on the source file name; the first match decides, and a match with no data
    // gives null without looking further.
    for (int i = 0; i < fontResources::namedResourceListSize; ++i)
    {
        const auto* original = fontResources::originalFilenames[i];
        if (original == nullptr || std::strcmp (original, sourceFileName) != 0)
            continue;

        int size = 0;
        const auto* data = fontResources::getNamedResource (fontResources::namedResourceList[i], size);
        if (data == nullptr || size <= 0)
            return {};
        return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
    }
    return {};
}

juce::Font getFont (FontFace face, float size, float tracking)
{
    auto font = fontcompat::fromTypefaceWithPointHeight (getTypeface (face), size);

    // A non-positive size has no em to track against; it gets no kerning rather than a
    // division by a vanishing height.
    const auto fontHeight = font.getHeight();
    // JUCE multiplies the kerning factor by the font's height, so dividing by it leaves size *
    // tracking: at size 14 and tracking 0.08, with a height of 17.5, the factor is 0.064 and each
    // character gets 1.12 extra.
    if (tracking != 0.0f && size > 0.0f && fontHeight > 0.0f)
        font = fontcompat::withKerningFactor (font, size * tracking / fontHeight);
    return font;
}
} // namespace ivra

namespace fontResources
{
const char* getOriginalFilename (const char* resourceNameUTF8)
{
    return getNamedResourceOriginalFilename (resourceNameUTF8);
}
} // namespace fontResources
