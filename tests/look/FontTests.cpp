#include "look/FontCompat.h"
#include "look/Fonts.h"
#include "look/GlyphCoverage.h"
#include "look/SymbolFace.h"
#include "look/LookTestSupport.h"

#include <FontResources.h>

#include <gtest/gtest.h>

using namespace ivra;

namespace
{
struct FaceCase
{
    FontFace face;
    const char* file;
    const char* family;
    const char* style;
};

const FaceCase faceCases[] = {
    { FontFace::condensedRegular, "BarlowCondensed-Regular.ttf", "Barlow Condensed", "Regular" },
    { FontFace::condensedSemiBold, "BarlowCondensed-SemiBold.ttf", "Barlow Condensed", "SemiBold" },
    { FontFace::condensedBold, "BarlowCondensed-Bold.ttf", "Barlow Condensed", "Bold" },
    { FontFace::condensedBlack, "BarlowCondensed-Black.ttf", "Barlow Condensed", "Black" },
    { FontFace::regular, "Barlow-Regular.ttf", "Barlow", "Regular" },
    { FontFace::semiBold, "Barlow-SemiBold.ttf", "Barlow", "SemiBold" },
    { FontFace::bold, "Barlow-Bold.ttf", "Barlow", "Bold" },
};
} // namespace

TEST (Fonts, EachFaceIsItsOwnEmbeddedFileAndLoadsOnce)
{
    for (const auto& c : faceCases)
    {
        SCOPED_TRACE (c.file);
        const auto typeface = getTypeface (c.face);
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), c.family);
        EXPECT_EQ (typeface->getStyle(), c.style);
        EXPECT_STREQ (fontFaceFileName (c.face), c.file);

        // Two callers (two editors of one process) share the one loaded face.
        EXPECT_EQ (getTypeface (c.face).get(), typeface.get());
        EXPECT_EQ (getFont (c.face, 12.0f, 0.0f).getTypefacePtr().get(), typeface.get());
        EXPECT_EQ (getFont (c.face, 30.0f, 0.1f).getTypefacePtr().get(), typeface.get());
    }
}

TEST (Fonts, SizeIsThePointHeightAndTrackingIsInEms)
{
    const auto plain = getFont (FontFace::condensedBold, 11.5f, 0.0f);
    EXPECT_NEAR (plain.getHeightInPoints(), 11.5f, 1e-4f);
    EXPECT_EQ (plain.getExtraKerningFactor(), 0.0f);
    // Barlow's ascent and descent exceed its em, so the JUCE height is larger than the size.
    EXPECT_GT (plain.getHeight(), 11.5f);

    const auto tracked = getFont (FontFace::condensedBold, 11.5f, 0.12f);
    EXPECT_NEAR (tracked.getHeightInPoints(), 11.5f, 1e-4f);
    EXPECT_NEAR (tracked.getExtraKerningFactor(), 11.5f * 0.12f / tracked.getHeight(), 1e-6f);

    // The tracking adds 0.12 em per character, whatever the face's height-to-em ratio.
    const juce::String text ("TRACKING");
    const auto extra = fontcompat::stringWidth (tracked, text) - fontcompat::stringWidth (plain, text);
    EXPECT_NEAR (extra, 11.5f * 0.12f * (float) text.length(), 0.01f);
}

TEST (Fonts, NonPositiveSizeGetsNoKerning)
{
    for (const auto size : { 0.0f, -3.0f })
    {
        const auto font = getFont (FontFace::semiBold, size, 0.12f);
        EXPECT_EQ (font.getExtraKerningFactor(), 0.0f) << size;
        EXPECT_TRUE (std::isfinite (font.getHeight())) << size;
    }
}

TEST (FontResources, LookupsByIdentifierAndFileName)
{
    // Table order and bytes come from the embedded files themselves.
    const char* identifiers[] = { "BarlowBold_ttf", "BarlowRegular_ttf", "BarlowSemiBold_ttf", "BarlowCondensedBlack_ttf",
                                  "BarlowCondensedBold_ttf", "BarlowCondensedRegular_ttf", "BarlowCondensedSemiBold_ttf" };
    const char* files[] = { "Barlow-Bold.ttf", "Barlow-Regular.ttf", "Barlow-SemiBold.ttf", "BarlowCondensed-Black.ttf",
                            "BarlowCondensed-Bold.ttf", "BarlowCondensed-Regular.ttf", "BarlowCondensed-SemiBold.ttf" };
    ASSERT_EQ (fontResources::namedResourceListSize, 7);
    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE (identifiers[i]);
        EXPECT_STREQ (fontResources::namedResourceList[i], identifiers[i]);
        EXPECT_STREQ (fontResources::getOriginalFilename (identifiers[i]), files[i]);

        juce::MemoryBlock onDisk;
        ASSERT_TRUE (juce::File (KROB_FONT_DIR).getChildFile (files[i]).loadFileAsData (onDisk));
        int size = -1;
        const auto* data = fontResources::getNamedResource (identifiers[i], size);
        ASSERT_NE (data, nullptr);
        EXPECT_EQ ((size_t) size, onDisk.getSize());
        EXPECT_EQ (juce::MemoryBlock (data, (size_t) size), onDisk);
    }

    for (const char* unknown : { "", "BarlowBold", "barlowbold_ttf", "BarlowBold_ttf ", "DejaVuSans_ttf" })
    {
        SCOPED_TRACE (unknown);
        int size = -1;
        EXPECT_EQ (fontResources::getNamedResource (unknown, size), nullptr);
        EXPECT_EQ (size, 0);
        EXPECT_EQ (fontResources::getOriginalFilename (unknown), nullptr);
    }
}

TEST (FontResources, EmbeddedTypefaceByExactFileNameOnly)
{
    EXPECT_NE (loadEmbeddedTypeface ("Barlow-Bold.ttf"), nullptr);
    for (const char* name : { "barlow-bold.ttf", "Barlow-Bold", "BarlowBold_ttf", "", "Barlow-Light.ttf" })
        EXPECT_EQ (loadEmbeddedTypeface (name), nullptr) << name;
    EXPECT_EQ (loadEmbeddedTypeface (nullptr), nullptr);
}

TEST (GlyphCoverage, BarlowLacksTheSymbolsAndTheSymbolFaceHasThem)
{
    const juce::String symbols = juce::CharPointer_UTF8 ("\xe2\x86\x92\xe2\x98\x85\xe2\x98\x86\xe2\x96\xb8\xe2\x96\xbe\xe2\x87\xa5\xe2\x9f\xb2\xe2\x86\xb6\xe2\x86\xb7\xe2\x98\xb0\xe2\x80\xb9\xe2\x80\xba"); // → ★ ☆ ▸ ▾ ⇥ ⟲ ↶ ↷ ☰ ‹ ›
    const juce::String barlowLacks = symbols.substring (0, 10);
    for (const auto& c : faceCases)
    {
        SCOPED_TRACE (c.file);
        EXPECT_EQ (missingGlyphs (symbols, getTypeface (c.face).get()), barlowLacks);
        EXPECT_EQ (missingGlyphs ("Default FACTORY A B COPIED 0123 \xc2\xb7 ...", getTypeface (c.face).get()), "");
        EXPECT_EQ (undrawableGlyphs (symbols, c.face), "");
    }
    EXPECT_EQ (missingGlyphs (symbols, getSymbolTypeface().get()), "");
}

TEST (GlyphCoverage, ReportsWhatNoFaceDrawsOnceInOrder)
{
    // A CJK ideograph and a Devanagari letter are in neither face; line breaks are layout, not glyphs.
    const auto text = juce::String (juce::CharPointer_UTF8 ("A \xe6\xbc\xa2 \xe2\x86\x92 \xe0\xa4\x95 \xe6\xbc\xa2\n"));
    const auto expected = juce::String (juce::CharPointer_UTF8 ("\xe6\xbc\xa2\xe0\xa4\x95"));
    EXPECT_EQ (undrawableGlyphs (text, FontFace::condensedBold), expected);
    // A face that is not one of ours is taken as complete.
    EXPECT_EQ (missingGlyphs (text, nullptr), "");
}

namespace
{
const auto bg = juce::Colours::black;

juce::Image drawLine (const juce::String& text, juce::Justification j, bool withSymbols, bool ellipsis = false, float width = 200.0f)
{
    return looktest::paintImage (220, 30, bg, [&] (juce::Graphics& g) {
        g.setColour (juce::Colours::white);
        g.setFont (getFont (FontFace::condensedSemiBold, 16.0f, 0.08f));
        const juce::Rectangle<float> area (10.0f, 0.0f, width, 30.0f);
        if (withSymbols)
            drawTextWithSymbols (g, text, area, j, ellipsis);
        else
            g.drawText (text, area, j, ellipsis);
    });
}

// Ink bounds of the columns between two x positions.
juce::Rectangle<int> inkIn (const juce::Image& image, int x0, int x1)
{
    return looktest::inkBounds (image, bg, 60, { x0, 0, x1 - x0, image.getHeight() });
}
} // namespace

TEST (SymbolText, AnArrowTheFaceLacksIsDrawnAsAnArrowOnTheSameBaseline)
{
    const auto font = getFont (FontFace::condensedSemiBold, 16.0f, 0.08f);
    const juce::String arrow = juce::CharPointer_UTF8 ("A \xe2\x86\x92 B");
    const auto mixed = drawLine (arrow, juce::Justification::centredLeft, true);
    const auto boxed = drawLine (arrow, juce::Justification::centredLeft, false);
    const auto plainA = drawLine ("A", juce::Justification::centredLeft, false);

    // The "A" before the arrow sits exactly where it sits alone.
    const auto aRight = 10 + juce::roundToInt (fontcompat::stringWidth (font, "A "));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < aRight; ++x)
            ASSERT_EQ (mixed.getPixelAt (x, y), plainA.getPixelAt (x, y)) << x << "," << y;

    // Between the letters: an arrow is a flat shape at mid height, the missing-glyph box is as
    // tall as the capitals.
    const auto capital = inkIn (plainA, 0, 220);
    const auto bWidth = juce::roundToInt (fontcompat::stringWidth (font, " B"));
    const auto mixedRight = 10 + juce::roundToInt (textWidthWithSymbols (font, arrow));
    const auto arrowInk = inkIn (mixed, aRight, mixedRight - bWidth);
    ASSERT_FALSE (arrowInk.isEmpty());
    EXPECT_LT (arrowInk.getHeight() * 3, capital.getHeight() * 2);
    EXPECT_GT (arrowInk.getWidth(), arrowInk.getHeight());
    EXPECT_GT (arrowInk.getCentreY(), capital.getY());
    EXPECT_LT (arrowInk.getCentreY(), capital.getBottom());
    const auto boxInk = inkIn (boxed, aRight, 10 + juce::roundToInt (fontcompat::stringWidth (font, arrow)) - bWidth);
    EXPECT_GE (boxInk.getHeight(), capital.getHeight() - 1) << "the face alone draws a box";
}

TEST (SymbolText, WidthAndJustificationCountTheSymbols)
{
    const auto font = getFont (FontFace::condensedSemiBold, 16.0f, 0.08f);
    const juce::String text = juce::CharPointer_UTF8 ("ON \xe2\x96\xb8");
    const auto width = textWidthWithSymbols (font, text);
    EXPECT_GT (width, fontcompat::stringWidth (font, "ON "));
    EXPECT_EQ (textWidthWithSymbols (font, "ON"), fontcompat::stringWidth (font, "ON"));

    const auto right = inkIn (drawLine (text, juce::Justification::centredRight, true), 0, 220);
    EXPECT_LE (right.getRight(), 210);
    EXPECT_GE (right.getRight(), 207);
    const auto centred = inkIn (drawLine (text, juce::Justification::centred, true), 0, 220);
    EXPECT_NEAR (centred.getCentreX(), 110, 2);
}

TEST (SymbolText, TooLongMixedTextEndsInDotsInsideItsBox)
{
    const juce::String text = juce::CharPointer_UTF8 ("\xe2\x98\x85 A LONG FAVOURITE PRESET NAME \xe2\x86\x92 MORE");
    const auto image = drawLine (text, juce::Justification::centredLeft, true, true, 90.0f);
    const auto ink = inkIn (image, 0, 220);
    EXPECT_GE (ink.getX(), 10);
    EXPECT_LE (ink.getRight(), 101);
    // The last ink is a dot: short and on the baseline.
    const auto lastDot = inkIn (image, ink.getRight() - 2, ink.getRight());
    EXPECT_LE (lastDot.getHeight(), 3);
}
