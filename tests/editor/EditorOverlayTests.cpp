#include "editor/EditorTestSupport.h"
#include "editor/KrobEditor.h"

#include "about/AboutCard.h"
#include "browser/PresetBrowser.h"
#include "browser/PresetMetaPlate.h"
#include "editor/PresetFileDialog.h"
#include "editor/QuickStartPanel.h"
#include "online/OnlineTestSupport.h"
#include "online/UpdateChecker.h"
#include "parameters/ParameterTable.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetFiles.h"
#include "presets/PresetLists.h"
#include "support/FolderMount.h"
#include "settings/SettingsDocument.h"
#include "support/ScreenGrab.h"
#include "support/SettingsFixtures.h"
#include "support/SettingsWritesBlocked.h"

#include <gtest/gtest.h>

namespace ivra
{
struct PresetMetaPlateInspector
{
    static juce::String title (const PresetMetaPlate& p) { return p.title; }
    static juce::String name (const PresetMetaPlate& p) { return p.nameBox.getText(); }
    static bool nameEditable (const PresetMetaPlate& p) { return p.nameEditable; }
    static juce::StringArray categories (const PresetMetaPlate& p) { return p.options.categories; }
    static juce::String category (const PresetMetaPlate& p) { return p.options.categories[p.categoryIndex]; }
    static juce::StringArray tags (const PresetMetaPlate& p) { return p.tags; }
    static juce::String description (const PresetMetaPlate& p) { return p.descriptionBox.getText(); }
    static void save (PresetMetaPlate& p) { p.save(); }
};
} // namespace ivra

using namespace solbrak::ui;
using Plate = ivra::PresetMetaPlateInspector;

namespace
{
// The settings as a new reader finds them on disk, so a test sees what was saved, not what the
// store holds in memory.
std::unique_ptr<juce::PropertiesFile> settingsOnDisk()
{
    const auto options = ivra::settings::settingsOptions();
    return std::make_unique<juce::PropertiesFile> (
        ivra::settings::settingsFolder().getChildFile (options.applicationName + options.filenameSuffix), options);
}

juce::String smashId() { return solbrak::idOf (solbrak::param::smash); }

// The editor on the desktop, so its dialogs can be modal.
struct Overlays : ::testing::Test, krobtest::EditorHost
{
    void SetUp() override
    {
        krobtest::openEditorsQuietly();
        solbrak::presetsFolder().deleteRecursively();
        setPresetFileDialogStandIn ([this] (const PresetFileDialog& d, PresetFileChosen answer)
        {
            asked.push_back (d);
            pendingAnswer = std::move (answer);
        });
    }

    void TearDown() override
    {
        dismissDialogs();
        close();
        setPresetFileDialogStandIn ({});
        solbrak::presetsFolder().deleteRecursively();
    }

    KrobEditor& open()
    {
        auto& e = EditorHost::open();
        e.addToDesktop (0);
        e.setVisible (true);
        return e;
    }

    std::vector<ivra::GlassOverlay*> overlays()
    {
        std::vector<ivra::GlassOverlay*> found;
        for (auto* child : editor->getView().getChildren())
            if (auto* o = dynamic_cast<ivra::GlassOverlay*> (child))
                found.push_back (o);
        return found;
    }

    ivra::PresetMetaPlate* plate()
    {
        for (auto* child : editor->getView().getChildren())
            if (auto* p = dynamic_cast<ivra::PresetMetaPlate*> (child))
                return p;
        return nullptr;
    }

    static juce::AlertWindow* dialog() { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()); }

    // What the dialog on top says: its title, ". " and its message.
    static juce::String dialogText()
    {
        auto* d = dialog();
        return d != nullptr ? d->getDescription() : juce::String();
    }

    // The message box on top as the screen shows it, and painted at twice the size.
    static void saveDialogRenders (const juce::String& name)
    {
        auto* d = dialog();
        ASSERT_NE (d, nullptr);
        krobtest::pumpMessages (100);
        krobtest::saveRender (krobtest::grabScreen (d->getScreenBounds()), name + "-1x.png");
        krobtest::saveRender (d->createComponentSnapshot (d->getLocalBounds(), true, 2.0f), name + "-2x.png");
    }

    static juce::StringArray dialogKeys()
    {
        juce::StringArray keys;
        if (auto* d = dialog())
            for (auto* child : d->getChildren())
                if (auto* b = dynamic_cast<juce::Button*> (child))
                    keys.add (b->getButtonText());
        return keys;
    }

    // Answers the dialog on top with its return (yes) or escape (no) key and lets its answer run.
    static void answer (bool yes)
    {
        if (auto* d = dialog())
            static_cast<juce::Component*> (d)->keyPressed (juce::KeyPress (yes ? juce::KeyPress::returnKey : juce::KeyPress::escapeKey));
        krobtest::pumpMessages (30);
    }

    static void dismissDialogs()
    {
        for (int i = 0; i < 10 && dialog() != nullptr; ++i)
            dialog()->exitModalState (0);
        krobtest::pumpMessages (30);
    }

    juce::RangedAudioParameter& smash() { return *processor.getParameterTree().getParameter (smashId()); }

    std::vector<PresetFileDialog> asked;
    PresetFileChosen pendingAnswer;
};
} // namespace

TEST (QuickStartRule, FirstEditorGreetsOnceThenOnlyWhenAskedFor)
{
    struct Case
    {
        const char* name;
        std::optional<bool> seen, atStartup; // before; empty: no such key
        bool greets;
        std::optional<bool> seenAfter, atStartupAfter;
    };
    const Case cases[] = {
        { "first editor ever", {}, {}, true, true, false },
        { "first editor, stale start-up tick", {}, true, true, true, false },
        { "seen, no tick", true, false, false, true, false },
        { "seen, ticked", true, true, true, true, true },
        { "seen but false keeps the tick", false, true, true, true, true },
        { "seen but false, no tick key", false, {}, true, true, {} },
    };
    for (const auto& c : cases)
    {
        for (const auto* key : { "quickStartSeen", "quickStartAtStartup" })
            krobtest::removeSetting (key);
        if (c.seen)
            krobtest::setSetting ("quickStartSeen", *c.seen);
        if (c.atStartup)
            krobtest::setSetting ("quickStartAtStartup", *c.atStartup);

        EXPECT_EQ (shouldShowQuickStartAtStartup(), c.greets) << c.name;

        ivra::settings::waitForSettingsWrites(); // records go to disk on the store's own thread
        const auto disk = settingsOnDisk();
        const auto expectKey = [&] (const char* key, std::optional<bool> expected)
        {
            EXPECT_EQ (disk->containsKey (key), expected.has_value()) << c.name << ": " << key;
            if (expected)
            {
                EXPECT_EQ (disk->getBoolValue (key), *expected) << c.name << ": " << key;
            }
        };
        expectKey ("quickStartSeen", c.seenAfter);
        expectKey ("quickStartAtStartup", c.atStartupAfter);
    }
}

TEST_F (Overlays, TheFirstEditorGreetsWithTheQuickStartPanelOnlyWhenNothingElseOpened)
{
    // The first editor of a fresh settings file greets, once the host has had a moment.
    krobtest::removeSetting ("quickStartSeen");
    auto& e = open();
    EXPECT_EQ (e.getQuickStartPanel(), nullptr) << "greeted before the window was up";
    ASSERT_TRUE (krobtest::pumpUntil ([&] { return e.getQuickStartPanel() != nullptr; }, 2000));
    EXPECT_EQ (overlays().size(), 1u);

    // The next editor does not.
    open();
    krobtest::pumpMessages (100);
    EXPECT_EQ (editor->getOverlay(), nullptr);

    // An editor that opened something before the greeting came keeps it.
    krobtest::setSetting ("quickStartSeen", false);
    open().showPresetBrowser (true);
    krobtest::pumpMessages (100);
    EXPECT_NE (editor->getBrowser(), nullptr);
    EXPECT_EQ (editor->getQuickStartPanel(), nullptr);

    // Editors the user never saw leave the first-run greeting to the one they then see: one closed
    // before the greeting came, and one a host built to probe and dropped without a window, even
    // with messages running meanwhile.
    krobtest::removeSetting ("quickStartSeen");
    open();
    close();
    krobtest::pumpMessages (100);
    EditorHost::open();
    krobtest::pumpMessages (100);
    EXPECT_EQ (editor->getOverlay(), nullptr);
    close();
    EXPECT_FALSE (settingsOnDisk()->containsKey ("quickStartSeen"));
    auto& shown = open();
    ASSERT_TRUE (krobtest::pumpUntil ([&] { return shown.getQuickStartPanel() != nullptr; }, 2000));
}

TEST_F (Overlays, OneOverlayAtATimeWithItsOwnPointer)
{
    auto& e = open();
    const auto expectOnly = [&] (juce::Component* content, const char* what)
    {
        ASSERT_EQ (overlays().size(), 1u) << what;
        EXPECT_EQ (e.getOverlay(), overlays().front()) << what;
        EXPECT_EQ (e.getOverlay()->getContent(), content) << what;
        const int open = (e.getBrowser() != nullptr) + (e.getAboutCard() != nullptr) + (e.getQuickStartPanel() != nullptr);
        EXPECT_EQ (open, 1) << what;
    };

    e.showPresetBrowser (true);
    ASSERT_NE (e.getBrowser(), nullptr);
    expectOnly (e.getBrowser(), "browser");

    e.showAbout();
    ASSERT_NE (e.getAboutCard(), nullptr);
    expectOnly (e.getAboutCard(), "About card over the browser");

    // Closing what is not open leaves the open one alone.
    e.showPresetBrowser (false);
    e.showQuickStart (false);
    expectOnly (e.getAboutCard(), "About card after closing the others");

    e.showQuickStart (true);
    ASSERT_NE (e.getQuickStartPanel(), nullptr);
    expectOnly (e.getQuickStartPanel(), "quick start");
    auto* quickStart = e.getQuickStartPanel();
    e.showQuickStart (true);
    EXPECT_EQ (e.getQuickStartPanel(), quickStart) << "a second opening rebuilt the panel";

    e.closeOverlay();
    EXPECT_TRUE (overlays().empty());
    EXPECT_EQ (e.getQuickStartPanel(), nullptr);
}

TEST_F (Overlays, ThePresetNameTogglesTheBrowserAndClosesFromInsideComeLater)
{
    auto& e = open();
    auto& bar = e.getTopBar();
    bar.onPresetClick();
    ASSERT_NE (e.getBrowser(), nullptr);
    bar.onPresetClick();
    EXPECT_EQ (e.getBrowser(), nullptr);
    EXPECT_TRUE (overlays().empty());

    // Escape, the close key and the browser's own close run after the call that asked, so the
    // content is never deleted inside its own call.
    const std::function<void (ivra::GlassOverlay&)> closers[] = {
        [] (ivra::GlassOverlay& o) { o.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); },
        [] (ivra::GlassOverlay& o) { o.onClose(); },
        [&e] (ivra::GlassOverlay&) { e.getBrowser()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); },
    };
    for (size_t i = 0; i < std::size (closers); ++i)
    {
        bar.onPresetClick();
        ASSERT_NE (e.getOverlay(), nullptr) << i;
        closers[i] (*e.getOverlay());
        EXPECT_NE (e.getBrowser(), nullptr) << "closed inside its own call: " << i;
        EXPECT_TRUE (krobtest::pumpUntil ([&] { return e.getOverlay() == nullptr; }, 1000)) << i;
        EXPECT_EQ (e.getBrowser(), nullptr) << i;
    }
}

TEST_F (Overlays, EachContentIsScaledToFitTheViewItCovers)
{
    struct Case
    {
        bool drawerOpen;
        void (*show) (KrobEditor&);
        const char* what;
        float scale;
    };
    const Case cases[] = {
        { false, [] (KrobEditor& e) { e.showPresetBrowser (true); }, "browser, closed", 0.6214286f }, // 348 / 560
        { false, [] (KrobEditor& e) { e.showAbout(); }, "About, closed", 0.8228571f },                // the cap
        { false, [] (KrobEditor& e) { e.showQuickStart (true); }, "quick start, closed", 0.7404255f }, // 348 / 470
        { true, [] (KrobEditor& e) { e.showPresetBrowser (true); }, "browser, open", 0.6256410f },    // 976 / 1560
        { true, [] (KrobEditor& e) { e.showAbout(); }, "About, open", 0.8228571f },
        { true, [] (KrobEditor& e) { e.showQuickStart (true); }, "quick start, open", 0.8228571f },
    };
    auto& e = open();
    for (const auto& c : cases)
    {
        e.closeOverlay();
        e.getPanel().setDrawerOpen (c.drawerOpen);
        c.show (e);
        auto* o = e.getOverlay();
        ASSERT_NE (o, nullptr) << c.what;

        const auto t = o->getTransform();
        EXPECT_NEAR (t.mat00, c.scale, 1.0e-6f) << c.what;
        EXPECT_NEAR (t.mat11, c.scale, 1.0e-6f) << c.what;
        EXPECT_EQ (t.mat01, 0.0f);
        EXPECT_EQ (t.mat02, 0.0f);

        // Scaled, it covers the whole view and the content fits inside it.
        const float viewHeight = c.drawerOpen ? 462.0f : 360.0f;
        EXPECT_NEAR ((float) o->getWidth() * c.scale, 1000.0f, 1.0f) << c.what;
        EXPECT_NEAR ((float) o->getHeight() * c.scale, viewHeight, 1.0f) << c.what;
        const auto shown = o->getContentBounds().toFloat().transformedBy (t);
        EXPECT_TRUE (juce::Rectangle<float> (1000.0f, viewHeight).contains (shown)) << c.what << " " << shown.toString();
    }
}

TEST_F (Overlays, SaveAsAnswersEveryResultCode)
{
    auto& e = open();
    const auto file = solbrak::presetFileFor ("My preset");
    const auto storedSmash = [&] { return (double) solbrak::readPresetFile (file)->values["smash"]; };

    // New: saved, nothing to say.
    smash().setValueNotifyingHost (smash().convertTo0to1 (2.0f));
    e.saveAsWith ("My preset", "Drums", { "punchy" }, "first", false);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (dialog(), nullptr);
    EXPECT_DOUBLE_EQ (storedSmash(), 2.0);
    EXPECT_EQ (solbrak::readPresetFile (file)->meta.category, "Drums");

    // Exists: the question; CANCEL leaves the file and says nothing more.
    smash().setValueNotifyingHost (smash().convertTo0to1 (7.0f));
    e.saveAsWith ("My preset", "Drums", { "punchy" }, "second", false);
    EXPECT_EQ (dialogText(), "Save preset. A preset named \"My preset\" exists. Replace it?");
    EXPECT_EQ (dialogKeys(), juce::StringArray ({ "REPLACE", "CANCEL" }));
    answer (false);
    EXPECT_EQ (dialog(), nullptr);
    EXPECT_DOUBLE_EQ (storedSmash(), 2.0);

    // REPLACE overwrites with the same values.
    e.saveAsWith ("My preset", "Bus", {}, "second", false);
    answer (true);
    EXPECT_EQ (dialog(), nullptr);
    EXPECT_DOUBLE_EQ (storedSmash(), 7.0);
    EXPECT_EQ (solbrak::readPresetFile (file)->meta.category, "Bus");
    EXPECT_EQ (solbrak::readPresetFile (file)->meta.description, "second");

    // The question names the file the name turns into.
    e.saveAsWith ("My preset?", "User", {}, {}, false);
    EXPECT_EQ (dialogText(), "Save preset. A preset named \"My preset\" exists. Replace it?");
    answer (false);

    // No usable name, one that draws nothing among them.
    for (const auto* unusable : { "///", "\xc2\xa0\xe2\x80\x8b" })
    {
        e.saveAsWith (juce::String::fromUTF8 (unusable), "User", {}, {}, false);
        EXPECT_EQ (dialogText(), "KROB. Please give the preset a name a file can have.");
        EXPECT_EQ (dialogKeys(), juce::StringArray ({ "OK" }));
        answer (true);
    }

    // A name too long for a file name is refused with that reason, before any question.
    e.saveAsWith (juce::String::repeatedString (juce::String::fromUTF8 ("\xe9\xbc\x93"), 85), "User", {}, {}, false);
    EXPECT_EQ (dialogText(), "KROB. The preset could not be saved: the name is too long for a file name.");
    answer (true);

    // The folder cannot be made: a file stands where it belongs.
    const auto folder = solbrak::presetsFolder();
    folder.deleteRecursively();
    ASSERT_TRUE (folder.replaceWithText ("in the way"));
    e.saveAsWith ("Other", "User", {}, {}, false);
    EXPECT_EQ (dialogText(), "KROB. The preset could not be saved: the presets folder is not there.");
    answer (true);
    folder.deleteFile();
}

TEST_F (Overlays, SaveOpensThePlateUnlessTheUserPresetCanBeWritten)
{
    auto& e = open();
    auto& platform = processor.getPlatform();

    // A factory preset: the "Save preset" plate, "My preset" for "Init", else the preset's name.
    const auto& factory = solbrak::factoryPresetList();
    const juce::String named = factory.at (5).name;
    for (const auto& [load, expected] : { std::pair<juce::String, juce::String> { "Init", "My preset" }, { named, named } })
    {
        ASSERT_TRUE (platform.loadFactoryByName (load));
        e.getTopBar().onSave();
        auto* p = plate();
        ASSERT_NE (p, nullptr) << load;
        EXPECT_EQ (Plate::title (*p), "Save preset");
        EXPECT_TRUE (Plate::nameEditable (*p));
        EXPECT_EQ (Plate::name (*p), expected);
        EXPECT_EQ (Plate::categories (*p)[0], "User");
        EXPECT_EQ (Plate::categories (*p).size(), solbrak::factoryCategories().size() + 1);
        delete p;
    }

    // Saved from the plate: a user preset, which SAVE then writes again without asking.
    ASSERT_TRUE (platform.loadFactoryByName ("Init"));
    e.getTopBar().onSaveAs();
    ASSERT_NE (plate(), nullptr);
    Plate::save (*plate());
    krobtest::pumpMessages (50);
    const auto file = solbrak::presetFileFor ("My preset");
    ASSERT_TRUE (file.existsAsFile());
    ASSERT_EQ (platform.getCurrentPresetName(), "My preset");

    smash().setValueNotifyingHost (smash().convertTo0to1 (9.0f));
    e.saveCurrent();
    EXPECT_EQ (plate(), nullptr);
    EXPECT_EQ (dialog(), nullptr);
    EXPECT_DOUBLE_EQ ((double) solbrak::readPresetFile (file)->values["smash"], 9.0);

    // Its file gone: the plate again, and why.
    file.deleteFile();
    e.saveCurrent();
    EXPECT_EQ (dialogText(), "KROB. The preset \"My preset\" is no longer in the presets folder.");
    answer (true);
    ASSERT_NE (plate(), nullptr);
    EXPECT_EQ (Plate::name (*plate()), "My preset");
}

// Another instance or host saved over the loaded preset, or deleted it: SAVE asks before it
// replaces what is there now, and says why it opens the plate, which starts from what the
// preset was.
TEST_F (Overlays, SaveAsksBeforeReplacingAFileChangedElsewhereAndSaysWhenItIsGone)
{
    auto& e = open();
    auto& platform = processor.getPlatform();
    const auto category = solbrak::factoryCategories()[0];
    e.saveAsWith ("Kit", category, { "room" }, "Big kit.", false);
    ASSERT_EQ (platform.getCurrentPresetName(), "Kit");
    const auto file = solbrak::presetFileFor ("Kit");
    const auto storedSmash = [&] { return (double) solbrak::readPresetFile (file)->values["smash"]; };

    solbrak::PresetFile elsewhere;
    elsewhere.name = "Kit";
    elsewhere.values.set (smashId(), 3.0);
    juce::String savedName;
    ASSERT_EQ (solbrak::saveUserPresetFile (elsewhere, true, savedName), solbrak::presetSaved);
    smash().setValueNotifyingHost (smash().convertTo0to1 (9.0f));

    e.saveCurrent();
    EXPECT_EQ (dialogText(), "Save preset. The preset \"Kit\" was changed in the presets folder since it was loaded. Replace it?");
    EXPECT_EQ (dialogKeys(), juce::StringArray ({ "REPLACE", "CANCEL" }));
    answer (false);
    EXPECT_EQ (dialog(), nullptr);
    EXPECT_DOUBLE_EQ (storedSmash(), 3.0) << "CANCEL writes nothing";

    e.saveCurrent();
    answer (true);
    EXPECT_EQ (dialog(), nullptr);
    EXPECT_DOUBLE_EQ (storedSmash(), 9.0);

    ASSERT_TRUE (file.deleteFile());
    e.saveCurrent();
    EXPECT_EQ (dialogText(), "KROB. The preset \"Kit\" is no longer in the presets folder.");
    answer (true);
    auto* p = plate();
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (Plate::name (*p), "Kit");
    EXPECT_EQ (Plate::category (*p), category);
    EXPECT_EQ (Plate::tags (*p), juce::StringArray ({ "room" }));
    EXPECT_EQ (Plate::description (*p), "Big kit.");
}

// A preset the browser listed but that cannot be read when it is loaded says so, and the loaded
// preset stays.
TEST_F (Overlays, ALoadThatFailsSaysWhyAndChangesNothing)
{
    auto& e = open();
    auto& platform = processor.getPlatform();
    const juce::String factory = solbrak::factoryPresetList().at (5).name;
    ASSERT_TRUE (platform.loadFactoryByName (factory));
    const auto before = platform.getCurrentPreset();
    ASSERT_TRUE (solbrak::presetsFolder().createDirectory());
    ASSERT_TRUE (solbrak::presetsFolder().getChildFile ("Broken.krob").replaceWithText ("<SOMETHING ELSE/>"));

    e.showPresetBrowser (true);
    ASSERT_NE (e.getBrowser(), nullptr);
    ivra::PresetBrowserItem broken;
    broken.user = true;
    broken.name = "Broken";
    auto menu = e.getBrowser()->rowMenu (broken);
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Load")
            it.getItem().action();
    krobtest::pumpMessages (30);
    EXPECT_EQ (dialogText(), "KROB. The preset \"Broken\" could not be read: its file is none this version can read, or it could not be opened.");
    EXPECT_EQ (platform.getCurrentPreset(), before);
}

TEST_F (Overlays, EditPresetOpensOnlyForAReadableUserPresetAndWritesItsMeta)
{
    auto& e = open();
    e.saveAsWith ("Kit room", "Drums", { "room" }, "old", false);

    e.showEditMeta ("No such preset");
    EXPECT_EQ (plate(), nullptr);

    e.showEditMeta ("Kit room");
    auto* p = plate();
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (Plate::title (*p), "Edit preset");
    EXPECT_FALSE (Plate::nameEditable (*p));
    EXPECT_EQ (Plate::category (*p), "Drums");
    delete p;

    e.applyEditedMeta ("Kit room", { "Kit room", "Bus", { "wide", "glue" }, "new" });
    const auto read = solbrak::readPresetFile (solbrak::presetFileFor ("Kit room"));
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->meta.category, "Bus");
    EXPECT_EQ (read->meta.tags, juce::StringArray ({ "wide", "glue" }));
    EXPECT_EQ (read->meta.description, "new");
}

// A choice that the settings file, or a detail that the preset file, could not take used to show as
// made and be gone after a restart. Each is told once, in the editor's message box, and undone.
TEST_F (Overlays, WhatCannotBeKeptIsToldOnceAndUndone)
{
    static constexpr const char* busy = "another instance of KROB kept the settings file busy; try again.";
    auto& e = open();
    e.saveAsWith ("Kit room", "Drums", { "room" }, "old", false);
    const auto presetFile = solbrak::presetFileFor ("Kit room");
    const auto presetBefore = presetFile.loadFileAsString();

    // A description too long for any preset file the reader takes.
    e.applyEditedMeta ("Kit room", { "Kit room", "Bus", { "wide" }, juce::String::repeatedString ("x", (int) solbrak::maxPresetFileBytes) });
    EXPECT_EQ (dialogText(), "KROB. The preset's category, tags and description could not be saved: the preset would be larger than a preset file may be.");
    EXPECT_EQ (dialogKeys(), juce::StringArray ({ "OK" }));
    saveDialogRenders ("message-details-not-saved");
    answer (true);
    EXPECT_EQ (dialog(), nullptr);
    EXPECT_EQ (presetFile.loadFileAsString(), presetBefore);

    const krobtest::SettingsWritesBlocked blocked;
    ASSERT_TRUE (blocked.isHeld());
    // Another instance holds the settings file for longer than a person should wait.
    const auto notKept = [] (const char* what) { return juce::String ("KROB. ") + what + " could not be kept: " + busy; };

    auto rowAction = [&e] (const juce::String& text)
    {
        const auto menu = e.buildMainMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().text == text)
                return it.getItem().action;
        ADD_FAILURE() << "no row " << text;
        return std::function<void()>();
    };
    struct Switch
    {
        const char* row;
        const char* what;
        std::function<bool()> state;
    };
    const Switch switches[] = {
        { "Tooltips", "The tooltip setting", [] { return KrobEditor::getTooltipsOn(); } },
        { "Show hidden presets", "The hidden-presets setting", [] { return solbrak::hiddenPresetsShown(); } },
        { "Keep preset list open", "The keep-open setting", [] { return KrobEditor::getPresetKeepOpen(); } },
        { "Check for updates", "The update-check setting", [] { return ivra::online::UpdateChecker::instance().isAutoCheckOn(); } },
    };
    for (const auto& s : switches)
    {
        SCOPED_TRACE (s.row);
        const bool before = s.state();
        if (auto action = rowAction (s.row))
            action();
        EXPECT_EQ (dialogText(), notKept (s.what));
        saveDialogRenders ("message-not-kept-" + juce::String (s.row).toLowerCase().replaceCharacter (' ', '-'));
        answer (true);
        EXPECT_EQ (dialog(), nullptr) << "told once";
        EXPECT_EQ (s.state(), before);
    }

    // The quick-start panel's tick goes back to what is kept.
    e.showQuickStart (true);
    ASSERT_NE (e.getQuickStartPanel(), nullptr);
    juce::ToggleButton* tick = nullptr;
    for (auto* child : e.getQuickStartPanel()->getChildren())
        if (auto* t = dynamic_cast<juce::ToggleButton*> (child))
            tick = t;
    ASSERT_NE (tick, nullptr);
    const bool ticked = tick->getToggleState();
    tick->triggerClick();
    krobtest::pumpMessages (30);
    EXPECT_EQ (dialogText(), notKept ("The quick-start setting"));
    answer (true);
    EXPECT_EQ (tick->getToggleState(), ticked);
    EXPECT_EQ (ivra::settings::getSettings()->getBoolValue ("quickStartAtStartup", false), ticked);

    // A favourite starred in the preset list.
    e.showPresetBrowser (true);
    ASSERT_NE (e.getBrowser(), nullptr);
    ivra::PresetBrowserItem roomSmash;
    roomSmash.name = "Room Smash";
    auto menu = e.getBrowser()->rowMenu (roomSmash);
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Add to favourites")
            it.getItem().action();
    EXPECT_EQ (dialogText(), juce::String ("KROB. The change to your favourites could not be kept: ") + busy);
    saveDialogRenders ("message-favourite-not-kept");
    answer (true);
    EXPECT_TRUE (solbrak::favouritePresets().isEmpty());
    menu = e.getBrowser()->rowMenu (roomSmash);
    bool offersToAdd = false;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        offersToAdd = offersToAdd || it.getItem().text == "Add to favourites";
    EXPECT_TRUE (offersToAdd) << "the star shows what is kept";
}

// On a disk with some room but less than the preset needs, SAVE and the plate's describe used to
// be told the folder was not writable, or nothing at all, when the file was not cut short. The
// message names the cause, and the file stays as it was.
TEST_F (Overlays, ANearlyFullDiskIsToldForSaveAndDescribe)
{
    auto& e = open();
    const auto small = krobtest::FolderMount::smallFileSystem (solbrak::presetsFolder(), 64 * 1024);
    if (! small.isMounted())
        GTEST_SKIP() << small.why();
    const auto longText = juce::String::repeatedString ("long ", 2000);
    e.saveAsWith ("Kit", "Drums", { "kick" }, longText, false);
    const auto file = solbrak::presetFileFor ("Kit");
    ASSERT_TRUE (file.existsAsFile());
    ASSERT_EQ (processor.getPlatform().getCurrentPresetName(), "Kit");

    ASSERT_TRUE (small.leaveOnePageFree());
    juce::MemoryBlock kept;
    file.loadFileAsData (kept);

    smash().setValueNotifyingHost (smash().convertTo0to1 (8.0f));
    e.saveCurrent();
    EXPECT_EQ (dialogText(), "KROB. The preset could not be saved: the disk is full.");
    saveDialogRenders ("message-save-disk-full");
    answer (true);

    e.applyEditedMeta ("Kit", { "Kit", "Bus", { "kick" }, longText });
    EXPECT_EQ (dialogText(), "KROB. The preset's category, tags and description could not be saved: the disk is full.");
    answer (true);

    juce::MemoryBlock after;
    file.loadFileAsData (after);
    EXPECT_TRUE (after == kept) << "the file changed";
    EXPECT_EQ (solbrak::presetsFolder().getNumberOfChildFiles (juce::File::findFiles, "*"), 2) << "a temporary file was left";
}

// A star on a favourites list as long as the settings file may grow was told as a settings file
// that could not be written. It says the list is full and what makes room, and room made takes it.
TEST_F (Overlays, AStarOnAFullListSaysWhatMakesRoom)
{
    // Favourites up to the very byte a list may take: keys of 105 characters, 110 bytes each with the
    // line feed as the file holds it.
    juce::StringArray full;
    while ((size_t) full.size() * 110 < ivra::settings::maxListGrowthBytes - 4000)
        full.add ("U:Favourite " + juce::String (full.size()).paddedLeft ('0', 93));
    ASSERT_EQ (krobtest::storeWholeList (solbrak::favouritesKey, full), ivra::readers::WriteProblem::none);
    const auto settingsFile = ivra::settings::settingsFolder().getChildFile ("settings.xml");
    full.add (juce::String::repeatedString ("x", (int) (ivra::settings::maxListGrowthBytes - (size_t) settingsFile.getSize()) - 5));
    ASSERT_EQ (krobtest::storeWholeList (solbrak::favouritesKey, full), ivra::readers::WriteProblem::none);
    ASSERT_EQ ((size_t) settingsFile.getSize(), ivra::settings::maxListGrowthBytes);

    auto& e = open();
    e.showPresetBrowser (true);
    ASSERT_NE (e.getBrowser(), nullptr);
    ivra::PresetBrowserItem roomSmash;
    roomSmash.name = "Room Smash";
    auto star = [&e, &roomSmash]
    {
        auto menu = e.getBrowser()->rowMenu (roomSmash);
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == "Add to favourites")
                it.getItem().action();
    };
    star();
    EXPECT_EQ (dialogText(), "KROB. The change to your favourites could not be kept: the settings file is full; remove some favourites.");
    krobtest::pumpMessages (300); // told at once: the box has yet to reach the screen
    saveDialogRenders ("message-favourites-full");
    answer (true);
    EXPECT_EQ (solbrak::favouritePresets(), full);

    ASSERT_EQ (solbrak::setFavourite (full[0], false), ivra::readers::WriteProblem::none);
    star();
    EXPECT_EQ (dialog(), nullptr);
    EXPECT_TRUE (solbrak::favouritePresets().contains ("F:Room Smash"));
    EXPECT_EQ (krobtest::storeWholeList (solbrak::favouritesKey, {}), ivra::readers::WriteProblem::none);
}

TEST_F (Overlays, PresetFileDialogsAndTheirAnswers)
{
    auto& e = open();
    auto& platform = processor.getPlatform();
    const auto scratch = juce::File::createTempFile ("krob-files");
    ASSERT_TRUE (scratch.createDirectory());

    // Without a presets folder the dialog starts in the documents folder, named after the preset.
    ASSERT_TRUE (platform.loadFactoryByName ("Init"));
    e.savePresetFile();
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_EQ (asked.back().title, "Save preset file");
    EXPECT_TRUE (asked.back().save);
    EXPECT_EQ (asked.back().startFile,
               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Init.krob"));

    // The chosen name gets its extension.
    smash().setValueNotifyingHost (smash().convertTo0to1 (3.0f));
    pendingAnswer (scratch.getChildFile ("shared"));
    const auto shared = scratch.getChildFile ("shared.krob");
    ASSERT_TRUE (shared.existsAsFile());
    EXPECT_EQ (dialog(), nullptr);

    // A file that cannot be written.
    e.savePresetFile();
    pendingAnswer (shared.getChildFile ("inside-a-file.krob"));
    EXPECT_EQ (dialogText(), "KROB. The preset file could not be written.");
    answer (true);

    // With a presets folder, the dialog starts there.
    ASSERT_TRUE (solbrak::presetsFolder().createDirectory());
    e.loadPresetFile();
    EXPECT_EQ (asked.back().title, "Load preset file");
    EXPECT_FALSE (asked.back().save);
    EXPECT_EQ (asked.back().startFile, solbrak::presetsFolder());

    // A preset file loads; a text file that only carries the extension does not.
    smash().setValueNotifyingHost (smash().convertTo0to1 (8.0f));
    pendingAnswer (shared);
    EXPECT_EQ (dialog(), nullptr);
    EXPECT_FLOAT_EQ (smash().convertFrom0to1 (smash().getValue()), 3.0f);
    EXPECT_EQ (platform.getCurrentPresetName(), "shared");

    const auto text = scratch.getChildFile ("notes.krob");
    ASSERT_TRUE (text.replaceWithText ("these are not settings"));
    e.loadPresetFile();
    pendingAnswer (text);
    EXPECT_EQ (dialogText(), "KROB. This is not a KROB preset file.");
    answer (true);
    EXPECT_EQ (platform.getCurrentPresetName(), "shared");

    scratch.deleteRecursively();
}

TEST_F (Overlays, AnswersAndDeferredCallsThatOutliveTheEditorDoNothing)
{
    const auto scratch = juce::File::createTempFile ("krob-late");
    ASSERT_TRUE (scratch.createDirectory());

    // A file chooser answered after the editor closed.
    open().savePresetFile();
    auto lateAnswer = std::move (pendingAnswer);
    close();
    lateAnswer (scratch.getChildFile ("late.krob"));
    EXPECT_FALSE (scratch.getChildFile ("late.krob").exists());
    EXPECT_EQ (dialog(), nullptr);

    // Closes, the start-up greeting and menu-style actions queued behind a closing editor.
    krobtest::removeSetting ("quickStartSeen");
    auto& e = open();
    int ran = 0;
    e.closeLater ([&ran] (KrobEditor&) { ++ran; });
    e.showAbout();
    e.getOverlay()->onClose();
    const auto action = act (e, [&ran] (KrobEditor&) { ++ran; });
    close();
    krobtest::pumpMessages (100);
    action();
    EXPECT_EQ (ran, 0);

    // A question still open when the editor goes goes with it, its answer unsaid.
    auto& again = open();
    again.saveAsWith ("Twice", "User", {}, {}, false);
    again.saveAsWith ("Twice", "User", {}, "replaced", false);
    ASSERT_NE (dialog(), nullptr);
    juce::Component::SafePointer<juce::AlertWindow> question (dialog());
    close();
    krobtest::pumpMessages (50);
    EXPECT_EQ (question.getComponent(), nullptr);
    EXPECT_EQ (solbrak::readPresetFile (solbrak::presetFileFor ("Twice"))->meta.description, "");

    scratch.deleteRecursively();
}

namespace
{
// The process's update checker answering from a feed of the test's own, signed with the test key.
struct UpdateOverlays : Overlays
{
    void SetUp() override
    {
        Overlays::SetUp();
        auto& checker = ivra::online::UpdateChecker::instance();
        checker.setFeedKey (krobtest::testPublicKey());
        checker.setFetch ([this] (const juce::URL&, const juce::String&, int) -> juce::String
        {
            const juce::ScopedLock sl (feedLock);
            return feedText;
        });
    }

    // The checker is the process's: later tests find it with no newer version known.
    void TearDown() override
    {
        Overlays::TearDown();
        serve ("0.0.1");
        ivra::online::UpdateChecker::instance().check (true);
        krobtest::pumpMessages (20);
    }

    void serve (const juce::String& latest)
    {
        const auto text = latest.isEmpty() ? juce::String() : krobtest::signFeed (
            "{\"product\": \"KROB\", \"latest\": \"" + latest + "\", \"released\": \"2026-11-16\", \"critical\": false, "
            "\"download\": {\"win\": \"https://example.invalid/krob.exe\"}, \"notes\": [\"One\"]}");
        const juce::ScopedLock sl (feedLock);
        feedText = text;
    }

    // Clicks the About card's check key and waits for the checker's answer to reach the editor.
    void checkFromTheCard (KrobEditor& e)
    {
        auto* key = dynamic_cast<juce::Button*> (e.getAboutCard()->getChildComponent (0));
        ASSERT_NE (key, nullptr);
        ASSERT_EQ (key->getButtonText(), "CHECK FOR UPDATES");
        key->onClick();
    }

    juce::CriticalSection feedLock;
    juce::String feedText;
};
} // namespace

TEST_F (UpdateOverlays, ACheckFromTheAboutCardAnswersTheCardThenTheAlert)
{
    auto& e = open();
    e.showAbout();
    serve ("9.2.0");
    checkFromTheCard (e);
    EXPECT_TRUE (e.hasPendingCheckReply());
    ASSERT_TRUE (krobtest::pumpUntil ([&] { return dialog() != nullptr; }, 10000));

    // The card heard by the time the alert opened (it checks no more, its key is back); the
    // reply is used up.
    EXPECT_FALSE (e.hasPendingCheckReply());
    auto* card = e.getAboutCard();
    EXPECT_EQ (card->getRows().at (1).value, "Version 9.2.0 available");
    EXPECT_TRUE (card->getChildComponent (0)->isEnabled());
    EXPECT_TRUE (dialogText().contains ("9.2.0")) << dialogText();
    EXPECT_EQ (e.getTopBar().getBadge(), "UPDATE 9.2.0");
    answer (false);

    // The badge opens the same alert; without a badge it does nothing.
    e.handleBadgeClick();
    EXPECT_TRUE (dialogText().contains ("9.2.0"));
    answer (false);
    e.getTopBar().setBadge ({});
    e.handleBadgeClick();
    EXPECT_EQ (dialog(), nullptr);
}

TEST_F (UpdateOverlays, AnAnswerAfterTheCardClosedGoesToAMessageBox)
{
    auto& e = open();
    e.showAbout();
    serve ({}); // no feed: the check fails
    checkFromTheCard (e);
    e.closeOverlay();
    EXPECT_FALSE (e.hasPendingCheckReply());
    ASSERT_TRUE (krobtest::pumpUntil ([&] { return dialog() != nullptr; }, 10000));
    EXPECT_EQ (dialogText(), "KROB. " + ivra::online::EditorLink::checkFailedText());
    answer (true);

    // A card opened afresh starts without a reply waiting.
    e.showAbout();
    EXPECT_FALSE (e.hasPendingCheckReply());
}

TEST_F (Overlays, RendersOfEveryOverlay)
{
    auto& e = open();
    e.setTopLeftPosition (40, 40);
    const std::pair<const char*, std::function<void()>> shows[] = {
        { "overlay-browser.png", [&] { e.showPresetBrowser (true); } },
        { "overlay-about.png", [&] { e.showAbout(); } },
        { "overlay-quick-start.png", [&] { e.showQuickStart (true); } },
        { "overlay-save-plate.png", [&] { e.closeOverlay(); e.showSaveAs(); } },
    };
    for (const auto& [file, show] : shows)
    {
        show();
        krobtest::pumpMessages (100);
        const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
        EXPECT_TRUE (krobtest::saveRender (image, file).existsAsFile()) << file;
    }
}
