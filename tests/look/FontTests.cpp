/*
 * Checks the kit's fonts: each embedded face loads once and is shared, getFont turns a point size
 * and a tracking in ems into a JUCE font, the embedded resource table matches the font files on
 * disk, and text with characters the faces lack is drawn through a face that has them. Drawings
 * are made with looktest::paintImage and compared pixel by pixel with samePixels or by ink bounds
 * against the black background. References are laid out by hand through GlyphArrangement, so that
 * they never share JUCE's cached layout with the text under test. The FallbackFaces cases also
 * need the faces fontconfig finds on a machine set up by tools/deps.sh.
 */
#include "look/FallbackFaces.h"
#include "look/FontCompat.h"
#include "look/Fonts.h"
#include "look/GlyphCoverage.h"
#include "look/LookAndFeels.h"
#include "look/SymbolFace.h"
#include "look/LookTestSupport.h"

#include <FontResources.h>

#include <gtest/gtest.h>

using namespace ivra;

namespace
{
// One row per face: the enum value, the embedded file it must come from, and the family and style
// the loaded typeface must report from that file's own name data.
struct FaceCase
{
    FontFace face;
    const char* file;
    const char* family;
    const char* style;
};

// The glyph coverage and fallback tests also walk these seven rows, so a face is covered by every
// face loop only once it has a row here.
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

// Each face is checked against its file, then fetched again through getTypeface and through
// getFont at two sizes and trackings; every one of these must give back the very same typeface
// pointer, not a second load.
TEST (Fonts, EachFaceIsItsOwnEmbeddedFileAndLoadsOnce)
{
    for (const auto& c : faceCases)
    {
        SCOPED_TRACE (c.file);
        const auto typeface = getTypeface (c.face);
        ASSERT_NE (typeface, nullptr);
        // Family and style come from the font file itself, so a wrong file behind a FontFace value
        // fails here even if fontFaceFileName is right.
        EXPECT_EQ (typeface->getName(), c.family);
        EXPECT_EQ (typeface->getStyle(), c.style);
        EXPECT_STREQ (fontFaceFileName (c.face), c.file);

        // Two callers (two editors of one process) share the one loaded face.
        EXPECT_EQ (getTypeface (c.face).get(), typeface.get());
        // Size and tracking live on the Font; they must not produce a new typeface per size.
        EXPECT_EQ (getFont (c.face, 12.0f, 0.0f).getTypefacePtr().get(), typeface.get());
        EXPECT_EQ (getFont (c.face, 30.0f, 0.1f).getTypefacePtr().get(), typeface.get());
    }
}

TEST (Fonts, SizeIsThePointHeightAndTrackingIsInEms)
{
    // The size argument is the point height: getHeightInPoints gives back 11.5 within 1e-4, while
    // getHeight, JUCE's height, comes out larger.
    const auto plain = getFont (FontFace::condensedBold, 11.5f, 0.0f);
    EXPECT_NEAR (plain.getHeightInPoints(), 11.5f, 1e-4f);
    EXPECT_EQ (plain.getExtraKerningFactor(), 0.0f);
    // Barlow's ascent and descent exceed its em, so the JUCE height is larger than the size.
    EXPECT_GT (plain.getHeight(), 11.5f);

    const auto tracked = getFont (FontFace::condensedBold, 11.5f, 0.12f);
    EXPECT_NEAR (tracked.getHeightInPoints(), 11.5f, 1e-4f);
    // The kerning factor is a fraction of JUCE's height, not of the em: 11.5 × 0.12 = 1.38 points
    // per character, divided by getHeight, which exceeds 11.5, so the factor ends below 0.12.
    EXPECT_NEAR (tracked.getExtraKerningFactor(), 11.5f * 0.12f / tracked.getHeight(), 1e-6f);

    // The tracking adds 0.12 em per character, whatever the face's height-to-em ratio.
    const juce::String text ("TRACKING");
    const auto extra = fontcompat::stringWidth (tracked, text) - fontcompat::stringWidth (plain, text);
    // For the eight characters of TRACKING the expected extra width is 11.5 × 0.12 × 8 = 11.04,
    // within 0.01.
    EXPECT_NEAR (extra, 11.5f * 0.12f * (float) text.length(), 0.01f);
}

// With a size of zero the ratio used above would divide by a zero height; both zero and a negative
// size must give no kerning and a finite height.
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
    // Exactly seven entries, one per face file; the loop below indexes both arrays by the same
    // position.
    ASSERT_EQ (fontResources::namedResourceListSize, 7);
    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE (identifiers[i]);
        EXPECT_STREQ (fontResources::namedResourceList[i], identifiers[i]);
        EXPECT_STREQ (fontResources::getOriginalFilename (identifiers[i]), files[i]);

        juce::MemoryBlock onDisk;
        // KROB_FONT_DIR names the folder of the font files; the embedded bytes must equal the file
        // on disk in size and content.
        ASSERT_TRUE (juce::File (KROB_FONT_DIR).getChildFile (files[i]).loadFileAsData (onDisk));
        // Starts at -1 so the test sees that the lookup writes the size; unknown names below must
        // set it to 0.
        int size = -1;
        const auto* data = fontResources::getNamedResource (identifiers[i], size);
        ASSERT_NE (data, nullptr);
        EXPECT_EQ ((size_t) size, onDisk.getSize());
        EXPECT_EQ (juce::MemoryBlock (data, (size_t) size), onDisk);
    }

    // Lookups are exact: empty, without the suffix, in lower case, with a trailing space, or
    // another font's identifier all give no data, size 0 and no file name.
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
    // The lookup takes the original file name, not the identifier; a different case, no extension,
    // the identifier form, empty, an absent weight and a null pointer all give null.
    EXPECT_NE (loadEmbeddedTypeface ("Barlow-Bold.ttf"), nullptr);
    for (const char* name : { "barlow-bold.ttf", "Barlow-Bold", "BarlowBold_ttf", "", "Barlow-Light.ttf" })
        EXPECT_EQ (loadEmbeddedTypeface (name), nullptr) << name;
    EXPECT_EQ (loadEmbeddedTypeface (nullptr), nullptr);
}

TEST (GlyphCoverage, BarlowLacksTheSymbolsAndTheSymbolFaceHasThem)
{
    // Twelve symbols; missingGlyphs returns the characters a face lacks, in order.
    const juce::String symbols = juce::CharPointer_UTF8 ("\xe2\x86\x92\xe2\x98\x85\xe2\x98\x86\xe2\x96\xb8\xe2\x96\xbe\xe2\x87\xa5\xe2\x9f\xb2\xe2\x86\xb6\xe2\x86\xb7\xe2\x98\xb0\xe2\x80\xb9\xe2\x80\xba"); // → ★ ☆ ▸ ▾ ⇥ ⟲ ↶ ↷ ☰ ‹ ›
    // Every Barlow face lacks the first ten and has the last two.
    const juce::String barlowLacks = symbols.substring (0, 10);
    for (const auto& c : faceCases)
    {
        SCOPED_TRACE (c.file);
        EXPECT_EQ (missingGlyphs (symbols, getTypeface (c.face).get()), barlowLacks);
        // Ordinary text the kit shows must have nothing missing in any face.
        EXPECT_EQ (missingGlyphs ("Default FACTORY A B COPIED 0123 \xc2\xb7 ...", getTypeface (c.face).get()), "");
        // With the symbol face behind it, nothing in the symbol string is left undrawable.
        EXPECT_EQ (undrawableGlyphs (symbols, c.face), "");
    }
    EXPECT_EQ (missingGlyphs (symbols, getSymbolTypeface().get()), "");
}

TEST (GlyphCoverage, ReportsWhatNoFaceDrawsOnceInOrder)
{
    // A CJK ideograph and a Devanagari letter are in neither face; line breaks are layout, not glyphs.
    const auto text = juce::String (juce::CharPointer_UTF8 ("A \xe6\xbc\xa2 \xe2\x86\x92 \xe0\xa4\x95 \xe6\xbc\xa2\n"));
    const auto expected = juce::String (juce::CharPointer_UTF8 ("\xe6\xbc\xa2\xe0\xa4\x95"));
    // Each character no face draws appears once, in order of first appearance: the repeated
    // ideograph is reported once, and everything some face draws drops out.
    EXPECT_EQ (undrawableGlyphs (text, FontFace::condensedBold), expected);
    // A face that is not one of ours is taken as complete.
    EXPECT_EQ (missingGlyphs (text, nullptr), "");
}

namespace
{
// Ink is whatever differs from this background by more than the threshold inkIn uses.
const auto bg = juce::Colours::black;

// The face alone, without a fallback: what the kit drew before it had one.
juce::Font withoutFallback (const juce::Font& font, FontFace face)
{
    // Builds a font straight from the embedded file at the given font's height and kerning factor,
    // so no fallback face is attached to it.
    return fontcompat::withKerningFactor (fontcompat::fromTypefaceWithHeight (loadEmbeddedTypeface (fontFaceFileName (face)), font.getHeight()),
                                          font.getExtraKerningFactor());
}

// Lays one line out and draws it as drawText does, by hand: JUCE keeps the layouts of drawn texts
// under the font's name and size, and would hand a reference the kit's layout of the same text.
void drawByHand (juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Rectangle<float> area, juce::Justification j,
                 bool ellipsis)
{
    juce::GlyphArrangement arrangement;
    // Lays the line from the origin within the area's width, cutting it with dots when ellipsis is
    // set, then justifyGlyphs moves the glyphs into the area.
    arrangement.addCurtailedLineOfText (font, text, 0.0f, 0.0f, area.getWidth(), ellipsis);
    arrangement.justifyGlyphs (0, arrangement.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(), j);
    arrangement.draw (g);
}

// A 220 by 30 image with the text in a box from x 10 of the given width; the default 200 makes the
// box end at x 210. Without symbols it draws the face alone, which shows missing-glyph boxes.
juce::Image drawLine (const juce::String& text, juce::Justification j, bool withSymbols, bool ellipsis = false, float width = 200.0f)
{
    return looktest::paintImage (220, 30, bg, [&] (juce::Graphics& g) {
        g.setColour (juce::Colours::white);
        const auto font = getFont (FontFace::condensedSemiBold, 16.0f, 0.08f);
        const juce::Rectangle<float> area (10.0f, 0.0f, width, 30.0f);
        g.setFont (font);
        if (withSymbols)
        {
            drawTextWithSymbols (g, text, area, j, ellipsis);
            return;
        }
        drawByHand (g, withoutFallback (font, FontFace::condensedSemiBold), text, area, j, ellipsis);
    });
}

// Ink bounds of the columns between two x positions.
juce::Rectangle<int> inkIn (const juce::Image& image, int x0, int x1)
{
    // Bounds of pixels differing from the background by more than 60, over the full height of the
    // columns x0 up to x1.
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
    // Every pixel left of the end of "A " must match the image of "A" alone, so the symbol path
    // does not move the Latin before it.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < aRight; ++x)
            ASSERT_EQ (mixed.getPixelAt (x, y), plainA.getPixelAt (x, y)) << x << "," << y;

    // Between the letters: an arrow is a flat shape at mid height, the missing-glyph box is as
    // tall as the capitals.
    const auto capital = inkIn (plainA, 0, 220);
    const auto bWidth = juce::roundToInt (fontcompat::stringWidth (font, " B"));
    const auto mixedRight = 10 + juce::roundToInt (textWidthWithSymbols (font, arrow));
    // The columns between "A " and " B": from aRight up to the mixed text's right end less the
    // width of " B".
    const auto arrowInk = inkIn (mixed, aRight, mixedRight - bWidth);
    ASSERT_FALSE (arrowInk.isEmpty());
    // The arrow is less than two thirds as tall as a capital, and wider than tall.
    EXPECT_LT (arrowInk.getHeight() * 3, capital.getHeight() * 2);
    EXPECT_GT (arrowInk.getWidth(), arrowInk.getHeight());
    EXPECT_GT (arrowInk.getCentreY(), capital.getY());
    EXPECT_LT (arrowInk.getCentreY(), capital.getBottom());
    // The boxed image is measured with the face alone, whose box is not as wide as the symbol
    // face's arrow.
    const auto boxInk = inkIn (boxed, aRight, 10 + juce::roundToInt (fontcompat::stringWidth (withoutFallback (font, FontFace::condensedSemiBold), arrow)) - bWidth);
    EXPECT_GE (boxInk.getHeight(), capital.getHeight() - 1) << "the face alone draws a box";
}

TEST (SymbolText, WidthAndJustificationCountTheSymbols)
{
    const auto font = getFont (FontFace::condensedSemiBold, 16.0f, 0.08f);
    const juce::String text = juce::CharPointer_UTF8 ("ON \xe2\x96\xb8");
    const auto width = textWidthWithSymbols (font, text);
    EXPECT_GT (width, fontcompat::stringWidth (font, "ON "));
    // Text without symbols must measure exactly as the font's own string width.
    EXPECT_EQ (textWidthWithSymbols (font, "ON"), fontcompat::stringWidth (font, "ON"));

    const auto right = inkIn (drawLine (text, juce::Justification::centredRight, true), 0, 220);
    // The box spans x 10 to 210, so right-justified ink must end within three pixels of 210.
    EXPECT_LE (right.getRight(), 210);
    EXPECT_GE (right.getRight(), 207);
    const auto centred = inkIn (drawLine (text, juce::Justification::centred, true), 0, 220);
    // The box from 10 to 210 has its centre at 110, the same as the image's.
    EXPECT_NEAR (centred.getCentreX(), 110, 2);
}

TEST (SymbolText, TooLongMixedTextEndsInDotsInsideItsBox)
{
    const juce::String text = juce::CharPointer_UTF8 ("\xe2\x98\x85 A LONG FAVOURITE PRESET NAME \xe2\x86\x92 MORE");
    // A 90 wide box from x 10 to 100, far too narrow for the text, so the ellipsis path is taken.
    const auto image = drawLine (text, juce::Justification::centredLeft, true, true, 90.0f);
    const auto ink = inkIn (image, 0, 220);
    EXPECT_GE (ink.getX(), 10);
    // The ink may reach one pixel past the box edge at 100.
    EXPECT_LE (ink.getRight(), 101);
    // The last ink is a dot: short and on the baseline.
    const auto lastDot = inkIn (image, ink.getRight() - 2, ink.getRight());
    // The last two columns of ink are the final dot: no more than three pixels tall.
    EXPECT_LE (lastDot.getHeight(), 3);
}

namespace
{
// Two names of one length per script, and the face that has their glyphs on a machine set up by
// tools/deps.sh: the compiled-in symbol face, or the installed face fontconfig picks.
struct ScriptCase
{
    const char* script;
    const char* first;
    const char* second;
    // The family name the fallback typeface must report for this script.
    const char* fallbackFamily;
};

// Both names of a row have the same length, asserted below, so that the face alone draws them as
// the same number of boxes.
const ScriptCase scriptCases[] = {
    { "Cyrillic", "\xd0\x91\xd0\xb0\xd1\x81", "\xd0\x9a\xd0\xb8\xd0\xba", "DejaVu Sans" },                         // Бас, Кик
    { "Greek", "\xce\x89\xcf\x87\xce\xbf\xcf\x82", "\xce\x92\xce\xac\xcf\x83\xce\xb7", "DejaVu Sans" },         // Ήχος, Βάση
    { "Japanese", "\xe3\x82\xad\xe3\x83\x83\xe3\x82\xaf", "\xe3\x82\xb9\xe3\x83\x8d\xe3\x82\xa2", "WenQuanYi Micro Hei" }, // キック, スネア
    { "Hebrew", "\xd7\xaa\xd7\x95\xd7\xa3", "\xd7\xa7\xd7\x95\xd7\x9c", "DejaVu Sans" },                          // תוף, קול
    { "Arabic", "\xd8\xb7\xd8\xa8\xd9\x84", "\xd8\xb5\xd9\x88\xd8\xaa", "DejaVu Sans" },                          // طبل, صوت
};

// A name on a baseline as the kit draws it (drawSingleLineText), or laid out by hand for a
// reference (see drawByHand).
juce::Image drawName (const juce::Font& font, const juce::String& text, float scale, bool reference = false)
{
    // A 160 by 40 image with the baseline at x 10, y 28, painted at the given scale.
    return looktest::paintImage (
        160, 40, bg,
        [&] (juce::Graphics& g) {
            g.setColour (juce::Colours::white);
            g.setFont (font);
            if (! reference)
            {
                g.drawSingleLineText (text, 10, 28);
                return;
            }
            juce::GlyphArrangement arrangement;
            arrangement.addLineOfText (font, text, 10.0f, 28.0f);
            arrangement.draw (g);
        },
        scale);
}

using looktest::samePixels;
} // namespace

// Five scripts, two faces and two scales: twenty cases.
TEST (FallbackFaces, NamesInEveryScriptDrawWithTheGlyphsOfAFaceThatHasThem)
{
    for (const auto& c : scriptCases)
        for (const auto face : { FontFace::condensedSemiBold, FontFace::condensedBold })
            for (const auto scale : { 1.0f, 2.0f })
            {
                SCOPED_TRACE (juce::String (c.script) + " " + fontFaceFileName (face) + " " + juce::String (scale) + "x");
                const auto font = getFont (face, 19.0f, 0.02f);
                const auto first = juce::String::fromUTF8 (c.first);
                const auto second = juce::String::fromUTF8 (c.second);
                ASSERT_EQ (first.length(), second.length());
                // Every character of both names is missing from Barlow, so all drawing here goes
                // through the fallback.
                ASSERT_EQ (missingGlyphs (first, getTypeface (face).get()), first) << "Barlow has none of them";
                ASSERT_EQ (missingGlyphs (second, getTypeface (face).get()), second);

                // The face that draws them: the symbol face when it has them, else the installed pick.
                const auto firstChar = first[0];
                // The fallback is chosen by the first character: the symbol face if it has that
                // glyph, otherwise the face installedFaceFor returns.
                const auto fallback = typefaceHasGlyph (getSymbolTypeface().get(), firstChar) ? getSymbolTypeface() : installedFaceFor (firstChar);
                ASSERT_NE (fallback, nullptr);
                EXPECT_EQ (fallback->getName(), c.fallbackFamily);
                // The fallback face at the same height and kerning factor as font: the reference
                // for how the names must look and measure.
                const auto own = fontcompat::withKerningFactor (fontcompat::fromTypefaceWithHeight (fallback, font.getHeight()),
                                                                font.getExtraKerningFactor());

                // Each name is drawn as the fallback face draws it, on the same baseline, and is
                // as wide as there; the two names no longer look alike. The face alone drew both
                // as the same row of boxes.
                const auto drawn = drawName (font, first, scale);
                EXPECT_TRUE (samePixels (drawn, drawName (own, first, scale, true)));
                EXPECT_TRUE (samePixels (drawName (font, second, scale), drawName (own, second, scale, true)));
                EXPECT_FLOAT_EQ (fontcompat::stringWidth (font, first), fontcompat::stringWidth (own, first));
                // The two names must now draw differently.
                EXPECT_FALSE (samePixels (drawn, drawName (font, second, scale)));
                const auto alone = withoutFallback (font, face);
                // The face alone drew both names as identical rows of boxes.
                EXPECT_TRUE (samePixels (drawName (alone, first, scale, true), drawName (alone, second, scale, true)));

                // Mixed with Latin: the Latin part keeps its place and ink, the ascent is Barlow's.
                const auto mixed = "Kit " + first;
                // Width of the mixed text is the Latin part in Barlow plus the name in the
                // fallback, within 0.01.
                EXPECT_NEAR (fontcompat::stringWidth (font, mixed), fontcompat::stringWidth (font, "Kit ") + fontcompat::stringWidth (own, first),
                             0.01f);
                // Adding a fallback must not change the font's ascent.
                EXPECT_EQ (font.getAscent(), alone.getAscent());
            }
}

TEST (FallbackFaces, LatinDrawsExactlyAsTheFaceAlone)
{
    // The last text is longer than the 180 wide box, so drawText's ellipsis is tried too.
    const char* texts[] = { "Kit Glue Night", "Room Near Snap \xc2\xb7 #glue  #dark", "AVAST WAVE Ty To LONG PRESET NAME THAT DOES NOT FIT" };
    for (const auto& c : faceCases)
        for (const auto* text : texts)
            for (const auto scale : { 1.0f, 2.0f })
            {
                SCOPED_TRACE (juce::String (c.file) + " " + text);
                const auto font = getFont (c.face, 19.0f, 0.03f);
                const auto alone = withoutFallback (font, c.face);
                const auto draw = [&] (const juce::Font& f, bool reference) {
                    return looktest::paintImage (
                        200, 30, bg,
                        [&] (juce::Graphics& g) {
                            g.setColour (juce::Colours::white);
                            g.setFont (f);
                            const juce::Rectangle<float> area (10.0f, 0.0f, 180.0f, 30.0f);
                            if (! reference)
                            {
                                g.drawText (juce::String::fromUTF8 (text), area, juce::Justification::centredLeft, true);
                                return;
                            }
                            drawByHand (g, f, juce::String::fromUTF8 (text), area, juce::Justification::centredLeft, true);
                        },
                        scale);
                };
                // Latin must not be touched by the fallback: the same pixels and the exact same
                // width as the face alone.
                EXPECT_TRUE (samePixels (draw (font, false), draw (alone, true)));
                EXPECT_EQ (fontcompat::stringWidth (font, juce::String::fromUTF8 (text)), fontcompat::stringWidth (alone, juce::String::fromUTF8 (text)));
            }
}

TEST (FallbackFaces, ACharacterNoFaceHasStaysTheFacesBox)
{
    // A private-use character of plane 15: no face has it, fontconfig finds nothing.
    const juce::juce_wchar unknown = 0xf0041;
    // With no installed face either, the character has no fallback.
    EXPECT_EQ (installedFaceFor (unknown), nullptr);
    const auto font = getFont (FontFace::condensedSemiBold, 19.0f, 0.02f);
    const auto text = juce::String ("A") + juce::String::charToString (unknown);
    // So it still draws as the face's own missing-glyph box.
    EXPECT_TRUE (samePixels (drawName (font, text, 1.0f), drawName (withoutFallback (font, FontFace::condensedSemiBold), text, 1.0f, true)));
}


// The alert window fonts must match LookAndFeel_V4's in height, ascent, style, width and pixels
// for Latin text, yet still fall back for the same two Japanese names as the script table.
TEST (FallbackFaces, DialogFontsAreJucesOwnAndFallBack)
{
    IvraLookAndFeel ours;
    juce::LookAndFeel_V4 juces;
    const std::pair<juce::Font, juce::Font> fonts[] = {
        { ours.getAlertWindowTitleFont(), juces.getAlertWindowTitleFont() },
        { ours.getAlertWindowMessageFont(), juces.getAlertWindowMessageFont() },
        { ours.getAlertWindowFont(), juces.getAlertWindowFont() },
    };
    const auto latin = juce::String ("Move \"Kick Glue\" to the recycle bin?");
    const auto kick = juce::String::fromUTF8 ("\xe3\x82\xad\xe3\x83\x83\xe3\x82\xaf");
    const auto snare = juce::String::fromUTF8 ("\xe3\x82\xb9\xe3\x83\x8d\xe3\x82\xa2");
    for (const auto& [font, juceFont] : fonts)
    {
        SCOPED_TRACE (juceFont.getHeight());
        EXPECT_EQ (font.getHeight(), juceFont.getHeight());
        EXPECT_EQ (font.getAscent(), juceFont.getAscent());
        EXPECT_EQ (font.getTypefacePtr()->getStyle(), juceFont.getTypefacePtr()->getStyle());
        EXPECT_EQ (fontcompat::stringWidth (font, latin), fontcompat::stringWidth (juceFont, latin));
        EXPECT_TRUE (samePixels (drawName (font, latin, 1.0f), drawName (juceFont, latin, 1.0f)));
        // Without a fallback the two names would draw alike, as rows of boxes; here they must
        // differ.
        EXPECT_FALSE (samePixels (drawName (font, kick, 1.0f), drawName (font, snare, 1.0f)));
    }
}
