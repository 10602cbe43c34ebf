// A person's first session with KROB, in each deliverable, with audio running: the first editor
// ever greets with the quick-start panel, a tile is chosen with the pointer, the browser opens from
// the preset name, a search and the keyboard load a preset, the save plate stores a user preset,
// and after the editor is closed and opened again the browser finds it. What each step did is
// measured through the host (parameter values, the saved state) and on disk; what a person sees is
// written to screenshots.

#include "e2e/PluginSession.h"
#include "e2e/Screen.h"

#include "EditorHarness.h"
#include "presets/FactoryPresets.h"
#include "support/ParameterReference.h"
#include "support/TestSupport.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace krobtest;
using krobtest::screen::brightness;
using krobtest::screen::primaryKeyAt;

namespace
{
// ------------------------------------------------------------------------------------------------
// The user's folders.

// Points HOME and the XDG folders at a new, empty folder, so settings and user presets start
// empty, whichever test of the program runs first.
void useFreshHome()
{
    const juce::File home (useScratchHome());
    ASSERT_TRUE (home.isDirectory());
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CACHE_HOME", home.getChildFile (".cache").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_STATE_HOME", home.getChildFile (".local/state").getFullPathName().toRawUTF8(), 1);
}

juce::File presetsFolder() { return pluginSettings()->getFile().getSiblingFile ("Presets"); }

// A settings value as the plug-in stored it on disk; empty when the key is not there.
juce::String storedSetting (const juce::String& key) { return pluginSettings()->getValue (key); }

// The update check that the first editor starts goes to a local port nobody listens on: no
// request leaves the machine, and the check fails at once, silently as automatic checks do.
void keepUpdateChecksLocal()
{
    auto settings = pluginSettings();
    settings->setValue ("updateUrl", "http://127.0.0.1:9/updates/krob.json");
    ASSERT_TRUE (settings->saveIfNeeded());
}

// ------------------------------------------------------------------------------------------------
// What is loaded, as the host's saved state tells it.

juce::String loadedName (PluginSession& s)
{
    const auto doc = s.stateDocument();
    return doc != nullptr ? doc->getStringAttribute ("presetName") : juce::String();
}

juce::String loadedBank (PluginSession& s)
{
    const auto doc = s.stateDocument();
    return doc != nullptr ? doc->getStringAttribute ("presetBank") : juce::String();
}

double valueIn (const juce::XmlElement& doc, const char* id)
{
    for (const auto* param : doc.getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == id)
            return param->getDoubleAttribute ("value", std::nan (""));
    return std::nan ("");
}

// Parameters that presets neither store nor load.
bool presetNeutral (const juce::String& id)
{
    return juce::StringArray { "bypass", "delta", "sclisten", "os", "render", "zerolat", "stereoEdit" }.contains (id);
}

// Every preset parameter of the loaded state against a factory preset's values (the ones it does
// not name stay at their defaults).
void expectFactoryValuesLoaded (PluginSession& s, const juce::String& name)
{
    const auto index = solbrak::factoryPresetIndex (name);
    ASSERT_GE (index, 0) << name;
    const auto values = solbrak::factoryPresetValues (solbrak::factoryPresetList()[(size_t) index]);
    const auto doc = s.stateDocument();
    ASSERT_NE (doc, nullptr);
    for (const auto& p : expectedParameters)
    {
        if (presetNeutral (p.id))
            continue;
        const double expected = values.contains (p.id) ? (double) values[p.id] : p.defaultValue;
        EXPECT_NEAR (valueIn (*doc, p.id), expected, 1e-3 * (p.max - p.min) + 1e-4) << name << ": " << p.id;
    }
}

// The host was told of every parameter the load moved.
void expectHostFollowed (PluginSession& s, const std::map<juce::String, double>& before, const juce::XmlElement& oldState)
{
    const auto doc = s.stateDocument();
    ASSERT_NE (doc, nullptr);
    for (const auto& p : expectedParameters)
    {
        if (! presetNeutral (p.id) && std::abs (valueIn (*doc, p.id) - valueIn (oldState, p.id)) > 1e-3 * (p.max - p.min))
        {
            EXPECT_NE (s.hostValue (p.id), before.at (p.id)) << p.id << " moved in the plug-in, not in the host";
        }
    }
}

std::map<juce::String, double> hostValues (PluginSession& s)
{
    std::map<juce::String, double> values;
    for (const auto& p : expectedParameters)
        values[p.id] = s.hostValue (p.id);
    return values;
}

// ------------------------------------------------------------------------------------------------
// The browser's search, as a person would pick it: the words of a preset's name that find that
// preset and no other (every word in its name, category, description or tags).

bool searchFinds (const solbrak::FactoryPresetInfo& preset, const juce::StringArray& words)
{
    const auto text = (preset.name + " " + preset.category + " " + preset.description + " " + preset.tags.joinIntoString (" ")).toLowerCase();
    for (const auto& word : words)
        if (! text.contains (word.toLowerCase()))
            return false;
    return true;
}

// A factory preset other than the one given whose name finds only itself.
juce::String presetFoundOnlyByItsName (const juce::String& besides)
{
    const auto& list = solbrak::factoryPresetList();
    for (size_t i = 1; i < list.size(); ++i)
    {
        if (list[i].name == besides)
            continue;
        const auto words = juce::StringArray::fromTokens (list[i].name, " ", "");
        int found = 0;
        for (const auto& other : list)
            found += searchFinds (other, words) ? 1 : 0;
        if (found == 1)
            return list[i].name;
    }
    return {};
}

// ------------------------------------------------------------------------------------------------
// A person at the screen.

class Person
{
public:
    explicit Person (PluginSession& s) : session (s) {}

    bool canAct() const { return input.isAvailable(); }

    juce::Rectangle<int> editorArea() const { return screenBoundsOfWindow (session.window()); }
    juce::Image look() const { return grabScreen (editorArea()); }
    // The editor and the screen to its right and below, where its menus open.
    juce::Image lookAround() const { return lookAt ({ 0, 0, 1400, 760 }); }
    // A part of the screen given in the editor's coordinates; it may reach outside the editor.
    juce::Image lookAt (juce::Rectangle<int> inEditor) const { return grabScreen (inEditor + editorArea().getPosition()); }

    void rightClick (juce::Point<int> inEditor)
    {
        const auto at = editorArea().getPosition() + inEditor;
        input.click (at.x, at.y, 3);
        session.pump (30);
    }

    void click (juce::Point<int> inEditor)
    {
        const auto at = editorArea().getPosition() + inEditor;
        input.click (at.x, at.y);
        session.pump (30);
    }

    void type (const std::string& text)
    {
        input.typeText (text);
        session.pump (30);
    }

    void press (const char* key)
    {
        input.tapKey (key);
        session.pump (30);
    }

    void pressWith (const char* key, const char* modifier)
    {
        input.tapKey (key, { modifier });
        session.pump (30);
    }

    // Looks until what is shown passes the test; returns the last look. The editor gets to handle
    // what is already queued first (a change it was told of, the repaint that follows), as it
    // would while a person's eyes travel to the screen.
    template <typename Seen>
    juce::Image lookUntil (Seen&& seen, bool& found, int timeoutMs = 5000)
    {
        session.pump (30);
        juce::Image shot;
        found = session.pumpUntil ([&] { return seen (shot = look()); }, timeoutMs);
        return shot;
    }

private:
    PluginSession& session;
    XTestInput input;
};

bool quickStartShown (const juce::Image& shot)
{
    return primaryKeyAt (shot, screen::quickStart.toEditor (screen::startKey));
}

bool browserShown (const juce::Image& shot)
{
    return primaryKeyAt (shot, screen::browser.toEditor (screen::loadKey));
}

juce::String renderName (const char* format, const char* what) { return juce::String (format) + "-" + what + ".png"; }

constexpr const char* userPresetName = "Zebedee Room";
constexpr const char* userPresetTag = "snare";
constexpr const char* userPresetDescription = "Kept from the first session";

// ------------------------------------------------------------------------------------------------
// The session, step by step. Each step starts from what the one before left; the first failure of
// a step that later ones stand on ends the run.

void firstSession (PluginSession& s, const char* format)
{
    Person person (s);
    ASSERT_TRUE (person.canAct()) << "no display with XTEST";
    ASSERT_TRUE (s.startAudio());
    ASSERT_TRUE (s.pumpUntil ([&] { return s.audio().blocks > 20; }, 5000)) << "the host's audio does not run";

    // --- The first editor ever opened greets with the quick-start panel.
    ASSERT_TRUE (s.openEditor());
    bool found = false;
    auto shot = person.lookUntil (quickStartShown, found);
    saveRender (shot, renderName (format, "quick-start"));
    ASSERT_TRUE (found) << "the first editor did not show the quick-start panel";
    ASSERT_EQ (person.editorArea().getWidth(), screen::viewWidth);
    EXPECT_EQ (storedSetting ("quickStartSeen"), "1");
    EXPECT_EQ (storedSetting ("quickStartAtStartup"), "0");
    const double dimmed = brightness (shot, screen::dimmedCorner);

    // --- A tile chosen with the pointer, then START, loads its preset.
    const auto& tiles = solbrak::quickStartTiles();
    ASSERT_EQ (tiles.size(), 6u);
    constexpr int chosenTile = 4;
    const auto tileName = tiles[(size_t) chosenTile].presetName;
    const auto initState = s.stateDocument();
    ASSERT_NE (initState, nullptr);
    ASSERT_EQ (initState->getStringAttribute ("presetName"), "Init");
    const auto initHost = hostValues (s);
    person.click (screen::quickStart.toEditor (screen::tile (chosenTile).getCentre()));
    person.click (screen::quickStart.toEditor (screen::startKey.getCentre()));
    ASSERT_TRUE (s.pumpUntil ([&] { return loadedName (s) == tileName; }, 5000))
        << "tile " << chosenTile << " should load " << tileName << ", loaded: " << loadedName (s);
    EXPECT_EQ (loadedBank (s), "factory");
    expectFactoryValuesLoaded (s, tileName);
    expectHostFollowed (s, initHost, *initState);
    shot = person.lookUntil ([] (const juce::Image& i) { return ! quickStartShown (i); }, found);
    EXPECT_TRUE (found) << "the quick-start panel stayed open after START";
    EXPECT_GT (brightness (shot, screen::dimmedCorner), dimmed * 1.2) << "the view is still dimmed";
    saveRender (shot, renderName (format, "after-quick-start"));

    // --- The preset name opens the browser; a search and the keyboard load another preset.
    const auto wanted = presetFoundOnlyByItsName (tileName);
    ASSERT_TRUE (wanted.isNotEmpty());
    person.click (screen::presetName);
    shot = person.lookUntil (browserShown, found);
    ASSERT_TRUE (found) << "a click on the preset name did not open the browser";
    person.click (screen::browser.toEditor (screen::searchBox.getCentre()));
    person.type (wanted.toLowerCase().toStdString());
    s.pump (100);
    saveRender (person.look(), renderName (format, "browser-search"));
    const auto tileState = s.stateDocument();
    const auto tileHost = hostValues (s);
    // The search field keeps its own keys: a click beside it gives the list the keyboard.
    person.click (screen::browser.toEditor (screen::browserTitleStrip));
    person.press ("Down");
    person.press ("Return");
    ASSERT_TRUE (s.pumpUntil ([&] { return loadedName (s) == wanted; }, 5000))
        << "Down and Return after searching " << wanted << " loaded: " << loadedName (s);
    expectFactoryValuesLoaded (s, wanted);
    expectHostFollowed (s, tileHost, *tileState);
    person.lookUntil ([] (const juce::Image& i) { return ! browserShown (i); }, found);
    EXPECT_TRUE (found) << "Return loaded but left the browser open";

    // --- SAVE on a factory preset opens the save plate; its SAVE stores a user preset.
    const auto& wantedInfo = solbrak::factoryPresetList()[(size_t) solbrak::factoryPresetIndex (wanted)];
    person.click (screen::saveKey);
    shot = person.lookUntil (screen::plateScrewsAt, found);
    ASSERT_TRUE (found) << "SAVE on a factory preset did not open the save plate";
    // The name field has the keyboard with the suggested name selected: typing replaces it. The
    // tag is added to the preset's own; the description replaces the preset's.
    person.type (userPresetName);
    person.click (screen::plateTagRow);
    person.type (userPresetTag);
    person.press ("Return");
    person.click (screen::plateDescription);
    person.pressWith ("a", "Control_L");
    person.type (userPresetDescription);
    s.pump (100);
    saveRender (person.look(), renderName (format, "save-plate"));
    const auto beforeSave = s.stateDocument();
    person.click (screen::plateSaveKey);
    ASSERT_TRUE (s.pumpUntil ([&] { return loadedBank (s) == "user"; }, 5000)) << "the plate's SAVE stored nothing";
    EXPECT_EQ (loadedName (s), userPresetName);
    person.lookUntil ([] (const juce::Image& i) { return ! screen::plateScrewsAt (i); }, found);
    EXPECT_TRUE (found) << "the save plate stayed open after SAVE";
    const auto file = presetsFolder().getChildFile (juce::String (userPresetName) + ".krob");
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
    {
        const auto preset = juce::parseXML (file);
        ASSERT_NE (preset, nullptr);
        EXPECT_EQ (preset->getTagName(), "KROBPRESET");
        EXPECT_EQ (preset->getStringAttribute ("presetName"), userPresetName);
        EXPECT_EQ (preset->getStringAttribute ("presetCategory"), wantedInfo.category);
        auto tags = wantedInfo.tags;
        tags.add (userPresetTag);
        EXPECT_EQ (preset->getStringAttribute ("presetTags"), tags.joinIntoString (", "));
        EXPECT_EQ (preset->getStringAttribute ("presetDescription"), userPresetDescription);
        for (const auto& p : expectedParameters)
        {
            if (! presetNeutral (p.id))
            {
                EXPECT_NEAR (preset->getDoubleAttribute (p.id, std::nan ("")), valueIn (*beforeSave, p.id), 1e-3 * (p.max - p.min)) << p.id;
            }
        }
    }

    // --- SAVE on the user preset writes it again at once, with what the host changed since.
    const double smashBefore = valueIn (*s.stateDocument(), "smash");
    const double smashNow = smashBefore > 5.0 ? 2.0 : 8.0;
    s.automate ("smash", smashNow);
    ASSERT_TRUE (s.pumpUntil ([&] { return std::abs (valueIn (*s.stateDocument(), "smash") - smashNow) < 0.01; }, 3000));
    person.click (screen::saveKey);
    EXPECT_TRUE (s.pumpUntil ([&] {
        const auto preset = juce::parseXML (file);
        return preset != nullptr && std::abs (preset->getDoubleAttribute ("smash") - smashNow) < 0.01;
    }, 3000)) << "SAVE did not write the user preset again";
    s.pump (200);
    EXPECT_FALSE (screen::plateScrewsAt (person.look())) << "SAVE on a user preset opened the plate";

    // --- Closed and opened again: no greeting this time, and the browser finds the user preset.
    s.closeEditor();
    ASSERT_TRUE (s.openEditor());
    shot = waitUntilCovered (s.window(), s.hostBackground(), [&] (int ms) { s.pump (ms); });
    ASSERT_TRUE (editorCovers (shot, s.hostBackground()));
    // Init first (the default key), so that what the browser loads next is seen to load.
    person.click (screen::defaultKey);
    ASSERT_TRUE (s.pumpUntil ([&] { return loadedName (s) == "Init"; }, 5000)) << "the default key did not load Init";
    const double smashAtInit = s.hostValue ("smash");
    EXPECT_FALSE (quickStartShown (person.look())) << "the second editor greeted again";
    EXPECT_EQ (storedSetting ("quickStartSeen"), "1");

    person.click (screen::presetName);
    person.lookUntil (browserShown, found);
    ASSERT_TRUE (found);
    person.click (screen::browser.toEditor (screen::searchBox.getCentre()));
    person.type (juce::String (userPresetName).toLowerCase().toStdString());
    s.pump (100);
    saveRender (person.look(), renderName (format, "browser-user-preset"));
    person.click (screen::browser.toEditor (screen::browserTitleStrip));
    person.press ("Down");
    person.press ("Return");
    ASSERT_TRUE (s.pumpUntil ([&] { return loadedName (s) == userPresetName && loadedBank (s) == "user"; }, 5000))
        << "the browser did not find and load the user preset; loaded: " << loadedName (s) << " (" << loadedBank (s) << ")";
    EXPECT_NEAR (valueIn (*s.stateDocument(), "smash"), smashNow, 0.01);
    EXPECT_NE (s.hostValue ("smash"), smashAtInit) << "the host was not told of the user preset's values";

    // --- A control's menu, from a right click on the knob: its first row sets the default.
    const auto smashKnob = partInEditor ("smash");
    // The menu opens at the pointer, over the panel.
    const juce::Rectangle<int> controlMenuArea (smashKnob.x + 10, smashKnob.y + 10, 160, 80);
    const auto beforeMenu = person.lookAt (controlMenuArea);
    person.rightClick (smashKnob);
    found = s.pumpUntil ([&] { return screen::changed (beforeMenu, person.lookAt (controlMenuArea)); }, 5000);
    ASSERT_TRUE (found) << "a right click on the smash knob opened no menu";
    saveRender (person.lookAround(), renderName (format, "control-menu"));
    person.press ("Down");
    person.press ("Return");
    const auto& smash = expectedParameters[expectedIndexOf ("smash")];
    EXPECT_TRUE (s.pumpUntil ([&] { return std::abs (valueIn (*s.stateDocument(), "smash") - smash.defaultValue) < 0.01; }, 3000))
        << "the menu's Default row left smash at " << valueIn (*s.stateDocument(), "smash");

    // --- The main menu, from its key: its last row opens the About card; Escape closes it.
    // The menu hangs from the key, past the editor's bottom edge.
    const juce::Rectangle<int> mainMenuArea (screen::menuKey.x - 20, screen::viewHeight + 20, 120, 120);
    const auto beforeMainMenu = person.lookAt (mainMenuArea);
    person.click (screen::menuKey);
    found = s.pumpUntil ([&] { return screen::changed (beforeMainMenu, person.lookAt (mainMenuArea)); }, 5000);
    ASSERT_TRUE (found) << "the menu key opened no menu";
    saveRender (person.lookAround(), renderName (format, "main-menu"));
    person.press ("Up");
    person.press ("Return");
    shot = person.lookUntil (screen::aboutCardShown, found);
    saveRender (shot, renderName (format, "about"));
    ASSERT_TRUE (found) << "the main menu's last row did not open the About card";
    person.press ("Escape");
    person.lookUntil ([] (const juce::Image& i) { return ! screen::aboutCardShown (i); }, found);
    EXPECT_TRUE (found) << "Escape left the About card open";

    // --- The audio went on through every load and came back after each fade.
    EXPECT_TRUE (s.pumpUntil ([&] { return s.audio().lastRms > 0.01f; }, 3000)) << "the output stayed silent";
    s.closeEditor();
    s.stopAudio();
    EXPECT_EQ (s.audio().badSamples, 0);
}

struct Format
{
    const char* name;
    std::unique_ptr<PluginSession> (*makeSession)();
};

class EndToEnd : public testing::TestWithParam<Format>
{
};

TEST_P (EndToEnd, FirstSession)
{
    useFreshHome();
    keepUpdateChecksLocal();
    auto session = GetParam().makeSession();
    ASSERT_NE (session, nullptr);
    firstSession (*session, GetParam().name);
}

std::string formatName (const testing::TestParamInfo<Format>& format) { return format.param.name; }

INSTANTIATE_TEST_SUITE_P (Formats, EndToEnd, testing::Values (Format { "vst3", makeVst3Session }, Format { "clap", makeClapSession }),
                          formatName);
} // namespace
