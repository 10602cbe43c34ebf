/*
 * Tests the shared image cache behind loadUiImage. Each image is decoded once per base name, scale
 * set and extension, and kept under a key such as smash_1x.png or bg_2x.jpg. Names that find
 * nothing are stored as null images. The cache empties when the last KrobProcessor is destroyed.
 * Every test starts and ends with clearUiImageCache, so the entry counts it asserts are its own.
 */
#include "editor/UiImageCache.h"
#include "editor/UiLayout.h"
#include "processor/KrobProcessor.h"

#include <gtest/gtest.h>

using namespace solbrak::ui;

namespace
{
struct CleanCache : ::testing::Test
{
    void SetUp() override
    {
        // A processor left alive by another test would break LastProcessorToGoEmptiesIt, which
        // needs its own two processors to be the only ones.
        ASSERT_EQ (solbrak::liveProcessorCount.load(), 0);
        clearUiImageCache();
    }
    void TearDown() override { clearUiImageCache(); }

    // This counts any entry under the key, including a null one, so it tells "looked up" apart
    // from "found".
    static bool cached (const juce::String& name) { return uiImageCache().count (name) == 1; }
};
} // namespace

TEST_F (CleanCache, EveryImageDecodesToItsBoxAtOneAndTwoTimes)
{
    for (bool hiDpi : { false, true })
    {
        // This is the scale factor for expected sizes: a 108 wide box gives a 216 wide strip at
        // 2x.
        const int s = hiDpi ? 2 : 1;
        const auto bg = loadUiImage ("bg", "jpg", hiDpi);
        EXPECT_EQ (bg.getBounds(), juce::Rectangle<int> (1000 * s, 422 * s));

        for (auto& member : uiLayout()["parts"].getDynamicObject()->getProperties())
        {
            const auto name = member.name.toString();
            SCOPED_TRACE (name + (hiDpi ? " 2x" : " 1x"));
            const auto box = layoutRect (member.value["box"]).toNearestInt();
            const int frames = member.value["frames"];
            const auto strip = loadUiImage (name, "png", hiDpi);
            ASSERT_TRUE (strip.isValid());
            EXPECT_EQ (strip.getWidth(), box.getWidth() * s);
            // Frames are stacked vertically in one strip. Smash's 108 x 108 box with 128 frames
            // gives 108 x 13824 at 1x.
            EXPECT_EQ (strip.getHeight(), box.getHeight() * frames * s);
            if (member.value["kind"].toString() == "knob")
            {
                // Only knobs have a second image, the shadow, sized to shadowBox rather than box.
                const auto shadow = loadUiImage (name + "_shadow", "png", hiDpi);
                const auto shadowBox = layoutRect (member.value["shadowBox"]).toNearestInt();
                EXPECT_EQ (shadow.getBounds(), juce::Rectangle<int> (shadowBox.getWidth() * s, shadowBox.getHeight() * s));
            }
        }
    }
    // Per scale, the 96 parts, the 13 knob shadows and bg make 110 entries, so both scales give
    // 220.
    EXPECT_EQ (uiImageCache().size(), 220u);
}

TEST_F (CleanCache, DecodesOnceAndKeepsTheSetsApart)
{
    const auto first = loadUiImage ("smash", "png", false);
    const auto again = loadUiImage ("smash", "png", false);
    ASSERT_TRUE (first.isValid());
    // One decode: both hold the same pixels, not two copies.
    EXPECT_EQ (first.getPixelData(), again.getPixelData());
    EXPECT_TRUE (cached ("smash_1x.png"));
    EXPECT_FALSE (cached ("smash_2x.png")) << "painting at 1x must not decode the 2x set";

    loadUiImage ("bg", "jpg", true);
    EXPECT_TRUE (cached ("bg_2x.jpg"));
    EXPECT_FALSE (cached ("bg_1x.jpg"));
    // Only the 1x smash and the 2x bg are stored; the repeated smash load added nothing.
    EXPECT_EQ (uiImageCache().size(), 2u);
}

TEST_F (CleanCache, MissingNamesAreCachedAsNull)
{
    struct Case { const char* base; const char* ext; const char* entry; };
    // The cases cover an unknown name, a known name with the wrong extension, and a resource that
    // exists but is not an image.
    const Case cases[] = {
        { "nosuchpart", "png", "nosuchpart_1x.png" },
        { "smash", "jpg", "smash_1x.jpg" },
        { "ui_layout", "json", "ui_layout_1x.json" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.entry);
        EXPECT_TRUE (loadUiImage (c.base, c.ext, false).isNull());
        ASSERT_TRUE (cached (c.entry));
        EXPECT_TRUE (uiImageCache()[c.entry].isNull());
    }
    // A null entry answers without a second search: planting a real image under the name shows
    // the cache, not the table, is what replies.
    const juce::Image planted (juce::Image::ARGB, 3, 3, true);
    uiImageCache()["nosuchpart_1x.png"] = planted;
    EXPECT_EQ (loadUiImage ("nosuchpart", "png", false).getPixelData(), planted.getPixelData());
}

TEST_F (CleanCache, LastProcessorToGoEmptiesIt)
{
    // Two processors are alive, so destroying one must leave the cache in place.
    auto first = std::make_unique<KrobProcessor>();
    auto second = std::make_unique<KrobProcessor>();
    const auto before = loadUiImage ("grit", "png", false);
    ASSERT_TRUE (before.isValid());

    first.reset();
    EXPECT_TRUE (cached ("grit_1x.png")) << "another instance is still alive";
    second.reset();
    EXPECT_TRUE (uiImageCache().empty());

    // Still usable afterwards, with a fresh decode.
    const auto after = loadUiImage ("grit", "png", false);
    EXPECT_TRUE (after.isValid());
    // A different pixel pointer shows that a new decode took place, rather than the earlier image
    // being kept.
    EXPECT_NE (after.getPixelData(), before.getPixelData());
}
