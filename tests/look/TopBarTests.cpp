/*
 * Tests the top bar through its setters, its child keys and direct mouse calls. Keys are found by
 * name among the bar's children. Pixel tests paint two bars that differ in one respect and treat
 * the columns where their pixels differ as that element's ink. Repaint requests are caught by a
 * CachedComponentImage, so no window is needed. The click and copy-flash tests pump the message
 * loop, because those effects arrive later. Fixed coordinates are pinned for the default 1000 by
 * 40 bar.
 */
#include "look/FontCompat.h"
#include "look/Fonts.h"
#include "look/GlyphCoverage.h"
#include "look/SymbolFace.h"
#include "look/ToolKey.h"
#include "look/TopBar.h"
#include "look/LookTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace ivra;

namespace
{
const juce::String aToB = juce::CharPointer_UTF8 ("A \xe2\x86\x92 B");
const juce::String bToA = juce::CharPointer_UTF8 ("B \xe2\x86\x92 A");

// Returns the child ToolKey with this name. On a miss it records a failure and returns a shared
// spare key, so the caller keeps a valid reference and the test can continue.
parts::ToolKey& key (TopBar& bar, const juce::String& name)
{
    for (auto* child : bar.getChildren())
        if (auto* k = dynamic_cast<parts::ToolKey*> (child); k != nullptr && k->getName() == name)
            return *k;
    ADD_FAILURE() << "no key " << name;
    static parts::ToolKey none ("none", false);
    return none;
}

// The copy key keeps the name "A > B" while its visible text switches between slot labels and the
// flash.
juce::String copyText (TopBar& bar) { return key (bar, "A > B").getButtonText(); }

// Paints the bar and its children over black into a new image, at the given pixel scale.
juce::Image paintBar (TopBar& bar, float scale = 1.0f)
{
    return looktest::paintImage (bar.getWidth(), bar.getHeight(), juce::Colours::black,
                                 [&] (juce::Graphics& g) { bar.paintEntireComponent (g, false); }, scale);
}
} // namespace

TEST (TopBar, StartsOnTheDefaultPresetWithSlotALit)
{
    TopBar bar ("KROB");
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 0, 1000, 40));
    EXPECT_EQ (bar.getPresetName(), "Default");
    EXPECT_EQ (bar.getBankTag(), "FACTORY");
    EXPECT_TRUE (bar.getBadge().isEmpty());
    EXPECT_TRUE (bar.badgeBounds().isEmpty());
    EXPECT_EQ (bar.getActiveSlot(), 0);
    EXPECT_TRUE (key (bar, "A").getToggleState());
    EXPECT_FALSE (key (bar, "B").getToggleState());
    EXPECT_EQ (copyText (bar), aToB);
    EXPECT_EQ (&bar.menuKey(), &key (bar, "menu"));
    // The tooltip joins the key's label and a sentence with a separator character.
    EXPECT_EQ (key (bar, "undo").getTooltip(), juce::String (juce::CharPointer_UTF8 ("UNDO \xc2\xb7 Undo the last change (Ctrl/Cmd+Z).")));

    // Children in the order of the keys, which is also the focus and paint order.
    const juce::StringArray order { "prev", "next", "default", "SAVE", "SAVE AS", "undo", "redo", "A", "B", "A > B", "menu" };
    // Exactly the eleven named keys are children, and nothing else.
    ASSERT_EQ (bar.getNumChildComponents(), order.size());
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ (bar.getChildComponent (i)->getName(), order[i]);
}

TEST (TopBar, KeyBoundsAtTwoWidths)
{
    struct Case
    {
        const char* name;
        juce::Rectangle<int> at1000, at1240;
    };
    // prev through redo are anchored on the left and never move. A, B, A > B and menu shift right
    // by 240 when the bar grows by 240: menu ends at 988 in a 1000-wide bar and at 1228 in a
    // 1240-wide one.
    const Case cases[] = {
        { "prev", { 114, 8, 22, 23 }, { 114, 8, 22, 23 } },
        { "next", { 424, 8, 22, 23 }, { 424, 8, 22, 23 } },
        { "default", { 452, 8, 24, 23 }, { 452, 8, 24, 23 } },
        { "SAVE", { 482, 8, 40, 23 }, { 482, 8, 40, 23 } },
        { "SAVE AS", { 528, 8, 54, 23 }, { 528, 8, 54, 23 } },
        { "undo", { 588, 8, 28, 24 }, { 588, 8, 28, 24 } },
        { "redo", { 622, 8, 28, 24 }, { 622, 8, 28, 24 } },
        { "A", { 839, 8, 24, 23 }, { 1079, 8, 24, 23 } },
        { "B", { 869, 8, 24, 23 }, { 1109, 8, 24, 23 } },
        { "A > B", { 899, 8, 52, 23 }, { 1139, 8, 52, 23 } },
        { "menu", { 959, 7, 29, 25 }, { 1199, 7, 29, 25 } },
    };
    TopBar bar ("KROB");
    for (const auto& c : cases)
        EXPECT_EQ (key (bar, c.name).getBounds(), c.at1000) << c.name;
    bar.setSize (1240, 40);
    for (const auto& c : cases)
        EXPECT_EQ (key (bar, c.name).getBounds(), c.at1240) << c.name;
}

TEST (TopBar, KeysCallTheirHooksAndSlotKeysDoNotToggleThemselves)
{
    TopBar bar ("KROB");
    juce::StringArray calls;
    // Each hook appends its label. calls is captured by reference, so these hooks must not run
    // after the test ends.
    auto record = [&] (const char* what) { return [&calls, what] { calls.add (what); }; };
    bar.onPrev = record ("prev");
    bar.onNext = record ("next");
    bar.onDefault = record ("default");
    bar.onSave = record ("save");
    bar.onSaveAs = record ("saveAs");
    bar.onUndo = record ("undo");
    bar.onRedo = record ("redo");
    bar.onCopy = record ("copy");
    bar.onMenu = record ("menu");
    bar.onSlot = [&] (int slot) { calls.add ("slot" + juce::String (slot)); };

    const std::pair<const char*, const char*> cases[] = { { "prev", "prev" }, { "next", "next" }, { "default", "default" },
                                                          { "SAVE", "save" }, { "SAVE AS", "saveAs" }, { "undo", "undo" },
                                                          { "redo", "redo" }, { "A", "slot0" }, { "B", "slot1" },
                                                          { "A > B", "copy" }, { "menu", "menu" } };
    for (const auto& [name, hook] : cases)
    {
        calls.clear();
        key (bar, name).triggerClick();
        // Hooks may run after triggerClick returns, so messages are pumped for up to a second
        // until a call appears.
        krobtest::pumpUntil ([&] { return ! calls.isEmpty(); }, 1000);
        // Each key runs exactly one hook. The slot keys pass 0 for A and 1 for B.
        EXPECT_EQ (calls, juce::StringArray (hook)) << name;
    }
    EXPECT_TRUE (key (bar, "A").getToggleState()) << "only setSlot lights a slot";
    EXPECT_FALSE (key (bar, "B").getToggleState());

    // Unset hooks are simply not called.
    TopBar bare ("KROB");
    // The test passes if clicks with no hooks set go through the message loop without failing.
    key (bare, "B").triggerClick();
    key (bare, "SAVE").triggerClick();
    krobtest::pumpMessages (50);
}

TEST (TopBar, CopyFlashOutlivesSlotChangesAndRestoresTheLatestLabel)
{
    TopBar bar ("KROB");
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Pumps until the given number of milliseconds after start, or not at all if that moment has
    // passed. This keeps the checks at fixed offsets from the first flash.
    auto pumpTo = [&] (double ms) { krobtest::pumpMessages (juce::jmax (0, (int) (start + ms - juce::Time::getMillisecondCounterHiRes()))); };

    bar.showCopied();
    EXPECT_EQ (copyText (bar), "COPIED");
    // Changing slot during the flash lights the new slot key but leaves the flash text in place.
    bar.setSlot (1, bToA);
    EXPECT_EQ (copyText (bar), "COPIED") << "the flash holds";
    EXPECT_TRUE (key (bar, "B").getToggleState());
    EXPECT_FALSE (key (bar, "A").getToggleState());

    pumpTo (500);
    bar.showCopied(); // a second copy half-way through
    pumpTo (820);
    EXPECT_EQ (copyText (bar), "COPIED");
    pumpTo (1000);
    // The second call at 500 ms does not restart the flash. The text still reads COPIED at 820 and
    // is back at 1000, well before the 1400 that a 900 ms flash restarted at 500 would reach.
    EXPECT_EQ (copyText (bar), bToA) << "900 ms after the first call, with the label set meanwhile";
    pumpTo (1500);
    EXPECT_EQ (copyText (bar), bToA);

    // A bar deleted during the flash is left alone by the pending call.
    auto doomed = std::make_unique<TopBar> ("KROB");
    doomed->showCopied();
    doomed.reset();
    // Pumping a full second after the deletion lets the pending restore come due while the bar no
    // longer exists.
    krobtest::pumpMessages (1000);
}

TEST (TopBar, PointerRouting)
{
    struct Case
    {
        const char* name;
        juce::Point<float> at;
        juce::ModifierKeys mods;
        bool dragged;
        const char* hook;
    };
    const auto left = juce::ModifierKeys::leftButtonModifier, right = juce::ModifierKeys::rightButtonModifier;
    TopBar probe ("KROB");
    probe.setBadge ("UPDATE");
    const auto badge = probe.badgeBounds();
    ASSERT_FALSE (badge.isEmpty());
    // The badge's right edge is pinned, so the badge-centre clicks below land where they are meant
    // to.
    EXPECT_NEAR (badge.getRight(), 412.9f, 1e-3f);

    // Only a plain left click without a drag reaches a hook. The badge goes to onBadgeClick and
    // the rest of the plate to onPresetClick. The plate's last column is hit at 417.8 and missed
    // at 417.9, and x 60 lies left of the plate.
    const Case cases[] = {
        { "click on the name", { 200.0f, 20.0f }, left, false, "preset" },
        { "click on the badge", badge.getCentre(), left, false, "badge" },
        { "right click on the name", { 200.0f, 20.0f }, right, false, "" },
        { "right click on the badge", badge.getCentre(), right, false, "" },
        { "drag over the name", { 200.0f, 20.0f }, left, true, "" },
        { "click beside the plate", { 60.0f, 20.0f }, left, false, "" },
        { "click on the plate's last column", { 417.8f, 20.0f }, left, false, "preset" },
        { "click just past it", { 417.9f, 20.0f }, left, false, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh bar for each case keeps hover or press state from one case out of the next.
        TopBar bar ("KROB");
        bar.setBadge ("UPDATE");
        juce::String called;
        bar.onPresetClick = [&] { called += "preset"; };
        bar.onBadgeClick = [&] { called += "badge"; };
        // Routing is driven by mouseUp alone, with no mouseDown before it.
        bar.mouseUp (looktest::mouseAt (bar, c.at, c.mods, c.dragged));
        EXPECT_EQ (called, c.hook);
    }

    TopBar bar ("KROB");
    bar.mouseMove (looktest::mouseAt (bar, { 200.0f, 20.0f }, {}));
    // Hovering the plate shows the pointing hand, and leaving the bar restores the normal cursor.
    EXPECT_EQ (bar.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    bar.mouseExit (looktest::mouseAt (bar, { 200.0f, 20.0f }, {}));
    EXPECT_EQ (bar.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

namespace
{
// Records every area the component asks to have repainted; no window needed.
struct RepaintRecorder : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return false;
    }
    bool invalidateAll() override
    {
        // A whole-component repaint is logged as a huge square, so it never equals the plate and
        // fails the single-area checks.
        areas.add ({ 0, 0, 1 << 20, 1 << 20 });
        return false;
    }
    void releaseResources() override {}
    juce::Array<juce::Rectangle<int>> areas;
};
} // namespace

TEST (TopBar, SettersRepaintOnlyTheNamePlateAndOnlyOnAChange)
{
    TopBar bar ("KROB");
    // Made visible, because a hidden component sends no repaint requests.
    bar.setVisible (true);
    // The bar owns the recorder once it is set. The raw pointer is kept only to read the areas,
    // and setting nullptr at the end releases the recorder.
    auto* recorder = new RepaintRecorder();
    bar.setCachedComponentImage (recorder);

    // The name plate runs from x 141 to 418 and from y 6 to 33.
    const juce::Rectangle<int> plate (141, 6, 277, 27);
    auto areasAfter = [&] (const std::function<void()>& change) {
        recorder->areas.clear();
        change();
        return recorder->areas;
    };
    // Setting the values the bar already has requests no repaint. These two calls repeat the start
    // state: Default, FACTORY and no badge.
    EXPECT_TRUE (areasAfter ([&] { bar.setPreset ("Default", "FACTORY"); }).isEmpty());
    EXPECT_TRUE (areasAfter ([&] { bar.setBadge (""); }).isEmpty());
    // Changing the name, the bank or the badge each repaints the plate exactly once and nothing
    // else.
    for (const auto& change : std::vector<std::function<void()>> { [&] { bar.setPreset ("Room", "FACTORY"); },
                                                                   [&] { bar.setPreset ("Room", "USER"); },
                                                                   [&] { bar.setBadge ("UPDATE"); } })
    {
        const auto areas = areasAfter (change);
        ASSERT_EQ (areas.size(), 1);
        EXPECT_EQ (areas[0], plate);
    }
    EXPECT_TRUE (areasAfter ([&] { bar.setBadge ("UPDATE"); }).isEmpty());

    // Hovering repaints the plate once on entry and once on exit.
    EXPECT_EQ (areasAfter ([&] { bar.mouseMove (looktest::mouseAt (bar, { 200.0f, 20.0f }, {})); }), juce::Array<juce::Rectangle<int>> (plate));
    // Moving within the plate while already hovering requests nothing.
    EXPECT_TRUE (areasAfter ([&] { bar.mouseMove (looktest::mouseAt (bar, { 300.0f, 20.0f }, {})); }).isEmpty());
    EXPECT_EQ (areasAfter ([&] { bar.mouseExit (looktest::mouseAt (bar, { 300.0f, 20.0f }, {})); }), juce::Array<juce::Rectangle<int>> (plate));
    bar.setCachedComponentImage (nullptr);
}

TEST (TopBar, BankTagEndsBeforeTheBadgeOrAtThePlateEdge)
{
    // The tag's ink: what changes when the tag is emptied.
    auto tagInk = [] (const juce::String& badge) {
        TopBar with ("KROB"), without ("KROB");
        for (auto* bar : { &with, &without })
            bar->setBadge (badge);
        without.setPreset ("Default", "");
        const auto a = paintBar (with, 2.0f), b = paintBar (without, 2.0f);
        int left = a.getWidth(), right = -1;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                }
        return std::make_pair (left / 2.0f, (right + 1) / 2.0f);
    };

    const auto [plainLeft, plainRight] = tagInk ("");
    // With no badge, the tag ends no more than 2.4 units short of 407.9.
    EXPECT_LE (plainRight, 407.9f);
    EXPECT_GE (plainRight, 405.5f);

    TopBar probe ("KROB");
    probe.setBadge ("UPDATE");
    const auto badgeX = probe.badgeBounds().getX();
    const auto [badgedLeft, badgedRight] = tagInk ("UPDATE");
    // With a badge, the tag ends between 8 and 10.5 units before the badge's left edge.
    EXPECT_LE (badgedRight, badgeX - 8.0f);
    EXPECT_GE (badgedRight, badgeX - 10.5f);
    EXPECT_NEAR (plainLeft - badgedLeft, 407.9f - (badgeX - 8.0f), 1.0f) << "the whole tag moves left";
}

TEST (TopBar, BackgroundIsCachedAtThePhysicalScale)
{
    TopBar bar ("KROB");
    paintBar (bar, 2.0f);
    const auto& cached = bar.getCachedBackground();
    // At scale 2 the 1000 by 40 bar caches a 2000 by 80 image, so the background is stored in
    // physical pixels.
    ASSERT_EQ (cached.getBounds(), juce::Rectangle<int> (2000, 80));
    EXPECT_FLOAT_EQ (bar.getCachedBackgroundScale(), 2.0f);

    // The base line (rows 78 and 79) is plain; the sheen covers the 78 rows above it.
    const juce::Colour baseLine (0xFF050F19);
    for (int x = 0; x < 2000; x += 37)
    {
        EXPECT_EQ (cached.getPixelAt (x, 78), baseLine) << x;
        EXPECT_EQ (cached.getPixelAt (x, 79), baseLine) << x;
    }
    // Samples the row just above the base line: column 1460 must be brighter than column 1200 by
    // more than 0.02, and column 40 darker than column 1200.
    const auto inBand = cached.getPixelAt (1460, 77), leftOfBands = cached.getPixelAt (1200, 77), farLeft = cached.getPixelAt (40, 77);
    EXPECT_GT (inBand.getBrightness(), leftOfBands.getBrightness() + 0.02f);
    EXPECT_LT (farLeft.getBrightness(), leftOfBands.getBrightness());
    EXPECT_GT (cached.getPixelAt (1460, 2).getBrightness(), cached.getPixelAt (1460, 76).getBrightness()) << "fades toward the base line";

    // Reused while scale and width hold; rebuilt when either changes.
    const auto* pixels = cached.getPixelData();
    paintBar (bar, 2.0f);
    EXPECT_EQ (bar.getCachedBackground().getPixelData(), pixels);
    // A change of scale alone rebuilds the cache at 1000 by 40.
    paintBar (bar, 1.0f);
    EXPECT_EQ (bar.getCachedBackground().getBounds(), juce::Rectangle<int> (1000, 40));
    bar.setSize (1200, 40);
    paintBar (bar, 1.0f);
    EXPECT_EQ (bar.getCachedBackground().getBounds(), juce::Rectangle<int> (1200, 40));
}

TEST (TopBar, ProductNameIsSqueezedIntoItsBoxOnOneLine)
{
    const auto font = getFont (FontFace::condensedBold, 16.0f, 0.08f);
    const juce::String name ("KROB DRUMS");
    const auto natural = fontcompat::stringWidth (font, name);
    // The natural width is over the 64-unit box, but 70% of it fits, so the whole name can be
    // drawn only by squeezing it sideways.
    ASSERT_GT (natural, 64.0f);
    ASSERT_LT (natural * 0.7f, 64.0f) << "fits once squeezed";

    TopBar bar (name);
    const auto image = paintBar (bar, 2.0f);
    // An empty-named bar gives the background, so any differing pixel is ink from the name.
    TopBar reference ("");
    const auto empty = paintBar (reference, 2.0f);
    int left = 9999, right = -1, top = 9999, bottom = -1;
    // Searches columns 80 to 227 of the 2x image, which are logical x 40 to 114, over all 80 rows.
    for (int y = 0; y < 80; ++y)
        for (int x = 80; x < 228; ++x)
            if (image.getPixelAt (x, y) != empty.getPixelAt (x, y))
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }
    // The ink must start at logical 44 or later and end by 44 + 64 = 108. A span of more than
    // 108.8 of the 128 pixels shows the name was squeezed rather than cut off, and a height under
    // 32 rows keeps it to one line.
    EXPECT_GE (left, 88);
    EXPECT_LE (right + 1, 2 * (44 + 64));
    EXPECT_GT (right + 1 - left, 2 * 64 * 0.85f) << "squeezed, not cut short";
    EXPECT_LT (bottom - top, 2 * 16) << "one line";
}

TEST (TopBar, EveryVisibleStringDrawsWithTheFacesInUse)
{
    TopBar bar ("KROB");
    for (auto* child : bar.getChildren())
    {
        auto* k = dynamic_cast<parts::ToolKey*> (child);
        ASSERT_NE (k, nullptr);
        SCOPED_TRACE (k->getName());
        // Keys with a glyph are checked against the symbol typeface, and text keys against the
        // condensed semibold face.
        if (k->glyph != nullptr)
            EXPECT_EQ (missingGlyphs (juce::String (juce::CharPointer_UTF8 (k->glyph)), getSymbolTypeface().get()), "");
        else
            EXPECT_EQ (undrawableGlyphs (k->getButtonText(), FontFace::condensedSemiBold), "");
    }
    // These texts replace the copy key's label at run time, so they are not among the keys'
    // starting text.
    for (const auto& text : { juce::String ("COPIED"), aToB, bToA })
        EXPECT_EQ (undrawableGlyphs (text, FontFace::condensedSemiBold), "") << text;
    // The plate's name, bank tag and badge text must all have glyphs in the condensed semibold
    // typeface.
    for (const auto& text : { bar.getPresetName(), bar.getBankTag(), juce::String ("UPDATE") })
        EXPECT_EQ (missingGlyphs (text, getTypeface (FontFace::condensedSemiBold).get()), "") << text;
    // The sub-menu arrow of the menus.
    EXPECT_EQ (undrawableGlyphs (juce::String (juce::CharPointer_UTF8 ("ON \xe2\x96\xb8")), FontFace::condensedBold), "");
}
