/*
 * Tests how panel controls answer the mouse and keyboard and what the host sees of it: layout and
 * drawer visibility, knob drags and wheel steps, toggles and choice lamps, the right-click hook,
 * side editing, the logo hot spot and the value editor. Mouse events are built by event() and
 * handed straight to a control's handlers, with no window. HostLog counts gesture begins, ends and
 * value changes per parameter id; a log declared inside a block counts only what happens in that
 * block.
 */
#include "PanelTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace solbrak::ui;
using Kind = KrobPanel::Control::Kind;

namespace
{
// Counts what the host would see: gesture begins and ends and value changes, per parameter id.
struct HostLog : juce::AudioProcessorListener
{
    // Listening starts in the constructor and stops in the destructor, which ties what is counted
    // to the log's scope.
    explicit HostLog (KrobProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostLog() override { processor.removeListener (this); }

    // An index that is not a ranged parameter maps to an empty id.
    juce::String idOf (int index) const
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
        return p != nullptr ? p->getParameterID() : juce::String();
    }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++values[idOf (index)]; }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[idOf (index)]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[idOf (index)]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    KrobProcessor& processor;
    std::map<juce::String, int> begins, ends, values;
};

// The component is both event and originator, so positions are in its own space; down is the press
// position that drags are measured from, and clicks and dragged set the click count and drag flag.
juce::MouseEvent event (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods = {}, juce::Point<float> down = {},
                        int clicks = 1, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                             down, now, clicks, dragged);
}

const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };
// A left-button press with extra modifier flags added.
juce::ModifierKeys with (int flags) { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | flags); }

struct Panel : krobtest::PanelFixture, ::testing::Test
{
    // Finds the control for a parameter id; choice picks one lamp of a choice parameter, and −1
    // matches controls not tied to one choice. Throws when none matches.
    KrobPanel::Control& control (const juce::String& id, int choice = -1)
    {
        for (auto& c : panel->controls)
            if (c->baseId == id && c->choiceIndex == choice)
                return *c;
        throw std::runtime_error ("no control");
    }

    juce::Point<float> middle (juce::Component& c) { return c.getLocalBounds().getCentre().toFloat(); }

    // A press and release in the centre, with the press position the same as the release.
    void click (KrobPanel::Control& c, juce::ModifierKeys mods = left)
    {
        const auto p = middle (c);
        c.mouseDown (event (c, p, mods, p));
        c.mouseUp (event (c, p, mods, p));
    }

    void wheel (KrobPanel::Control& c, float dx, float dy, bool reversed, juce::ModifierKeys mods = {})
    {
        // Fields in order: horizontal and vertical movement, reversed, then not smooth and not
        // inertial.
        juce::MouseWheelDetails w { dx, dy, reversed, false, false };
        c.mouseWheelMove (event (c, middle (c), mods), w);
    }

    float value (const juce::String& id) { return param (id).getValue(); }
};
} // namespace

// 45 controls, 21 shown with the drawer shut and all 45 with it open; the last control is the
// drawer button. onDrawerToggled fires only on a real change, so the second open does not count.
TEST_F (Panel, ControlsFollowTheTableAndTheDrawerHidesTwentyFour)
{
    ASSERT_EQ (panel->controls.size(), 45u);
    auto visible = [&] {
        int n = 0;
        for (auto& c : panel->controls)
            n += c->isVisible();
        return n;
    };
    EXPECT_EQ (visible(), 21);
    EXPECT_EQ (control ("dry").getBounds(), juce::Rectangle<int> (550, 336, 20, 20));
    EXPECT_EQ (control ("range", 0).getBounds(), juce::Rectangle<int> (86, 182, 42, 28));
    EXPECT_EQ (control ("range", 0).getTooltip(), controlHelp ("range"));
    EXPECT_EQ (control ("bypass").getTooltip(), controlHelp ("bypass"));
    EXPECT_EQ (panel->controls.back()->getTooltip(), "ADVANCED: tempo sync, delta, core position, stereo, oversampling");

    int toggled = 0;
    panel->onDrawerToggled = [&] { ++toggled; };
    click (*panel->controls.back()); // the drawer button
    EXPECT_TRUE (panel->drawerOpen);
    EXPECT_EQ (visible(), 45);
    panel->setDrawerOpen (true);
    EXPECT_EQ (toggled, 1) << "opening an open drawer changes nothing";
    panel->setDrawerOpen (false);
    EXPECT_EQ (visible(), 21);
    EXPECT_EQ (toggled, 2);

    // The line between the panel and the drawer: a bottom edge of 320 shows, 321 hides.
    auto& dry = control ("dry");
    dry.setBounds (550, 300, 20, 20);
    panel->updateVisibility();
    EXPECT_TRUE (dry.isVisible());
    dry.setBounds (550, 301, 20, 20);
    panel->updateVisibility();
    EXPECT_FALSE (dry.isVisible());
}

// Each case starts smash at 0.3, whose default is 0.4. A drag of 100 px moves 0.5, with shift 0.1;
// the value follows the distance from the press point, so after clamping at 1 a return to that
// point gives 0.3 again. Each wheel event moves one step by the sign of its movement, 0.02 or
// 0.004 with shift; a still wheel starts no gesture. Double click and alt click reset to 0.4.
TEST_F (Panel, KnobGestures)
{
    struct Case
    {
        const char* name;
        std::function<void (Panel&, KrobPanel::Control&)> act;
        float expected;
        int begins, values;
    };
    const Case cases[] = {
        { "press and release", [] (Panel& t, KrobPanel::Control& c) { t.click (c); }, 0.3f, 1, 0 },
        { "drag 100 up",
          [] (Panel& t, KrobPanel::Control& c) {
              const auto p = t.middle (c);
              c.mouseDown (event (c, p, left, p));
              c.mouseDrag (event (c, p.translated (0, -100), left, p));
              c.mouseUp (event (c, p.translated (0, -100), left, p));
          },
          0.8f, 1, 1 },
        { "drag 100 up with shift",
          [] (Panel& t, KrobPanel::Control& c) {
              const auto p = t.middle (c);
              c.mouseDown (event (c, p, left, p));
              c.mouseDrag (event (c, p.translated (0, -100), with (juce::ModifierKeys::shiftModifier), p));
              c.mouseUp (event (c, p, left, p));
          },
          0.4f, 1, 1 },
        { "drag 400 up, then back to the press point",
          [] (Panel& t, KrobPanel::Control& c) {
              const auto p = t.middle (c);
              c.mouseDown (event (c, p, left, p));
              c.mouseDrag (event (c, p.translated (0, -400), left, p));
              EXPECT_FLOAT_EQ (c.param->getValue(), 1.0f);
              c.mouseDrag (event (c, p, left, p));
              c.mouseUp (event (c, p, left, p));
          },
          0.3f, 1, 2 },
        { "wheel up", [] (Panel& t, KrobPanel::Control& c) { t.wheel (c, 0, 0.1f, false); }, 0.32f, 1, 1 },
        { "wheel up with shift",
          [] (Panel& t, KrobPanel::Control& c) { t.wheel (c, 0, 5.0f, false, juce::ModifierKeys::shiftModifier); }, 0.304f, 1, 1 },
        { "reversed wheel", [] (Panel& t, KrobPanel::Control& c) { t.wheel (c, 0, 0.1f, true); }, 0.28f, 1, 1 },
        { "sideways wheel", [] (Panel& t, KrobPanel::Control& c) { t.wheel (c, -0.3f, 0, false); }, 0.28f, 1, 1 },
        { "still wheel", [] (Panel& t, KrobPanel::Control& c) { t.wheel (c, 0, 0, false); }, 0.3f, 0, 0 },
        { "double click",
          [] (Panel& t, KrobPanel::Control& c) {
              t.click (c);
              c.mouseDoubleClick (event (c, t.middle (c), left, t.middle (c), 2));
          },
          0.4f, 2, 1 },
        { "alt click", [] (Panel& t, KrobPanel::Control& c) { t.click (c, with (juce::ModifierKeys::altModifier)); }, 0.4f, 1, 1 },
        { "right click", [] (Panel& t, KrobPanel::Control& c) { t.click (c, right); }, 0.3f, 0, 0 },
    };
    for (auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        set ("smash", 0.3f); // default is 4 of 10
        HostLog log (processor);
        auto& knob = control ("smash");
        tc.act (*this, knob);
        EXPECT_NEAR (value ("smash"), tc.expected, 1.0e-5f);
        EXPECT_EQ (log.begins["smash"], tc.begins);
        EXPECT_EQ (log.ends["smash"], tc.begins);
        EXPECT_EQ (log.values["smash"], tc.values);
        // No case may leave the knob pressed, so every begun gesture has ended.
        EXPECT_FALSE (knob.pressed);
    }

    // A full wheel step from 0.99 stops at 1; with shift the step is 0.004, giving 0.994.
    set ("smash", 0.99f);
    wheel (control ("smash"), 0, 1.0f, false);
    EXPECT_FLOAT_EQ (value ("smash"), 1.0f);
    set ("smash", 0.99f);
    wheel (control ("smash"), 0, 1.0f, false, juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (value ("smash"), 0.994f, 1.0e-6f);

    // Ctrl-alt opens the value editor rather than resetting.
    set ("smash", 0.3f);
    click (control ("smash"), with (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier));
    EXPECT_NE (panel->valueEditor, nullptr);
    EXPECT_FLOAT_EQ (value ("smash"), 0.3f);
}

// Ctrl-click toggles a switch rather than resetting it; a choice lamp already selected sends only
// a gesture; power lights when bypass is off; delta and side-chain listen turn each other off.
TEST_F (Panel, ButtonAndLampGestures)
{
    {
        SCOPED_TRACE ("ctrl-click on a toggle toggles");
        HostLog log (processor);
        const float before = value ("autogain");
        click (control ("autogain"), with (juce::ModifierKeys::ctrlModifier));
        EXPECT_FLOAT_EQ (value ("autogain"), before >= 0.5f ? 0.0f : 1.0f);
        EXPECT_EQ (log.begins["autogain"], 1);
        EXPECT_EQ (log.ends["autogain"], 1);
    }
    {
        SCOPED_TRACE ("a choice lamp selects its choice; the selected one sends only the gesture");
        click (control ("div", 3));
        EXPECT_EQ (juce::roundToInt (param ("div").convertFrom0to1 (value ("div"))), 3);
        HostLog log (processor);
        click (control ("div", 3));
        EXPECT_EQ (log.begins["div"], 1);
        EXPECT_EQ (log.ends["div"], 1);
        EXPECT_EQ (log.values["div"], 0);
    }
    {
        SCOPED_TRACE ("power is lit while bypass is off; a click bypasses");
        set ("bypass", 0.0f);
        click (control ("bypass"));
        EXPECT_FLOAT_EQ (value ("bypass"), 1.0f);
    }
    {
        SCOPED_TRACE ("the monitoring modes exclude each other");
        click (control ("sclisten"));
        EXPECT_FLOAT_EQ (value ("sclisten"), 1.0f);
        click (control ("delta"));
        EXPECT_FLOAT_EQ (value ("delta"), 1.0f);
        EXPECT_FLOAT_EQ (value ("sclisten"), 0.0f);
        click (control ("delta"));
        EXPECT_FLOAT_EQ (value ("delta"), 0.0f);
    }
    {
        // The drawer button names bypass for its menu, as the next test shows, yet opening and
        // closing the drawer must neither write bypass nor start a gesture on it.
        SCOPED_TRACE ("the drawer button never writes bypass");
        HostLog log (processor);
        click (*panel->controls.back());
        click (*panel->controls.back());
        EXPECT_EQ (log.values["bypass"] + log.begins["bypass"], 0);
    }
}

// Each right click passes the id of the parameter the control shows: the drawer button gives
// bypass, and smash gives sideSmash once side editing is on, while link keeps its own id.
TEST_F (Panel, RightClickNamesTheParameterShown)
{
    juce::StringArray asked;
    panel->onControlMenu = [&] (const juce::String& id) { asked.add (id); };
    click (*panel->controls.back(), right);
    click (control ("smash"), right);
    // Setting stereoEdit to 2 makes the processor turn the split on; the panel retargets on its
    // next tick.
    set ("stereoEdit", param ("stereoEdit").convertTo0to1 (2.0f)); // the processor turns the split on
    panel->animate (1.0 / 60.0);
    ASSERT_TRUE (panel->editingSide);
    click (control ("smash"), right);
    click (control ("link"), right);
    EXPECT_EQ (asked, juce::StringArray ({ "bypass", "smash", "sideSmash", "link" }));

    panel->onControlMenu = nullptr;
    // With the hook cleared, a right click must not try to call it.
    click (control ("smash"), right); // an empty hook is skipped
}

TEST_F (Panel, SideEditingRetargetsThePairedControls)
{
    // Nine knobs and range; range has three lamp controls, so twelve controls in all. Link is left
    // out and keeps its target.
    const juce::StringArray paired { "smash", "grit", "tone", "floor", "bloom", "core", "bite", "mix", "output", "range" };
    auto targets = [&] {
        juce::StringArray ids;
        for (auto& c : panel->controls)
            if (paired.contains (c->baseId))
                ids.add (c->param->getParameterID());
        return ids;
    };
    const auto mainIds = targets();
    ASSERT_EQ (mainIds.size(), 12); // nine knobs and three range lamps

    set ("stereoEdit", param ("stereoEdit").convertTo0to1 (2.0f));
    ASSERT_GE (processor.getParameterTree().getRawParameterValue ("stereoSplit")->load(), 0.5f);
    panel->animate (1.0 / 60.0);
    const auto sideIds = targets();
    // Side ids come in the panel's control order, which is why bite and range appear after output.
    EXPECT_EQ (sideIds, juce::StringArray ({ "sideSmash", "sideGrit", "sideTone", "sideFloor", "sideBloom", "sideCore", "sideMix",
                                             "sideOutput", "sideBite", "sideRange", "sideRange", "sideRange" }));
    EXPECT_EQ (control ("link").param->getParameterID(), "link");
    EXPECT_EQ (control ("smash").getTooltip(), controlHelp ("smash"));

    // A drag now writes the side twin only.
    set ("smash", 0.5f);
    set ("sideSmash", 0.2f);
    auto& knob = control ("smash");
    const auto p = middle (knob);
    knob.mouseDown (event (knob, p, left, p));
    knob.mouseDrag (event (knob, p.translated (0, -20), left, p));
    knob.mouseUp (event (knob, p.translated (0, -20), left, p));
    // 20 px up moves 0.1 at 0.005 per pixel, on the side twin only: 0.2 becomes 0.3 and smash
    // stays 0.5.
    EXPECT_FLOAT_EQ (value ("sideSmash"), 0.3f);
    EXPECT_FLOAT_EQ (value ("smash"), 0.5f);

    // Split off while "R / Side" is chosen: the next tick puts the edit back to "Both", as a
    // correction rather than a user gesture.
    set ("stereoSplit", 0.0f);
    // The log starts after the split is off, so it sees only what the tick does: one value change
    // and no gesture.
    HostLog log (processor);
    panel->animate (1.0 / 60.0);
    EXPECT_EQ (log.begins["stereoEdit"], 0);
    EXPECT_EQ (log.values["stereoEdit"], 1);
    EXPECT_EQ (juce::roundToInt (processor.getParameterTree().getRawParameterValue ("stereoEdit")->load()), 1);
    EXPECT_FALSE (panel->editingSide);
    EXPECT_EQ (targets(), mainIds);
}

// Clicks at 441, 193 call the hook; a double click counts once through mouseDoubleClick, its
// second mouseUp being skipped. A drag ending there, a right click, the point at 560, 200 and one
// far off do not count.
TEST_F (Panel, LogoHotSpot)
{
    int calls = 0;
    panel->onLogoClick = [&] { ++calls; };
    const juce::Point<float> in (441.0f, 193.0f), edge (560.0f, 200.0f), out (300.0f, 300.0f);
    panel->mouseUp (event (*panel, in, left, in));
    EXPECT_EQ (calls, 1);
    panel->mouseUp (event (*panel, in, left, in, 2)); // the second click of a double click
    panel->mouseDoubleClick (event (*panel, in, left, in, 2));
    EXPECT_EQ (calls, 2);
    panel->mouseUp (event (*panel, in, left, in.translated (0, 30), 1, true)); // a drag that ends there
    panel->mouseUp (event (*panel, in, right, in));
    panel->mouseUp (event (*panel, edge, left, edge));
    panel->mouseUp (event (*panel, out, left, out));
    EXPECT_EQ (calls, 2);
}

TEST_F (Panel, ValueEditorText)
{
    struct Case { const char* text; float expected; int writes; };
    // The editor shows smash on a 0 to 10 scale, so 7.5 writes 0.75; values past either end are
    // held to it, and blank text writes nothing.
    const Case cases[] = {
        { "   ", 0.3f, 0 },  // blanks: nothing written
        { "7.5", 0.75f, 1 },
        { "25", 1.0f, 1 },   // past the range: the top
        { "-3", 0.0f, 1 },
    };
    for (auto& tc : cases)
    {
        SCOPED_TRACE (tc.text);
        set ("smash", 0.3f);
        HostLog log (processor);
        panel->showValueEditor ("smash");
        ASSERT_NE (panel->valueEditor, nullptr);
        EXPECT_EQ (panel->valueEditor->getBounds().getWidth(), 80);
        panel->valueEditor->setText (tc.text, false);
        panel->valueEditor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // The text editor posts its Return; the panel then dismisses it later still.
        EXPECT_TRUE (krobtest::pumpUntil ([&] { return panel->valueEditor == nullptr; }, 1000));
        EXPECT_NEAR (value ("smash"), tc.expected, 1.0e-5f);
        EXPECT_EQ (log.begins["smash"], tc.writes);
    }

    // An unknown id opens nothing, nor does sideSmash while both sides are edited together.
    panel->showValueEditor ("nosuchid");
    panel->showValueEditor ("sideSmash"); // no control shows it while both sides are edited together
    EXPECT_EQ (panel->valueEditor, nullptr);
}

// Escape leaves grit at 0.3 though 9 was typed. The first editor's dismissal is posted, so a
// second editor opened before the loop runs must survive it.
TEST_F (Panel, EscapeClosesWithoutWritingAndSparesANewerEditor)
{
    set ("grit", 0.3f);
    panel->showValueEditor ("grit");
    panel->valueEditor->setText ("9", false);
    panel->valueEditor->onEscapeKey();
    // Opened before the first one's deferred dismissal runs: that dismissal must not take it.
    panel->showValueEditor ("smash");
    auto* newer = panel->valueEditor.get();
    krobtest::pumpMessages (50);
    EXPECT_FLOAT_EQ (value ("grit"), 0.3f);
    EXPECT_EQ (panel->valueEditor.get(), newer);
    EXPECT_NE (newer, nullptr);
}
