#include "presets/UserPresetCache.h"

#include "presets/PresetChanges.h"
#include "presets/PresetTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

using namespace solbrak;

namespace
{
// Each test starts with a cache that has read nothing, and leaves none behind.
class UserPresetCacheTest : public presettest::PresetFolderTest
{
protected:
    void TearDown() override
    {
        EXPECT_TRUE (releaseUserPresetCache());
        PresetFolderTest::TearDown();
    }

    // As another process writes a file: past this process's preset code, so the cache is not told.
    static void writeOutside (const juce::String& fileName, const std::string& text)
    {
        presetsFolder().createDirectory();
        std::ofstream (presetsFolder().getChildFile (fileName).getFullPathName().toStdString()) << text;
    }

    static juce::StringArray names (const UserPresetListing& listing)
    {
        juce::StringArray result;
        for (const auto& record : listing.presets)
            result.add (record->name);
        return result;
    }

    static std::shared_ptr<const UserPresetRecord> recordOf (const UserPresetListing& listing, const juce::String& name)
    {
        for (const auto& record : listing.presets)
            if (record->name == name)
                return record;
        return nullptr;
    }
};
} // namespace

// A library of thousands is read once: a later reading reads only the files whose stamp changed,
// takes in new ones and drops the ones that are gone. A file the reader refuses is not read again
// either, however much it costs to refuse.
TEST_F (UserPresetCacheTest, AReadingReadsAgainOnlyWhatChanged)
{
    savePreset ("Alpha", 1.0f);
    savePreset ("Beta", 2.0f);
    savePreset ("Gamma", 3.0f);
    writeOutside ("Broken.krob", "<NOTAPRESET/>");

    const auto first = readUserPresetsNow();
    ASSERT_TRUE (first->complete);
    EXPECT_EQ (names (*first), (juce::StringArray { "Alpha", "Beta", "Broken", "Gamma" }));
    EXPECT_FALSE (recordOf (*first, "Broken")->readable);

    writeOutside ("Beta.krob", "<KROBPRESET smash=\"9\" presetCategory=\"Drums\"/>");
    writeOutside ("Delta.krob", "<KROBPRESET grit=\"4\"/>");
    ASSERT_TRUE (presetsFolder().getChildFile ("Alpha.krob").deleteFile());

    const auto second = readUserPresetsNow();
    EXPECT_EQ (names (*second), (juce::StringArray { "Beta", "Broken", "Delta", "Gamma" }));
    EXPECT_EQ (recordOf (*second, "Gamma"), recordOf (*first, "Gamma")) << "unchanged: not read again";
    EXPECT_EQ (recordOf (*second, "Broken"), recordOf (*first, "Broken")) << "refused once is enough";
    const auto beta = recordOf (*second, "Beta");
    EXPECT_NE (beta, recordOf (*first, "Beta"));
    EXPECT_EQ (beta->meta.category, "Drums");
    EXPECT_EQ (beta->value ("smash"), 9.0f);
    EXPECT_EQ (beta->value ("grit"), std::nullopt);
    EXPECT_GT (second->version, first->version);

    // Nothing changed: the same listing, not a new one for every list that asks.
    EXPECT_EQ (readUserPresetsNow()->version, second->version);
    EXPECT_EQ (cachedUserPresets()->version, second->version);
}

// What this process saves, renames, describes and deletes is in the listing as soon as the call
// returns, and every instance hears of it once, on the message thread.
TEST_F (UserPresetCacheTest, ChangesMadeHereAreTakenInAtOnceAndAnnounced)
{
    savePreset ("Kit", 4.0f);
    ASSERT_TRUE (readUserPresetsNow()->complete);

    int heard = 0, changes = 0;
    const PresetChangeListener listener ([&] (int c)
    {
        ++heard;
        changes |= c;
    });

    struct Step
    {
        const char* what;
        std::function<void()> change;
        juce::StringArray expected;
    };
    const Step steps[] = {
        { "saved", [] { savePreset ("Snare", 2.0f); }, { "Kit", "Snare" } },
        { "saved over", [] { savePreset ("Kit", 7.0f); }, { "Kit", "Snare" } },
        { "renamed", [] { EXPECT_EQ (renameUserPresetFile ("Snare", "Alpha").name, "Alpha"); }, { "Alpha", "Kit" } },
        { "described", [] { EXPECT_TRUE (updatePresetFileMeta ("Kit", { "Bass", {}, "low" }).done()); }, { "Alpha", "Kit" } },
        { "deleted", [] { EXPECT_TRUE (deleteUserPreset ("Alpha").done()); }, { "Kit" } },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        heard = changes = 0;
        step.change();
        EXPECT_EQ (names (*cachedUserPresets()), step.expected);
        krobtest::pumpMessages (20);
        EXPECT_EQ (heard, 1);
        EXPECT_NE (changes & presetFilesChanged, 0);
    }
    const auto kit = recordOf (*cachedUserPresets(), "Kit");
    EXPECT_EQ (kit->value ("smash"), 7.0f);
    EXPECT_EQ (kit->meta.category, "Bass");
    EXPECT_EQ (kit->meta.description, "low");
}

// A rename made while a reading on the cache's own thread runs, after it listed the folder, is
// neither lost nor left behind under its old name.
TEST_F (UserPresetCacheTest, TheFirstReadingTakesInWhatChangedWhileItRan)
{
    savePreset ("Old", 1.0f);
    for (int i = 0; i < 20; ++i)
        writeOutside ("Preset " + juce::String (i).paddedLeft ('0', 2) + ".krob", "<KROBPRESET smash=\"5\"/>");

    std::atomic<bool> listed { false }, goOn { false };
    setUserPresetListingHook ([&]
    {
        listed = true;
        while (! goOn)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    });
    rereadUserPresets();
    ASSERT_TRUE (krobtest::pumpUntil ([&] { return listed.load(); }, 5000));
    ASSERT_EQ (renameUserPresetFile ("Old", "Zz New").name, "Zz New");
    goOn = true;
    ASSERT_TRUE (awaitUserPresets (10000));
    setUserPresetListingHook ({});

    const auto listing = cachedUserPresets();
    const auto all = names (*listing);
    EXPECT_EQ (all.size(), 21);
    EXPECT_FALSE (all.contains ("Old"));
    EXPECT_EQ (all[20], "Zz New");
    EXPECT_TRUE (recordOf (*listing, "Zz New")->readable);
}

// The last instance stops the cache's thread and lets go of what was read; a later reading starts
// it again.
TEST_F (UserPresetCacheTest, ReleasedTheCacheForgetsAndReadsAgainWhenAsked)
{
    savePreset ("Kit", 4.0f);
    rereadUserPresets();
    ASSERT_TRUE (awaitUserPresets (10000));
    EXPECT_EQ (names (*cachedUserPresets()), juce::StringArray { "Kit" });

    EXPECT_TRUE (releaseUserPresetCache (1000));
    EXPECT_FALSE (cachedUserPresets()->complete);
    EXPECT_TRUE (cachedUserPresets()->presets.empty());

    // A change of a file while nothing is read changes nothing in the cache.
    savePreset ("Snare", 2.0f);
    EXPECT_TRUE (cachedUserPresets()->presets.empty());

    rereadUserPresets();
    ASSERT_TRUE (awaitUserPresets (10000));
    EXPECT_EQ (names (*cachedUserPresets()), (juce::StringArray { "Kit", "Snare" }));
    EXPECT_TRUE (userPresetIsThere ("Kit"));
    EXPECT_FALSE (userPresetIsThere ("Tom"));
}

// A stop is heard wherever a reading is, in the listing of a large folder on a slow disk and in
// its sort too: the last instance never waits long for it, and no thread of the cache is left.
TEST_F (UserPresetCacheTest, AStopEndsAReadingOfASlowFolderAtOnce)
{
    constexpr int presets = 1500;
    for (int i = 0; i < presets; ++i)
        writeOutside ("Preset " + juce::String (i) + ".krob", "<KROBPRESET smash=\"5\"/>");

    // The sort asks as well: a stop that comes once every entry was read ends the listing. The
    // folder's entries are asked before, "." and ".." among them, and its end.
    constexpr int askedByTheEntries = presets + 3;
    int asked = 0;
    ASSERT_TRUE (listUserPresets ([&] { return ++asked < 0; }).has_value());
    EXPECT_GT (asked, askedByTheEntries) << "asked through the sort";
    int askedAgain = 0;
    EXPECT_FALSE (listUserPresets ([&] { return ++askedAgain > askedByTheEntries; }).has_value());

    // Listed at a few hundred entries a second, as a slow network share lists.
    struct SlowFolder
    {
        SlowFolder() { setFolderReadPause (std::chrono::milliseconds (2)); }
        ~SlowFolder() { setFolderReadPause ({}); }
    } slow;
    rereadUserPresets();
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    EXPECT_TRUE (releaseUserPresetCache (100)) << "no thread left";
    EXPECT_TRUE (cachedUserPresets()->presets.empty());
}

// Values as the parameters take them: what a float cannot hold stays out of range, also a number
// just past the largest float that narrowing would round down to it.
TEST_F (UserPresetCacheTest, ValuesReadBackAsTheFileGivesThem)
{
    writeOutside ("Edge.krob", "<KROBPRESET smash=\"3.4028235e38\" bloom=\"1e39\" grit=\"-2.5\" mix=\"33.25\" nosuch=\"4\" "
                               "presetName=\"x\"/>");
    const auto record = recordOf (*readUserPresetsNow(), "Edge");
    ASSERT_NE (record, nullptr);
    EXPECT_FALSE (std::isfinite (*record->value ("smash")));
    EXPECT_FALSE (std::isfinite (*record->value ("bloom")));
    EXPECT_EQ (record->value ("grit"), -2.5f);
    EXPECT_EQ (record->value ("mix"), 33.25f);
    const auto set = record->valueSet();
    EXPECT_EQ (set.size(), 4);
    EXPECT_EQ ((double) set["grit"], -2.5);
    EXPECT_EQ (set.getVarPointer ("nosuch"), nullptr);
}
