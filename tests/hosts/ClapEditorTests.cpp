#include "ClapTestHost.h"
#include "EditorHarness.h"

#include "support/XTestInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

using namespace krobtest;

namespace
{
const auto hostBackground = juce::Colour (0xFF000000 | HostWindow::background);

std::string loopName (const testing::TestParamInfo<LoopMode>& info)
{
    return info.param == LoopMode::hostDriven ? "HostDrivenLoop" : "HostCallbacksOnly";
}

double storedScale (ClapTestHost& host)
{
    const auto state = host.saveState();
    return uiSizeInState (state.data(), state.size());
}

juce::Image shotOf (ClapTestHost& host)
{
    return waitUntilCovered (host.guiWindow->id(), hostBackground, [&] (int ms) { host.pump (ms); });
}

juce::Rectangle<int> screenArea (ClapTestHost& host) { return screenBoundsOfWindow (host.guiWindow->id()); }

bool sameSize (std::pair<uint32_t, uint32_t> size, uint32_t w, uint32_t h) { return size.first == w && size.second == h; }

class ClapEditor : public testing::TestWithParam<LoopMode>
{
protected:
    void SetUp() override
    {
        openPluginEditorsQuietly();
        ASSERT_TRUE (host.create());
    }

    // Opens the editor for a person's hands: shown and painted; returns its place on the screen.
    juce::Rectangle<int> openForInput()
    {
        if (! input.isAvailable() || ! host.openGui())
            return {};
        shotOf (host);
        return screenArea (host);
    }

    ClapTestHost host { GetParam() };
    XTestInput input;
};
} // namespace

TEST_P (ClapEditor, OpensResizesClosesAndOpensAgainAtTheStoredSize)
{
    ASSERT_NE (host.gui, nullptr);
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (host.gui->get_preferred_api (host.plugin, &api, &floating));
    EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE (floating);
    EXPECT_FALSE (host.gui->is_api_supported (host.plugin, CLAP_WINDOW_API_WAYLAND, false));

    ASSERT_TRUE (host.openGui());
    EXPECT_TRUE (sameSize (host.guiSize(), 1000, 360));
    clap_gui_resize_hints_t hints {};
    ASSERT_TRUE (host.gui->get_resize_hints (host.plugin, &hints));
    EXPECT_TRUE (hints.can_resize_horizontally && hints.can_resize_vertically && hints.preserve_aspect_ratio);
    EXPECT_EQ (hints.aspect_ratio_width * 360, hints.aspect_ratio_height * 1000) << hints.aspect_ratio_width << ":" << hints.aspect_ratio_height;

    const auto first = shotOf (host);
    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (1000, 360));
    EXPECT_TRUE (editorCovers (first, hostBackground)) << "the editor leaves the host window uncovered";
    saveRender (first, juce::String ("clap-") + loopName ({ GetParam(), 0 }) + "-1x.png");
    EXPECT_EQ (storedScale (host), 0.0) << "opening stored the editor's own size";

    // The user drags the host window larger: the plug-in keeps its aspect and limits.
    uint32_t w = 1500, h = 900;
    ASSERT_TRUE (host.gui->adjust_size (host.plugin, &w, &h));
    EXPECT_EQ (w, 1500u);
    EXPECT_EQ (h, 540u);
    w = 5000, h = 100;
    ASSERT_TRUE (host.gui->adjust_size (host.plugin, &w, &h));
    EXPECT_EQ (w, 750u) << "the smallest size that the height allows";
    EXPECT_EQ (h, 270u);
    EXPECT_TRUE (sameSize (host.resizeGui (1500, 900), 1500, 540));
    EXPECT_NEAR (storedScale (host), 1.5, 1e-6);
    const auto larger = shotOf (host);
    EXPECT_EQ (larger.getBounds(), juce::Rectangle<int> (1500, 540));
    EXPECT_TRUE (editorCovers (larger, hostBackground));

    host.closeGui();
    host.pump (50);
    ASSERT_TRUE (host.openGui());
    EXPECT_TRUE (sameSize (host.guiSize(), 1500, 540)) << "the scale comes back through the instance's state";
    EXPECT_TRUE (editorCovers (shotOf (host), hostBackground));
    host.closeGui();
    EXPECT_EQ (host.hostMisuse, 0);
}

TEST_P (ClapEditor, AtTheHostsScaleTwoEveryEditorUnitIsTwoPixels)
{
    ASSERT_TRUE (host.openGui (2.0));
    EXPECT_TRUE (sameSize (host.guiSize(), 2000, 720));
    uint32_t w = 3000, h = 2000;
    ASSERT_TRUE (host.gui->adjust_size (host.plugin, &w, &h));
    EXPECT_EQ (w, 3000u);
    EXPECT_EQ (h, 1080u);

    // The screen is 1920 wide: the visible part must be all editor.
    const auto shot = shotOf (host);
    ASSERT_TRUE (shot.isValid());
    EXPECT_TRUE (editorCovers (shot, hostBackground));
    saveRender (shot, juce::String ("clap-") + loopName ({ GetParam(), 0 }) + "-2x.png");

    // The host moves the window to a 1x screen: it tells the scale, then asks the size.
    ASSERT_TRUE (host.gui->set_scale (host.plugin, 1.0));
    EXPECT_TRUE (sameSize (host.guiSize(), 1000, 360));
    EXPECT_FALSE (host.gui->set_scale (host.plugin, 0.0));
    EXPECT_FALSE (host.gui->set_scale (host.plugin, std::nan ("")));
    EXPECT_TRUE (sameSize (host.guiSize(), 1000, 360));
    EXPECT_EQ (storedScale (host), 0.0) << "a host scale is not the user's window size";
    host.closeGui();
    EXPECT_EQ (host.hostMisuse, 0);
}

TEST_P (ClapEditor, TheCornerGripResizesThroughTheHostAndIsStored)
{
    const auto area = openForInput();
    ASSERT_EQ (area.getWidth(), 1000);

    // The hand holds the button until the window has followed it, as a person's does: JUCE reads
    // the button state live, so a release long before the editor caught up would end the drag
    // where the editor happened to be.
    input.pressAndMove (area.getRight() - 5, area.getBottom() - 5, area.getRight() + 245, area.getBottom() + 85);
    const bool followed = host.pumpUntil ([&] { return ! host.resizeRequests.empty() && host.resizeRequests.back().first >= 1247; }, 20000);
    input.release();
    ASSERT_TRUE (followed) << "the host was never asked for the size the grip was dragged to; last asked "
                           << (host.resizeRequests.empty() ? 0u : host.resizeRequests.back().first) << " of "
                           << host.resizeRequests.size();
    host.pump (100);
    const auto [w, h] = host.resizeRequests.back();
    EXPECT_NEAR ((double) w, 1250.0, 3.0);
    EXPECT_NEAR ((double) w / (double) h, 1000.0 / 360.0, 0.01);
    EXPECT_TRUE (sameSize (host.guiSize(), w, h));
    EXPECT_NEAR (storedScale (host), w / 1000.0, 1e-3);
    EXPECT_EQ (host.hintChanges, 0) << "a new size alone does not change the resize hints";

    const auto shot = shotOf (host);
    EXPECT_EQ (shot.getWidth(), (int) w);
    EXPECT_TRUE (editorCovers (shot, hostBackground));
    host.closeGui();
    EXPECT_EQ (host.hostMisuse, 0);
}

TEST_P (ClapEditor, TheDrawerAsksTheHostForItsNewSizeAndAspect)
{
    const auto area = openForInput();
    ASSERT_FALSE (area.isEmpty());
    const auto drawer = area.getPosition() + drawerButtonInEditor();

    struct Step
    {
        uint32_t height, aspectWidth, aspectHeight;
    };
    for (const auto& step : { Step { 462, 500, 231 }, Step { 360, 25, 9 } })
    {
        SCOPED_TRACE (step.height);
        const int hintsBefore = host.hintChanges;
        input.click (drawer.x, drawer.y);
        ASSERT_TRUE (host.pumpUntil ([&] { return ! host.resizeRequests.empty() && host.resizeRequests.back().second == step.height; }, 10000));
        EXPECT_EQ (host.resizeRequests.back().first, 1000u);
        EXPECT_TRUE (host.pumpUntil ([&] { return host.hintChanges > hintsBefore; }, 2000)) << "the host was not told the aspect changed";
        clap_gui_resize_hints_t hints {};
        ASSERT_TRUE (host.gui->get_resize_hints (host.plugin, &hints));
        EXPECT_EQ (hints.aspect_ratio_width, step.aspectWidth);
        EXPECT_EQ (hints.aspect_ratio_height, step.aspectHeight);
        EXPECT_TRUE (sameSize (host.guiSize(), 1000, step.height));
        EXPECT_EQ (storedScale (host), 0.0) << "the drawer is the editor's own change";
        const auto shot = shotOf (host);
        EXPECT_EQ (shot.getHeight(), (int) step.height);
        if (step.height == 462)
            saveRender (shot, juce::String ("clap-") + loopName ({ GetParam(), 0 }) + "-drawer-open.png");
    }
    host.closeGui();
    EXPECT_EQ (host.hostMisuse, 0);
}

TEST_P (ClapEditor, DestroyingTheInstanceWithItsEditorOpenIsSafe)
{
    // Once with the editor settled, once with its deferred screen fit and first paint still pending.
    for (const int settleMs : { 300, 0 })
    {
        if (host.plugin == nullptr)
        {
            ASSERT_TRUE (host.create());
        }
        ASSERT_TRUE (host.openGui (settleMs > 0 ? 1.0 : 2.0));
        host.pump (settleMs);
        host.destroy();
        EXPECT_EQ (host.guiWindow, nullptr);
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    // The process is still in good shape: a new instance opens its editor.
    ASSERT_TRUE (host.create());
    ASSERT_TRUE (host.openGui());
    EXPECT_TRUE (editorCovers (shotOf (host), hostBackground));
    host.closeGui();
    EXPECT_EQ (host.hostMisuse, 0);
}

TEST_P (ClapEditor, OpenAndCloseManyTimesWhileAudioRunsAndParametersMove)
{
    ASSERT_TRUE (host.activate (48000.0, 256));
    std::atomic<bool> run { true };
    std::atomic<int> blocks { 0 }, badBlocks { 0 };
    std::thread audio ([&] {
        AudioBlock block (2, 256);
        EventList in, out;
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; run; ++b)
        {
            std::this_thread::sleep_until (start + std::chrono::microseconds (b * 5333));
            in.clear();
            out.clear();
            // One automated parameter: the processor's undo history grows by itself while the host
            // alternates between two, which would hide what the editor leaves behind. The tone
            // knob only moves through its film strip, so no new image enters the process's image
            // cache halfway through the count either.
            in.add (paramValueEvent (expectedClapParamId ("tone"), 2.0 * std::sin (b * 0.05)));
            for (auto& channel : block.in)
                for (size_t i = 0; i < channel.size(); ++i)
                    channel[i] = 0.3f * (float) std::sin (0.05 * (double) (b * 256 + (int) i));
            if (host.process (block, false, in, out) != CLAP_PROCESS_CONTINUE)
                ++badBlocks;
            for (const auto& channel : block.out)
                for (float v : channel)
                    if (! std::isfinite (v))
                        ++badBlocks;
            ++blocks;
        }
    });

    std::mt19937 random (12);
    const auto timersBefore = host.timers;

    // Warm-up: every window scale the run can store, shown at both host scales, so both image
    // sets sit in the process's image cache and JUCE's glyph cache holds the text at every size
    // the run draws it at.
    const uint32_t widths[] = { 1000, 1250, 1500, 2000 };
    for (const auto width : widths)
    {
        ASSERT_TRUE (host.openGui (1.0));
        host.resizeGui (width, 2000);
        shotOf (host);
        host.closeGui();
        ASSERT_TRUE (host.openGui (2.0));
        shotOf (host);
        host.closeGui();
    }
    host.pump (200);
    LeakCheck leaks;
    leaks.afterWarmUp();

    constexpr int cycles = 40;
    for (int i = 0; i < cycles; ++i)
    {
        const bool hostScaleTwo = i % 3 == 2;
        ASSERT_TRUE (host.openGui (hostScaleTwo ? 2.0 : 1.0)) << "cycle " << i;
        host.pump ((int) (random() % 80));
        if (i % 4 == 1 && ! hostScaleTwo)
            host.resizeGui (widths[random() % 4], 2000);
        host.pump ((int) (random() % 30));
        host.closeGui();
        host.pump (100);
        leaks.roundDone();
    }

    run = false;
    audio.join();
    host.deactivate();

    EXPECT_GT (blocks, 100);
    EXPECT_EQ (badBlocks, 0);
    EXPECT_EQ (host.hostMisuse, 0);
    EXPECT_EQ (host.timers, timersBefore) << "the editor left a timer with the host";
    EXPECT_NO_EDITOR_LEAK (leaks);
}

TEST_P (ClapEditor, ShortcutsReachTheEditorThroughRealKeys)
{
    const auto area = openForInput();
    ASSERT_FALSE (area.isEmpty());

    const double before = host.paramValue ("smash");
    EventList events;
    events.add (paramValueEvent (expectedClapParamId ("smash"), 7.0));
    host.flush (events);
    host.pump (200);

    // A click on an empty stretch of the top bar gives the editor the keyboard.
    input.click (area.getX() + 700, area.getY() + 20);
    host.pump (50);

    struct Step
    {
        const char* key;
        std::initializer_list<const char*> modifiers;
        double smash;
    };
    const Step steps[] = {
        { "z", { "Control_L" }, before },           { "y", { "Control_L" }, 7.0 },
        { "z", { "Control_L", "Alt_L" }, before },  { "y", { "Control_L", "Shift_L" }, before },
        { "z", { "Control_L", "Shift_L" }, 7.0 },   { "z", {}, 7.0 },
    };
    for (const auto& step : steps)
    {
        input.tapKey (step.key, step.modifiers);
        EXPECT_TRUE (host.pumpUntil ([&] { return std::abs (host.paramValue ("smash") - step.smash) < 1e-6; }, 1000))
            << step.key << " with " << step.modifiers.size() << " modifiers: smash " << host.paramValue ("smash");
    }
    host.closeGui();
    EXPECT_EQ (host.hostMisuse, 0);
}

INSTANTIATE_TEST_SUITE_P (Loops, ClapEditor, testing::Values (LoopMode::callbacksOnly, LoopMode::hostDriven), loopName);

// A host that takes only state.mark_dirty as a change to save, never a parameter event (some take
// none of a parameter the host cannot automate), and reads every value and the whole state from
// inside each mark, as a host that saves at once would.
TEST (ClapEditorChanges, EachChangeMadeInTheEditorMarksTheProjectOnceAndTheHostsOwnNothing)
{
    openPluginEditorsQuietly();
    XTestInput input;
    ASSERT_TRUE (input.isAvailable());
    HostShape shape;
    shape.readInsideNotices = true;
    ClapTestHost host (LoopMode::hostDriven, HostLock::none, shape);
    ASSERT_TRUE (host.create());
    ASSERT_TRUE (host.openGui());
    shotOf (host);
    const auto origin = screenArea (host).getPosition();

    for (const auto& change : changesThroughTheEditor())
    {
        SCOPED_TRACE (change.name);
        host.dirtyMarks = 0;
        change.act (input, origin);
        if (change.changes > 0)
            host.pumpUntil ([&] { return host.dirtyMarks > 0; }, 5000);
        host.pump (200);
        EXPECT_EQ (host.dirtyMarks, change.changes);
    }
    EXPECT_NEAR (host.paramValue ("zerolat"), 1.0, 1e-9) << "the last steps did not reach the plug-in";

    // What the host changes itself: values it sets (one whose setting makes the plug-in change
    // two more), a state it loads.
    host.dirtyMarks = 0;
    EventList events;
    for (const auto& [id, value] : { std::pair { "smash", 3.0 }, { "os", 0.0 }, { "render", 2.0 }, { "stereoEdit", 2.0 } })
        events.add (paramValueEvent (expectedClapParamId (id), value));
    host.flush (events);
    host.pump (200);
    EXPECT_EQ (host.paramValue ("stereoSplit"), 1.0);
    ASSERT_TRUE (host.loadState (host.saveState()));
    host.pump (200);
    EXPECT_EQ (host.dirtyMarks, 0);

    host.closeGui();
    EXPECT_EQ (host.failedReadsInsideNotices, 0);
    EXPECT_EQ (host.hostMisuse, 0);
}
