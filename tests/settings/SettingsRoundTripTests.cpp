// Whatever the store wrote, in this version or an earlier one, it reads back: written through the
// store's own write path, read by a fresh store, and written again to the same bytes.
#include "settings/Settings.h"
#include "settings/SettingsDocument.h"
#include "settings/SettingsTestSupport.h"
#include "support/TextFromBytes.h"

#include <gtest/gtest.h>

using namespace ivra::settings;
using krobtest::fromBytes;
using krobtest::repeatedUpTo;
using krobtest::storeWholeList;
using settingstest::refusedFiles;
using settingstest::settingsFile;

namespace
{
void startAfresh()
{
    juce::DeletedAtShutdown::deleteAll();
    settingsFolder().deleteRecursively();
}

// What a fresh store finds, as when the plug-in next starts.
const SettingsView& reopened()
{
    juce::DeletedAtShutdown::deleteAll();
    return *getSettings();
}

juce::MemoryBlock fileBytes()
{
    juce::MemoryBlock bytes;
    settingsFile().loadFileAsData (bytes);
    return bytes;
}

bool nothingSetAside() { return refusedFiles().isEmpty(); }

juce::File fixture (const char* name) { return juce::File (KROB_SETTINGS_FIXTURES).getChildFile (name); }
} // namespace

TEST (SettingsRoundTrip, WhatTheStoreWritesReadsBackAndWritesAgainTheSame)
{
    // Every kind of escape the writer uses, up to the longest list key a preset can have.
    const auto everyEscape = repeatedUpTo (fromBytes ("&\"<>'\t\x01 \xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\xed\xa0\x80\xf4\x90\x80\x80\xff\xbf\xbf\xbf"), 250);
    ASSERT_EQ (everyEscape.length(), 250);

    juce::StringArray manyKeys;
    for (int i = 0; i < 2000; ++i)
        manyKeys.add ("U:" + juce::String (i) + " " + everyEscape.substring (0, 60));

    struct Case
    {
        const char* what;
        juce::String key;
        juce::StringArray list;
    };
    const Case cases[] = {
        { "a surrogate, from a file name that is not UTF-8", "favourites", { fromBytes ("U:Kick \xed\xa0\x80") } },
        { "beyond U+10FFFF", "recentPresets", { fromBytes ("U:\xf4\x90\x80\x80"), "F:Room Smash" } },
        { "a lone Latin-1 byte", "favourites", { fromBytes ("U:Caf\xe9"), fromBytes ("U:\xe9t\xe9") } },
        { "every escape, at the longest name", "favourites", { "U:" + everyEscape, "F:" + everyEscape } },
        { "a long list of such keys", "favourites", manyKeys },
        { "hand-typed text", "updateUrl", { fromBytes ("https://example.invalid/feed?a=1&b=\"2\"#\xc3\xa9") } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        startAfresh();
        ASSERT_EQ (storeSetting ("tooltips", false), WriteProblem::none);
        ASSERT_EQ (storeWholeList (c.key, c.list), WriteProblem::none);
        const auto written = fileBytes();

        auto& store = reopened();
        EXPECT_TRUE (nothingSetAside());
        EXPECT_FALSE (store.getBoolValue ("tooltips", true));
        const auto read = readSettingsList (c.key);
        ASSERT_EQ (read.size(), c.list.size());
        for (int i = 0; i < read.size(); ++i)
            EXPECT_EQ (read[i], c.list[i]) << i; // compared as characters, as every lookup compares them

        // Written again by a change and its undoing: the same bytes.
        ASSERT_EQ (changeSettingsList (c.key, [] (juce::StringArray& list) { list.add ("U:x"); }), WriteProblem::none);
        ASSERT_EQ (changeSettingsList (c.key, [] (juce::StringArray& list) { list.removeString ("U:x"); }), WriteProblem::none);
        EXPECT_EQ (fileBytes(), written);
    }
}

// Written by 1.1.4 (ca2ef86), which read both back: 1,400 favourites of 100 non-Latin characters
// (1.13 MB, beyond the last reader's cap), and list keys holding a name that is not UTF-8. The last
// reader set both aside, and the next change wrote a file with nothing but that change. The long
// list is beyond what a list may grow to now (what every version reads): one more favourite is
// refused as a full list, and a switch is taken.
TEST (SettingsRoundTrip, FilesAnEarlierVersionWroteLoadWhole)
{
    struct Case
    {
        const char* file;
        int favourites;
        juce::StringArray recent, hidden;
        WriteProblem oneMore;
    };
    const Case cases[] = {
        { "ca2ef86-1400-cjk-favourites.xml", 1400, {}, { "Room Far", "Kit Sustain" }, WriteProblem::tooLarge },
        { "ca2ef86-key-with-surrogate.xml", 1, { fromBytes ("U:Kick \xed\xa0\x80") }, {}, WriteProblem::none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        startAfresh();
        ASSERT_TRUE (settingsFolder().createDirectory());
        ASSERT_TRUE (fixture (c.file).copyFileTo (settingsFile()));

        auto& store = reopened();
        EXPECT_TRUE (nothingSetAside());
        EXPECT_FALSE (store.getBoolValue ("tooltips", true));
        EXPECT_FALSE (store.getBoolValue ("checkForUpdates", true));
        const auto favourites = readSettingsList ("favourites");
        EXPECT_EQ (favourites.size(), c.favourites);
        if (! c.recent.isEmpty())
        {
            ASSERT_EQ (readSettingsList ("recentPresets").size(), 1);
            EXPECT_EQ (juce::String (readSettingsList ("recentPresets")[0].toRawUTF8()), juce::String (c.recent[0].toRawUTF8()))
                << "the very bytes of the file name";
            EXPECT_EQ (favourites[0], c.recent[0]);
        }
        EXPECT_EQ (readSettingsList ("hiddenPresets"), c.hidden);

        // One more favourite keeps every other one, on disk and in the next session, or is refused
        // and changes nothing.
        ASSERT_EQ (changeSettingsList ("favourites", [] (juce::StringArray& list) { list.add ("F:Room Smash"); }), c.oneMore);
        ASSERT_EQ (storeSetting ("presetKeepOpen", true), WriteProblem::none);
        const auto& next = reopened();
        EXPECT_EQ (next.getValue ("favourites"),
                   favourites.joinIntoString ("\n") + (c.oneMore == WriteProblem::none ? "\nF:Room Smash" : ""));
        EXPECT_TRUE (next.getBoolValue ("presetKeepOpen", false));
        EXPECT_TRUE (nothingSetAside());
    }
}
