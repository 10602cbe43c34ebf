#include "editor/EditorTestSupport.h"
#include "editor/KrobEditor.h"

#include "browser/PresetBrowser.h"
#include "browser/PresetMetaPlate.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetFiles.h"
#include "presets/PresetLists.h"
#include "presets/UserPresetCache.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace ivra
{
struct PresetBrowserInspector
{
    static juce::StringArray listed (const PresetBrowser& b)
    {
        juce::StringArray keys;
        for (const auto& item : b.visibleItems())
            keys.add (item.key());
        return keys;
    }

    static std::optional<PresetBrowser::Item> item (const PresetBrowser& b, const juce::String& key)
    {
        for (const auto& i : b.visibleItems())
            if (i.key() == key)
                return i;
        return std::nullopt;
    }

    static bool starred (const PresetBrowser& b, const juce::String& key) { return b.favouriteSet.count (key) > 0; }
    static bool stillReading (const PresetBrowser& b) { return b.stillReading(); }
};
} // namespace ivra

namespace
{
using Inspect = ivra::PresetBrowserInspector;
using Item = ivra::PresetBrowserItem;

void savePreset (const juce::String& name, const juce::String& category = "User")
{
    solbrak::PresetFile preset;
    preset.name = name;
    preset.meta.category = category;
    preset.values.set ("smash", 6.0);
    juce::String saved;
    ASSERT_EQ (solbrak::saveUserPresetFile (preset, true, saved), solbrak::presetSaved) << name;
}

Item userItem (const juce::String& name)
{
    Item i;
    i.user = true;
    i.name = name;
    i.category = "User";
    return i;
}

// Runs the row menu's entry of that text, if it has one.
bool runEntry (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text && it.getItem().action)
        {
            it.getItem().action();
            return true;
        }
    return false;
}

juce::AlertWindow* dialog() { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()); }

void dismissDialogs()
{
    for (int i = 0; i < 10 && dialog() != nullptr; ++i)
        dialog()->exitModalState (0);
    krobtest::pumpMessages (30);
}

// Two instances in one process, each with its editor on the desktop and its preset list open,
// over two user presets.
struct TwoInstances : ::testing::Test
{
    void SetUp() override
    {
        krobtest::openEditorsQuietly();
        solbrak::presetsFolder().deleteRecursively();
        for (const auto* key : { solbrak::favouritesKey, solbrak::recentPresetsKey, solbrak::hiddenPresetsKey })
            ivra::settings::changeSettingsList (key, [] (juce::StringArray& list) { list.clear(); });
        savePreset ("Kit");
        savePreset ("Snare");

        for (auto* host : { &a, &b })
        {
            auto& e = host->open();
            e.addToDesktop (0);
            e.setVisible (true);
            e.showPresetBrowser (true);
            ASSERT_NE (e.getBrowser(), nullptr);
            ASSERT_TRUE (krobtest::pumpUntil ([&e] { return ! Inspect::stillReading (*e.getBrowser()); }, 10000));
        }
    }

    void TearDown() override
    {
        dismissDialogs();
        b.close();
        a.close();
        solbrak::presetsFolder().deleteRecursively();
    }

    ivra::PresetBrowser& browserA() { return *a.editor->getBrowser(); }
    ivra::PresetBrowser& browserB() { return *b.editor->getBrowser(); }

    krobtest::EditorHost a, b;
};
} // namespace

// Instance B's open list used to keep showing what it read when it opened: a preset A renamed
// under its old name, one A deleted, none of A's new ones, and A's stars only at B's next opening.
TEST_F (TwoInstances, AnOpenListFollowsWhatAnotherInstanceChanges)
{
    auto& platformA = a.processor.getPlatform();
    struct Step
    {
        const char* what;
        std::function<void()> change;
        std::function<bool()> bSees;
    };
    const Step steps[] = {
        { "a rename", [&] { ASSERT_TRUE (platformA.renameUserPreset ("Kit", "Kit Two").done()); },
          [&] { return Inspect::listed (browserB()).contains ("U:Kit Two") && ! Inspect::listed (browserB()).contains ("U:Kit"); } },
        { "a new preset", [&] { ASSERT_EQ (platformA.saveUserPreset ("Tom", {}, false), solbrak::presetSaved); },
          [&] { return Inspect::listed (browserB()).contains ("U:Tom"); } },
        { "a delete", [&] { ASSERT_TRUE (platformA.removeUserPreset ("Snare").done()); },
          [&] { return ! Inspect::listed (browserB()).contains ("U:Snare"); } },
        { "a star", [&] { ASSERT_TRUE (runEntry (browserA().rowMenu (userItem ("Tom")), "Add to favourites")); },
          [&] { return Inspect::starred (browserB(), "U:Tom"); } },
        { "a hidden factory preset", [&] {
              Item far;
              far.name = "Room Far";
              far.category = "Room";
              ASSERT_TRUE (runEntry (browserA().rowMenu (far), "Hide"));
          },
          [&] { return ! Inspect::listed (browserB()).contains ("F:Room Far"); } },
        { "new details", [&] {
              solbrak::PresetMeta meta;
              meta.category = "Drums";
              ASSERT_TRUE (platformA.updatePresetMeta ("Tom", meta).done());
          },
          [&] {
              const auto tom = Inspect::item (browserB(), "U:Tom");
              return tom.has_value() && tom->category == "Drums";
          } },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        EXPECT_FALSE (step.bSees());
        step.change();
        EXPECT_TRUE (krobtest::pumpUntil (step.bSees, 3000));
    }
}

// What B's list showed before A renamed or deleted a preset used to act on nothing: a star for a
// preset that no longer exists, a rename and a delete that did nothing and said nothing. Each
// says so now, and changes nothing.
TEST_F (TwoInstances, ActingOnAPresetThatIsGoneSaysSo)
{
    const auto gone = userItem ("Kit");
    const juce::String told = "KROB. The preset \"Kit\" is no longer in the presets folder: it was renamed or deleted.";

    struct Action
    {
        const char* entry;
        const char* answerKey; // the key of the dialog the entry opens first, if any
    };
    const Action actions[] = {
        { "Add to favourites", nullptr },
        { "Load", nullptr },
        { "Edit category / tags...", nullptr },
        { "Rename...", "Rename" },
        { "Delete...", "Delete" },
    };
    for (const auto& action : actions)
    {
        SCOPED_TRACE (action.entry);
        savePreset ("Kit");
        ASSERT_TRUE (krobtest::pumpUntil ([&] { return Inspect::listed (browserB()).contains ("U:Kit"); }, 3000));
        const auto menu = browserB().rowMenu (gone); // as B showed it, before A renames it
        ASSERT_TRUE (a.processor.getPlatform().renameUserPreset ("Kit", "Kit Moved").done());

        ASSERT_TRUE (runEntry (menu, action.entry));
        if (action.answerKey != nullptr)
        {
            ASSERT_NE (dialog(), nullptr);
            if (auto* field = dialog()->getTextEditor ("name"))
                field->setText ("Kit Renamed");
            for (auto* child : dialog()->getChildren())
                if (auto* key = dynamic_cast<juce::Button*> (child); key != nullptr && key->getButtonText() == action.answerKey)
                    key->triggerClick();
        }
        krobtest::pumpMessages (30);
        ASSERT_NE (dialog(), nullptr) << "nothing was said";
        EXPECT_EQ (dialog()->getDescription(), told);
        dismissDialogs();

        EXPECT_TRUE (solbrak::favouritePresets().isEmpty());
        EXPECT_FALSE (solbrak::presetFileFor ("Kit Renamed").exists());
        EXPECT_TRUE (solbrak::presetFileFor ("Kit Moved").existsAsFile());
        EXPECT_EQ (b.processor.getPlatform().getCurrentPresetName(), "Init");
        EXPECT_FALSE (Inspect::listed (browserB()).contains ("U:Kit"));
        ASSERT_TRUE (solbrak::presetFileFor ("Kit Moved").deleteFile());
    }
}

// A list that opens reads the folder again, so what another process wrote there since shows.
TEST_F (TwoInstances, AListThatOpensReadsTheFolderAgain)
{
    b.editor->showPresetBrowser (false);
    {
        // As another process writes it: past this process's own preset code.
        std::ofstream out (solbrak::presetFileFor ("From Elsewhere").getFullPathName().toStdString());
        out << "<KROBPRESET presetName=\"From Elsewhere\" smash=\"3\"/>";
    }
    ASSERT_TRUE (solbrak::presetFileFor ("Snare").deleteFile());

    b.editor->showPresetBrowser (true);
    ASSERT_NE (b.editor->getBrowser(), nullptr);
    EXPECT_TRUE (krobtest::pumpUntil ([&] {
        const auto listed = Inspect::listed (browserB());
        return listed.contains ("U:From Elsewhere") && ! listed.contains ("U:Snare");
    }, 3000)) << Inspect::listed (browserB()).joinIntoString (", ");
}

// B's top bar kept the name A renamed its preset from, and its SAVE then opened SAVE AS without a
// word. It shows the new name as soon as it hears of the rename, and SAVE writes the renamed file.
TEST_F (TwoInstances, TheTopBarAndSaveFollowARenameByAnotherInstance)
{
    auto& platformB = b.processor.getPlatform();
    ASSERT_TRUE (platformB.loadUserPreset ("Kit"));
    ASSERT_TRUE (krobtest::pumpUntil ([&] { return b.editor->getTopBar().getPresetName() == "Kit"; }, 3000));

    ASSERT_TRUE (a.processor.getPlatform().renameUserPreset ("Kit", "Kit Two").done());
    EXPECT_TRUE (krobtest::pumpUntil ([&] { return b.editor->getTopBar().getPresetName() == "Kit Two"; }, 3000));

    auto* smash = b.processor.getParameterTree().getParameter ("smash");
    smash->setValueNotifyingHost (smash->convertTo0to1 (8.0f));
    b.editor->saveCurrent();
    EXPECT_EQ (dialog(), nullptr);
    EXPECT_DOUBLE_EQ ((double) solbrak::readPresetFile (solbrak::presetFileFor ("Kit Two"))->values["smash"], 8.0);
    EXPECT_FALSE (solbrak::presetFileFor ("Kit").exists());
}
