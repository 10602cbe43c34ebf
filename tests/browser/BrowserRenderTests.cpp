#include "browser/PresetBrowser.h"
#include "browser/PresetCatalogue.h"
#include "browser/PresetMetaPlate.h"

#include "browser/BrowserTestSupport.h"
#include "look/LookAndFeels.h"
#include "look/LookTestSupport.h"
#include "look/Palette.h"
#include "look/TopBar.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetFiles.h"
#include "presets/PresetLists.h"
#include "presets/PresetTestSupport.h"
#include "processor/KrobProcessor.h"
#include "processor/Platform.h"

#include <gtest/gtest.h>

#include <map>

// Pictures of the browser with the real factory list and a few user presets, and of the plate,
// at 1x and 2x, for people to look at; the checks below make sure the pictures show what they
// should.
namespace
{
void saveUser (const juce::String& name, const juce::String& category, const juce::String& tags, const juce::String& description,
               std::initializer_list<std::pair<const char*, double>> values)
{
    solbrak::PresetFile preset;
    preset.name = name;
    preset.meta.category = category;
    preset.meta.tags = solbrak::parsePresetTags (tags);
    preset.meta.description = description;
    for (auto& [id, v] : values)
        preset.values.set (id, v);
    juce::String stored;
    ASSERT_EQ (solbrak::saveUserPresetFile (preset, true, stored), solbrak::presetSaved);
}

juce::Image render (juce::Component& c, float scale)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, scale);
}

// Mean brightness of a small patch, 0..255.
float brightness (const juce::Image& image, int x, int y)
{
    float sum = 0.0f;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            sum += image.getPixelAt (x + dx, y + dy).getBrightness() * 255.0f;
    return sum / 25.0f;
}

// The editor shows the browser on the overlay's glass card.
struct GlassCard : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff10151f));
        g.setColour (ivra::palette::navyTinted.withAlpha (0.86f));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 16.0f);
    }
};

class Renders : public presettest::PresetFolderTest
{
protected:
    KrobProcessor processor;
};
} // namespace

TEST_F (Renders, BrowserWithFactoryAndUserPresets)
{
    ivra::setAccent (ivra::palette::blue);
    saveUser ("Kit Glue Night", "Drums", "glue, dark, kit", "Late-night glue for a dry kit.", { { "smash", 5.5 }, { "mix", 35 }, { "range", 0 } });
    saveUser ("Snare Room Blast", "Room", "snare, room", "", { { "smash", 8 }, { "grit", 6.5 }, { "range", 2 } });
    saveUser ("Tape Bus", "Mix Bus", "tape", "Warm tape push for the whole mix.", { { "smash", 3 }, { "sync", 1 } });
    krobtest::storeWholeList (solbrak::favouritesKey, { "F:Room Smash", "U:Kit Glue Night", "F:Room Far" });
    solbrak::setPresetHidden ("Room Breath", true);
    solbrak::setHiddenPresetsShown (true);
    ASSERT_TRUE (processor.getPlatform().loadFactoryByName ("Room Near Snap"));

    auto callbacks = solbrak::ui::presetCallbacks (processor);
    callbacks.close = [] {};
    callbacks.keepOpen = [] { return false; };
    callbacks.setKeepOpen = [] (bool) {};

    GlassCard card;
    card.setSize (1560, 560);
    ivra::PresetBrowser browser (callbacks);
    browser.setSize (1560, 560);
    card.addAndMakeVisible (browser);
    browser.mouseMove (browsertest::mouseAt (browser, { 700.0f, 140.0f + 40.0f * 4 + 19.0f })); // hover the fifth row

    for (const float scale : { 1.0f, 2.0f })
    {
        const auto image = render (card, scale);
        ASSERT_EQ (image.getWidth(), (int) (1560 * scale));
        const auto file = browsertest::saveRender (image, "browser-" + juce::String ((int) scale) + "x.png");
        EXPECT_TRUE (file.existsAsFile());

        // "Room Near Snap" is the list's fifth entry: after the first layout it is the third row,
        // lit by the accent; the hovered row is lighter than a plain one.
        const auto at = [&] (float x, float y) { return brightness (image, (int) (x * scale), (int) (y * scale)); };
        const auto selectedRow = at (1400.0f, 140.0f + 40.0f * 2 + 19.0f);
        const auto plainRow = at (1400.0f, 140.0f + 40.0f * 6 + 19.0f);
        const auto hoveredRow = at (1400.0f, 140.0f + 40.0f * 4 + 19.0f);
        EXPECT_GT (selectedRow, plainRow + 10.0f);
        EXPECT_GT (hoveredRow, plainRow + 2.0f);
        const auto selectedColour = image.getPixelAt ((int) (1400 * scale), (int) ((140 + 40 * 2 + 19) * scale));
        EXPECT_GT (selectedColour.getBlue(), selectedColour.getRed() + 20) << "the blue accent";
    }
}

TEST_F (Renders, MetadataPlate)
{
    struct Editor : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xff1b2233));
            g.setColour (juce::Colour (0xff2b3652));
            g.fillRect (0, 0, getWidth(), 40);
            for (int i = 0; i < 9; ++i)
            {
                g.setColour (juce::Colour (0xff3a465f));
                g.fillEllipse (40.0f + 105.0f * (float) i, 150.0f, 84.0f, 84.0f);
                g.setColour (ivra::palette::amber);
                g.drawLine (82.0f + 105.0f * (float) i, 192.0f, 82.0f + 105.0f * (float) i, 158.0f, 3.0f);
            }
        }
    };

    ivra::PresetMetaPlate::Options options;
    options.categories = { "User", "Room", "Drums", "Bass" };
    options.knownTags = solbrak::factoryTags();

    // "Save preset" with a tag being typed and its suggestion; "Edit preset" with more tags than
    // fit, the input closed and the mouse on the category field.
    for (const bool saving : { true, false })
    {
        Editor editor;
        editor.setSize (1000, 462);
        ASSERT_TRUE (browsertest::openFocusedWindow (editor));
        const auto before = render (editor, 1.0f);

        const ivra::PresetMetaPlate::Values values
            = saving ? ivra::PresetMetaPlate::Values { "Kit Glue Night", "Drums", { "glue", "late night" }, "Late-night glue for a dry kit." }
                     : ivra::PresetMetaPlate::Values { "Tape Bus", "Room", { "tape", "warm", "bus", "glue", "vintage", "wide", "soft", "master" }, "" };
        juce::Component::SafePointer<ivra::PresetMetaPlate> plate (
            ivra::openMetaPlate (editor, saving ? "Save preset" : "Edit preset", saving, values, options,
                                 [] (const ivra::PresetMetaPlate::Values&) {}, 10.0f / 9.0f));
        ASSERT_NE (plate, nullptr);
        if (saving)
        {
            plate->mouseDown (browsertest::mouseAt (*plate, { 500.0f, 210.0f })); // the tag row opens the input
            dynamic_cast<juce::TextEditor*> (plate->getChildComponent (2))->insertTextAtCaret ("par");
        }
        else
        {
            plate->mouseMove (browsertest::mouseAt (*plate, { 600.0f, 156.0f })); // the category field
        }
        browsertest::pump();

        for (const float scale : { 1.0f, 2.0f })
        {
            const auto image = render (editor, scale);
            const auto name = juce::String (saving ? "plate-save-" : "plate-edit-") + juce::String ((int) scale) + "x.png";
            EXPECT_TRUE (browsertest::saveRender (image, name).existsAsFile());

            // The editor around the card is dimmed; the card is lighter than the dim.
            const auto dim = brightness (image, (int) (20 * scale), (int) (440 * scale));
            EXPECT_LT (dim, brightness (before, 20, 440) - 5.0f) << name;
            EXPECT_GT (brightness (image, (int) (500 * scale), (int) (90 * scale)), dim + 10.0f) << name;
        }
    }
}

// While a large library is still being read the list shows the factory presets and what it has of
// the user's, and says that it is reading: beside the title, and in place of a list that is still
// empty (the user presets here).
TEST_F (Renders, BrowserWhileTheLibraryIsRead)
{
    ivra::setAccent (ivra::palette::blue);
    std::vector<ivra::PresetBrowserItem> items;
    for (const auto& entry : solbrak::factoryPresetList())
    {
        ivra::PresetBrowserItem item;
        item.name = entry.name;
        item.category = entry.category;
        item.description = entry.description;
        items.push_back (item);
    }

    std::map<bool, juce::Image> shown;
    for (const bool reading : { false, true })
    {
        ivra::PresetBrowser::Callbacks callbacks;
        callbacks.items = [&items] { return items; };
        callbacks.categories = solbrak::factoryCategories();
        callbacks.rangeColumn = "RANGE";
        callbacks.stillReading = [reading] { return reading; };
        GlassCard card;
        card.setSize (1560, 560);
        ivra::PresetBrowser browser (callbacks);
        browser.setSize (1560, 560);
        card.addAndMakeVisible (browser);
        const auto filters = ivra::browser::filterNames (items, callbacks.categories, false);
        browser.mouseDown (browsertest::mouseAt (browser, ivra::browser::filterBounds (filters.indexOf ("User")).getCentre()));

        for (const float scale : { 1.0f, 2.0f })
        {
            const auto image = render (card, scale);
            if (reading)
            {
                EXPECT_TRUE (browsertest::saveRender (image, "browser-reading-" + juce::String ((int) scale) + "x.png").existsAsFile());
            }
            if (scale == 1.0f)
                shown[reading] = image;
        }
    }

    // Text where there is none otherwise: right of the title, and a line of its own in the list.
    const auto inkIn = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        float most = 0.0f;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                most = std::max (most, image.getPixelAt (x, y).getBrightness());
        return most;
    };
    const juce::Rectangle<int> besideTitle { 130, 24, 200, 18 };
    EXPECT_GT (inkIn (shown[true], besideTitle), inkIn (shown[false], besideTitle) + 0.25f);
    int differing = 0;
    for (int y = 140; y < 220; ++y)
        for (int x = 262; x < 1522; ++x)
            differing += shown[false].getPixelAt (x, y) != shown[true].getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 200) << "the empty list says it is being read";
}

// A user's names in their own script, through the places that draw names: the browser's rows
// (name, category, summary), the delete dialog, the plate (name field, category, tag,
// description) and the top bar.
// Two names of one length in a script drew alike as rows of boxes; they must now draw apart, and
// Latin as it always did (the look tests hold each face's rendering to the fallback face's own).
TEST_F (Renders, NamesInEveryScriptDrawTheirOwnGlyphs)
{
    struct Pair
    {
        const char* script;
        const char* first;
        const char* second;
    };
    const Pair pairs[] = {
        { "latin", "Kick", "Bass" },
        { "cyrillic", "\xd0\x91\xd0\xb0\xd1\x81", "\xd0\x9a\xd0\xb8\xd0\xba" },                                 // Бас, Кик
        { "greek", "\xce\x89\xcf\x87\xce\xbf\xcf\x82", "\xce\x92\xce\xac\xcf\x83\xce\xb7" },                     // Ήχος, Βάση
        { "japanese", "\xe3\x82\xad\xe3\x83\x83\xe3\x82\xaf", "\xe3\x82\xb9\xe3\x83\x8d\xe3\x82\xa2" },         // キック, スネア
    };

    std::vector<ivra::PresetBrowserItem> everyName;
    const auto itemNamed = [] (const juce::String& name) {
        ivra::PresetBrowserItem item;
        item.name = name;
        item.category = name;
        item.summary = name + " 4:1";
        item.user = true;
        return item;
    };

    // What each place draws of one name, at 2x. The plate opens in one window for all names.
    constexpr float scale = 2.0f;
    juce::Component host;
    host.setSize (1000, 462);
    ASSERT_TRUE (browsertest::openFocusedWindow (host));
    // With pictures, the dialog, top bar and plate are also kept at 1x for people to look at.
    const auto drawn = [&] (const juce::String& name, std::vector<juce::Image>* pictures) {
        std::vector<juce::Image> images;
        const auto keep = [pictures] (juce::Component& c) {
            if (pictures != nullptr)
                pictures->push_back (render (c, 1.0f));
        };

        ivra::PresetBrowser::Callbacks callbacks;
        callbacks.items = [&] { return std::vector<ivra::PresetBrowserItem> { itemNamed (name) }; };
        GlassCard card;
        card.setSize (1560, 560);
        // The editor's look, which its dialogs take.
        ivra::MenuLook look;
        card.setLookAndFeel (&look);
        ivra::PresetBrowser browser (callbacks);
        browser.setSize (1560, 560);
        card.addAndMakeVisible (browser);
        images.push_back (render (card, scale).getClippedImage (juce::Rectangle<int> (296, 140, 1264 - 296, 38) * scale));

        // The delete dialog, which quotes the name.
        browser.mouseDown (browsertest::mouseAt (browser, { 700.0f, 159.0f }));
        if (auto* key = browsertest::buttonNamed (browser, "DELETE"))
            key->triggerClick();
        browsertest::pump();
        if (auto* alert = browsertest::modalAlert())
        {
            images.push_back (render (*alert, scale));
            keep (*alert);
            browsertest::buttonNamed (*alert, "Cancel")->triggerClick();
            browsertest::pump();
        }
        card.setLookAndFeel (nullptr);

        ivra::TopBar bar ("KROB");
        bar.setPreset (name, "USER");
        images.push_back (render (bar, scale).getClippedImage (juce::Rectangle<int> (150, 6, 500, 28) * scale));
        keep (bar);

        ivra::PresetMetaPlate::Options options;
        options.categories = { "User", name };
        std::unique_ptr<ivra::PresetMetaPlate> plate (ivra::openMetaPlate (host, "Edit preset", true, { name, name, { name }, name + " room" },
                                                                           options, [] (const ivra::PresetMetaPlate::Values&) {}, 1.0f));
        images.push_back (render (host, scale));
        keep (host);
        return images;
    };

    const char* places[] = { "browser row", "delete dialog", "top bar", "plate" };
    for (const auto& pair : pairs)
    {
        const auto first = juce::String::fromUTF8 (pair.first);
        const auto second = juce::String::fromUTF8 (pair.second);
        ASSERT_EQ (first.length(), second.length());
        everyName.push_back (itemNamed (first));
        everyName.push_back (itemNamed (second));
        std::vector<juce::Image> pictures;
        const auto a = drawn (first, &pictures);
        const auto b = drawn (second, nullptr);
        for (size_t i = 0; i < pictures.size(); ++i)
            browsertest::saveRender (pictures[i], juce::String ("scripts-") + pair.script + "-" + juce::String ((int) i + 1) + "-1x.png");
        ASSERT_EQ (a.size(), 4u);
        ASSERT_EQ (b.size(), 4u);
        for (size_t i = 0; i < a.size(); ++i)
        {
            EXPECT_FALSE (looktest::samePixels (a[i], b[i])) << pair.script << " in the " << places[i];
            browsertest::saveRender (a[i], juce::String ("scripts-") + pair.script + "-" + juce::String ((int) i) + "-2x.png");
        }
    }

    // One list of them all for people to look at.
    ivra::PresetBrowser::Callbacks callbacks;
    callbacks.items = [&] { return everyName; };
    GlassCard card;
    card.setSize (1560, 560);
    ivra::PresetBrowser browser (callbacks);
    browser.setSize (1560, 560);
    card.addAndMakeVisible (browser);
    for (const float pictureScale : { 1.0f, 2.0f })
        EXPECT_TRUE (browsertest::saveRender (render (card, pictureScale), "browser-scripts-" + juce::String ((int) pictureScale) + "x.png").existsAsFile());
}
