/*
 * Builds the editor's popup menus as PopupMenu data and checks them row by row: describe and lines
 * flatten rows into readable text, row finds a row by its text at any depth, run calls its action,
 * and tipOf reads the tip from the row's TipRow component. The Menus fixture clears three stored
 * settings, then opens an editor through EditorHost, and closes it after dismissing every menu.
 * Most tests work on built menus without showing them. The last three put the editor in a real
 * window and show menus on the desktop, and one drives the pointer through XTest.
 */
#include "editor/EditorTestSupport.h"
#include "editor/KrobEditor.h"

#include "editor/ControlHelp.h"
#include "editor/MenuRows.h"
#include "online/OnlineTestSupport.h"
#include "parameters/ParameterTable.h"
#include "presets/FactoryPresets.h"
#include "support/GuiTestSupport.h"
#include "support/ScreenGrab.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>

using namespace solbrak::ui;
using Item = juce::PopupMenu::Item;
namespace pid = solbrak::param;

namespace
{
// Reads the bytes as UTF-8, so multi-byte characters in the expected texts compare equal to the
// strings the menus build.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// One line per row, the way a person reads the menu: "—" a separator, "# " a section header, the
// text, the right-hand text in brackets, " *" ticked, " (off)" disabled, " >" a sub-menu.
juce::String describe (const Item& item)
{
    // Separators and section headers return early, so their text, tick and enabled state never
    // show in the line.
    if (item.isSeparator)
        return utf8 ("\xe2\x80\x94");
    if (item.isSectionHeader)
        return "# " + item.text;
    // The suffixes always come in this order: bracketed right-hand text, tick, off, sub-menu. For
    // example, a ticked row with right-hand text "ON" and a sub-menu reads "Text [ON] * >", and
    // the expected strings depend on that order.
    auto line = item.text;
    if (item.shortcutKeyDescription.isNotEmpty())
        line << " [" << item.shortcutKeyDescription << "]";
    if (item.isTicked)
        line << " *";
    if (! item.isEnabled)
        line << " (off)";
    if (item.subMenu != nullptr)
        line << " >";
    return line;
}

// The iterator is built without its recursive flag, so it stays on this menu's level and a
// sub-menu shows as one line ending in " >".
juce::StringArray lines (const juce::PopupMenu& menu)
{
    juce::StringArray result;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        result.add (describe (it.getItem()));
    return result;
}

// The row with this text, searched through the sub-menus too; fails the test when missing.
const Item& row (const juce::PopupMenu& menu, const juce::String& text)
{
    // The true flag walks into sub-menus, so the first row with this text in iteration order wins,
    // whatever its depth.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text)
            return it.getItem();
    ADD_FAILURE() << "no row " << text;
    // On a miss the test is marked failed but goes on. The static default Item has no action and
    // no sub-menu, so run on it fails its assertion instead of calling anything.
    static const Item none;
    return none;
}

void run (const Item& item)
{
    // An ASSERT in a void helper only returns from the helper, so the test continues after a row
    // that has no action.
    ASSERT_TRUE (item.action != nullptr) << item.text;
    item.action();
}

juce::String tipOf (const Item& item)
{
    // Only an ivra::TipRow carries a tip. Any other component, or none, gives an empty string.
    auto* tip = dynamic_cast<ivra::TipRow*> (item.customComponent.get());
    return tip != nullptr ? tip->getTooltip() : juce::String();
}

// Builds an expected tip as label, separator and text, the same shape controlHelp returns for a
// control id.
juce::String tip (const char* label, const char* text) { return juce::String (label) + utf8 (" \xc2\xb7 ") + utf8 (text); }

// EditorHost supplies the processor, the editor and the open and close calls used below.
struct Menus : ::testing::Test, krobtest::EditorHost
{
    void SetUp() override
    {
        krobtest::openEditorsQuietly();
        // Removed before open, so the editor starts from their defaults, which the main menu test
        // expects as "[OFF]", "[OFF]" and "[ON]".
        for (const auto* key : { "showHiddenPresets", "presetKeepOpen", "tooltips" })
            krobtest::removeSetting (key);
        open();
    }

    void TearDown() override
    {
        // Menus are dismissed and messages pumped before the editor closes, so no menu window from
        // one test is still on the desktop in the next.
        juce::PopupMenu::dismissAllActiveMenus();
        krobtest::pumpMessages (20);
        close();
    }

    // The tree lookup is dereferenced straight away, so the index must name a parameter.
    juce::RangedAudioParameter& param (int index) { return *processor.getParameterTree().getParameter (solbrak::idOf (index)); }
    juce::String idOf (int index) { return solbrak::idOf (index); }
    juce::String current (int index) { return param (index).getCurrentValueAsText(); }
    // The name cut to length characters, as the menus show it: 32 in MIDI learn rows and 40 in a
    // control menu's header.
    juce::String nameOf (int index, int length) { return param (index).getName (length); }

    // The controller mapped as the audio thread maps it: armed, then one message in.
    void map (int controller, int index)
    {
        auto& learn = processor.getPlatform().getMidiLearn();
        // arm names the target, scanMidi reads one controller message (channel 1, value 64, sample
        // 0), and applyPending runs before ccOf is checked.
        learn.arm (idOf (index));
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, 64), 0);
        learn.scanMidi (midi);
        learn.applyPending();
        ASSERT_EQ (learn.ccOf (idOf (index)), controller);
    }
};

} // namespace

TEST_F (Menus, MainMenuRowsInOrderWithTheirStatesAndTips)
{
    // buildMainMenu returns the menu without showing it, so its rows can be read and run directly.
    const auto menu = editor->buildMainMenu();
    const auto dash = utf8 ("\xe2\x80\x94");
    // Choice values are read from the parameters' current text, and Auto gain from its normalised
    // value against 0.5, so the list holds whatever the defaults are.
    const juce::StringArray expected {
        "Init preset", utf8 ("Load preset file\xe2\x80\xa6"), utf8 ("Save preset file\xe2\x80\xa6"), "Open presets folder",
        "Show hidden presets [OFF]", "Keep preset list open [OFF]", dash,
        "UI size [100 %] >", "Tooltips [ON]", dash,
        "# SOUND", "ADVANCED drawer [OFF]",
        "Oversampling [" + current (pid::os) + "] >", "Offline render [" + current (pid::render) + "] >",
        "Stereo [" + current (pid::stmode) + "] >", "Range [" + current (pid::range) + "] >",
        "Zero latency [OFF]", "Auto gain [" + juce::String (param (pid::autogain).getValue() >= 0.5f ? "ON" : "OFF") + "]", dash,
        "# LISTEN", "SC listen [OFF]", "Delta [OFF]", dash,
        "MIDI learn >", dash,
        "Check for updates [OFF]", "Check now", dash,
        "User manual", "Copy system info", "Open log folder", "About KROB [v" JucePlugin_VersionString "]",
    };
    EXPECT_EQ (lines (menu), expected);

    // Every row of the main menu carries its tip.
    const std::map<juce::String, juce::String> tips {
        { "Init preset", tip ("INIT", "every musical control back to its default (the session settings stay)") },
        { utf8 ("Load preset file\xe2\x80\xa6"), tip ("LOAD FILE", "opens a .krob preset file from anywhere") },
        { utf8 ("Save preset file\xe2\x80\xa6"), tip ("SAVE FILE", "saves the current settings as a .krob file to share") },
        { "Open presets folder", tip ("PRESETS FOLDER", "opens the folder with your user presets") },
        { "Show hidden presets", tip ("HIDDEN PRESETS", "show the factory presets you hid (right-click a preset > Hide)") },
        { "Keep preset list open", tip ("KEEP OPEN", "on: a click in the preset list loads the preset and the list stays open "
                                                     "(audition); off: a click loads it and closes the list") },
        { "UI size", tip ("UI SIZE", "window size from 75 to 200 % (100 % by default); the corner grip resizes freely") },
        { "Tooltips", tip ("TOOLTIPS", "show or hide these help balloons") },
        { "ADVANCED drawer", tip ("ADVANCED", "tempo sync, delta, core position, stereo, oversampling") },
        { "Oversampling", controlHelp (idOf (pid::os)) },
        { "Offline render", controlHelp (idOf (pid::render)) },
        { "Stereo", controlHelp (idOf (pid::stmode)) },
        { "Range", controlHelp (idOf (pid::range)) },
        { "Zero latency", controlHelp (idOf (pid::zerolat)) },
        { "Auto gain", controlHelp (idOf (pid::autogain)) },
        { "SC listen", controlHelp (idOf (pid::sclisten)) },
        { "Delta", controlHelp (idOf (pid::delta)) },
        { "MIDI learn", tip ("MIDI", "learn a controller for a control, forget one, or clear them all (right-click a control too)") },
        { "Check for updates", tip ("UPDATES", "once a day at most, when the plug-in opens; a plain request, no personal data") },
        { "Check now", tip ("CHECK NOW", "look for a newer version right away") },
        { "User manual", tip ("MANUAL", "opens the PDF user manual") },
        { "Copy system info", tip ("SYSTEM INFO", "copies version, format, host, OS, sample rate, buffer and latency for support "
                                                  "(no personal data)") },
        { "Open log folder", tip ("LOG FOLDER", "krob.log: what the plug-in did (load, sample rate, errors); attach it to a "
                                                "support e-mail") },
    };
    // Top-level rows only. A row listed in tips must carry exactly that tip, and any other row
    // must be the about row, whose tip starts with the ABOUT label.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator || item.isSectionHeader)
            continue;
        const auto found = tips.find (item.text);
        if (found != tips.end())
            EXPECT_EQ (tipOf (item), found->second) << item.text;
        else
            EXPECT_TRUE (tipOf (item).startsWith (utf8 ("ABOUT \xc2\xb7 "))) << item.text << ": " << tipOf (item);
    }
    // tipOf gives an empty string for a row without a TipRow, and controlHelp gives one for an
    // unknown id. Without this check the two empties would match and pass.
    for (const auto& [text, expectedTip] : tips)
        EXPECT_TRUE (expectedTip.isNotEmpty()) << text;

    // A choice sub-menu: every choice in order, the default marked, the current one ticked.
    auto& os = *dynamic_cast<juce::AudioParameterChoice*> (&param (pid::os));
    // The default value is normalised 0..1, so it is mapped back to a choice index and rounded.
    const int byDefault = juce::roundToInt (os.convertFrom0to1 (static_cast<juce::RangedAudioParameter&> (os).getDefaultValue()));
    juce::StringArray choices;
    // For example, a choice that is both the default and the current one reads "text [default] *".
    for (int i = 0; i < os.choices.size(); ++i)
        choices.add (os.choices[i] + (i == byDefault ? " [default]" : "") + (i == os.getIndex() ? " *" : ""));
    EXPECT_EQ (lines (*row (menu, "Oversampling").subMenu), choices);
}

TEST_F (Menus, MainMenuFollowsTheStateOfTheMomentItOpens)
{
    // A newer version puts its row first.
    auto& checker = ivra::online::UpdateChecker::instance();
    // The checker verifies feeds against the test's public key, so the feed signed by signFeed is
    // accepted.
    checker.setFeedKey (krobtest::testPublicKey());
    // serve swaps the fetch for one that returns the same signed feed whatever the URL, then
    // forces a check with check (true).
    const auto serve = [&checker] (const char* latest)
    {
        const auto feed = krobtest::signFeed (juce::String ("{\"product\": \"KROB\", \"latest\": \"") + latest
                                              + "\", \"released\": \"2026-11-16\", \"critical\": false, \"download\": "
                                                "{\"win\": \"https://example.invalid/k.exe\"}, \"notes\": []}");
        checker.setFetch ([feed] (const juce::URL&, const juce::String&, int) { return feed; });
        checker.check (true);
    };
    // 1.2.0 is expected to count as newer than this build and 0.0.1 as older, so the update row
    // comes first for the one and is gone for the other.
    serve ("1.2.0");
    auto menu = editor->buildMainMenu();
    EXPECT_EQ (lines (menu)[0], utf8 ("Update available: 1.2.0\xe2\x80\xa6"));
    juce::PopupMenu::MenuItemIterator first (menu);
    ASSERT_TRUE (first.next());
    EXPECT_EQ (tipOf (first.getItem()), tip ("UPDATE", "what is new, and the download link"));
    serve ("0.0.1");
    EXPECT_EQ (lines (editor->buildMainMenu())[0], "Init preset");

    // The size row and its ticks at a menu size and at a size the grip left.
    editor->setUiScale (1.25f);
    menu = editor->buildMainMenu();
    EXPECT_EQ (describe (row (menu, "UI size")), "UI size [125 %] >");
    EXPECT_EQ (lines (*row (menu, "UI size").subMenu), krobtest::strings ("75 %", "100 %", "125 % *", "150 %", "200 %"));
    // Width 1300 over the base width 1000 gives 130 %, and 468 is 360 × 1.3. No preset size
    // matches, so no row is ticked.
    editor->setSize (1300, 468);
    menu = editor->buildMainMenu();
    EXPECT_EQ (describe (row (menu, "UI size")), "UI size [130 %] >");
    EXPECT_EQ (lines (*row (menu, "UI size").subMenu), krobtest::strings ("75 %", "100 %", "125 %", "150 %", "200 %"));
    // Picking a preset size sets the editor's scale and the scale stored on the platform alike.
    run (row (*row (menu, "UI size").subMenu, "150 %"));
    EXPECT_FLOAT_EQ (editor->getUiScale(), 1.5f);
    EXPECT_FLOAT_EQ (processor.getPlatform().getUiScale(), 1.5f);

    // Each switch row shows the state it would change, and its action flips it.
    struct Switch
    {
        const char* text;
        std::function<bool()> isOn;
    };
    // Each isOn reads the state from where it lives: the settings file, the editor's static
    // getters, the editor, a parameter or the update checker.
    const Switch switches[] = {
        { "Show hidden presets", [] { return ivra::settings::getSettings()->getBoolValue ("showHiddenPresets", false); } },
        { "Keep preset list open", [] { return KrobEditor::getPresetKeepOpen(); } },
        { "Tooltips", [] { return KrobEditor::getTooltipsOn(); } },
        { "ADVANCED drawer", [this] { return editor->isDrawerOpen(); } },
        { "Zero latency", [this] { return param (pid::zerolat).getValue() >= 0.5f; } },
        { "Auto gain", [this] { return param (pid::autogain).getValue() >= 0.5f; } },
        { "Check for updates", [&checker] { return checker.isAutoCheckOn(); } },
    };
    for (const auto& s : switches)
    {
        // Two flips test OFF to ON and ON to OFF, and leave each state as it was found.
        for (int flip = 0; flip < 2; ++flip)
        {
            const bool was = s.isOn();
            menu = editor->buildMainMenu();
            // The row is rebuilt before each run, because its right-hand text shows the state at
            // the moment the menu is built.
            EXPECT_EQ (row (menu, s.text).shortcutKeyDescription, was ? "ON" : "OFF") << s.text;
            run (row (menu, s.text));
            EXPECT_NE (s.isOn(), was) << s.text;
        }
    }
    // The checker is a single shared instance whose state outlives this fixture, so it is forced
    // off here.
    checker.setAutoCheck (false);

    // The listening modes exclude each other.
    run (row (editor->buildMainMenu(), "Delta"));
    run (row (editor->buildMainMenu(), "SC listen"));
    menu = editor->buildMainMenu();
    EXPECT_EQ (describe (row (menu, "SC listen")), "SC listen [ON]");
    EXPECT_EQ (describe (row (menu, "Delta")), "Delta [OFF]");
}

TEST_F (Menus, MidiLearnSubMenuListsMappingsAndTheArmedTarget)
{
    const auto dash = utf8 ("\xe2\x80\x94");
    // Rebuilds the main menu on each call, so the sub-menu shows the learn state of that moment.
    auto midi = [&] { return *row (editor->buildMainMenu(), "MIDI learn").subMenu; };

    // With no mappings, the information row is disabled and shows its hint as right-hand text, and
    // Clear all is disabled.
    EXPECT_EQ (lines (midi()), krobtest::strings ("Learn >", dash, "No mappings yet [Right-click a control] (off)", dash, "Clear all (off)"));
    EXPECT_EQ (tipOf (row (midi(), "Learn")), tip ("LEARN", "pick a control, then move a knob or fader on your MIDI controller"));

    // One plain row per automatable parameter, in host order.
    juce::StringArray targets;
    // Only automatable parameters, in the processor's parameter order, named at 32 characters.
    for (auto* p : processor.getParameters())
        if (p->isAutomatable())
            targets.add (p->getName (32));
    EXPECT_EQ (lines (*row (midi(), "Learn").subMenu), targets);

    map (1, pid::smash);
    map (7, pid::mix);
    const auto smashName = nameOf (pid::smash, 32), mixName = nameOf (pid::mix, 32);
    EXPECT_EQ (describe (row (editor->buildMainMenu(), "MIDI learn")), "MIDI learn [2 CC] >");
    // One Forget row per mapping, "Forget CC n" then two spaces and the name, followed by an
    // enabled Clear all.
    EXPECT_EQ (lines (midi()), krobtest::strings ("Learn >", dash, "Forget CC 1  " + smashName, "Forget CC 7  " + mixName, dash, "Clear all"));
    EXPECT_EQ (tipOf (row (midi(), "Forget CC 1  " + smashName)), tip ("FORGET", "removes this controller from the control"));
    EXPECT_TRUE (lines (*row (midi(), "Learn").subMenu).contains (smashName + " [CC 1]"));

    // Armed: the target is ticked and the learn can be cancelled.
    run (row (*row (midi(), "Learn").subMenu, nameOf (pid::grit, 32)));
    EXPECT_EQ (processor.getPlatform().getMidiLearn().learnTargetId(), idOf (pid::grit));
    EXPECT_TRUE (lines (*row (midi(), "Learn").subMenu).contains (nameOf (pid::grit, 32) + " *"));
    // While armed, the second line becomes a cancel row naming the target.
    EXPECT_EQ (lines (midi())[1], "Cancel learn [" + nameOf (pid::grit, 32) + "]");
    run (row (midi(), "Cancel learn"));
    EXPECT_TRUE (processor.getPlatform().getMidiLearn().learnTargetId().isEmpty());

    run (row (midi(), "Forget CC 7  " + mixName));
    EXPECT_EQ (processor.getPlatform().getMidiLearn().getMappings().size(), 1u);
    run (row (midi(), "Clear all"));
    EXPECT_TRUE (processor.getPlatform().getMidiLearn().getMappings().empty());
}

TEST_F (Menus, ControlMenusForEachKindOfParameter)
{
    const auto dash = utf8 ("\xe2\x80\x94");
    // The control's help is its last row, shown disabled.
    const auto help = [this] (int index) { return controlHelp (idOf (index)) + " (off)"; };
    auto& smash = param (pid::smash);
    // The value is the default's text at 24 characters, and Dbl-click is the right-hand text.
    const auto smashDefault = "Default (" + smash.getText (smash.getDefaultValue(), 24) + ") [Dbl-click]";
    const auto typeValue = utf8 ("Type a value\xe2\x80\xa6");

    // A knob without a controller, then armed, then driven by controller 7.
    EXPECT_EQ (lines (editor->buildControlMenu (idOf (pid::smash))),
               krobtest::strings ("# " + nameOf (pid::smash, 40), smashDefault, typeValue, dash, "MIDI learn", dash, help (pid::smash)));
    processor.getPlatform().getMidiLearn().arm (idOf (pid::smash));
    // Arming turns the learn row, the fifth line (index 4), into its cancel row.
    EXPECT_EQ (lines (editor->buildControlMenu (idOf (pid::smash)))[4], "Cancel MIDI learn");
    processor.getPlatform().getMidiLearn().cancelLearn();
    map (7, pid::smash);
    // A mapping adds a Clear MIDI row, which pushes the help row down by one.
    EXPECT_EQ (lines (editor->buildControlMenu (idOf (pid::smash))),
               krobtest::strings ("# " + nameOf (pid::smash, 40), smashDefault, typeValue, dash, "MIDI learn (now CC 7)",
                                    "Clear MIDI (CC 7)", dash, help (pid::smash)));

    // A switch: its two states, the current one ticked.
    param (pid::bypass).setValueNotifyingHost (1.0f);
    const auto bypass = lines (editor->buildControlMenu (idOf (pid::bypass)));
    EXPECT_EQ (bypass[1], "Off");
    EXPECT_EQ (bypass[2], "On *");

    // A choice: its choices, the current one ticked.
    auto& os = *dynamic_cast<juce::AudioParameterChoice*> (&param (pid::os));
    const auto osMenu = lines (editor->buildControlMenu (idOf (pid::os)));
    // Choices start at index 1, straight after the header.
    for (int i = 0; i < os.choices.size(); ++i)
        EXPECT_EQ (osMenu[1 + i], os.choices[i] + (i == os.getIndex() ? " *" : ""));

    // An id that names no parameter gives an empty menu, which is not shown.
    EXPECT_EQ (editor->buildControlMenu ("nothing").getNumItems(), 0);
    const int windows = juce::Desktop::getInstance().getNumComponents();
    // An unknown id builds an empty menu, so showing it must add no window to the desktop.
    editor->showControlMenu ("nothing");
    krobtest::pumpMessages (50);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windows);
}

TEST_F (Menus, ParameterRowsAreOneGestureAndActAfterTheEditorIsGone)
{
    // The listener records the parameter index of each gesture begin and end it hears.
    krobtest::GestureLog log;
    processor.addListener (&log);
    auto& os = param (pid::os);
    const int osIndex = os.getParameterIndex();

    // A choice row and a control menu's default row: one gesture each.
    run (row (*row (editor->buildMainMenu(), "Oversampling").subMenu, dynamic_cast<juce::AudioParameterChoice&> (os).choices[3]));
    EXPECT_EQ (log.begins, juce::Array<int> ({ osIndex }));
    EXPECT_EQ (log.ends, juce::Array<int> ({ osIndex }));
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (os).getIndex(), 3);

    auto& smash = param (pid::smash);
    // Moves smash off its default, so running the default row really changes it.
    smash.setValueNotifyingHost (0.9f);
    const auto controlMenu = editor->buildControlMenu (idOf (pid::smash));
    // The row is found by its text alone, because "[Dbl-click]" is only its right-hand text.
    run (row (controlMenu, "Default (" + smash.getText (smash.getDefaultValue(), 24) + ")"));
    EXPECT_FLOAT_EQ (smash.getValue(), smash.getDefaultValue());
    EXPECT_EQ (log.begins.size(), 2);
    EXPECT_EQ (log.ends.size(), 2);

    // The editor closes while its menus are open: rows that need it do nothing, rows on a
    // parameter or a setting still act.
    auto& platform = processor.getPlatform();
    // Loads a factory preset, so a working Init preset row would change the preset name.
    platform.loadFactoryByName (solbrak::factoryPresetList().at (3).name);
    const auto preset = platform.getCurrentPresetName();
    const auto menu = editor->buildMainMenu();
    // menu and controlMenu are PopupMenu values that hold their rows' actions, so the rows can
    // still be run after the editor is gone.
    close();
    // The clipboard is seeded, so a Copy system info row that acted would show up as a change.
    juce::SystemClipboard::copyTextToClipboard ("before");

    // run asserts each of these rows still has an action. The checks below then prove the actions
    // did nothing: same preset, tooltips on, hidden presets off, SC listen off, no learn target,
    // clipboard unchanged.
    for (const auto* text : { "Init preset", "ADVANCED drawer", "Tooltips", "Show hidden presets", "Copy system info", "SC listen",
                              "Check now", "About KROB" })
        run (row (menu, text));
    run (row (*row (*row (menu, "MIDI learn").subMenu, "Learn").subMenu, nameOf (pid::grit, 32)));
    run (row (controlMenu, utf8 ("Type a value\xe2\x80\xa6")));
    EXPECT_EQ (platform.getCurrentPresetName(), preset);
    EXPECT_TRUE (KrobEditor::getTooltipsOn());
    EXPECT_FALSE (ivra::settings::getSettings()->getBoolValue ("showHiddenPresets", false));
    EXPECT_LT (param (pid::sclisten).getValue(), 0.5f);
    EXPECT_TRUE (platform.getMidiLearn().learnTargetId().isEmpty());
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "before");

    // Rows bound to a parameter or a stored setting still act once the editor is gone.
    const float autoGain = param (pid::autogain).getValue();
    run (row (menu, "Auto gain"));
    EXPECT_NE (param (pid::autogain).getValue(), autoGain);
    run (row (*row (menu, "Oversampling").subMenu, dynamic_cast<juce::AudioParameterChoice&> (os).choices[0]));
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (os).getIndex(), 0);
    run (row (controlMenu, "Default (" + smash.getText (smash.getDefaultValue(), 24) + ")"));
    const bool autoCheck = ivra::online::UpdateChecker::instance().isAutoCheckOn();
    run (row (menu, "Check for updates"));
    EXPECT_NE (ivra::online::UpdateChecker::instance().isAutoCheckOn(), autoCheck);
    // Puts the shared checker back to off after the flip.
    ivra::online::UpdateChecker::instance().setAutoCheck (false);

    processor.removeListener (&log);
}

TEST_F (Menus, SystemInfoNamesTheSetupAndGoesOnTheClipboard)
{
    // Line index 6 must be the Setup line, holding the oversampling value as the parameter's
    // current text. The text has no trailing newline and does not contain the home folder's path.
    const auto text = systemInfo (processor);
    juce::StringArray textLines;
    textLines.addLines (text);
    ASSERT_GT (textLines.size(), 7);
    EXPECT_TRUE (textLines[6].startsWith ("Setup: stereo ")) << textLines[6];
    EXPECT_TRUE (textLines[6].contains (", OS " + current (pid::os) + ", render "));
    EXPECT_FALSE (text.endsWithChar ('\n'));
    EXPECT_FALSE (text.contains (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName()));

    // The clipboard is seeded first, so the equality shows the row copied this very text.
    juce::SystemClipboard::copyTextToClipboard ("before");
    run (row (editor->buildMainMenu(), "Copy system info"));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), text);
}

// The TipRows inside a menu window, at any depth.
void collectTipRows (juce::Component& c, std::vector<ivra::TipRow*>& found)
{
    // Depth-first, with each parent ahead of its children.
    if (auto* t = dynamic_cast<ivra::TipRow*> (&c))
        found.push_back (t);
    for (auto* child : c.getChildren())
        collectTipRows (*child, found);
}

TEST_F (Menus, OpenMenusWithTipRowsAsWideAsPlainRows)
{
    // The menus open on the desktop next to the editor, so the editor needs a real, active window.
    editor->setTopLeftPosition (40, 40);
    ASSERT_TRUE (krobtest::openActiveWindow (*editor));
    // A mapping gives the MIDI learn row its right-hand text.
    map (1, pid::smash);

    // The menu windows are the desktop's newest components.
    const auto shootMenu = [] (const char* file)
    {
        auto& desktop = juce::Desktop::getInstance();
        krobtest::pumpMessages (300);
        // The newest desktop component is taken to be the menu window. An ASSERT inside the lambda
        // only ends the lambda.
        auto* window = desktop.getComponent (desktop.getNumComponents() - 1);
        ASSERT_NE (window, nullptr);
        EXPECT_TRUE (krobtest::saveRender (krobtest::grabScreen (window->getScreenBounds()), file).existsAsFile());
        juce::PopupMenu::dismissAllActiveMenus();
        krobtest::pumpMessages (100);
    };
    const int before = juce::Desktop::getInstance().getNumComponents();
    editor->showMainMenu();
    krobtest::pumpMessages (100);
    ASSERT_GT (juce::Desktop::getInstance().getNumComponents(), before) << "the main menu did not open";

    // Every row spans the menu's width like a plain row, the widest one too (its inset arrives
    // as a move alone).
    krobtest::pumpMessages (100);
    std::vector<ivra::TipRow*> tipRows;
    collectTipRows (*juce::Desktop::getInstance().getComponent (juce::Desktop::getInstance().getNumComponents() - 1), tipRows);
    // 24 is every top-level main menu row apart from separators and headers: 6 preset rows, 2 view
    // rows, 7 sound rows, 2 listen rows, MIDI learn, 2 update rows and 4 support rows.
    EXPECT_EQ (tipRows.size(), 24u);
    // Each TipRow must fill its parent exactly, as a plain row fills its space.
    for (auto* t : tipRows)
        EXPECT_EQ (t->getBounds(), t->getParentComponent()->getLocalBounds()) << t->getRow().text;
    shootMenu ("menu-main.png");

    editor->showControlMenu (idOf (pid::smash));
    shootMenu ("menu-control-smash.png");
}

TEST_F (Menus, AMenuStillOpenWhenTheEditorClosesStaysSafe)
{
    editor->setTopLeftPosition (40, 40);
    ASSERT_TRUE (krobtest::openActiveWindow (*editor));
    auto& desktop = juce::Desktop::getInstance();
    const int before = desktop.getNumComponents();
    editor->showMainMenu();
    ASSERT_TRUE (krobtest::pumpUntil ([&] { return desktop.getNumComponents() > before; }, 2000));
    auto* window = desktop.getComponent (desktop.getNumComponents() - 1);
    // The SafePointer turns null if the window is deleted, so the test can see whether the menu
    // window outlived the editor.
    juce::Component::SafePointer<juce::Component> menuWindow (window);

    // The host closes the editor under the open menu, which goes on painting its rows.
    close();
    ASSERT_NE (menuWindow, nullptr);
    // The repaint and the snapshot run with the editor gone. The snapshot must still come out
    // valid.
    menuWindow->repaint();
    krobtest::pumpMessages (200);
    EXPECT_TRUE (menuWindow->createComponentSnapshot (menuWindow->getLocalBounds(), true, 1.0f).isValid());
    juce::PopupMenu::dismissAllActiveMenus();
    krobtest::pumpMessages (100);
}

TEST_F (Menus, PointingAtARowShowsItsTipAndTheTipsFollowTheTooltipSetting)
{
    krobtest::XTestInput input;
    ASSERT_TRUE (input.isAvailable());
    editor->setTopLeftPosition (40, 40);
    ASSERT_TRUE (krobtest::openActiveWindow (*editor));
    auto& desktop = juce::Desktop::getInstance();

    // The menu's tips show in a window of their own on the desktop, above the menu's.
    const auto tipShowing = [&desktop]
    {
        // Searches every desktop component for a visible MenuTipWindow.
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* w = dynamic_cast<ivra::MenuTipWindow*> (desktop.getComponent (i)); w != nullptr && w->isVisible())
                return true;
        return false;
    };
    // Opens the main menu, finds the Init preset TipRow in the newest window and moves the real
    // pointer onto its centre. It returns false if any step fails.
    const auto pointAtInitPreset = [&]
    {
        const int before = desktop.getNumComponents();
        editor->showMainMenu();
        if (! krobtest::pumpUntil ([&] { return desktop.getNumComponents() > before; }, 2000))
            return false;
        krobtest::pumpMessages (100);
        std::vector<ivra::TipRow*> rows;
        collectTipRows (*desktop.getComponent (desktop.getNumComponents() - 1), rows);
        auto found = std::find_if (rows.begin(), rows.end(), [] (auto* r) { return r->getRow().text == "Init preset"; });
        if (found == rows.end())
            return false;
        const auto centre = (*found)->getScreenBounds().getCentre();
        input.moveTo (centre.x, centre.y);
        return true;
    };

    ASSERT_TRUE (pointAtInitPreset());
    EXPECT_TRUE (krobtest::pumpUntil (tipShowing, 3000)) << "no tip for the row";
    krobtest::pumpMessages (100);
    juce::Rectangle<int> shown;
    // The screenshot covers the union of every desktop window except the editor's: the menu and
    // its tip window.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (desktop.getComponent (i) != editor.get())
            shown = shown.isEmpty() ? desktop.getComponent (i)->getScreenBounds() : shown.getUnion (desktop.getComponent (i)->getScreenBounds());
    krobtest::saveRender (krobtest::grabScreen (shown), "menu-main-tip.png");
    juce::PopupMenu::dismissAllActiveMenus();
    krobtest::pumpMessages (100);

    // With tooltips off the rows keep their tips to themselves.
    editor->setTooltipsOn (false);
    ASSERT_TRUE (pointAtInitPreset());
    // With tooltips off, the test waits 1500 ms with the pointer on the row and expects no tip
    // window to show.
    krobtest::pumpMessages (1500);
    EXPECT_FALSE (tipShowing());
    juce::PopupMenu::dismissAllActiveMenus();
    krobtest::pumpMessages (100);
    // Turned back on so the editor's tooltip state ends as the test found it.
    editor->setTooltipsOn (true);
}
