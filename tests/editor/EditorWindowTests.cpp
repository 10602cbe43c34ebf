/*
 * Tests the editor window the processor hands to a host: how a stored UI scale is cleaned up and
 * fitted to the screen, which size changes get stored, how the drawer changes the size limits, and
 * the keys, listen modes, tooltips, look and feel, MIDI learn, image cache, animation, top bar and
 * message box. Each fixture test opens its editor through EditorFixture, which quiets start-up
 * first and closes in TearDown, so the processor hears of each editor's deletion. Screen fits,
 * settings writes, learn results and animation arrive through the message loop, so many tests pump
 * messages or poll with pumpUntil before checking.
 */
#include "editor/EditorTestSupport.h"
#include "editor/KrobEditor.h"
#include "editor/UiImageCache.h"
#include "editor/WindowScale.h"

#include "look/Palette.h"
#include "settings/Settings.h"
#include "support/ScreenGrab.h"
#include "support/SettingsFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace solbrak::ui;
using krobtest::saveRender;

namespace
{
// Being an EditorHost as well, the fixture gives each test one processor and at most one editor at
// a time.
struct EditorFixture : ::testing::Test, krobtest::EditorHost
{
    // Closing here calls editorBeingDeleted before the editor is freed; plain member destruction
    // would free the editor without telling the processor.
    void TearDown() override { close(); }

    // Hides EditorHost::open so the quiet settings are written before every open, not once,
    // because the tests of a program share one settings file and run in no fixed order.
    KrobEditor& open()
    {
        krobtest::openEditorsQuietly();
        return EditorHost::open();
    }

    // The scale the platform keeps, which is what a later editor opens at; the editor's own
    // getUiScale may differ from it after an unstored change.
    float storedScale() { return processor.getPlatform().getUiScale(); }
};

// GestureLog records gestures by parameter index, so expected gestures are turned from ids into
// indices here.
int indexOf (KrobProcessor& p, const char* id) { return p.getParameterTree().getParameter (id)->getParameterIndex(); }
} // namespace

// Each pair is a stored scale and what normaliseUiScale should make of it: zero, negative and NaN
// become 1.0, 0.5 is raised to 0.75, 3.0 is capped at 2.0, and 0.8 to 2.0 pass unchanged.
TEST (WindowScale, StoredScalesAreMadeUsable)
{
    const std::pair<float, float> cases[] = {
        { 0.0f, 1.0f }, { -1.0f, 1.0f }, { std::nanf (""), 1.0f }, { 0.5f, 0.75f },
        { 0.8f, 0.8f }, { 1.5f, 1.5f },  { 2.0f, 2.0f },           { 3.0f, 2.0f },
    };
    // The stored value is streamed so a failing case names itself; NaN prints as nan.
    for (const auto& [stored, used] : cases)
        EXPECT_FLOAT_EQ (normaliseUiScale (stored), used) << stored;
}

// Each case is a requested scale, the usable screen size and the scale that should result. The
// case comments show the fit comparing width less 40 with 1000 × scale and height less 120 with
// 462 × scale, the size with the drawer open.
TEST (WindowScale, ScreenFitFallsBackAlongTheMenuSizesButNeverBelowOne)
{
    struct Case
    {
        float scale;
        int width, height;
        float fitted;
    };
    // The last two cases mark the edge: 1290 − 40 = 1250 = 1000 × 1.25 and 698 − 120 = 578 ≥
    // 577.5, so 1.25 stays; at 1289 the width is one pixel short and, with no larger preset below
    // 1.25 fitting, the fit stops at its floor of 1.0.
    const Case cases[] = {
        { 1.5f, 1366, 728, 1.25f },  // 1326 < 1500; 1.25 fits (1326 >= 1250, 608 >= 577.5)
        { 1.5f, 1024, 600, 1.0f },   // nothing above 0.75 fits, and the fit never goes below 1
        { 2.0f, 1920, 1040, 1.5f },  // 1880 < 2000; 1.5 fits (1880 >= 1500, 920 >= 693)
        { 2.0f, 2560, 1400, 2.0f },  // fits as it is
        { 1.3f, 1366, 728, 1.3f },   // 1326 >= 1300 and 608 >= 600.6
        { 1.4f, 1366, 728, 1.25f },  // between presets: the largest one below that fits
        { 0.8f, 640, 480, 0.8f },    // at or below 1 the screen is not looked at
        { 1.0f, 640, 480, 1.0f },
        { 1.25f, 1290, 698, 1.25f }, // exactly at the edge: 1250 and 577.5 fit
        { 1.25f, 1289, 698, 1.0f },
    };
    // The message names scale and screen so a failing row can be found in the table.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (fitUiScaleToScreen (c.scale, c.width, c.height), c.fitted)
            << c.scale << " on " << c.width << " x " << c.height;
}

TEST_F (EditorFixture, OpensAtTheStoredScaleWithoutStoringItsOwnChanges)
{
    // Xvfb's screen is 1920 x 1080 with no panels: 2.0 does not fit (1880 < 2000), 1.5 does.
    struct Case
    {
        float stored;
        float scale;
        int width, height;
    };
    // Each case is stored scale, scale used, width and height; the editor is 1000 × 360 at scale
    // 1, so 0.8 gives 800 × 288. 0.0 and 0.5 are changed by normalising, 2.0 by the screen fit.
    const Case cases[] = {
        { 0.0f, 1.0f, 1000, 360 }, { 0.8f, 0.8f, 800, 288 },   { 1.5f, 1.5f, 1500, 540 },
        { 2.0f, 1.5f, 1500, 540 }, { 0.5f, 0.75f, 750, 270 },
    };
    for (const auto& c : cases)
    {
        processor.getPlatform().setUiScale (c.stored);
        // Read after setUiScale, so any write that open makes, normalised or fitted, shows up as a
        // difference below.
        const float before = storedScale();
        auto& e = open();
        EXPECT_FLOAT_EQ (e.getUiScale(), c.scale) << c.stored;
        EXPECT_EQ (e.getWidth(), c.width) << c.stored;
        EXPECT_EQ (e.getHeight(), c.height) << c.stored;
        // The view is drawn at its base size under a scale transform rather than laid out again
        // for each scale.
        EXPECT_EQ (e.getView().getTransform(), juce::AffineTransform::scale (c.scale));
        EXPECT_EQ (storedScale(), before) << "opening stored its own size for " << c.stored;
        // Closing between cases makes each open start a new editor from the stored value.
        close();
    }
}

TEST_F (EditorFixture, AResizeFromOutsideIsStoredAsTheScaleAndAnOwnChangeIsNot)
{
    auto& e = open();

    // The host or the corner grip: 1500 wide is 1.5.
    e.setSize (1500, 540);
    // A size set from outside is turned back into a scale by width: 1500 / 1000 = 1.5, and that
    // scale is stored.
    EXPECT_FLOAT_EQ (e.getUiScale(), 1.5f);
    EXPECT_FLOAT_EQ (storedScale(), 1.5f);
    EXPECT_EQ (e.getView().getTransform(), juce::AffineTransform::scale (1.5f));

    // The editor's own change (the drawer, the start-up fit) keeps what the user chose.
    e.applyUiScale (1.25f, false);
    EXPECT_EQ (e.getWidth(), 1250);
    EXPECT_FLOAT_EQ (storedScale(), 1.5f);

    // A size chosen from the menu is stored, clamped.
    e.setUiScale (2.5f);
    EXPECT_EQ (e.getWidth(), 2000);
    EXPECT_FLOAT_EQ (storedScale(), 2.0f);

    // A resize to the same scale stores nothing new.
    processor.getPlatform().setUiScale (1.0f);
    e.setSize (2000, 720);
    EXPECT_FLOAT_EQ (storedScale(), 1.0f);
}

// Toggling the drawer changes height and limits at a fixed width and scale. At 1.5 the closed
// height is 360 × 1.5 = 540 and the open one 462 × 1.5 = 693; limits run from 0.75 to 2.0 times
// the base size, so 750 × 270 to 2000 × 720 closed and 750 × 346 (346.5 cut down) to 2000 × 924
// open.
TEST_F (EditorFixture, TheDrawerSwitchesHeightLimitsAndAspect)
{
    processor.getPlatform().setUiScale (1.5f);
    auto& e = open();
    auto* rules = e.getConstrainer();
    ASSERT_NE (rules, nullptr);

    struct Expect
    {
        bool open;
        int height, minW, minH, maxW, maxH;
    };
    // The third entry closes the drawer again to show the closed limits come back exactly.
    for (const auto& x : { Expect { false, 540, 750, 270, 2000, 720 }, Expect { true, 693, 750, 346, 2000, 924 },
                           Expect { false, 540, 750, 270, 2000, 720 } })
    {
        e.getPanel().setDrawerOpen (x.open);
        EXPECT_EQ (e.getWidth(), 1500);
        EXPECT_EQ (e.getHeight(), x.height);
        EXPECT_EQ (rules->getMinimumWidth(), x.minW);
        EXPECT_EQ (rules->getMinimumHeight(), x.minH);
        EXPECT_EQ (rules->getMaximumWidth(), x.maxW);
        EXPECT_EQ (rules->getMaximumHeight(), x.maxH);
        EXPECT_DOUBLE_EQ (rules->getFixedAspectRatio(), 1000.0 / (x.open ? 462.0 : 360.0));
        EXPECT_FLOAT_EQ (e.getUiScale(), 1.5f);
    }
    // Drawer changes are the editor's own, so the stored scale must not move.
    EXPECT_FLOAT_EQ (storedScale(), 1.5f);
}

// Two gestures leave two undo steps, default to 0.2 and 0.2 to 0.4. The cases run in order and
// each expected value follows from the state the one before left: undo, undo again with lower-case
// z, redo with ctrl+shift+Z, redo with ctrl+Y, then undo with ctrl+alt+Z; every unconsumed
// combination leaves 0.2.
TEST_F (EditorFixture, KeyTable)
{
    auto& e = open();
    auto& platform = processor.getPlatform();
    auto* smash = processor.getParameterTree().getParameter ("smash");
    const auto ctrl = juce::ModifierKeys::ctrlModifier, shift = juce::ModifierKeys::shiftModifier;
    const auto alt = juce::ModifierKeys::altModifier;

    // The begin and end around the change, then beginNewTransaction, make each call one separate
    // undo step.
    auto gesture = [&] (float v) {
        smash->beginChangeGesture();
        smash->setValueNotifyingHost (v);
        smash->endChangeGesture();
        processor.getUndoManager().beginNewTransaction();
    };
    gesture (0.2f);
    gesture (0.4f);

    struct Case
    {
        int key;
        int mods;
        bool consumed;
        float smashAfter;
    };
    const Case cases[] = {
        { 'Z', ctrl, true, 0.2f },          { 'z', ctrl, true, smash->getDefaultValue() },
        { 'Z', ctrl | shift, true, 0.2f },  { 'Y', ctrl, true, 0.4f },
        { 'Z', ctrl | alt, true, 0.2f },    { 'Y', ctrl | shift, false, 0.2f },
        { 'C', ctrl, false, 0.2f },         { 'Z', 0, false, 0.2f },
        { 'Z', shift, false, 0.2f },        { 'X', ctrl, false, 0.2f },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (e.keyPressed (juce::KeyPress (c.key, juce::ModifierKeys (c.mods), 0)), c.consumed)
            << (char) c.key << " mods " << c.mods;
        EXPECT_NEAR (smash->getValue(), c.smashAfter, 1e-6) << (char) c.key << " mods " << c.mods;
    }

    // ctrl+shift+C copies the current slot into the other one.
    platform.selectSlot (0);
    gesture (0.9f);
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('C', juce::ModifierKeys (ctrl | shift), 0)));
    platform.selectSlot (1);
    krobtest::pumpUntil ([&] { return std::abs (smash->getValue() - 0.9f) < 1e-6; }, 2000);
    EXPECT_NEAR (smash->getValue(), 0.9f, 1e-6);
}

// For each listen mode: turn it on, then close with a log attached; both modes must read off
// afterwards, and only the mode that was on gets one begin and one end. The log is added after
// switching the mode on so that switch is not counted.
TEST_F (EditorFixture, ClosingEndsBothListenModesWithOneGestureEach)
{
    for (const char* mode : { "delta", "sclisten" })
    {
        open();
        processor.setListenMode (mode, true);
        krobtest::GestureLog log;
        processor.addListener (&log);
        close();
        processor.removeListener (&log);

        // Values under 0.5 are read as off for these on/off parameters.
        EXPECT_LT (processor.getParameterValue ("delta"), 0.5f);
        EXPECT_LT (processor.getParameterValue ("sclisten"), 0.5f);
        EXPECT_EQ (log.begins, juce::Array<int> { indexOf (processor, mode) }) << mode;
        EXPECT_EQ (log.ends, juce::Array<int> { indexOf (processor, mode) }) << mode;
    }

    // With both off, closing touches nothing.
    open();
    krobtest::GestureLog log;
    processor.addListener (&log);
    close();
    processor.removeListener (&log);
    EXPECT_TRUE (log.begins.isEmpty());
}

TEST_F (EditorFixture, TooltipWindowFollowsTheSetting)
{
    // Removing the key makes the default apply, which the next line expects to be tooltips on.
    ASSERT_TRUE (krobtest::removeSetting ("tooltips"));
    EXPECT_TRUE (open().hasTooltipWindow());

    editor->setTooltipsOn (false);
    EXPECT_FALSE (editor->hasTooltipWindow());
    // The setting is read through a static getter, so it holds for every editor, not just this
    // one.
    EXPECT_FALSE (KrobEditor::getTooltipsOn());
    // Written to the file at once, not left for later.
    juce::PropertiesFile reread (ivra::settings::settingsFolder().getChildFile ("settings.xml"),
                                 ivra::settings::settingsOptions());
    EXPECT_FALSE (reread.getBoolValue ("tooltips", true));

    // open() closes the current editor and makes a new one, which must follow the stored setting.
    EXPECT_FALSE (open().hasTooltipWindow());
    editor->setTooltipsOn (true);
    EXPECT_TRUE (editor->hasTooltipWindow());
    EXPECT_TRUE (open().hasTooltipWindow());
}

// Accent and glass opacity are set to other values first, so the checks prove open installs blue
// and 0.86 itself. The editor's look becomes the default look and feel while it lives and stops
// being it once closed.
TEST_F (EditorFixture, InstallsItsAccentAndHandsTheLookAndFeelBackWhenItGoes)
{
    ivra::setAccent (ivra::palette::amber);
    ivra::setGlassOpacity (0.5f);
    auto& e = open();
    EXPECT_EQ (ivra::getAccent(), ivra::palette::blue);
    EXPECT_FLOAT_EQ (ivra::glassOpacity(), 0.86f);
    auto* editorsLook = &e.getLookAndFeel();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), editorsLook);
    close();
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), editorsLook);
}

TEST_F (EditorFixture, TheDeferredScreenFitSkipsAnEditorThatIsGone)
{
    // Inside the block the window is attached and shown, which posts a screen fit, and the
    // reference goes out of scope before close so it cannot be used afterwards. Pumping after
    // close runs that posted fit with its editor gone, which must do nothing.
    processor.getPlatform().setUiScale (1.25f);
    {
        auto& e = open();
        e.addToDesktop (0);
        e.setVisible (true);
        // Closed before the message loop runs the fit that attaching it posted.
    }
    close();
    krobtest::pumpMessages (100);

    // Attached and left showing, the fit runs against the display the window is on.
    auto& e = open();
    e.addToDesktop (0);
    e.setVisible (true);
    // 2.0 is applied without storing it, so the stored 1.25 stays while the window is 2000 wide.
    e.applyUiScale (2.0f, false);
    EXPECT_EQ (e.getWidth(), 2000);
    // The fit posted when the window was attached runs now and brings 2.0 down to what the
    // 1920-pixel screen holds, without storing it.
    krobtest::pumpMessages (100);
    EXPECT_EQ (e.getWidth(), 1500);
    EXPECT_FLOAT_EQ (storedScale(), 1.25f);
}

// Arming happens on the platform; the panel only learns of it through the message loop, hence the
// polling.
TEST_F (EditorFixture, ThePanelFollowsMidiLearn)
{
    auto& e = open();
    auto& learn = processor.getPlatform().getMidiLearn();
    learn.arm ("grit");
    ASSERT_TRUE (krobtest::pumpUntil ([&] { return e.getPanel().learnArmedId == "grit"; }, 2000));

    // The controller arrives with a block: the audio thread completes the learn.
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, 90), 0);
    processor.processBlock (buffer, midi);

    // Once the learn completes the panel clears its armed id and holds exactly one mapping, CC 21
    // to grit.
    ASSERT_TRUE (krobtest::pumpUntil ([&] { return e.getPanel().learnArmedId.isEmpty(); }, 2000));
    const auto& mappings = e.getPanel().learnMappings;
    ASSERT_EQ (mappings.size(), 1u);
    EXPECT_EQ (mappings[0].cc, 21);
    EXPECT_EQ (mappings[0].paramId, "grit");
}

// The cache is emptied, then the test checks that decoding waits for the desktop window, that each
// pixel scale adds a full set of the same size, and that painting with the drawer open adds
// nothing more. Renders at both scales are saved with saveRender.
TEST_F (EditorFixture, TheFirstFrameFindsEveryPanelImageAlreadyDecoded)
{
    auto& cache = solbrak::ui::uiImageCache();
    // Cache keys carry the set in their name, so counting keys that contain "_1x." or "_2x."
    // counts that set.
    auto count = [&cache] (const char* set) {
        return std::count_if (cache.begin(), cache.end(), [set] (const auto& entry) { return entry.first.contains (set); });
    };

    solbrak::ui::clearUiImageCache();
    auto& e = open();
    e.getPanel().setDrawerOpen (true);
    EXPECT_EQ (cache.size(), 0u) << "nothing is decoded before the window exists";

    // The window opens at 1x on this screen: the 1x set is decoded, the 2x set is not.
    e.addToDesktop (0);
    const auto oneX = count ("_1x.");
    EXPECT_GT (oneX, 100);
    EXPECT_EQ (count ("_2x."), 0);

    // The host asks for 2x: the 2x set joins before anything is drawn at that scale.
    e.setScaleFactor (2.0f);
    const auto twoX = count ("_2x.");
    EXPECT_EQ (twoX, oneX);
    for (const auto& [name, image] : cache)
        EXPECT_TRUE (image.isValid()) << name;

    // Every image the panel draws, drawer open, is among them: painting decodes nothing more.
    for (const float pixelScale : { 1.0f, 2.0f })
    {
        // The frame is the editor size times the pixel scale, and the transform makes the panel
        // draw at that density, so the 2x images are the ones used.
        juce::Image frame (juce::Image::RGB, juce::roundToInt ((float) e.getWidth() * pixelScale),
                           juce::roundToInt ((float) e.getHeight() * pixelScale), true);
        {
            juce::Graphics g (frame);
            g.addTransform (juce::AffineTransform::scale (pixelScale));
            e.paintEntireComponent (g, true);
        }
        saveRender (frame, pixelScale > 1.0f ? "editor-drawer-open-2x.png" : "editor-drawer-open-1x.png");
    }
    // count_if returns a signed count, so the size is cast to long to compare with the sum.
    EXPECT_EQ ((long) cache.size(), oneX + twoX);
}

// The panel animates with the display's frames: in a window the needle follows the meter.
TEST_F (EditorFixture, InAWindowTheNeedleFollowsTheMeter)
{
    auto& e = open();
    auto& panel = e.getPanel();
    e.addToDesktop (0);
    e.setVisible (true);
    processor.gainReductionDb.store (12.0f);
    EXPECT_TRUE (krobtest::pumpUntil ([&] { return panel.needleDb > 11.0f; }, 5000)) << panel.needleDb;

    processor.gainReductionDb.store (0.0f);
    EXPECT_TRUE (krobtest::pumpUntil ([&] { return panel.needleDb < 1.0f; }, 5000)) << panel.needleDb;
}

namespace
{
// barKey takes a child of the top bar by position and treats it as a button; BarKey names the
// positions in the order the tests expect the children.
juce::Button& barKey (KrobEditor& e, int index) { return *dynamic_cast<juce::Button*> (e.getTopBar().getChildComponent (index)); }
enum BarKey { prevKey, nextKey, defaultKey, saveKey, saveAsKey, undoKey, redoKey, slotAKey, slotBKey, copyKey, menuKey };
// The copy key's labels for slot A and slot B, written as UTF-8.
const juce::String aToB = juce::CharPointer_UTF8 ("A \xe2\x86\x92 B"), bToA = juce::CharPointer_UTF8 ("B \xe2\x86\x92 A");
} // namespace

// Each step's action must report success; the top bar then updates through the message loop, so
// name and tag are polled. A null name means the expected name is whatever the platform reports,
// as for factory preset 3.
TEST_F (EditorFixture, TheTopBarShowsWhereThePresetComesFrom)
{
    auto& e = open();
    auto& platform = processor.getPlatform();
    auto& bar = e.getTopBar();
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Room Test.krob");

    struct Step
    {
        const char* what;
        std::function<bool()> act;
        const char* name;
        const char* tag;
    };
    const Step steps[] = {
        { "a factory preset", [&] { return platform.loadFactory (3, false); }, nullptr, "FACTORY" },
        { "a user preset", [&] { return platform.saveUserPreset ("Bar Test", {}, true) == 0; }, "Bar Test", "USER" },
        { "a file", [&] { return platform.savePresetToFile (file) && platform.loadPresetFromFile (file); }, "Room Test", "FILE" },
        { "the default", [&] { return platform.loadDefault(); }, "Init", "FACTORY" },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        ASSERT_TRUE (step.act());
        const auto name = step.name != nullptr ? juce::String (step.name) : platform.getCurrentPresetName();
        EXPECT_TRUE (krobtest::pumpUntil ([&] { return bar.getPresetName() == name && bar.getBankTag() == step.tag; }, 2000))
            << bar.getPresetName() << " " << bar.getBankTag();
    }
    // The temporary preset file is removed so later runs start without it.
    file.deleteFile();
}

// Walks the top bar keys against the platform: preset steps, undo and redo of those steps, the
// default, slot switching and the copy key, whose label names the copy direction for the current
// slot and flashes "COPIED".
TEST_F (EditorFixture, TheTopBarsKeysReachThePlatform)
{
    auto& e = open();
    auto& platform = processor.getPlatform();
    auto& bar = e.getTopBar();
    // Each click pumps the message loop briefly so any reply the platform posts has reached the
    // bar before the checks.
    auto click = [&] (int key) {
        barKey (e, key).triggerClick();
        krobtest::pumpMessages (30);
    };

    EXPECT_FALSE (barKey (e, undoKey).isEnabled());
    EXPECT_FALSE (barKey (e, redoKey).isEnabled());
    EXPECT_EQ (barKey (e, copyKey).getButtonText(), aToB);

    const auto first = platform.getCurrentPresetName();
    click (nextKey);
    const auto second = platform.getCurrentPresetName();
    EXPECT_NE (second, first);
    EXPECT_EQ (bar.getPresetName(), second);
    EXPECT_TRUE (barKey (e, undoKey).isEnabled()) << "a preset step is an undo step";

    click (prevKey);
    EXPECT_EQ (platform.getCurrentPresetName(), first);
    // Undo takes back the previous-preset step, returning to the second preset; redo then redoes
    // it.
    click (undoKey);
    EXPECT_EQ (platform.getCurrentPresetName(), second);
    EXPECT_TRUE (barKey (e, redoKey).isEnabled());
    click (redoKey);
    EXPECT_EQ (platform.getCurrentPresetName(), first);
    click (nextKey);
    click (defaultKey);
    EXPECT_EQ (platform.getCurrentPresetName(), "Init");

    click (slotBKey);
    EXPECT_EQ (platform.getCurrentSlot(), 1);
    EXPECT_EQ (bar.getActiveSlot(), 1);
    EXPECT_EQ (barKey (e, copyKey).getButtonText(), bToA);
    click (copyKey);
    EXPECT_EQ (barKey (e, copyKey).getButtonText(), "COPIED");
    // The flash ends on its own and the label is the current one.
    EXPECT_TRUE (krobtest::pumpUntil ([&] { return barKey (e, copyKey).getButtonText() == bToA; }, 2000));
    click (slotAKey);
    EXPECT_EQ (platform.getCurrentSlot(), 0);
    EXPECT_EQ (barKey (e, copyKey).getButtonText(), aToB);

    // The shortcut copies and flashes the same way.
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('C', juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier), 0)));
    EXPECT_EQ (barKey (e, copyKey).getButtonText(), "COPIED");
}

// A message box shown by the editor must wear the editor's look and be deleted when the editor
// closes. The box is a top-level window, so it is found by scanning every desktop component.
TEST_F (EditorFixture, AMessageBoxOpenWhenTheEditorGoesGoesWithIt)
{
    auto& e = open();
    e.addToDesktop (0);
    e.setVisible (true);
    e.showMessage ("The preset could not be saved.");
    krobtest::pumpMessages (50);
    juce::AlertWindow* box = nullptr;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* b = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
            box = b;
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "KROB");
    EXPECT_EQ (box->getNumButtons(), 1);
    EXPECT_EQ (&box->getLookAndFeel(), &e.getLookAndFeel());

    // The SafePointer goes null when the box is deleted, which is how the test sees it went with
    // the editor.
    juce::Component::SafePointer<juce::AlertWindow> watch (box);
    close();
    krobtest::pumpMessages (50);
    EXPECT_EQ (watch.getComponent(), nullptr) << "the box outlived the look it wears";
}
