#include "EditorHarness.h"
#include "support/ParameterReference.h"
#include "Vst3Loading.h"

#include "support/TestSupport.h"
#include "support/XTestInput.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

using namespace krobtest;

namespace
{
// JUCE's hosting fills the plug-in's area black until the plug-in's own window covers it.
const auto hostBackground = juce::Colours::black;

// The hosted plug-in's editor in a top-level window of the test, the way a JUCE host shows it.
struct Vst3Editor : ::testing::Test
{
    void SetUp() override
    {
        openPluginEditorsQuietly();
        plugin = loadVst3();
        ASSERT_NE (plugin, nullptr);
    }

    void TearDown() override { close(); }

    bool open (float hostScale = 1.0f)
    {
        close();
        if (! plugin->hasEditor())
            return false;
        editor.reset (plugin->createEditorIfNeeded());
        if (editor == nullptr)
            return false;
        if (hostScale != 1.0f)
            editor->setScaleFactor (hostScale);
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        return true;
    }

    void close()
    {
        if (editor == nullptr)
            return;
        editor.reset();
        pumpMessages (20);
    }

    unsigned long windowId() const { return (unsigned long) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle(); }

    juce::Image shot() { return waitUntilCovered (windowId(), hostBackground, [] (int ms) { pumpMessages (ms); }); }

    double storedScale()
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        const auto doc = pluginDocumentOfVst3 (state);
        return doc != nullptr ? doc->getDoubleAttribute ("uiSize", 0.0) : -1.0;
    }

    // Opens the editor for a person's hands: shown, at its size and painted; returns its place on
    // the screen.
    juce::Rectangle<int> openForInput()
    {
        if (! input.isAvailable() || ! open() || ! settlesAt (1000, 360))
            return {};
        shot();
        return screenBoundsOfWindow (windowId());
    }

    // The editor's size once the plug-in has answered.
    bool settlesAt (int width, int height)
    {
        return pumpUntil ([&] { return editor->getWidth() == width && editor->getHeight() == height; }, 3000);
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    XTestInput input;
};
} // namespace

TEST_F (Vst3Editor, OpensResizesClosesAndOpensAgainAtTheStoredSize)
{
    ASSERT_TRUE (open());
    EXPECT_TRUE (settlesAt (1000, 360)) << editor->getWidth() << " x " << editor->getHeight();
    const auto first = shot();
    EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (1000, 360));
    EXPECT_TRUE (editorCovers (first, hostBackground)) << "the plug-in's window does not cover its area";
    saveRender (first, "vst3-1x.png");
    EXPECT_EQ (storedScale(), 0.0) << "opening stored the editor's own size";

    // The host resizes its window; the plug-in's size rules decide what it becomes.
    editor->setSize (1500, 900);
    EXPECT_TRUE (settlesAt (1500, 540)) << editor->getWidth() << " x " << editor->getHeight();
    EXPECT_NEAR (storedScale(), 1.5, 1e-6);
    const auto larger = shot();
    EXPECT_TRUE (editorCovers (larger, hostBackground));

    close();
    ASSERT_TRUE (open());
    EXPECT_TRUE (settlesAt (1500, 540)) << "the scale comes back through the instance's state";
    EXPECT_TRUE (editorCovers (shot(), hostBackground));
}

TEST_F (Vst3Editor, AtTheHostsScaleTwoEveryEditorUnitIsTwoPixels)
{
    ASSERT_TRUE (open (2.0f));
    // JUCE's host sizes its window in the plug-in's pixels: 1000 x 360 editor units at 2x.
    EXPECT_TRUE (settlesAt (2000, 720)) << editor->getWidth() << " x " << editor->getHeight();
    EXPECT_EQ (screenBoundsOfWindow (windowId()).getHeight(), 720);
    // The screen is 1920 wide: the visible part must be all editor.
    const auto image = shot();
    EXPECT_TRUE (editorCovers (image, hostBackground));
    saveRender (image, "vst3-2x.png");
    EXPECT_EQ (storedScale(), 0.0) << "a host scale is not the user's window size";
}

TEST_F (Vst3Editor, CornerGripAndShortcutsWorkThroughRealInput)
{
    // The corner grip: the plug-in resizes itself and the host's window follows.
    const auto area = openForInput();
    ASSERT_FALSE (area.isEmpty());
    // The hand holds the button until the window has followed it (JUCE reads the button state
    // live, so an early release would end the drag wherever the editor had got to).
    input.pressAndMove (area.getRight() - 5, area.getBottom() - 5, area.getRight() + 245, area.getBottom() + 85);
    const bool followed = pumpUntil ([&] { return editor->getWidth() >= 1247; }, 20000);
    input.release();
    ASSERT_TRUE (followed) << editor->getWidth();
    pumpMessages (100);
    EXPECT_NEAR (editor->getWidth(), 1250, 3);
    EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 1000.0 / 360.0, 0.01);
    EXPECT_NEAR (storedScale(), editor->getWidth() / 1000.0, 1e-3);

    // A host program change is one undo step; the keys take it back and forth.
    auto* smash = plugin->getParameters()[expectedIndexOf ("smash")];
    const float before = smash->getValue();
    plugin->setCurrentProgram (12);
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (smash->getValue() - before) > 1e-4f; }, 3000));
    const float loaded = smash->getValue();

    // An empty stretch of the bar, 700 units in at the scale the grip left (the keys around it,
    // SAVE AS among them, open plates that take the keyboard).
    const auto now = editor->getScreenBounds();
    input.click (now.getX() + now.getWidth() * 7 / 10, now.getY() + now.getHeight() / 18);
    pumpMessages (50);
    struct Step
    {
        const char* key;
        std::initializer_list<const char*> modifiers;
        float smash;
    };
    const Step steps[] = {
        { "z", { "Control_L" }, before },         { "y", { "Control_L" }, loaded },
        { "y", { "Control_L", "Shift_L" }, loaded }, { "z", { "Control_L", "Alt_L" }, before },
        { "z", { "Control_L", "Shift_L" }, loaded },
    };
    for (const auto& step : steps)
    {
        input.tapKey (step.key, step.modifiers);
        EXPECT_TRUE (pumpUntil ([&] { return std::abs (smash->getValue() - step.smash) < 1e-5f; }, 1500))
            << step.key << " with " << step.modifiers.size() << " modifiers: smash " << smash->getValue();
    }
}

TEST_F (Vst3Editor, TheDrawerResizesTheHostsWindow)
{
    const auto area = openForInput();
    ASSERT_FALSE (area.isEmpty());
    const auto drawer = area.getPosition() + drawerButtonInEditor();

    input.click (drawer.x, drawer.y);
    EXPECT_TRUE (settlesAt (1000, 462)) << editor->getWidth() << " x " << editor->getHeight();
    const auto open = shot();
    EXPECT_TRUE (editorCovers (open, hostBackground));
    saveRender (open, "vst3-drawer-open.png");
    EXPECT_EQ (storedScale(), 0.0) << "the drawer is the editor's own change";

    input.click (drawer.x, drawer.y);
    EXPECT_TRUE (settlesAt (1000, 360)) << editor->getWidth() << " x " << editor->getHeight();
}

TEST_F (Vst3Editor, ClosingWhileTheEditorsWorkIsPendingAndDestroyingRightAfterAreSafe)
{
    for (const int settleMs : { 0, 300 })
    {
        ASSERT_TRUE (open (settleMs == 0 ? 2.0f : 1.0f));
        pumpMessages (settleMs);
        // The view goes and the instance with it, with no message loop in between: the deferred
        // screen fit, the first paint and the editor's timers are still pending when they do.
        editor.reset();
        plugin.reset();
        pumpMessages (200);
        plugin = loadVst3();
        ASSERT_NE (plugin, nullptr);
    }
    ASSERT_TRUE (open());
    EXPECT_TRUE (settlesAt (1000, 360));
    EXPECT_TRUE (editorCovers (shot(), hostBackground));
}

TEST_F (Vst3Editor, OpenAndCloseManyTimesWhileAudioRunsAndParametersMove)
{
    plugin->prepareToPlay (48000.0, 256);
    std::atomic<bool> run { true };
    std::atomic<int> blocks { 0 }, badSamples { 0 };
    // The tone knob only moves through its film strip, so no new image enters the process's image
    // cache halfway through the count.
    auto* tone = plugin->getParameters()[expectedIndexOf ("tone")];
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; run; ++b)
        {
            std::this_thread::sleep_until (start + std::chrono::microseconds (b * 5333));
            // Host automation: one parameter sweeping, delivered with the next block.
            tone->setValue (0.5f + 0.4f * (float) std::sin (b * 0.05));
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, 0.3f * (float) std::sin (0.05 * (b * 256 + i)));
            plugin->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        ++badSamples;
            ++blocks;
        }
    });

    std::mt19937 random (7);

    // Warm-up: every window scale the run can store, shown at both host scales, so both image
    // sets sit in the process's image cache and JUCE's glyph cache holds the text at every size
    // the run draws it at.
    const int widths[] = { 1000, 1250, 1500, 2000 };
    for (const int width : widths)
    {
        ASSERT_TRUE (open (1.0f));
        editor->setSize (width, 2000);
        shot();
        ASSERT_TRUE (open (2.0f));
        shot();
        close();
    }
    pumpMessages (200);
    LeakCheck leaks;
    leaks.afterWarmUp();

    constexpr int cycles = 40;
    for (int i = 0; i < cycles; ++i)
    {
        const bool hostScaleTwo = i % 3 == 2;
        ASSERT_TRUE (open (hostScaleTwo ? 2.0f : 1.0f)) << "cycle " << i;
        pumpMessages ((int) (random() % 80));
        if (i % 4 == 1 && ! hostScaleTwo)
            editor->setSize (widths[random() % 4], 2000);
        pumpMessages ((int) (random() % 30));
        close();
        pumpMessages (100);
        leaks.roundDone();
    }

    run = false;
    audio.join();
    plugin->releaseResources();

    EXPECT_GT (blocks, 100);
    EXPECT_EQ (badSamples, 0);
    EXPECT_NO_EDITOR_LEAK (leaks);
}

// JUCE's VST3 hosting hands the plug-in's IComponentHandler2::setDirty(true) on to the hosted
// instance's listeners as a change of state that is not a parameter's.
TEST_F (Vst3Editor, EachChangeMadeInTheEditorSetsTheProjectDirtyOnceAndTheHostsOwnNothing)
{
    struct DirtyMarks : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            count += details.nonParameterStateChanged ? 1 : 0;
        }
        std::atomic<int> count { 0 };
    } marks;
    plugin->addListener (&marks);

    const auto area = openForInput();
    ASSERT_FALSE (area.isEmpty());
    for (const auto& change : changesThroughTheEditor())
    {
        SCOPED_TRACE (change.name);
        marks.count = 0;
        change.act (input, area.getPosition());
        if (change.changes > 0)
            pumpUntil ([&] { return marks.count > 0; }, 5000);
        pumpMessages (200);
        EXPECT_EQ (marks.count, change.changes);
    }

    // What the host changes itself: values it sets (one whose setting makes the plug-in change
    // two more), a state it loads, a program it chooses.
    marks.count = 0;
    auto hostSets = [&] (const char* id, float normalised) {
        for (int i = 0; i < numExpectedParameters; ++i)
            if (std::string (expectedParameters[i].id) == id)
                plugin->getParameters()[i]->setValue (normalised);
    };
    hostSets ("smash", 0.2f);
    hostSets ("os", 0.0f);
    hostSets ("stereoEdit", 1.0f);
    pumpMessages (300);
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    plugin->setCurrentProgram (9);
    pumpMessages (300);
    EXPECT_EQ (marks.count, 0);

    close();
    plugin->removeListener (&marks);
}
