/*
 * Exercises the settings store against a real settings file under the test run's home folder,
 * covering where it lives, defaults, writes that reach disk at once, symbolic links, parsing of
 * lists and bools, refused and unreadable files, failed writes, other processes, threads and
 * leftover temporary files. Nearly every test starts from freshStore, which releases the store
 * through DeletedAtShutdown::deleteAll and deletes the settings folder, so the next getSettings
 * builds a new store from whatever is then on disk. Assertions about the disk go through
 * fileValue, which parses the file directly rather than asking the store, so they see only what a
 * write actually put there.
 */
#include "settings/Settings.h"
#include "readers/BoundedFile.h"
#include "settings/SettingsDocument.h"
#include "settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <type_traits>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace ivra::settings;
using krobtest::editSettingsFileAsAnotherProcess;
using krobtest::storeWholeList;
using settingstest::freshStore;
using settingstest::refusedFiles;
using settingstest::settingsFile;

namespace
{
// Every settings path derives from HOME, so the test run's HOME decides which folder all these
// tests create and delete.
juce::File scratchHome()
{
    return juce::File (juce::CharPointer_UTF8 (std::getenv ("HOME")));
}

// The bytes of a literal that holds NULs.
template <size_t n>
std::string bytes (const char (&literal)[n])
{
    // n counts the literal's terminating NUL, so n - 1 drops it; the explicit length keeps
    // embedded NULs that a plain const char* constructor would stop at. For example, bytes
    // ("a\0b") has n = 4 and gives the three bytes a, NUL, b.
    return std::string (literal, n - 1);
}

// Reads the file on disk, not the store, and returns the first VALUE child whose name matches key.
// It returns null when the file is missing or unparsable, when its root is not PROPERTIES, or when
// no child has that name.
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
    // The folder is HOME/.config/Ivra DSP/KROB, and the options below give "settings" + ".xml",
    // matching the settings.xml that settingsFile builds.
    EXPECT_EQ (settingsFolder(), scratchHome().getChildFile (".config").getChildFile ("Ivra DSP").getChildFile ("KROB"));

    const auto options = settingsOptions();
    EXPECT_EQ (options.applicationName, "settings");
    EXPECT_EQ (options.filenameSuffix, ".xml");
    EXPECT_EQ (options.millisecondsBeforeSaving, 0);
    // Key names are case-sensitive, which BoolsAreNumbersWhenRead checks from the reading side.
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
}

TEST (SettingsStore, FirstUseWithoutAFileGivesDefaultsAndTheFirstWriteCreatesIt)
{
    auto* store = freshStore();
    ASSERT_NE (store, nullptr);
    EXPECT_EQ (store, getSettings());
    // freshStore deleted the folder, and creating the store must not bring it back.
    EXPECT_FALSE (settingsFolder().exists());

    // With no file, each read returns the default passed as its second argument.
    EXPECT_TRUE (store->getBoolValue ("tooltips", true));
    EXPECT_FALSE (store->getBoolValue ("showHiddenPresets", false));
    EXPECT_FALSE (store->containsKey ("quickStartSeen"));
    EXPECT_EQ (store->getValue ("lastUpdateCheck", "0"), "0");
    EXPECT_TRUE (readSettingsList ("favourites").isEmpty());
    EXPECT_FALSE (settingsFile().exists()) << "reading must not create anything";

    // Every write reaches the disk at once.
    ASSERT_EQ (storeSetting ("tooltips", false), WriteProblem::none);
    ASSERT_TRUE (settingsFile().existsAsFile());
    auto value = fileValue ("tooltips");
    ASSERT_NE (value, nullptr);
    // A bool is stored as the number "0" or "1".
    EXPECT_EQ (value->getStringAttribute ("val"), "0");

    ASSERT_EQ (storeWholeList ("favourites", { "F:Room Smash", "U:Kit" }), WriteProblem::none);
    value = fileValue ("favourites");
    ASSERT_NE (value, nullptr);
    // A list is stored as one val attribute with its entries joined by "\n".
    EXPECT_EQ (value->getStringAttribute ("val"), "F:Room Smash\nU:Kit");
}

TEST (SettingsStore, SettingTheValueAlreadyHeldWritesNothing)
{
    freshStore();
    ASSERT_EQ (storeSetting ("presetKeepOpen", true), WriteProblem::none);
    ASSERT_EQ (storeWholeList ("hiddenPresets", { "Room Far" }), WriteProblem::none);
    // Every write puts a new file in place, so the file's identity tells whether one happened.
    const auto written = ivra::readers::stampOf (settingsFile());
    ASSERT_TRUE (written.has_value());

    EXPECT_EQ (storeSetting ("presetKeepOpen", true), WriteProblem::none);
    EXPECT_EQ (storeWholeList ("hiddenPresets", { "Room Far" }), WriteProblem::none);
    EXPECT_EQ (changeSettingsList ("hiddenPresets", [] (juce::StringArray& list) { list.addIfNotAlreadyThere ("Room Far"); }),
               WriteProblem::none);
    // A list that does not exist, changed by a lambda that does nothing, must neither write nor
    // create the key, as checked two lines below.
    EXPECT_EQ (changeSettingsList ("favourites", [] (juce::StringArray&) {}), WriteProblem::none) << "an unchanged list adds no key";
    // An unchanged stamp shows that none of the four calls since the first writes replaced the
    // file.
    EXPECT_EQ (ivra::readers::stampOf (settingsFile()), written);
    EXPECT_FALSE (getSettings()->containsKey ("favourites"));

    EXPECT_EQ (storeSetting ("presetKeepOpen", false), WriteProblem::none);
    // A real change does alter the stamp, so the earlier equality is evidence rather than a stamp
    // that never moves.
    EXPECT_NE (ivra::readers::stampOf (settingsFile()), written);
}

// A settings file kept in a dotfiles folder through a link keeps the link, and every write
// reaches the file it leads to; the link used to be replaced by a file at the first write.
TEST (SettingsStore, ALinkToTheSettingsFileStaysALink)
{
    freshStore();
    const auto dotfiles = scratchHome().getChildFile ("dotfiles");
    dotfiles.deleteRecursively();
    ASSERT_TRUE (dotfiles.createDirectory());
    const auto kept = dotfiles.getChildFile ("settings.xml");
    ASSERT_TRUE (kept.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"tooltips\" val=\"0\"/>\n</PROPERTIES>\n"));
    ASSERT_TRUE (settingsFolder().createDirectory());
    // The second argument lets the link overwrite anything at settingsFile, so settings.xml
    // becomes a link to the kept file.
    ASSERT_TRUE (kept.createSymbolicLink (settingsFile(), true));
    // The store reads through the link, so tooltips comes back false from the kept file.
    EXPECT_FALSE (getSettings()->getBoolValue ("tooltips", true));

    ASSERT_EQ (storeSetting ("presetKeepOpen", true), WriteProblem::none);
    ASSERT_EQ (storeWholeList ("favourites", { "U:Kit" }), WriteProblem::none);

    EXPECT_TRUE (settingsFile().isSymbolicLink());
    EXPECT_EQ (settingsFile().getLinkedTarget(), kept);
    const auto written = juce::parseXML (kept);
    ASSERT_NE (written, nullptr);
    juce::StringArray names;
    for (auto* e : written->getChildWithTagNameIterator ("VALUE"))
        names.add (e->getStringAttribute ("name") + "=" + e->getStringAttribute ("val"));
    // The key that was already in the file keeps its place, and new keys follow in the order they
    // were written.
    EXPECT_EQ (names, juce::StringArray ({ "tooltips=0", "presetKeepOpen=1", "favourites=U:Kit" }));
    // Only settings.xml may remain in the link's target folder, so no temporary file from either
    // write is left there.
    EXPECT_EQ (dotfiles.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "no temporary file is left";

    // The store is released before the folder goes, so no later test starts with a store holding
    // this file's values.
    freshStore();
    dotfiles.deleteRecursively();
}

TEST (SettingsStore, ListsSplitAtEveryLineEndAndDropBlankLines)
{
    struct Case
    {
        const char* stored;
        juce::StringArray expected;
    };
    // A "\r", "\n" or "\r\n" each ends an entry, and a line holding only whitespace is dropped.
    // For example, "A\r\n\nB\n  " splits into "A", "", "B" and "  ", and keeps only "A" and "B".
    const Case cases[] = {
        { "A\r\n\nB\n  ", { "A", "B" } },
        { "A\rB\r\n\r\nC", { "A", "B", "C" } },
        { " A \n\tB", { " A ", "\tB" } }, // entries are not trimmed
        { "A\nA\nB", { "A", "A", "B" } },  // order and duplicates stay
        { "", {} },
        { "\n\r\n \n", {} },
    };

    freshStore();
    for (const auto& c : cases)
    {
        // Each stored value goes in as a change made by another process, so each read must take in
        // the file's new contents.
        ASSERT_TRUE (editSettingsFileAsAnotherProcess ([&c] (juce::StringPairArray& values) { values.set ("recentPresets", c.stored); }));
        // The failure message shows the stored text quoted, since several cases hold line breaks
        // or only whitespace.
        EXPECT_EQ (readSettingsList ("recentPresets"), c.expected) << juce::String (c.stored).quoted().toStdString();
    }

    // Emptying a list keeps its key, with an empty value.
    ASSERT_EQ (changeSettingsList ("recentPresets", [] (juce::StringArray& list) { list.add ("F:Room Far"); }), WriteProblem::none);
    // Clearing a list that has an entry is a real change, so it writes; the key then stays with an
    // empty val rather than being removed.
    ASSERT_EQ (changeSettingsList ("recentPresets", [] (juce::StringArray& list) { list.clear(); }), WriteProblem::none);
    EXPECT_TRUE (getSettings()->containsKey ("recentPresets"));
    EXPECT_TRUE (readSettingsList ("recentPresets").isEmpty());
    ASSERT_NE (fileValue ("recentPresets"), nullptr);
    EXPECT_EQ (fileValue ("recentPresets")->getStringAttribute ("val"), "");
}

TEST (SettingsStore, BoolsAreNumbersWhenRead)
{
    struct Case
    {
        const char* stored;
        bool expected;
    };
    // Any nonzero integer reads as true and non-numeric text as false. For example, "-1" gives
    // true while "true" and "yes" give false.
    const Case cases[] = { { "1", true }, { "0", false }, { "2", true }, { "-1", true },
                           { "true", false }, { "", false }, { "yes", false } };

    auto* store = freshStore();
    for (const auto& c : cases)
    {
        ASSERT_TRUE (editSettingsFileAsAnotherProcess ([&c] (juce::StringPairArray& values) { values.set ("tooltips", c.stored); }));
        // The default passed is the opposite of the expected result, so a read that fell back to
        // the default would fail the check.
        EXPECT_EQ (store->getBoolValue ("tooltips", ! c.expected), c.expected) << c.stored;
    }

    ASSERT_EQ (storeSetting ("checkForUpdates", true), WriteProblem::none);
    // Writes store "1" and "0", whatever text was read before.
    EXPECT_EQ (fileValue ("checkForUpdates")->getStringAttribute ("val"), "1");
    ASSERT_EQ (storeSetting ("checkForUpdates", false), WriteProblem::none);
    EXPECT_EQ (fileValue ("checkForUpdates")->getStringAttribute ("val"), "0");

    // Keys are case-sensitive.
    EXPECT_TRUE (store->getBoolValue ("CheckForUpdates", true));
}

TEST (SettingsStore, AnUnreadableFileGivesDefaultsAndTheNextWriteRepairsIt)
{
    // The contents are empty, binary with a 0xff byte, key=value lines, XML with the wrong root
    // element, and an unclosed PROPERTIES element.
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
        // freshStore puts this content on disk before the store is created.
        auto* store = freshStore (&content);
        EXPECT_TRUE (store->getBoolValue ("tooltips", true));
        EXPECT_TRUE (readSettingsList ("favourites").isEmpty());

        EXPECT_EQ (storeSetting ("presetKeepOpen", true), WriteProblem::none);
        auto value = fileValue ("presetKeepOpen");
        // After the write, the file must parse as a PROPERTIES document holding the new key.
        ASSERT_NE (value, nullptr) << "the file was not rewritten as a properties file";
        EXPECT_EQ (value->getStringAttribute ("val"), "1");
    }
}

// The store reads its file with the hardened reader; earlier versions, which share the file, read
// it with JUCE's store. Both must find the same keys and values.
TEST (SettingsStore, AnAcceptedFileLoadsAsTheHardenedReaderReadIt)
{
    juce::XmlElement written ("PROPERTIES");
    // These values need escaping or care: quotes, ampersand, angle brackets and a newline; two-
    // and four-byte UTF-8; an empty value; surrounding spaces; and control character 1 with a tab.
    const juce::String values[] = { "F:Room Smash\nU:Kit \"A\" & <B>", juce::String::fromUTF8 ("caf\xc3\xa9 \xf0\x9f\x98\x80"), "", " 1 ",
                                    juce::String::charToString (1) + "\t" };
    for (int i = 0; i < (int) std::size (values); ++i)
    {
        auto* e = written.createNewChildElement ("VALUE");
        e->setAttribute ("name", "key" + juce::String (i));
        e->setAttribute ("val", values[i]);
    }
    // The second document adds a byte order mark, a declaration, a comment, lowercase tags, a
    // repeated name, an empty name, a VALUE without val, a foreign element, stray text and CDATA.
    const std::string contents[] = {
        written.toString().toStdString(),
        "\xef\xbb\xbf<?xml version=\"1.0\"?>\n<!-- note -->\n<properties>\n  <value name=\"a\" val=\"1\"/>\n"
        "  <VALUE name=\"a\" val=\"2\"/>\n  <VALUE name=\"\" val=\"x\"/>\n  <VALUE name=\"b\"/>\n  <OTHER name=\"c\" val=\"3\"/>\n"
        "  text <![CDATA[<x>]]>\n</properties>\n",
    };
    for (const auto& content : contents)
    {
        const auto read = readSettingsDocument (content.data(), content.size());
        ASSERT_TRUE (read.has_value()) << content;
        // Each document must yield at least two keys, so the comparisons below cannot pass on two
        // empty results.
        EXPECT_GE (read->size(), 2);

        // Each round releases the store and writes the raw bytes, so getSettings parses exactly
        // this content.
        juce::DeletedAtShutdown::deleteAll();
        settingsFolder().deleteRecursively();
        ASSERT_TRUE (settingsFolder().createDirectory());
        ASSERT_TRUE (settingsFile().replaceWithData (content.data(), content.size()));
        // The store, a plain JUCE PropertiesFile opened with the same options, and
        // readSettingsDocument must all produce the same map.
        EXPECT_EQ (getSettings()->getAllProperties(), *read) << content;
        EXPECT_EQ (juce::PropertiesFile (settingsFile(), settingsOptions()).getAllProperties(), *read) << content;
    }
}

// Files that crashed, hung or flooded JUCE's store when it read them, and their neighbours. Each
// is moved aside untouched, the store starts with its defaults, and its first write makes a
// fresh file where the old one was.
TEST (SettingsStore, AHostileFileIsSetAsideAndTheStoreStartsEmpty)
{
    // text and link return makers that the case table calls on settingsFile: one writes the given
    // bytes, the other creates a symbolic link to target.
    auto text = [] (std::string content) { return [content] (const juce::File& f) { return f.replaceWithData (content.data(), content.size()); }; };
    auto link = [] (const char* target) { return [target] (const juce::File& f) { return ::symlink (target, f.getFullPathName().toRawUTF8()) == 0; }; };
    auto manyValues = [] (int count)
    {
        std::string s = "<PROPERTIES>";
        for (int i = 0; i < count; ++i)
            s += "<VALUE name=\"k" + std::to_string (i) + "\" val=\"1\"/>";
        return s + "</PROPERTIES>";
    };
    // It builds 100,000 opening VALUE tags with no closing tags at all.
    auto nested = []
    {
        std::string s = "<PROPERTIES>";
        for (int i = 0; i < 100000; ++i)
            s += "<VALUE>";
        return s;
    };
    // JUCE's binary form, gzipped: one key whose value is 64 MB of the same letter.
    auto compressedBomb = []
    {
        juce::MemoryOutputStream out;
        out.writeInt (juce::ByteOrder::makeInt ('C', 'P', 'R', 'P'));
        {
            // The inner scope destroys zipped before out's bytes are copied below, so the gzip
            // data is finished and flushed into out.
            juce::GZIPCompressorOutputStream zipped (out, 9);
            zipped.writeInt (1);
            zipped.writeString ("tooltips");
            // A chunk is 1 << 20 = 1,048,576 bytes, and 64 of them give 67,108,864 bytes for the
            // value.
            const std::string chunk (1 << 20, 'a');
            for (int i = 0; i < 64; ++i)
                zipped.write (chunk.data(), chunk.size());
            zipped.writeByte (0);
        }
        return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
    };

    struct Case
    {
        const char* what;
        std::function<bool (const juce::File&)> make;
    };
    // Each case makes one kind of entry at the settings path and names it for SCOPED_TRACE.
    const Case cases[] = {
        { "entity expanding into a reference",
          text ("<?xml version=\"1.0\"?><!DOCTYPE PROPERTIES [<!ENTITY a \"&xa;\">]><PROPERTIES><VALUE name=\"tooltips\" val=\"&a;\"/></PROPERTIES>") },
        { "100,000 nested elements", text (nested()) },
        { "NUL inside a character reference", text (bytes ("<PROPERTIES><VALUE name=\"tooltips\" val=\"&#x41\0\xff\xff\"/></PROPERTIES>")) },
        { "a line JUCE's next save would parse",
          text ("<PROPERTIES><VALUE name=\"favourites\" val=\"U:Kit&#10; &lt;!DOCTYPE a [&lt;!ENTITY b &quot;&amp;xb;&quot;&gt;]&gt;&lt;a&gt;&amp;b;&lt;/a&gt;\"/></PROPERTIES>") },
        { "a value kept as XML", text ("<PROPERTIES><VALUE name=\"updateUrl\"><a b=\"c\"/></VALUE></PROPERTIES>") },
        { "an instruction followed by text inside the root",
          text ("<PROPERTIES><?pi?>x<VALUE name=\"tooltips\" val=\"0\"/></PROPERTIES>") },
        { "40,000 keys", text (manyValues (40000)) },
        { "over the reader's cap", text ("<PROPERTIES><VALUE name=\"updateUrl\" val=\"" + std::string (maxSettingsFileBytes, 'x') + "\"/></PROPERTIES>") },
        { "JUCE's binary form", text (bytes ("PROP\1\0\0\0tooltips\0" "0")) },
        { "JUCE's binary form, gzipped", text (compressedBomb()) },
        { "UTF-16", text (bytes ("\xff\xfe<\0P\0R\0O\0P\0E\0R\0T\0I\0E\0S\0/\0>\0")) },
        { "a link to a device", link ("/dev/zero") },
        { "a pipe", [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; } },
        { "a folder", [] (const juce::File& f) { return f.createDirectory().wasOk(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::DeletedAtShutdown::deleteAll();
        settingsFolder().deleteRecursively();
        ASSERT_TRUE (settingsFolder().createDirectory());
        ASSERT_TRUE (c.make (settingsFile()));
        // lstat records the entry itself, not a link's target, so its inode can identify what gets
        // moved aside.
        struct stat before {};
        ASSERT_EQ (::lstat (settingsFile().getFullPathName().toRawUTF8(), &before), 0);

        auto* store = getSettings();
        // Nothing from a refused entry may load, so the store is empty and reads fall back to
        // their defaults.
        EXPECT_TRUE (store->getAllProperties().size() == 0);
        EXPECT_TRUE (store->getBoolValue ("tooltips", true));

        const auto aside = refusedFiles();
        // Exactly one refused entry must exist, and the matching inode shows it was renamed aside
        // rather than copied or rewritten.
        ASSERT_EQ (aside.size(), 1) << "the refused file is kept aside";
        struct stat moved {};
        ASSERT_EQ (::lstat (aside[0].getFullPathName().toRawUTF8(), &moved), 0);
        EXPECT_EQ (moved.st_ino, before.st_ino);

        // With the entry moved aside, the path is free and the first write creates a new settings
        // file.
        EXPECT_EQ (storeSetting ("presetKeepOpen", true), WriteProblem::none);
        ASSERT_NE (fileValue ("presetKeepOpen"), nullptr) << "the first write makes a fresh file";
        EXPECT_EQ (fileValue ("presetKeepOpen")->getStringAttribute ("val"), "1");
    }
    // Releasing the store and removing the folder leave no refused entries behind for later tests.
    juce::DeletedAtShutdown::deleteAll();
    settingsFolder().deleteRecursively();
}

// A change a person made that the file cannot take is undone and reported, so that nothing shows
// a setting that is gone after a restart; a record nobody asked for waits for the next write.
TEST (SettingsStore, AWriteThatFailsIsReportedAndUndoneOrKeptForTheNextWrite)
{
    auto* store = freshStore();
    ASSERT_EQ (storeSetting ("tooltips", true), WriteProblem::none);
    ASSERT_EQ (storeWholeList ("favourites", { "F:Room Far" }), WriteProblem::none);
    ASSERT_TRUE (settingsFolder().deleteRecursively());
    // A plain file where the folder belongs: no write can succeed, even for root.
    ASSERT_TRUE (settingsFolder().replaceWithText ("in the way"));

    // The three writes the caller waits for report failed while the plain file blocks the folder.
    EXPECT_EQ (storeSetting ("tooltips", false), WriteProblem::failed);
    EXPECT_EQ (storeSetting ("presetKeepOpen", true), WriteProblem::failed);
    EXPECT_EQ (changeSettingsList ("favourites", [] (juce::StringArray& list) { list.add ("U:Kit"); }), WriteProblem::failed);
    // keepForNextWrite returns none at once rather than waiting, even though this write also
    // cannot succeed.
    EXPECT_EQ (storeSetting ("lastUpdateCheck", "1700000000000", IfNotWritten::keepForNextWrite), WriteProblem::none) << "not waited for";
    // The background attempt must finish before the in-memory state is checked.
    waitForSettingsWrites();

    // The three failed changes are rolled back in memory, while the kept record still holds its
    // new value.
    EXPECT_TRUE (store->getBoolValue ("tooltips", false)) << "undone";
    EXPECT_FALSE (store->containsKey ("presetKeepOpen")) << "undone";
    EXPECT_EQ (readSettingsList ("favourites"), juce::StringArray ("F:Room Far")) << "undone";
    EXPECT_EQ (store->getValue ("lastUpdateCheck"), "1700000000000") << "kept for the next write";

    // Once the blocking file is gone, the next write succeeds and carries the kept lastUpdateCheck
    // to disk with it.
    ASSERT_TRUE (settingsFolder().deleteFile());
    EXPECT_EQ (storeSetting ("presetKeepOpen", true), WriteProblem::none);
    ASSERT_NE (fileValue ("lastUpdateCheck"), nullptr);
    EXPECT_EQ (fileValue ("lastUpdateCheck")->getStringAttribute ("val"), "1700000000000");
    EXPECT_EQ (fileValue ("presetKeepOpen")->getStringAttribute ("val"), "1");

    // When no later write comes, the record goes to disk as the store is let go.
    ASSERT_TRUE (settingsFolder().deleteRecursively());
    ASSERT_TRUE (settingsFolder().replaceWithText ("in the way"));
    EXPECT_EQ (storeSetting ("lastUpdateCheck", "1800000000000", IfNotWritten::keepForNextWrite), WriteProblem::none);
    waitForSettingsWrites();
    ASSERT_TRUE (settingsFolder().deleteFile());
    // Releasing the store is the only thing that can write the pending record here, since no other
    // write follows.
    juce::DeletedAtShutdown::deleteAll();
    ASSERT_NE (fileValue ("lastUpdateCheck"), nullptr);
    EXPECT_EQ (fileValue ("lastUpdateCheck")->getStringAttribute ("val"), "1800000000000");
}

TEST (SettingsStore, AfterShutdownTheNextUseReadsTheFileAgain)
{
    freshStore();
    ASSERT_EQ (storeSetting ("quickStartSeen", true), WriteProblem::none);

    // The written file stays on disk after the store is released.
    juce::DeletedAtShutdown::deleteAll();

    // Another process changed the file meanwhile.
    auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);
    auto* extra = xml->createNewChildElement ("VALUE");
    extra->setAttribute ("name", "lastUpdateCheck");
    extra->setAttribute ("val", "1700000000000");
    // This edit goes straight to the file while no store exists.
    ASSERT_TRUE (xml->writeTo (settingsFile()));

    // The new store must see both its own earlier write and the outside edit.
    auto* again = getSettings();
    EXPECT_TRUE (again->getBoolValue ("quickStartSeen", false));
    EXPECT_EQ (again->getValue ("lastUpdateCheck", "0"), "1700000000000");
}

TEST (SettingsStore, MessageThreadAndWorkerWriteSideBySide)
{
    auto* store = freshStore();
    constexpr int rounds = 200;
    std::atomic<bool> workerDone { false };

    // The worker writes records it does not wait for and reads another key, while the main thread
    // writes a list that it does wait for.
    std::thread worker ([&]
    {
        for (int i = 1; i <= rounds; ++i)
        {
            storeSetting ("lastUpdateCheck", juce::String (i), IfNotWritten::keepForNextWrite);
            (void) getSettings()->getValue ("updateUrl", {});
        }
        workerDone = true;
    });

    for (int i = 1; i <= rounds; ++i)
        storeWholeList ("recentPresets", { "F:Room Smash", "U:Take " + juce::String (i) });

    worker.join();
    // workerDone confirms that the worker's loop ran to its end before join returned.
    ASSERT_TRUE (workerDone);
    // The last record, 200, must win both in memory and on disk, so no older record may land after
    // it and no record is lost.
    EXPECT_EQ (store->getValue ("lastUpdateCheck", {}), juce::String (rounds));
    ASSERT_NE (fileValue ("lastUpdateCheck"), nullptr);
    EXPECT_EQ (fileValue ("lastUpdateCheck")->getStringAttribute ("val"), juce::String (rounds));
    ASSERT_NE (fileValue ("recentPresets"), nullptr);
    // The main thread's final list must be on disk unchanged, whatever the worker's records did.
    EXPECT_EQ (fileValue ("recentPresets")->getStringAttribute ("val"), "F:Room Smash\nU:Take " + juce::String (rounds));
}

// A write cut short by a crash or a kill left its temporary file beside the settings file for good
// (earlier versions named theirs "settings_temp<hex>.xml", up to 0.9 MB each). The store removes
// those old enough that no write can still own them when it first reads the folder, and nothing
// else.
TEST (SettingsStore, LeftoversOfWritesCutShortGoWhenTheStoreFirstReads)
{
    // hour is 3600 seconds and young is 5 seconds. Old entries are an hour old, and young ones are
    // recent enough that a write could still own them.
    constexpr std::time_t hour = 3600, young = 5;
    struct Case
    {
        const char* name;
        std::time_t age;
        bool goes;
    };
    // Each case gives a file name, how old its timestamp is made, and whether the first read must
    // remove it.
    const Case cases[] = {
        { ".settings.xml.tmp-00000000000000aa", hour, true },   // this store's own
        { ".settings.xml.tmp-00000000000000bb", young, false }, // a write may still own it
        { "settings_temp3a7f9c01.xml", hour, true },            // an earlier version's
        { "settings_temp1.xml", hour, true },
        { "settings_temp3a7f_2.xml", hour, true },              // JUCE's name where the first was taken
        { "settings_tempffffffff.xml", young, false },
        { "settings_tempXYZ.xml", hour, false },                // not JUCE's naming
        { "settings_temp.xml", hour, false },
        { "settings_temp3a7f.xml.bak", hour, false },
        { "settings_temp3A7F.xml", hour, false },
        { "Settings_temp3a7f.xml", hour, false },
        { ".Kick.krob.tmp-00000000000000cc", hour, false },     // not the settings file's
        { "settings.xml.tmp-00000000000000dd", hour, false },   // not hidden: no name of ours
        { "settings.refused.1-20260101-000000-000.xml", hour, false },
    };

    juce::DeletedAtShutdown::deleteAll();
    settingsFolder().deleteRecursively();
    ASSERT_TRUE (settingsFolder().createDirectory());
    ASSERT_TRUE (settingsFile().replaceWithText ("<PROPERTIES><VALUE name=\"tooltips\" val=\"0\"/></PROPERTIES>"));
    // Sets both access and modification times to now minus seconds.
    auto age = [] (const juce::File& f, std::time_t seconds)
    {
        const auto when = std::time (nullptr) - seconds;
        const utimbuf times { when, when };
        return ::utime (f.getFullPathName().toRawUTF8(), &times) == 0;
    };
    for (const auto& c : cases)
    {
        const auto f = settingsFolder().getChildFile (c.name);
        ASSERT_TRUE (f.replaceWithText ("partial"));
        ASSERT_TRUE (age (f, c.age));
    }
    // Only regular files, never through a link.
    const auto folderInTheWay = settingsFolder().getChildFile ("settings_temp00ff.xml");
    ASSERT_TRUE (folderInTheWay.createDirectory());
    ASSERT_TRUE (age (folderInTheWay, hour));
    ASSERT_EQ (::symlink (settingsFile().getFullPathName().toRawUTF8(),
                          settingsFolder().getChildFile (".settings.xml.tmp-00000000000000ee").getFullPathName().toRawUTF8()),
               0);

    // The first read of the folder triggers the sweep and must still load tooltips from the
    // settings file.
    EXPECT_FALSE (getSettings()->getBoolValue ("tooltips", true));
    for (const auto& c : cases)
        EXPECT_EQ (settingsFolder().getChildFile (c.name).existsAsFile(), ! c.goes) << c.name;
    EXPECT_TRUE (folderInTheWay.isDirectory());
    // Following the link would delete settings.xml, so the link must remain and the settings file
    // must still be there.
    EXPECT_TRUE (settingsFolder().getChildFile (".settings.xml.tmp-00000000000000ee").isSymbolicLink());
    EXPECT_TRUE (settingsFile().existsAsFile());
}

// Two hosts on one settings file: the stars made in the other process did not show in this one's
// browser, not even when it was opened again, until this process wrote something itself.
TEST (SettingsStore, ReadsTakeInWhatAnotherProcessWrote)
{
    auto* store = freshStore();
    ASSERT_EQ (storeSetting ("tooltips", true), WriteProblem::none);
    ASSERT_TRUE (readSettingsList ("favourites").isEmpty());

    juce::ChildProcess other;
    // The helper program adds three favourites, "U:Other-0" to "U:Other-2", to the shared file, as
    // the next checks expect.
    ASSERT_TRUE (other.start (juce::StringArray { KROB_SETTINGS_WRITER, "add", "U:Other-", "3" }));
    // The output is read before waiting so that it can be shown if the exit code is wrong.
    const auto said = other.readAllProcessOutput();
    // The wait is 30000 ms, so a helper that hangs fails the test instead of blocking it.
    ASSERT_TRUE (other.waitForProcessToFinish (30000));
    ASSERT_EQ (other.getExitCode(), 0u) << said;
    EXPECT_EQ (readSettingsList ("favourites"), juce::StringArray ({ "U:Other-0", "U:Other-1", "U:Other-2" }));

    ASSERT_TRUE (editSettingsFileAsAnotherProcess ([] (juce::StringPairArray& values) { values.set ("tooltips", "0"); }));
    // The store must notice the outside edit on this read, with no write of its own first.
    EXPECT_FALSE (store->getBoolValue ("tooltips", true));
    EXPECT_EQ (store->getValue ("tooltips"), "0");
    EXPECT_EQ (store->getAllProperties()["favourites"], "U:Other-0\nU:Other-1\nU:Other-2");

    // A file the reader refuses is not read again at every look, and is set aside only by a write,
    // under the lock between processes; the store keeps what it held meanwhile.
    ASSERT_TRUE (settingsFile().replaceWithText ("<PROPERTIES><!DOCTYPE x><VALUE name=\"tooltips\" val=\"1\"/></PROPERTIES>"));
    // The refused file is not loaded, so tooltips stays false and the three favourites stay as
    // they were.
    EXPECT_FALSE (store->getBoolValue ("tooltips", true));
    EXPECT_EQ (readSettingsList ("favourites").size(), 3);
    // Reading alone never moves the file aside.
    EXPECT_TRUE (refusedFiles().isEmpty());
    // This write sets the refused file aside and writes a new file that keeps the favourites the
    // store held.
    ASSERT_EQ (storeSetting ("presetKeepOpen", true), WriteProblem::none);
    EXPECT_EQ (refusedFiles().size(), 1);
    ASSERT_NE (fileValue ("favourites"), nullptr);
    EXPECT_EQ (fileValue ("favourites")->getStringAttribute ("val"), "U:Other-0\nU:Other-1\nU:Other-2");
}

namespace
{
// The partial specialization is chosen only when calling setValue (StringRef, var) on a T& is
// well-formed, and this yields true_type.
template <typename T, typename = void>
struct CanChangeAValue : std::false_type {};
template <typename T>
struct CanChangeAValue<T, std::void_t<decltype (std::declval<T&>().setValue (juce::StringRef(), juce::var()))>> : std::true_type {};
// The same check, for a removeValue (StringRef) call.
template <typename T, typename = void>
struct CanTakeAValueAway : std::false_type {};
template <typename T>
struct CanTakeAValueAway<T, std::void_t<decltype (std::declval<T&>().removeValue (juce::StringRef()))>> : std::true_type {};
} // namespace

// getSettings handed out JUCE's store, whose setValue changed a value that no write took to disk:
// the loss the writers were made to stop, one call away from any layer.
TEST (SettingsStore, OtherLayersReadThroughAViewThatCannotChangeAValue)
{
    using View = std::remove_pointer_t<decltype (getSettings())>;
    // View is what getSettings points to, so any layer that has it can neither set nor remove a
    // value, and it is not a PropertySet either.
    EXPECT_FALSE (CanChangeAValue<View>::value);
    EXPECT_FALSE (CanTakeAValueAway<View>::value);
    EXPECT_FALSE ((std::is_base_of_v<juce::PropertySet, std::remove_const_t<View>>));
}
