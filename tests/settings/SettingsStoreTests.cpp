#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace ivra::settings;

namespace
{
juce::File scratchHome()
{
    return juce::File (juce::CharPointer_UTF8 (std::getenv ("HOME")));
}

juce::File settingsFile()
{
    return settingsFolder().getChildFile ("settings.xml");
}

// Releases the store the way JUCE's shutdown does, optionally puts a file on disk, and lets the
// next getSettings() read it afresh.
juce::PropertiesFile* freshStore (const juce::String* fileContent = nullptr)
{
    juce::DeletedAtShutdown::deleteAll();
    settingsFolder().deleteRecursively();
    if (fileContent != nullptr)
    {
        settingsFolder().createDirectory();
        settingsFile().replaceWithText (*fileContent);
    }
    return getSettings();
}

std::unique_ptr<juce::XmlElement> fileValue (const juce::String& key)
{
    auto xml = juce::parseXML (settingsFile());
    if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
        return nullptr;
    for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
        if (e->getStringAttribute ("name") == key)
            return std::make_unique<juce::XmlElement> (*e);
    return nullptr;
}
} // namespace

TEST (SettingsStore, LivesInTheUsersConfigurationFolder)
{
    EXPECT_EQ (settingsFolder(), scratchHome().getChildFile (".config").getChildFile ("Ivra DSP").getChildFile ("KROB"));

    const auto options = settingsOptions();
    EXPECT_EQ (options.applicationName, "settings");
    EXPECT_EQ (options.filenameSuffix, ".xml");
    EXPECT_EQ (options.millisecondsBeforeSaving, 0);
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
}

TEST (SettingsStore, FirstUseWithoutAFileGivesDefaultsAndTheFirstWriteCreatesIt)
{
    auto* store = freshStore();
    ASSERT_NE (store, nullptr);
    EXPECT_EQ (store, getSettings());
    EXPECT_FALSE (settingsFolder().exists());

    EXPECT_TRUE (store->getBoolValue ("tooltips", true));
    EXPECT_FALSE (store->getBoolValue ("showHiddenPresets", false));
    EXPECT_FALSE (store->containsKey ("quickStartSeen"));
    EXPECT_EQ (store->getValue ("lastUpdateCheck", "0"), "0");
    EXPECT_TRUE (readSettingsList ("favourites").isEmpty());
    EXPECT_FALSE (settingsFile().exists()) << "reading must not create anything";

    // No explicit save: the store itself writes at once.
    store->setValue ("tooltips", false);
    ASSERT_TRUE (settingsFile().existsAsFile());
    auto value = fileValue ("tooltips");
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->getStringAttribute ("val"), "0");

    writeSettingsList ("favourites", { "F:Room Smash", "U:Kit" });
    value = fileValue ("favourites");
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->getStringAttribute ("val"), "F:Room Smash\nU:Kit");
}

TEST (SettingsStore, SettingTheValueAlreadyHeldWritesNothing)
{
    auto* store = freshStore();
    store->setValue ("presetKeepOpen", true);
    writeSettingsList ("hiddenPresets", { "Room Far" });
    ASSERT_TRUE (settingsFile().deleteFile());

    store->setValue ("presetKeepOpen", true);
    writeSettingsList ("hiddenPresets", { "Room Far" });
    EXPECT_FALSE (settingsFile().exists());

    store->setValue ("presetKeepOpen", false);
    EXPECT_TRUE (settingsFile().exists());
}

TEST (SettingsStore, ListsSplitAtEveryLineEndAndDropBlankLines)
{
    struct Case
    {
        const char* stored;
        juce::StringArray expected;
    };
    const Case cases[] = {
        { "A\r\n\nB\n  ", { "A", "B" } },
        { "A\rB\r\n\r\nC", { "A", "B", "C" } },
        { " A \n\tB", { " A ", "\tB" } }, // entries are not trimmed
        { "A\nA\nB", { "A", "A", "B" } },  // order and duplicates stay
        { "", {} },
        { "\n\r\n \n", {} },
    };

    auto* store = freshStore();
    for (const auto& c : cases)
    {
        store->setValue ("recentPresets", juce::String (c.stored));
        EXPECT_EQ (readSettingsList ("recentPresets"), c.expected) << juce::String (c.stored).quoted().toStdString();
    }

    writeSettingsList ("recentPresets", {});
    EXPECT_TRUE (store->containsKey ("recentPresets"));
    EXPECT_TRUE (readSettingsList ("recentPresets").isEmpty());
    ASSERT_NE (fileValue ("recentPresets"), nullptr);
}

TEST (SettingsStore, BoolsAreNumbersWhenRead)
{
    struct Case
    {
        const char* stored;
        bool expected;
    };
    const Case cases[] = { { "1", true }, { "0", false }, { "2", true }, { "-1", true },
                           { "true", false }, { "", false }, { "yes", false } };

    auto* store = freshStore();
    for (const auto& c : cases)
    {
        store->setValue ("tooltips", juce::String (c.stored));
        EXPECT_EQ (store->getBoolValue ("tooltips", ! c.expected), c.expected) << c.stored;
    }

    store->setValue ("checkForUpdates", true);
    EXPECT_EQ (fileValue ("checkForUpdates")->getStringAttribute ("val"), "1");
    store->setValue ("checkForUpdates", false);
    EXPECT_EQ (fileValue ("checkForUpdates")->getStringAttribute ("val"), "0");

    // Keys are case-sensitive.
    EXPECT_TRUE (store->getBoolValue ("CheckForUpdates", true));
}

TEST (SettingsStore, AnUnreadableFileGivesDefaultsAndTheNextWriteRepairsIt)
{
    const juce::String contents[] = {
        "",
        "\x01\x02 not xml at all \xff",
        "tooltips=0\nfavourites=F:Room Smash\n",
        "<?xml version=\"1.0\"?>\n<SOMETHING><VALUE name=\"tooltips\" val=\"0\"/></SOMETHING>",
        "<PROPERTIES><VALUE name=\"tooltips\" val=\"0\"/>",
    };

    for (const auto& content : contents)
    {
        SCOPED_TRACE (content.quoted().toStdString());
        auto* store = freshStore (&content);
        EXPECT_TRUE (store->getBoolValue ("tooltips", true));
        EXPECT_TRUE (readSettingsList ("favourites").isEmpty());

        store->setValue ("presetKeepOpen", true);
        auto value = fileValue ("presetKeepOpen");
        ASSERT_NE (value, nullptr) << "the file was not rewritten as a properties file";
        EXPECT_EQ (value->getStringAttribute ("val"), "1");
    }
}

TEST (SettingsStore, AFolderThatCannotBeCreatedFailsQuietlyAndIsRetried)
{
    auto* store = freshStore();
    // A plain file where the folder belongs: no save can succeed, even for root.
    ASSERT_TRUE (settingsFolder().getParentDirectory().createDirectory());
    ASSERT_TRUE (settingsFolder().replaceWithText ("in the way"));

    store->setValue ("tooltips", false);
    writeSettingsList ("favourites", { "F:Room Far" });
    EXPECT_FALSE (store->getBoolValue ("tooltips", true));
    EXPECT_EQ (readSettingsList ("favourites"), juce::StringArray ("F:Room Far"));
    EXPECT_TRUE (store->needsToBeSaved());

    ASSERT_TRUE (settingsFolder().deleteFile());
    store->setValue ("presetKeepOpen", true);
    EXPECT_FALSE (store->needsToBeSaved());
    ASSERT_NE (fileValue ("tooltips"), nullptr);
    EXPECT_EQ (fileValue ("tooltips")->getStringAttribute ("val"), "0");
    ASSERT_NE (fileValue ("favourites"), nullptr);
}

TEST (SettingsStore, AfterShutdownTheNextUseReadsTheFileAgain)
{
    auto* store = freshStore();
    store->setValue ("quickStartSeen", true);

    juce::DeletedAtShutdown::deleteAll();

    // Another process changed the file meanwhile.
    auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);
    auto* extra = xml->createNewChildElement ("VALUE");
    extra->setAttribute ("name", "lastUpdateCheck");
    extra->setAttribute ("val", "1700000000000");
    ASSERT_TRUE (xml->writeTo (settingsFile()));

    auto* again = getSettings();
    EXPECT_TRUE (again->getBoolValue ("quickStartSeen", false));
    EXPECT_EQ (again->getValue ("lastUpdateCheck", "0"), "1700000000000");
}

TEST (SettingsStore, MessageThreadAndWorkerWriteSideBySide)
{
    auto* store = freshStore();
    constexpr int rounds = 200;
    std::atomic<bool> workerDone { false };

    std::thread worker ([&]
    {
        for (int i = 1; i <= rounds; ++i)
        {
            auto* s = getSettings();
            const juce::ScopedLock sl (s->getLock());
            s->setValue ("lastUpdateCheck", juce::String (i));
            s->saveIfNeeded();
            (void) s->getValue ("updateUrl", {});
        }
        workerDone = true;
    });

    for (int i = 1; i <= rounds; ++i)
        writeSettingsList ("recentPresets", { "F:Room Smash", "U:Take " + juce::String (i) });

    worker.join();
    ASSERT_TRUE (workerDone);
    EXPECT_EQ (store->getValue ("lastUpdateCheck", {}), juce::String (rounds));
    ASSERT_NE (fileValue ("lastUpdateCheck"), nullptr);
    EXPECT_EQ (fileValue ("lastUpdateCheck")->getStringAttribute ("val"), juce::String (rounds));
    ASSERT_NE (fileValue ("recentPresets"), nullptr);
    EXPECT_EQ (fileValue ("recentPresets")->getStringAttribute ("val"), "F:Room Smash\nU:Take " + juce::String (rounds));
}
