/*
 * Renders the panel through the test fixture at one and two times scale, then saves screenshots
 * and a contact sheet as PNGs and probes pixels. The probes check that a lamp lights, the meter
 * needle moves, the closed panel shows the background's top rows unscaled, and only the image set
 * for the render scale is decoded. Each test builds a fresh fixture, sets parameters, calls settle
 * so the animation reaches its targets, and then renders. Tests that count cache entries clear the
 * image cache first, because it is shared between fixtures.
 */
#include "PanelTestSupport.h"
#include "editor/UiImageCache.h"
#include "editor/UiLayout.h"
#include "resources/UiResources.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace solbrak::ui;

namespace
{
juce::File renderDir()
{
    // Renders go into a "panel" folder beside KROB_RENDER_DIR, and the folder is created on every
    // call so the first save of a run has somewhere to write.
    auto dir = juce::File (KROB_RENDER_DIR).getSiblingFile ("panel");
    dir.createDirectory();
    return dir;
}

void save (const juce::Image& img, const juce::String& name)
{
    auto f = renderDir().getChildFile (name);
    // A FileOutputStream on an existing file writes from its end, so the old PNG is deleted first;
    // otherwise the new image would be appended after it.
    f.deleteFile();
    juce::FileOutputStream out (f);
    juce::PNGImageFormat().writeImageToStream (img, out);
}

// A session in full swing: every control away from its default, the compressor working.
void makeActive (krobtest::PanelFixture& f)
{
    f.set ("smash", 0.62f);
    f.set ("grit", 0.38f);
    f.set ("tone", 0.35f);
    f.set ("floor", 0.2f);
    f.set ("bloom", 0.55f);
    f.set ("core", 0.3f);
    f.set ("mix", 0.8f);
    f.set ("output", 0.55f);
    f.set ("schpf", 0.3f);
    // Range and os are given in their own units, so convertTo0to1 turns the value 2 into the
    // normalised value that set expects.
    f.set ("range", f.param ("range").convertTo0to1 (2.0f));
    f.set ("sync", 1.0f);
    f.set ("os", f.param ("os").convertTo0to1 (2.0f));
    // The meter and clip lamp read these processor atomics directly. A deadline one minute ahead
    // keeps the lamp lit through every render in the loop.
    f.processor.gainReductionDb.store (7.0f);
    f.processor.clipLampUntilMs.store (juce::Time::getMillisecondCounterHiRes() + 60000.0);
    f.settle();
}
} // namespace

TEST (PanelRender, Screenshots)
{
    for (float scale : { 1.0f, 2.0f })
    {
        // The 1.5 threshold only has to tell the two loop scales apart.
        const juce::String suffix = scale > 1.5f ? "_2x.png" : "_1x.png";
        krobtest::PanelFixture f;
        makeActive (f);
        save (f.render (scale), "panel_closed_active" + suffix);
        // Opening the drawer matters because render resizes the panel to the open height before
        // taking the snapshot.
        f.panel->setDrawerOpen (true);
        save (f.render (scale), "panel_open_active" + suffix);
        f.set ("bypass", 1.0f);
        f.settle();
        save (f.render (scale), "panel_open_bypassed" + suffix);
    }
}

namespace
{
// Warm lamp light: red well above blue.
bool looksLit (juce::Colour c) { return c.getRed() > 170 && c.getRed() > c.getBlue() + 80; }
} // namespace

TEST (PanelRender, ProbesAtOneAndTwoTimes)
{
    for (float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        krobtest::PanelFixture f;
        clearUiImageCache();
        // Layout boxes are in logical units, so multiplying by the scale gives pixel coordinates;
        // a centre at (x, y) becomes (2x, 2y) at 2x.
        const auto autogain = layoutBox ("autogain").getCentre() * scale;
        f.set ("autogain", 0.0f);
        f.settle();
        auto img = f.render (scale);
        // The snapshot size is the logical 1000 by 320 times the scale, so 2000 by 640 at 2x.
        ASSERT_EQ (img.getWidth(), juce::roundToInt (1000 * scale));
        ASSERT_EQ (img.getHeight(), juce::roundToInt (320 * scale));
        EXPECT_FALSE (looksLit (img.getPixelAt ((int) autogain.x, (int) autogain.y)));
        f.set ("autogain", 1.0f);
        f.settle();
        img = f.render (scale);
        EXPECT_TRUE (looksLit (img.getPixelAt ((int) autogain.x, (int) autogain.y)));

        // The needle: a point four fifths along it at full scale is dark; at rest it is meter face.
        const auto pivot = layoutPoint (uiLayout()["vu"]["pivot"]);
        // The angle is measured from straight up, so x adds the sine and y subtracts the cosine
        // because screen y grows downward. At -46 degrees, 42 units puts the probe about 30 left
        // of and 29 above the pivot.
        const float a = juce::degreesToRadians (-46.0f);
        const juce::Point<float> probe (pivot.x + std::sin (a) * 42.0f, pivot.y - std::cos (a) * 42.0f);
        const auto px = (probe * scale).toInt();
        // A thin line is anti-aliased across neighbouring pixels: take the darkest nearby.
        auto darkest = [&] (const juce::Image& shot) {
            // Brightness starts at its maximum of 1, and the minimum over the 3 by 3 block around
            // the probe is kept.
            float b = 1.0f;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    b = juce::jmin (b, shot.getPixelAt (px.x + dx, px.y + dy).getBrightness());
            return b;
        };
        f.processor.gainReductionDb.store (30.0f);
        f.settle();
        const float onNeedle = darkest (f.render (scale));
        f.processor.gainReductionDb.store (0.0f);
        f.settle();
        const float onFace = darkest (f.render (scale));
        // The face must be bright, and the needle must be at least 0.3 darker than it, so a faint
        // smear is not taken for the needle.
        EXPECT_GT (onFace, 0.6f);
        EXPECT_LT (onNeedle, onFace - 0.3f);

        // Only the set for this resolution was decoded.
        const bool hi = scale > 1.5f;
        // The cache is counted by file name, so each entry stands for one decoded image.
        EXPECT_EQ (uiImageCache().count (hi ? "bg_2x.jpg" : "bg_1x.jpg"), 1u);
        EXPECT_EQ (uiImageCache().count (hi ? "bg_1x.jpg" : "bg_2x.jpg"), 0u);
    }
}

TEST (PanelRender, ClosedPanelShowsTheTopOfTheBackgroundUnscaled)
{
    for (float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        krobtest::PanelFixture f;
        const auto img = f.render (scale);
        const auto bg = loadUiImage ("bg", "jpg", scale > 1.5f);
        // A row just above the closed edge comes from the same row of the background, not a
        // squeezed copy of the whole 422 units.
        const int y = juce::roundToInt (312 * scale), x = juce::roundToInt (30 * scale);
        const auto shown = img.getPixelAt (x, y), source = bg.getPixelAt (x, y);
        EXPECT_NEAR (shown.getBrightness(), source.getBrightness(), 0.02f);
        // Red may differ by at most 3 of 255 levels, which allows for JPEG decoding and blending.
        EXPECT_NEAR (shown.getRed(), source.getRed(), 3);
    }
}

TEST (PanelRender, ImageSetSwitchesAbovePhysicalScale101)
{
    // 1.01 must still pick the 1x set and 1.02 the 2x set, which pins down where the switch
    // happens.
    for (auto [scale, hi] : { std::pair { 1.01f, false }, std::pair { 1.02f, true } })
    {
        SCOPED_TRACE (scale);
        krobtest::PanelFixture f;
        clearUiImageCache();
        f.render (scale);
        EXPECT_EQ (uiImageCache().count ("bg_2x.jpg"), hi ? 1u : 0u);
        EXPECT_EQ (uiImageCache().count ("bg_1x.jpg"), hi ? 0u : 1u);
    }
}

// Every image of the table on one sheet: backgrounds, then every strip with all its frames laid
// out in a row (knob strips every eighth frame), on a mid grey so both dark and light art shows.
TEST (PanelRender, ContactSheet)
{
    for (bool hiDpi : { false, true })
    {
        const int s = hiDpi ? 2 : 1;
        juce::Image sheet (juce::Image::RGB, 1040 * s, 1380 * s, true);
        juce::Graphics g (sheet);
        g.fillAll (juce::Colour (0xff6a6a6a));
        // The background sits at the top, and strips start at row 460 below it.
        g.drawImageAt (loadUiImage ("bg", "jpg", hiDpi), 20 * s, 20 * s);
        int x = 20 * s, y = 460 * s, rowHeight = 0;
        auto place = [&] (const juce::Image& img, int w, int h) {
            // When a part would cross the right margin at 1020, a new row starts below the tallest
            // part of the previous row, with an 8-unit gap.
            if (x + w > 1020 * s)
            {
                x = 20 * s;
                y += rowHeight + 8 * s;
                rowHeight = 0;
            }
            g.drawImage (img, x, y, w, h, 0, 0, img.getWidth(), img.getHeight());
            x += w + 6 * s;
            rowHeight = juce::jmax (rowHeight, h);
        };
        for (auto& member : uiLayout()["parts"].getDynamicObject()->getProperties())
        {
            const auto name = member.name.toString();
            const int frames = member.value["frames"];
            const auto strip = loadUiImage (name, "png", hiDpi);
            // Frames are stacked vertically, so a frame's height is the strip height divided by
            // the frame count taken from the layout.
            const int fw = strip.getWidth(), fh = strip.getHeight() / frames;
            if (frames > 2)
            {
                // The shadow is drawn at half its pixel size.
                place (loadUiImage (name + "_shadow", "png", hiDpi), loadUiImage (name + "_shadow", "png", hiDpi).getWidth() / 2,
                       loadUiImage (name + "_shadow", "png", hiDpi).getHeight() / 2);
                for (int i = 0; i < frames; i += 18)
                    place (strip.getClippedImage ({ 0, i * fh, fw, fh }), fw, fh);
                // The last frame is placed on its own so the end position always shows, even when
                // the stepping does not land on it.
                place (strip.getClippedImage ({ 0, (frames - 1) * fh, fw, fh }), fw, fh);
            }
            else
            {
                // Strips of one or two frames are drawn whole at their natural size.
                place (strip, fw, strip.getHeight());
            }
        }
        // The logos, each on a plate of the other tone.
        y += rowHeight + 14 * s;
        x = 20 * s;
        for (auto* logo : { "monogram-cream.svg", "monogram-dark.svg", "ivra-horizontal-reversed.svg", "wordmark-cream.svg",
                            "wordmark-dark.svg" })
        {
            int size = 0;
            const char* data = uiResources::getResourceForFileName (logo, size);
            auto drawable = juce::Drawable::createFromImageData (data, (size_t) size);
            ASSERT_NE (drawable, nullptr) << logo;
            const bool dark = juce::String (logo).contains ("dark");
            const juce::Rectangle<float> plate ((float) x, (float) y, 150.0f * (float) s, 70.0f * (float) s);
            // Logos named dark get the cream plate, and all others the near-black one.
            g.setColour (dark ? juce::Colour (0xffefe5d0) : juce::Colour (0xff141210));
            g.fillRect (plate);
            drawable->drawWithin (g, plate.reduced (12.0f * (float) s), juce::RectanglePlacement::centred, 1.0f);
            x += 160 * s;
        }
        // This checks that the logo row, the last thing drawn, still fits inside the sheet.
        ASSERT_LT (y + 70 * s, sheet.getHeight()) << "the sheet is too short for the strips";
        save (sheet, hiDpi ? "contact_sheet_2x.png" : "contact_sheet_1x.png");
    }
}
