// How the store's writes meet the world: other processes writing the same file, threads of one
// process changing one list, files the reader refuses, a file system that fills up, and the bound
// on what the store writes.
#include "readers/BoundedFile.h"
#include "settings/SetAside.h"
#include "settings/Settings.h"
#include "settings/SettingsDocument.h"
#include "settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace ivra::settings;
using settingstest::freshStore;
using settingstest::refusedFiles;
using settingstest::settingsFile;

namespace
{
// The store another process sees: a fresh one on the same file.
juce::StringPairArray valuesOnDisk()
{
    const auto content = ivra::readers::readRegularFile (settingsFile(), maxSettingsFileBytes);
    if (! content.has_value())
        return {};
    return readSettingsDocument (content->getData(), content->getSize()).value_or (juce::StringPairArray());
}

// What another process's store writes: JUCE's own writer, over the file, as a whole.
void writeAsAnotherProcess (const juce::StringPairArray& values)
{
    juce::XmlElement doc ("PROPERTIES");
    for (int i = 0; i < values.size(); ++i)
    {
        auto* e = doc.createNewChildElement ("VALUE");
        e->setAttribute ("name", values.getAllKeys()[i]);
        e->setAttribute ("val", values.getAllValues()[i]);
    }
    ASSERT_TRUE (doc.writeTo (settingsFile()));
}

juce::StringArray numbered (const juce::String& prefix, int count)
{
    juce::StringArray keys;
    for (int i = 0; i < count; ++i)
        keys.add (prefix + juce::String (i));
    return keys;
}
} // namespace

// The fault: each store wrote back the whole copy it read at its start, so the last one to write
// won for every key and another process's favourites, switches and records were gone.
TEST (SettingsWrites, WhatAnotherProcessWroteIsTakenInBeforeAChange)
{
    auto* store = freshStore();
    ASSERT_TRUE (storeSetting ("tooltips", false));
    ASSERT_TRUE (writeSettingsList ("favourites", { "F:Room Far" }));

    auto theirs = valuesOnDisk();
    theirs.set ("favourites", "F:Room Far\nU:Theirs");
    theirs.set ("presetKeepOpen", "1");
    writeAsAnotherProcess (theirs);

    ASSERT_TRUE (changeSettingsList ("favourites", [] (juce::StringArray& list) { list.add ("U:Mine"); }));
    auto onDisk = valuesOnDisk();
    EXPECT_EQ (onDisk["favourites"], "F:Room Far\nU:Theirs\nU:Mine");
    EXPECT_EQ (onDisk["presetKeepOpen"], "1");
    EXPECT_EQ (onDisk["tooltips"], "0");
    EXPECT_TRUE (store->getBoolValue ("presetKeepOpen", false)) << "the store now holds what the other wrote";

    // A file the reader refuses, put there by another writer, is set aside whole; the store's own
    // values take its place.
    const std::string hostile = "<PROPERTIES><!DOCTYPE x><VALUE name=\"tooltips\" val=\"1\"/></PROPERTIES>";
    ASSERT_TRUE (settingsFile().replaceWithData (hostile.data(), hostile.size()));
    ASSERT_TRUE (storeSetting ("quickStartSeen", true));
    ASSERT_EQ (refusedFiles().size(), 1);
    EXPECT_EQ (refusedFiles()[0].loadFileAsString(), juce::String (hostile));
    onDisk = valuesOnDisk();
    EXPECT_EQ (onDisk["favourites"], "F:Room Far\nU:Theirs\nU:Mine");
    EXPECT_EQ (onDisk["quickStartSeen"], "1");

    // A file removed meanwhile: what the store holds is all that is left, and it is written back.
    ASSERT_TRUE (settingsFile().deleteFile());
    ASSERT_TRUE (storeSetting ("tooltips", true));
    EXPECT_EQ (valuesOnDisk()["favourites"], "F:Room Far\nU:Theirs\nU:Mine");
}

// Four threads adding to one list through read, add and write kept about half of the additions.
TEST (SettingsWrites, ThreadsChangingOneListKeepEveryChange)
{
    freshStore();
    constexpr int threads = 4, each = 150;
    std::atomic<int> notKept { 0 };
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back ([t, &notKept]
        {
            for (const auto& key : numbered ("U:T" + juce::String (t) + "-", each))
                if (! changeSettingsList ("favourites", [&key] (juce::StringArray& list) { list.add (key); }))
                    ++notKept;
        });
    for (auto& w : writers)
        w.join();

    EXPECT_EQ (notKept.load(), 0);
    const auto list = readSettingsList ("favourites");
    EXPECT_EQ (list.size(), threads * each);
    juce::StringArray onDisk;
    onDisk.addLines (valuesOnDisk()["favourites"]);
    EXPECT_EQ (onDisk, list);
    for (int t = 0; t < threads; ++t)
        for (const auto& key : numbered ("U:T" + juce::String (t) + "-", each))
            EXPECT_TRUE (list.contains (key)) << key;
}

// Two hosts, or the two plug-in formats, each with its own store on one file.
TEST (SettingsWrites, TwoProcessesChangingOneListKeepEveryChange)
{
    freshStore();
    constexpr int each = 120;
    ASSERT_TRUE (storeSetting ("tooltips", false)); // this store has read and written the file first

    juce::ChildProcess other;
    ASSERT_TRUE (other.start (juce::StringArray { KROB_SETTINGS_WRITER, "add", "U:Other-", juce::String (each) }));
    int notKept = 0;
    for (const auto& key : numbered ("U:Mine-", each))
        if (! changeSettingsList ("favourites", [&key] (juce::StringArray& list) { list.add (key); }))
            ++notKept;
    const auto said = other.readAllProcessOutput();
    ASSERT_TRUE (other.waitForProcessToFinish (60000));
    EXPECT_EQ (other.getExitCode(), 0u) << said;
    EXPECT_EQ (notKept, 0);

    juce::StringArray onDisk;
    onDisk.addLines (valuesOnDisk()["favourites"]);
    EXPECT_EQ (onDisk.size(), 2 * each);
    for (const auto& key : numbered ("U:Mine-", each))
        EXPECT_TRUE (onDisk.contains (key)) << key;
    for (const auto& key : numbered ("U:Other-", each))
        EXPECT_TRUE (onDisk.contains (key)) << key;
    EXPECT_EQ (valuesOnDisk()["tooltips"], "0");
}

// On a full disk the file on disk stays as it was, a change a person made is undone and
// reported, and a record nobody asked for is written with the next write that succeeds.
TEST (SettingsWrites, AFullFileSystemKeepsTheFileAndUndoesTheChange)
{
    freshStore();
    juce::ChildProcess small;
    ASSERT_TRUE (small.start (juce::StringArray { KROB_SETTINGS_WRITER, "small-fs" }));
    const auto said = small.readAllProcessOutput();
    ASSERT_TRUE (small.waitForProcessToFinish (60000));
    if (small.getExitCode() == 77)
        GTEST_SKIP() << said << "(the same undo and report are checked on a folder that cannot be written)";
    EXPECT_EQ (small.getExitCode(), 0u) << said;
}

// The store never writes what its reader would refuse, however long the lists grow; a file an
// earlier version wrote beyond that bound still loads, and may still shrink.
TEST (SettingsWrites, GrowthPastTheWrittenBoundIsRefusedAndShrinkingIsTaken)
{
    freshStore();
    // Keys of 100 non-Latin characters, eight bytes each as the writer escapes them.
    juce::String longName;
    for (int i = 0; i < 100; ++i)
        longName += juce::String::charToString ((juce::juce_wchar) (0x4e00 + i));
    juce::StringArray keys;
    while (keys.size() * (100 * 8 + 16) < (int) maxWrittenSettingsBytes + 100000)
        keys.add ("U:" + juce::String (keys.size()) + longName);

    EXPECT_FALSE (writeSettingsList ("favourites", keys)) << "over the bound";
    EXPECT_FALSE (getSettings()->containsKey ("favourites")) << "nothing changed";

    // The longest list that is taken: the written file is within the bound and reads back whole.
    auto fits = keys;
    while (! writeSettingsList ("favourites", fits))
        fits.removeRange (fits.size() - 50, 50);
    ASSERT_GT (fits.size(), 4000);
    EXPECT_LE ((size_t) settingsFile().getSize(), maxWrittenSettingsBytes);
    EXPECT_FALSE (writeSettingsList ("favourites", juce::StringArray (keys.begin(), juce::jmin (keys.size(), fits.size() + 50))));
    EXPECT_FALSE (storeSetting ("updateUrl", juce::String::repeatedString ("x", 200000)));

    juce::DeletedAtShutdown::deleteAll();
    EXPECT_EQ (readSettingsList ("favourites"), fits);
    EXPECT_TRUE (refusedFiles().isEmpty());

    // A file written without a bound, as earlier versions did: read, not grown, shrunk.
    juce::StringPairArray earlier;
    earlier.set ("favourites", keys.joinIntoString ("\n"));
    writeAsAnotherProcess (earlier);
    ASSERT_GT ((size_t) settingsFile().getSize(), maxWrittenSettingsBytes);
    juce::DeletedAtShutdown::deleteAll();
    EXPECT_EQ (readSettingsList ("favourites"), keys);
    EXPECT_FALSE (changeSettingsList ("favourites", [&longName] (juce::StringArray& list) { list.add ("U:One more" + longName); }));
    EXPECT_TRUE (changeSettingsList ("favourites", [&keys] (juce::StringArray& list) { list.removeString (keys[0]); }));
    EXPECT_EQ (readSettingsList ("favourites").size(), keys.size() - 1);
}

// A second refusal used to rename over the first one's backup, the one holding the user's lists.
TEST (SettingsWrites, RefusedFilesAreSetAsideUnderNamesOfTheirOwnAndTheOldestGo)
{
    freshStore();
    const juce::String legacy ("the backup an earlier version made");
    ASSERT_TRUE (settingsFolder().createDirectory());
    ASSERT_TRUE (settingsFolder().getChildFile ("settings.refused.xml").replaceWithText (legacy));

    juce::StringArray contents;
    for (int i = 0; i < keptRefusedFiles + 2; ++i)
    {
        contents.add ("<PROPERTIES><!-- refused " + juce::String (i) + " --><!DOCTYPE x></PROPERTIES>");
        juce::DeletedAtShutdown::deleteAll();
        ASSERT_TRUE (settingsFile().replaceWithText (contents[i]));
        getSettings();
        EXPECT_FALSE (settingsFile().exists());

        const auto aside = refusedFiles();
        juce::StringArray texts;
        for (const auto& f : aside)
            texts.add (f.loadFileAsString());
        EXPECT_EQ (aside.size(), std::min (i + 2, keptRefusedFiles)) << "every earlier one kept, up to the last few";
        EXPECT_TRUE (texts.contains (contents[i]));
        if (i > 0)
        {
            EXPECT_TRUE (texts.contains (contents[i - 1])) << "never over the one before";
        }
    }

    // The newest are kept, oldest first gone: the earlier version's backup, then the first two.
    juce::StringArray kept;
    for (const auto& f : refusedFiles())
        kept.add (f.loadFileAsString());
    EXPECT_FALSE (kept.contains (legacy));
    for (int i = 0; i < contents.size(); ++i)
        EXPECT_EQ (kept.contains (contents[i]), i >= contents.size() - keptRefusedFiles) << i;
}
