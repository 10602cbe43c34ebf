// The editor's two pop-up menus: the main menu behind the top bar's menu key and a control's menu
// behind a right click on the panel. Both are built afresh for every opening, so every text, tick
// and mapping is that of the moment; their rows carry their own actions.

#include "editor/KrobEditor.h"

#include "about/KrobAbout.h"
#include "browser/PresetBrowser.h"
#include "editor/ControlHelp.h"
#include "editor/WindowScale.h"
#include "online/DiagnosticsLog.h"
#include "online/OpenExternally.h"
#include "online/SystemInfo.h"
#include "online/UpdateChecker.h"
#include "online/UpdateDialogs.h"
#include "parameters/ParameterTable.h"
#include "presets/PresetFiles.h"
#include "presets/PresetLists.h"
#include "settings/Settings.h"

using namespace solbrak::ui;
using ivra::menuItem;
using ivra::onOffText;

namespace
{
// The main menu opens at least this many pixels wide and grows past it when a row needs more.
constexpr int mainMenuMinimumWidth = 236;
// Parameter names are cut to at most this many characters: 32 in the MIDI-learn rows, 40 in a
// control menu's header and 24 for the default value's text.
constexpr int learnNameLength = 32;
constexpr int headerNameLength = 40;
constexpr int defaultTextLength = 24;

// A row's tooltip: the title, a blank, the middle dot, a blank and the text, as joinTitleAndText
// builds it.
juce::String tip (const char* label, const char* text) { return joinTitleAndText (label, text); }

// Texts written with escaped UTF-8 bytes are read as UTF-8, not through the narrow-string
// conversion that a plain juce::String constructor applies.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// The single process-wide update checker that every update row reads and sets.
ivra::online::UpdateChecker& checker() { return ivra::online::UpdateChecker::instance(); }

// Empty for a parameter that does not derive from AudioProcessorParameterWithID, since only that
// class carries an id.
juce::String idOfParameter (juce::AudioProcessorParameter& p)
{
    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (&p))
        return withId->getParameterID();
    return {};
}

// One change gesture to a normalised value: what the host records as one edit and the platform as
// one undo step.
void setAsOneGesture (juce::RangedAudioParameter& p, float normalised)
{
    // setValueNotifyingHost takes the normalised 0..1 value, so callers convert a plain value
    // before they call in here.
    p.beginChangeGesture();
    p.setValueNotifyingHost (normalised);
    p.endChangeGesture();
}

void setChoice (juce::RangedAudioParameter& p, int index)
{
    // The index is snapped into the choice range and then normalised. With 3 choices (range 0..2),
    // index 1 gives 0.5; an index of 5 snaps to 2 and gives 1.0.
    setAsOneGesture (p, p.convertTo0to1 (p.getNormalisableRange().snapToLegalValue ((float) index)));
}

// The choice's current value as an index into its choices array.
int currentChoice (const juce::AudioParameterChoice& p) { return p.getIndex(); }

// A folder of ours, made when missing and shown in the file manager when it exists.
void openOwnFolder (const juce::File& folder)
{
    // createDirectory also succeeds when the folder is already there. The isDirectory check keeps
    // openPath from running when the folder could not be made.
    folder.createDirectory();
    if (folder.isDirectory())
        ivra::online::openPath (folder);
}

// Keeps the first length characters; a shorter text comes back whole.
juce::String cut (const juce::String& text, int length) { return text.substring (0, length); }
} // namespace

juce::String solbrak::ui::systemInfo (KrobProcessor& processor)
{
    auto& tree = processor.getParameterTree();
    // A parameter's current value as its display text, or "?" when the index has no parameter in
    // the tree, so the Setup line is always complete.
    const auto v = [&tree] (int index) -> juce::String
    {
        auto* p = tree.getParameter (solbrak::idOf (index));
        return p != nullptr ? p->getCurrentValueAsText() : juce::String ("?");
    };

    // The system lines come first, then this instance's Setup line, then the diagnostic path
    // lines; they are joined with line feeds.
    auto lines = ivra::online::systemInfoText (processor, solbrak::buildNumber);
    lines.add ("Setup: stereo " + v (solbrak::param::stmode) + ", link " + v (solbrak::param::link) + ", OS " + v (solbrak::param::os)
               + ", render " + v (solbrak::param::render) + ", zero latency " + v (solbrak::param::zerolat) + ", SC HPF "
               + v (solbrak::param::schpf));
    lines.addArray (ivra::online::diagnosticPathLines());
    return lines.joinIntoString ("\n");
}

void KrobEditor::showMainMenu()
{
    // The menu is built at the moment of opening. Its rows' actions run later, from the async
    // menu, which is why most of them go through act.
    auto menu = buildMainMenu();
    menu.setLookAndFeel (&menuLook);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&topBar.menuKey()).withMinimumWidth (mainMenuMinimumWidth));
}

void KrobEditor::showControlMenu (const juce::String& parameterId)
{
    // An unknown id gives an empty menu. The loop looks for any row that is not a separator, and
    // when there is none, no popup opens.
    auto menu = buildControlMenu (parameterId);
    bool hasRow = false;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        hasRow = hasRow || ! it.getItem().isSeparator;
    if (! hasRow)
        return;

    menu.setLookAndFeel (&menuLook);
    // Opens at the mouse, with the panel as its target.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&panel).withMousePosition());
}

juce::PopupMenu KrobEditor::buildMainMenu()
{
    using ivra::makeTipRow;
    auto& platform = processor.getPlatform();
    auto& settings = *ivra::settings::getSettings();
    juce::PopupMenu menu;

    // The update row appears only once the checker has found a newer version. info is captured by
    // value, so the alert shows the version the menu was built with.
    if (checker().isUpdateAvailable())
    {
        const auto info = checker().getInfo();
        menu.addItem (makeTipRow (menuItem ("Update available: " + info.latest + utf8 ("\xe2\x80\xa6"), {}, act (*this, [info] (KrobEditor& e)
        {
            ivra::showUpdateAlert (&e, &e.menuLook, info);
            // The alert is made first and then tied to the editor, so that it goes away with it.
            e.keepDialogWithEditor();
        })), tip ("UPDATE", "what is new, and the download link")));
    }

    menu.addItem (makeTipRow (menuItem ("Init preset", {}, act (*this, [] (KrobEditor& e) { e.processor.getPlatform().loadDefault(); })),
                              tip ("INIT", "every musical control back to its default (the session settings stay)")));
    menu.addItem (makeTipRow (menuItem (utf8 ("Load preset file\xe2\x80\xa6"), {}, act (*this, [] (KrobEditor& e) { e.loadPresetFile(); })),
                              tip ("LOAD FILE", "opens a .krob preset file from anywhere")));
    menu.addItem (makeTipRow (menuItem (utf8 ("Save preset file\xe2\x80\xa6"), {}, act (*this, [] (KrobEditor& e) { e.savePresetFile(); })),
                              tip ("SAVE FILE", "saves the current settings as a .krob file to share")));
    // The folder rows need no editor, so they use a plain lambda and still work after the editor
    // is gone.
    menu.addItem (makeTipRow (menuItem ("Open presets folder", {}, [] { openOwnFolder (solbrak::presetsFolder()); }),
                              tip ("PRESETS FOLDER", "opens the folder with your user presets")));

    // Read when the menu is built: a click stores the opposite of what the row showed.
    const bool showHidden = settings.getBoolValue ("showHiddenPresets", false);
    menu.addItem (makeTipRow (menuItem ("Show hidden presets", onOffText (showHidden), act (*this, [showHidden] (KrobEditor& e)
    {
        e.tellIfNotKept (solbrak::setHiddenPresetsShown (! showHidden), "The hidden-presets setting");
        // An open browser lists or drops the hidden presets at once.
        e.refreshBrowser();
    })), tip ("HIDDEN PRESETS", "show the factory presets you hid (right-click a preset > Hide)")));

    const bool keepOpen = getPresetKeepOpen();
    menu.addItem (makeTipRow (menuItem ("Keep preset list open", onOffText (keepOpen),
                                        act (*this, [keepOpen] (KrobEditor& e) { e.setPresetKeepOpen (! keepOpen); })),
                              tip ("KEEP OPEN", "on: a click in the preset list loads the preset and the list stays open (audition); "
                                                "off: a click loads it and closes the list")));
    menu.addSeparator();

    juce::PopupMenu sizes;
    // One row for each preset scale; the label rounds 100 times k, so 0.75 shows as "75 %". A row
    // is ticked only within 0.001 of the current scale, so after a free corner resize to 1.13 no
    // row is ticked and the header shows "113 %".
    for (const float k : uiScalePresets)
        sizes.addItem (menuItem (juce::String (juce::roundToInt (100.0f * k)) + " %", {},
                                 act (*this, [k] (KrobEditor& e) { e.setUiScale (k); }), true, std::abs (k - uiScale) < 0.001f));
    menu.addItem (makeTipRow (ivra::subMenuItem ("UI size", sizes, juce::String (juce::roundToInt (100.0f * uiScale)) + " %"),
                              tip ("UI SIZE", "window size from 75 to 200 % (100 % by default); the corner grip resizes freely")));

    const bool tooltipsOn = getTooltipsOn();
    menu.addItem (makeTipRow (menuItem ("Tooltips", onOffText (tooltipsOn),
                                        act (*this, [tooltipsOn] (KrobEditor& e) { e.setTooltipsOn (! tooltipsOn); })),
                              tip ("TOOLTIPS", "show or hide these help balloons")));
    menu.addSeparator();

    menu.addSectionHeader ("SOUND");
    const bool drawerOpen = panel.drawerOpen;
    // Toggled from the drawer state seen when the menu was built.
    menu.addItem (makeTipRow (menuItem ("ADVANCED drawer", onOffText (drawerOpen),
                                        act (*this, [drawerOpen] (KrobEditor& e) { e.panel.setDrawerOpen (! drawerOpen); })),
                              tip ("ADVANCED", "tempo sync, delta, core position, stereo, oversampling")));
    // Each choice sub-menu and switch row below leaves itself out when its parameter is missing
    // from the tree.
    addChoiceSubMenu (menu, "Oversampling", solbrak::param::os);
    addChoiceSubMenu (menu, "Offline render", solbrak::param::render);
    addChoiceSubMenu (menu, "Stereo", solbrak::param::stmode);
    addChoiceSubMenu (menu, "Range", solbrak::param::range);
    addSwitchRow (menu, "Zero latency", solbrak::param::zerolat, false);
    addSwitchRow (menu, "Auto gain", solbrak::param::autogain, false);
    menu.addSeparator();

    menu.addSectionHeader ("LISTEN");
    addSwitchRow (menu, "SC listen", solbrak::param::sclisten, true);
    addSwitchRow (menu, "Delta", solbrak::param::delta, true);
    menu.addSeparator();

    // The count becomes the MIDI-learn row's side text: 3 mappings show as "3 CC", none as
    // nothing.
    const auto mappingCount = (int) platform.getMidiLearn().getMappings().size();
    menu.addItem (makeTipRow (ivra::subMenuItem ("MIDI learn", midiLearnMenu(), mappingCount > 0 ? juce::String (mappingCount) + " CC" : juce::String()),
                              tip ("MIDI", "learn a controller for a control, forget one, or clear them all (right-click a control too)")));
    menu.addSeparator();

    const bool autoCheck = checker().isAutoCheckOn();
    // Instead of act, this row holds its own weak reference. The checker setting changes even when
    // the editor is gone, and only the message about a failed write needs the editor.
    menu.addItem (makeTipRow (menuItem ("Check for updates", onOffText (autoCheck), [autoCheck, weak = juce::WeakReference<KrobEditor> (this)]
    {
        const auto problem = checker().setAutoCheck (! autoCheck);
        if (auto* e = weak.get())
            e->tellIfNotKept (problem, "The update-check setting");
    }),
                              tip ("UPDATES", "once a day at most, when the plug-in opens; a plain request, no personal data")));
    // The check itself is left to the editor's link.
    menu.addItem (makeTipRow (menuItem ("Check now", {}, act (*this, [] (KrobEditor& e) { e.link.checkNowFromEditor(); })),
                              tip ("CHECK NOW", "look for a newer version right away")));
    menu.addSeparator();

    menu.addItem (makeTipRow (menuItem ("User manual", {}, [] { openUserManual(); }), tip ("MANUAL", "opens the PDF user manual")));
    // The text is built when the row is clicked, so it shows the values of that moment, not those
    // of when the menu opened.
    menu.addItem (makeTipRow (menuItem ("Copy system info", {}, act (*this, [] (KrobEditor& e)
    {
        juce::SystemClipboard::copyTextToClipboard (systemInfo (e.processor));
    })), tip ("SYSTEM INFO", "copies version, format, host, OS, sample rate, buffer and latency for support (no personal data)")));
    menu.addItem (makeTipRow (menuItem ("Open log folder", {}, [] { openOwnFolder (ivra::online::logFolder()); }),
                              tip ("LOG FOLDER", "krob.log: what the plug-in did (load, sample rate, errors); attach it to a support e-mail")));
    // The name and version come from JUCE's plug-in build macros.
    menu.addItem (makeTipRow (menuItem (juce::String ("About ") + JucePlugin_Name, juce::String ("v") + JucePlugin_VersionString,
                                        act (*this, [] (KrobEditor& e) { e.showAbout(); })),
                              tip ("ABOUT", "version and build, update state, the manual and the web site")));
    return menu;
}

// A choice parameter as a sub-menu of its choices, showing the current one; left out when the
// parameter is missing or not a choice.
void KrobEditor::addChoiceSubMenu (juce::PopupMenu& menu, const char* text, int parameterIndex)
{
    const juce::String id = solbrak::idOf (parameterIndex);
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.getParameterTree().getParameter (id));
    if (choice == nullptr)
        return;

    const int current = currentChoice (*choice);
    // getDefaultValue is normalised, and convertFrom0to1 maps it back to an index, which is then
    // rounded. With 4 choices, a default of 1/3 gives 1.0, so index 1. The call goes through the
    // base class; the virtual call still reaches the choice's own default.
    const int byDefault = juce::roundToInt (choice->convertFrom0to1 (static_cast<juce::RangedAudioParameter*> (choice)->getDefaultValue()));
    juce::PopupMenu choices;
    // The choice rows capture only the parameter pointer and act through setChoice, so they need
    // no editor.
    for (int i = 0; i < choice->choices.size(); ++i)
        choices.addItem (menuItem (choice->choices[i], i == byDefault ? "default" : "", [choice, i] { setChoice (*choice, i); }, true,
                                   i == current));

    // The sub-menu's side text names the current choice. The tooltip is the control's help line,
    // which is empty for ids without help.
    menu.addItem (ivra::makeTipRow (ivra::subMenuItem (text, choices, choice->choices[current]), controlHelp (id)));
}

// A switch row. Listening modes go through the processor, which keeps the two of them exclusive;
// the others are one gesture on the parameter and act even once the editor is gone.
void KrobEditor::addSwitchRow (juce::PopupMenu& menu, const char* text, int parameterIndex, bool listenMode)
{
    const juce::String id = solbrak::idOf (parameterIndex);
    auto* p = processor.getParameterTree().getParameter (id);
    if (p == nullptr)
        return;

    // A switch counts as on at a normalised value of 0.5 or more, and a click sets the opposite
    // end, 0 or 1.
    const bool on = p->getValue() >= 0.5f;
    std::function<void()> action;
    // act drops the listen-mode change when the editor is gone before the click.
    if (listenMode)
        action = act (*this, [id, on] (KrobEditor& e) { e.processor.setListenMode (id, ! on); });
    else
        action = [p, on] { setAsOneGesture (*p, on ? 0.0f : 1.0f); };

    menu.addItem (ivra::makeTipRow (menuItem (text, onOffText (on), std::move (action)), controlHelp (id)));
}

juce::PopupMenu KrobEditor::midiLearnMenu()
{
    const auto& learn = processor.getPlatform().getMidiLearn();
    // The armed id and the mappings are taken when the menu is built, and every row below reflects
    // that moment.
    const auto armed = learn.learnTargetId();
    const auto mappings = learn.getMappings();
    const auto nameOf = [this] (const juce::String& id)
    {
        auto* p = processor.getParameterTree().getParameter (id);
        return p != nullptr ? p->getName (learnNameLength) : id;
    };

    juce::PopupMenu targets;
    // Every automatable parameter becomes a learn target. The armed one is ticked, and one with a
    // controller shows it as side text, such as "CC 74".
    for (auto* p : processor.getParameters())
    {
        if (! p->isAutomatable())
            continue;
        const auto id = idOfParameter (*p);
        const int cc = learn.ccOf (id);
        targets.addItem (menuItem (p->getName (learnNameLength), cc >= 0 ? "CC " + juce::String (cc) : juce::String(),
                                   act (*this, [id] (KrobEditor& e) { e.processor.getPlatform().getMidiLearn().arm (id); }), true,
                                   id == armed));
    }

    juce::PopupMenu menu;
    menu.addItem (ivra::makeTipRow (ivra::subMenuItem ("Learn", targets),
                                    tip ("LEARN", "pick a control, then move a knob or fader on your MIDI controller")));
    // Offered only while a control is waiting for its controller.
    if (armed.isNotEmpty())
        menu.addItem (menuItem ("Cancel learn", nameOf (armed),
                                act (*this, [] (KrobEditor& e) { e.processor.getPlatform().getMidiLearn().cancelLearn(); })));
    menu.addSeparator();

    // A disabled placeholder row stands in when there are no mappings.
    if (mappings.empty())
        menu.addItem (menuItem ("No mappings yet", "Right-click a control", {}, false));
    for (const auto& [cc, id] : mappings)
        menu.addItem (ivra::makeTipRow (menuItem ("Forget CC " + juce::String (cc) + "  " + nameOf (id), {},
                                                  act (*this, [id = id] (KrobEditor& e) { e.processor.getPlatform().getMidiLearn().forget (id); })),
                                        tip ("FORGET", "removes this controller from the control")));
    menu.addSeparator();
    // Clear all is disabled when there is nothing to clear.
    menu.addItem (menuItem ("Clear all", {}, act (*this, [] (KrobEditor& e) { e.processor.getPlatform().getMidiLearn().clearAll(); }),
                            ! mappings.empty()));
    return menu;
}

juce::PopupMenu KrobEditor::buildControlMenu (const juce::String& parameterId)
{
    juce::PopupMenu menu;
    auto* p = processor.getParameterTree().getParameter (parameterId);
    if (p == nullptr)
        return menu;

    menu.addSectionHeader (p->getName (headerNameLength));

    // A control menu takes one of three shapes: the choices of a choice parameter, Off and On for
    // a bool, or a default row and typed entry for anything else.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p))
    {
        const int current = currentChoice (*choice);
        for (int i = 0; i < choice->choices.size(); ++i)
            menu.addItem (menuItem (choice->choices[i], {}, [choice, i] { setChoice (*choice, i); }, true, i == current));
    }
    else if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr)
    {
        const bool on = p->getValue() > 0.5f;
        menu.addItem (menuItem ("Off", {}, [p] { setAsOneGesture (*p, 0.0f); }, true, ! on));
        menu.addItem (menuItem ("On", {}, [p] { setAsOneGesture (*p, 1.0f); }, true, on));
    }
    else
    {
        // The default row sets the parameter's normalised default in one gesture.
        menu.addItem (menuItem ("Default (" + cut (p->getText (p->getDefaultValue(), defaultTextLength), defaultTextLength) + ")",
                                "Dbl-click", [p] { setAsOneGesture (*p, p->getDefaultValue()); }));
        // Typing a value needs the panel's editor, so this row goes through act, unlike the value
        // rows above.
        menu.addItem (menuItem (utf8 ("Type a value\xe2\x80\xa6"), {},
                                act (*this, [parameterId] (KrobEditor& e) { e.panel.showValueEditor (parameterId); })));
    }
    menu.addSeparator();

    const auto& learn = processor.getPlatform().getMidiLearn();
    const int cc = learn.ccOf (parameterId);
    // Offers learn, showing the current controller when there is one, or, for the armed control
    // itself, a cancel row.
    if (learn.learnTargetId() != parameterId)
        menu.addItem (menuItem (cc < 0 ? juce::String ("MIDI learn") : "MIDI learn (now CC " + juce::String (cc) + ")", {},
                                act (*this, [parameterId] (KrobEditor& e) { e.processor.getPlatform().getMidiLearn().arm (parameterId); })));
    else
        menu.addItem (menuItem ("Cancel MIDI learn", {},
                                act (*this, [] (KrobEditor& e) { e.processor.getPlatform().getMidiLearn().cancelLearn(); })));
    // The clear row appears only when the control has a controller.
    if (cc >= 0)
        menu.addItem (menuItem ("Clear MIDI (CC " + juce::String (cc) + ")", {},
                                act (*this, [parameterId] (KrobEditor& e) { e.processor.getPlatform().getMidiLearn().forget (parameterId); })));

    // The help line comes last, as a disabled row after a separator; ids without help get neither.
    if (const auto help = controlHelp (parameterId); help.isNotEmpty())
    {
        menu.addSeparator();
        menu.addItem (menuItem (help, {}, {}, false));
    }
    return menu;
}
