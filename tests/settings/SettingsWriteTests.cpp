// How the store's writes meet the world: other processes writing the same file, threads of one
// process changing one list, files the reader refuses, a file system that fills up, and the bound
// on what the store writes.
#include "readers/BoundedFile.h"
#include "settings/SetAside.h"
#include "settings/Settings.h"
#include "settings/SettingsDocument.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace ivra::settings;
using krobtest::storeWholeList;
using settingstest::freshStore;
using settingstest::refusedFiles;

namespace
{
// The store another process sees: a fresh one on the same file.
juce::StringPairArray valuesOnDisk()
{
    const auto content = ivra::readers::readRegularFile (settingstest::settingsFile(), maxSettingsFileBytes);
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
    ASSERT_TRUE (settingsFolder().createDirectory());
    ASSERT_TRUE (doc.writeTo (settingstest::settingsFile()));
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
    ASSERT_EQ (storeSetting ("tooltips", false), WriteProblem::none);
    ASSERT_EQ (storeWholeList ("favourites", { "F:Room Far" }), WriteProblem::none);

    auto theirs = valuesOnDisk();
    theirs.set ("favourites", "F:Room Far\nU:Theirs");
    theirs.set ("presetKeepOpen", "1");
    writeAsAnotherProcess (theirs);

    ASSERT_EQ (changeSettingsList ("favourites", [] (juce::StringArray& list) { list.add ("U:Mine"); }), WriteProblem::none);
    auto onDisk = valuesOnDisk();
    EXPECT_EQ (onDisk["favourites"], "F:Room Far\nU:Theirs\nU:Mine");
    EXPECT_EQ (onDisk["presetKeepOpen"], "1");
    EXPECT_EQ (onDisk["tooltips"], "0");
    EXPECT_TRUE (store->getBoolValue ("presetKeepOpen", false)) << "the store now holds what the other wrote";

    // A file the reader refuses, put there by another writer, is set aside whole; the store's own
    // values take its place.
    const std::string hostile = "<PROPERTIES><!DOCTYPE x><VALUE name=\"tooltips\" val=\"1\"/></PROPERTIES>";
    ASSERT_TRUE (settingstest::settingsFile().replaceWithData (hostile.data(), hostile.size()));
    ASSERT_EQ (storeSetting ("quickStartSeen", true), WriteProblem::none);
    ASSERT_EQ (refusedFiles().size(), 1);
    EXPECT_EQ (refusedFiles()[0].loadFileAsString(), juce::String (hostile));
    onDisk = valuesOnDisk();
    EXPECT_EQ (onDisk["favourites"], "F:Room Far\nU:Theirs\nU:Mine");
    EXPECT_EQ (onDisk["quickStartSeen"], "1");

    // A file removed meanwhile: what the store holds is all that is left, and it is written back.
    ASSERT_TRUE (settingstest::settingsFile().deleteFile());
    ASSERT_EQ (storeSetting ("tooltips", true), WriteProblem::none);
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
                if (changeSettingsList ("favourites", [key] (juce::StringArray& list) { list.add (key); }) != WriteProblem::none)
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
    ASSERT_EQ (storeSetting ("tooltips", false), WriteProblem::none); // this store has read and written the file first

    juce::ChildProcess other;
    ASSERT_TRUE (other.start (juce::StringArray { KROB_SETTINGS_WRITER, "add", "U:Other-", juce::String (each) }));
    int notKept = 0;
    for (const auto& key : numbered ("U:Mine-", each))
        if (changeSettingsList ("favourites", [key] (juce::StringArray& list) { list.add (key); }) != WriteProblem::none)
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

// The fault: a star on a disk with one page free, for a settings file of two, was reported kept,
// the file was cut to its first page, and the next start set it aside and began empty: every
// favourite gone. Now the star is reported as a full disk and undone, the file stays whole, no
// temporary file is left, and the next start reads every favourite; a record nobody asked for is
// written with the next write that succeeds.
TEST (SettingsWrites, ANearlyFullFileSystemKeepsTheWholeFileAndSaysWhy)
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

namespace
{
// Keys of 100 non-Latin characters, eight bytes each as the writer escapes them, up to about the
// given size of file.
juce::StringArray longKeys (size_t bytes, const juce::String& prefix = "U:")
{
    juce::String longName;
    for (int i = 0; i < 100; ++i)
        longName += juce::String::charToString ((juce::juce_wchar) (0x4e00 + i));
    juce::StringArray keys;
    while ((size_t) keys.size() * (100 * 8 + 16) < bytes)
        keys.add (prefix + juce::String (keys.size()) + longName);
    return keys;
}

WriteProblem star (const juce::String& key)
{
    return changeSettingsList ("favourites", [key] (juce::StringArray& list) { list.add (key); });
}
} // namespace

namespace
{
// Another process holding the settings file's lock.
struct LockHeldElsewhere
{
    LockHeldElsewhere()
    {
        EXPECT_TRUE (settingsFolder().createDirectory());
        fd = ::open (settingsFolder().getChildFile (".settings.lock").getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_EQ (::flock (fd, LOCK_EX | LOCK_NB), 0);
    }
    ~LockHeldElsewhere() { ::close (fd); }
    int fd = -1;
};

struct Told : LateNotKeptListener
{
    void settingNotKept (const juce::String& key, WriteProblem problem) override { said.add (key + ": " + settingsWriteReason (problem)); }
    juce::StringArray said;
};
} // namespace

// A star while another process held the settings lock held the host's thread for the lock's whole
// bound and was then undone, and a read of the favourites meanwhile waited as long. Now the change
// shows at once and reads answer while the lock is held elsewhere; the writer's thread finishes the
// change once the lock is free, and one it cannot finish within its own bound is undone and told
// on the message thread.
TEST (SettingsWrites, AChangeTheLockHoldsUpIsFinishedOnTheWritersThread)
{
    freshStore();
    ASSERT_EQ (storeSetting ("tooltips", true), WriteProblem::none);
    krobtest::pumpMessages (10); // what earlier tests left to be told
    auto& writer = storeState().writer;
    const int callerWait = writer.callerWaitMs;
    writer.callerWaitMs = maxChangeWaitMs;
    Told told;
    addLateNotKeptListener (&told);
    {
        const LockHeldElsewhere held;
        EXPECT_EQ (star ("F:Room Smash"), WriteProblem::none) << "still being written";
        EXPECT_EQ (storeSetting ("tooltips", false), WriteProblem::none);
        EXPECT_EQ (readSettingsList ("favourites"), juce::StringArray ("F:Room Smash")) << "shows at once";
        EXPECT_FALSE (getSettings()->getBoolValue ("tooltips", true));
        EXPECT_EQ (valuesOnDisk()["tooltips"], "1") << "not on disk while the lock is held";
    }
    waitForSettingsWrites();
    EXPECT_EQ (valuesOnDisk()["favourites"], "F:Room Smash");
    EXPECT_EQ (valuesOnDisk()["tooltips"], "0");

    writer.lockWaitMs = 200;
    {
        const LockHeldElsewhere held;
        EXPECT_EQ (storeSetting ("presetKeepOpen", true), WriteProblem::none);
        EXPECT_TRUE (getSettings()->getBoolValue ("presetKeepOpen", false));
        waitForSettingsWrites();
        EXPECT_FALSE (getSettings()->containsKey ("presetKeepOpen")) << "undone";
    }
    writer.lockWaitMs = SettingsWriter::maxLockWaitMs;
    EXPECT_TRUE (told.said.isEmpty()) << "told on the message thread";
    krobtest::pumpMessages (50);
    EXPECT_EQ (told.said, juce::StringArray ("presetKeepOpen: " + settingsWriteReason (WriteProblem::busy)));
    removeLateNotKeptListener (&told);
    writer.callerWaitMs = callerWait;
    EXPECT_FALSE (valuesOnDisk().containsKey ("presetKeepOpen"));
}

// A list never grows the file past what every version's reader takes back (the earliest readers
// with a bound stop at 1 MiB and at 1,024 elements); it stops short of that by the room the
// switches, flags and records need, which are still taken when the list is full.
TEST (SettingsWrites, AListStopsShortOfWhatEveryVersionReadsAndLeavesRoomForTheRest)
{
    freshStore();
    const auto keys = longKeys (maxListGrowthBytes + 100000);
    EXPECT_EQ (storeWholeList ("favourites", keys), WriteProblem::tooLarge) << "over the bound";
    EXPECT_FALSE (getSettings()->containsKey ("favourites")) << "nothing changed";

    // The longest list that is taken.
    auto fits = keys;
    while (storeWholeList ("favourites", fits) != WriteProblem::none)
        fits.removeRange (fits.size() - 10, 10);
    ASSERT_GT (fits.size(), 1000);
    // Star by star up to the bound: the list is full.
    auto starred = fits.size();
    const auto lastTried = starred + 10;
    while (starred < lastTried && star (keys[starred]) == WriteProblem::none)
        fits.add (keys[starred++]);
    EXPECT_EQ (star (keys[starred]), WriteProblem::tooLarge) << "the list is full";
    EXPECT_LE ((size_t) settingstest::settingsFile().getSize(), maxListGrowthBytes);

    // Every switch, flag and record still fits, within what every version reads.
    const char* const small[] = { "tooltips", "presetKeepOpen", "showHiddenPresets", "quickStartAtStartup",
                                  "quickStartSeen", "checkForUpdates", "criticalShown_1.2.0", "criticalShown_10.20.300" };
    for (const auto* key : small)
        EXPECT_EQ (storeSetting (key, true), WriteProblem::none) << key;
    EXPECT_EQ (storeSetting ("lastUpdateCheck", "1700000000000", IfNotWritten::keepForNextWrite), WriteProblem::none);
    EXPECT_LE ((size_t) settingstest::settingsFile().getSize(), maxWrittenSettingsBytes);
    // A value of its own that would take the file past that bound is not.
    EXPECT_EQ (storeSetting ("updateUrl", juce::String::repeatedString ("x", 200000)), WriteProblem::tooLarge);

    juce::DeletedAtShutdown::deleteAll();
    EXPECT_EQ (readSettingsList ("favourites"), fits);
    EXPECT_TRUE (refusedFiles().isEmpty());

    // New keys stop at what every version's reader takes.
    juce::StringPairArray many;
    for (int i = 0; i < maxWrittenSettingsKeys - 3; ++i)
        many.set ("criticalShown_0." + juce::String (i), "1");
    freshStore();
    writeAsAnotherProcess (many);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (storeSetting ("criticalShown_1." + juce::String (i), true), WriteProblem::none) << i;
    EXPECT_EQ (storeSetting ("tooltips", false), WriteProblem::tooLarge);
    EXPECT_EQ (valuesOnDisk().size(), maxWrittenSettingsKeys);
}

// A 4.4 MB file an earlier version could leave (it wrote without a bound), which the reader takes:
// every star, the quick-start tick, the update switch and the tooltips were refused, each told as a
// settings file that could not be written. Only a list that grows is refused now, as a full list;
// everything else is taken, and the list may shrink.
TEST (SettingsWrites, ALargeFileAnEarlierVersionWroteTakesAllButAGrowingList)
{
    freshStore();
    const auto keys = longKeys (4400 * 1000);
    juce::StringPairArray earlier;
    earlier.set ("favourites", keys.joinIntoString ("\n"));
    writeAsAnotherProcess (earlier);
    ASSERT_GT ((size_t) settingstest::settingsFile().getSize(), 4 * maxWrittenSettingsBytes);
    juce::DeletedAtShutdown::deleteAll();
    ASSERT_EQ (readSettingsList ("favourites"), keys);

    struct Case
    {
        const char* what;
        std::function<WriteProblem()> change;
        WriteProblem expected;
    };
    const Case cases[] = {
        { "a star", [] { return star ("F:Room Smash"); }, WriteProblem::tooLarge },
        { "the tooltips", [] { return storeSetting ("tooltips", false); }, WriteProblem::none },
        { "the quick-start tick", [] { return storeSetting ("quickStartAtStartup", true); }, WriteProblem::none },
        { "the update switch", [] { return storeSetting ("checkForUpdates", false); }, WriteProblem::none },
        { "a record", [] { return storeSetting ("lastUpdateCheck", "1700000000000", IfNotWritten::keepForNextWrite); }, WriteProblem::none },
        { "a favourite taken away", [&keys]
          {
              return changeSettingsList ("favourites", [keys] (juce::StringArray& list) { list.removeString (keys[0]); });
          }, WriteProblem::none },
        { "a star again", [] { return star ("F:Room Smash"); }, WriteProblem::tooLarge },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.change(), c.expected) << c.what;

    juce::DeletedAtShutdown::deleteAll();
    auto expected = keys;
    expected.remove (0);
    EXPECT_EQ (readSettingsList ("favourites"), expected);
    const auto* store = getSettings();
    EXPECT_FALSE (store->getBoolValue ("tooltips", true));
    EXPECT_TRUE (store->getBoolValue ("quickStartAtStartup", false));
    EXPECT_FALSE (store->getBoolValue ("checkForUpdates", true));
    EXPECT_EQ (store->getValue ("lastUpdateCheck"), "1700000000000");
    EXPECT_TRUE (refusedFiles().isEmpty());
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
        ASSERT_TRUE (settingstest::settingsFile().replaceWithText (contents[i]));
        getSettings();
        EXPECT_FALSE (settingstest::settingsFile().exists());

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

namespace
{
// Other processes, each with a store of its own on the same file, started together.
struct Writers
{
    struct Said
    {
        juce::String output;
        juce::uint32 exitCode = 0;
    };

    // before: a program that runs the writer, such as strace.
    void start (const juce::StringArray& arguments, const juce::StringArray& before = {})
    {
        auto process = std::make_unique<juce::ChildProcess>();
        auto all = before;
        all.add (KROB_SETTINGS_WRITER);
        all.addArray (arguments);
        ASSERT_TRUE (process->start (all));
        processes.push_back (std::move (process));
    }

    std::vector<Said> finish()
    {
        std::vector<Said> said;
        for (auto& p : processes)
        {
            Said s;
            s.output = p->readAllProcessOutput();
            EXPECT_TRUE (p->waitForProcessToFinish (60000));
            s.exitCode = p->getExitCode();
            said.push_back (s);
        }
        processes.clear();
        return said;
    }

    std::vector<std::unique_ptr<juce::ChildProcess>> processes;
};

// The keys a writer said it did not keep.
juce::StringArray reportedNotKept (const juce::String& output)
{
    juce::StringArray keys;
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith ("not kept: "))
            keys.add (line.fromFirstOccurrenceOf ("not kept: ", false, false).upToFirstOccurrenceOf (" ", false, false));
    return keys;
}

double longestWaitMs (const juce::String& output)
{
    return output.fromFirstOccurrenceOf ("waited: ", false, false).getDoubleValue();
}

juce::StringArray favouritesOnDisk()
{
    juce::StringArray list;
    list.addLines (valuesOnDisk()["favourites"]);
    list.removeEmptyStrings();
    return list;
}

// A file the reader refuses only once it has read all of it, which takes a while: a value JUCE's
// store in earlier versions would parse as XML, after 8 MB of favourites.
std::string slowlyRefusedFile()
{
    std::string text = "<PROPERTIES><VALUE name=\"favourites\" val=\"";
    const std::string entry = "U:The only favourites the user has&#10;";
    while (text.size() < 8 * 1000 * 1000)
        text += entry;
    return text + "\"/><VALUE name=\"updateUrl\" val=\"&lt;a/&gt;\"/></PROPERTIES>";
}
} // namespace

// With a refused file in place and two processes starting 0.05-0.15 s apart, the later one set
// aside whatever was at the file's place when its slow read ended: the earlier one's fresh, valid
// file, and with it that process's change (2 runs of 6). Only the very file that was read and
// refused is set aside now, under the lock between processes.
TEST (SettingsWrites, OnlyTheFileThatWasReadAndRefusedIsSetAside)
{
    const auto refused = slowlyRefusedFile();
    for (const int delayMs : { 50, 70, 90, 110, 130, 150 })
    {
        SCOPED_TRACE (juce::String (delayMs) + " ms apart");
        freshStore();
        juce::DeletedAtShutdown::deleteAll();
        ASSERT_TRUE (settingsFolder().createDirectory());
        ASSERT_TRUE (settingstest::settingsFile().replaceWithData (refused.data(), refused.size()));

        Writers writers;
        writers.start ({ "add", "U:First-", "1" });
        juce::Thread::sleep (delayMs);
        writers.start ({ "add", "U:Second-", "1" });
        for (const auto& said : writers.finish())
            EXPECT_EQ (said.exitCode, 0u) << said.output;

        auto onDisk = favouritesOnDisk();
        onDisk.sort (false);
        EXPECT_EQ (onDisk, juce::StringArray ({ "U:First-0", "U:Second-0" }));
        const auto aside = refusedFiles();
        EXPECT_EQ (aside.size(), 1);
        EXPECT_EQ (aside[0].getSize(), (juce::int64) refused.size()) << "the refused file, whole";
    }
}

// Set-aside files were pruned by the time in their names: after the clock was set back, the file
// just set aside (the user's only favourites) was the "oldest" and went at once. They go in the
// order they were set aside now, and the one just set aside never goes.
TEST (SettingsWrites, SetAsideFilesGoInTheOrderTheyWereSetAsideWhateverTheClock)
{
    struct Case
    {
        const char* what;
        juce::StringArray earlier; // set aside before, oldest first
    };
    const Case cases[] = {
        { "by an earlier version, with a later clock", { "settings.refused-29991231-235959-990-1.xml", "settings.refused-29991231-235959-991-1.xml",
                                                          "settings.refused-29991231-235959-992-1.xml", "settings.refused-29991231-235959-993-1.xml",
                                                          "settings.refused-29991231-235959-994-1.xml" } },
        { "by this version, before the clock was set back", { "settings.refused.7-29991231-235959-990.xml", "settings.refused.8-29991231-235959-991.xml",
                                                               "settings.refused.9-29991231-235959-992.xml", "settings.refused.10-29991231-235959-993.xml",
                                                               "settings.refused.11-29991231-235959-994.xml" } },
        { "by both", { "settings.refused.xml", "settings.refused-29991231-235959-990-1.xml", "settings.refused-29991231-235959-991-1.xml",
                       "settings.refused.1-29991231-235959-992.xml", "settings.refused.2-29991231-235959-993.xml" } },
    };
    const juce::String onlyCopy ("<PROPERTIES><!DOCTYPE x><VALUE name=\"favourites\" val=\"U:The only copy\"/></PROPERTIES>");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        freshStore();
        juce::DeletedAtShutdown::deleteAll();
        ASSERT_TRUE (settingsFolder().createDirectory());
        for (const auto& name : c.earlier)
            ASSERT_TRUE (settingsFolder().getChildFile (name).replaceWithText (name));
        // Not ours: never counted, never removed.
        ASSERT_TRUE (settingsFolder().getChildFile ("settings.refused-my notes.xml").replaceWithText ("notes"));
        ASSERT_TRUE (settingstest::settingsFile().replaceWithText (onlyCopy));

        getSettings();
        juce::StringArray texts;
        for (const auto& f : refusedFiles())
            texts.add (f.loadFileAsString());
        EXPECT_TRUE (texts.contains (onlyCopy)) << "the file just set aside is kept";
        EXPECT_FALSE (texts.contains (c.earlier[0])) << "the first set aside went";
        for (int i = 1; i < c.earlier.size(); ++i)
            EXPECT_TRUE (texts.contains (c.earlier[i])) << c.earlier[i];
        EXPECT_TRUE (texts.contains ("notes"));
    }
}

// When ".settings.lock" could not be used, writes ran without it and still said kept: two
// processes with 150 changes each reported no failure, and 157 of 300 favourites reached the disk.
// Every change is now on disk or reported as not kept.
TEST (SettingsWrites, WithoutTheLockFileNoChangeIsLostUnsaid)
{
    constexpr int each = 150;
    struct Case
    {
        const char* what;
        std::function<bool (const juce::File&)> obstruct; // what is at the lock's name
        juce::String firstHow, secondHow;
        bool allKept;
    };
    const Case cases[] = {
        { "a folder at its name", [] (const juce::File& f) { return f.createDirectory().wasOk(); }, {}, {}, true },
        { "a link at its name", [] (const juce::File& f) { return ::symlink ("/dev/null", f.getFullPathName().toRawUTF8()) == 0; }, {}, {}, true },
        { "a file system without locks", [] (const juce::File&) { return true; }, "no-locks", "no-locks", true },
        { "no descriptors left in one process", [] (const juce::File&) { return true; }, {}, "no-descriptors", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        freshStore();
        ASSERT_TRUE (settingsFolder().createDirectory());
        ASSERT_TRUE (c.obstruct (settingsFolder().getChildFile (".settings.lock")));

        Writers writers;
        writers.start ({ "add", "U:First-", juce::String (each), c.firstHow });
        writers.start ({ "add", "U:Second-", juce::String (each), c.secondHow });
        const auto said = writers.finish();
        if (said[0].exitCode == 77 || said[1].exitCode == 77)
        {
            ADD_FAILURE() << "not tried here: " << said[0].output << said[1].output;
            continue;
        }

        const auto onDisk = favouritesOnDisk();
        const juce::StringArray notKept[] = { reportedNotKept (said[0].output), reportedNotKept (said[1].output) };
        int lost = 0;
        for (int w = 0; w < 2; ++w)
            for (const auto& key : numbered (w == 0 ? "U:First-" : "U:Second-", each))
                if (! onDisk.contains (key) && ! notKept[w].contains (key))
                    ++lost;
        EXPECT_EQ (lost, 0) << "changes neither on disk nor reported";
        if (c.allKept)
            EXPECT_EQ (onDisk.size(), 2 * each) << said[0].output << said[1].output;
        else
            EXPECT_EQ (onDisk.size() + notKept[1].size(), 2 * each) << said[1].output;
        EXPECT_TRUE (settingsFolder().getChildFile (".settings.lock").exists()) << "what was there stays";
    }
}

// Where no file system lock works, a stand-in file left behind was taken over by two processes at
// once: the takeover looked at the file's age and then removed it by name, and the release removed
// whatever was at the name, so a late removal in a slow process took a fresh holder's file away.
// A holder that is gone (a crash on this machine, or one of another machine whose file the file
// server stamped long ago) is taken over at once, and with every rename and removal of one process
// slowed, the two never hold the lock together.
TEST (SettingsWrites, TheStandInLockHasOneHolderWhateverTheSlowCalls)
{
    juce::ChildProcess probe;
    if (! probe.start (juce::StringArray { "strace", "-qq", "-o", "/dev/null", "true" }) || ! probe.waitForProcessToFinish (10000)
        || probe.getExitCode() != 0)
        GTEST_SKIP() << "strace cannot run programs here";

    const auto standIn = [] { return settingsFolder().getChildFile (".settings.lock-held"); };
    struct Case
    {
        const char* what;
        std::function<bool()> leave; // what a holder that is gone left behind
    };
    const Case cases[] = {
        { "left by a crash on this machine", []
          {
              juce::ChildProcess crashed;
              return crashed.start (juce::StringArray { KROB_SETTINGS_WRITER, "hold-and-die" }) && crashed.waitForProcessToFinish (10000)
                     && crashed.getExitCode() == 0;
          } },
        { "left by another machine long ago", [&standIn]
          {
              return standIn().replaceWithText ("elsewhere 5c3f 4242 99\n")
                     && standIn().setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5));
          } },
    };
    const juce::StringArray slowed { "strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=rename,renameat,renameat2,unlink,unlinkat",
                                     "-e", "inject=rename,renameat,renameat2,unlink,unlinkat:delay_enter=300000" };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        freshStore();
        ASSERT_TRUE (settingsFolder().createDirectory());
        ASSERT_TRUE (c.leave());
        ASSERT_TRUE (standIn().existsAsFile());
        const auto marks = settingsFolder().getSiblingFile ("marks");
        ASSERT_TRUE (marks.createDirectory());

        Writers writers;
        // The other comes while the slowed process's removal of what it judged is under way, and
        // holds the lock when that removal lands.
        writers.start ({ "hold", "2", marks.getFullPathName(), "20" }, slowed);
        juce::Thread::sleep (250);
        writers.start ({ "hold", "3", marks.getFullPathName(), "400" });
        for (const auto& said : writers.finish())
        {
            if (said.exitCode == 77)
                GTEST_SKIP() << said.output;
            EXPECT_EQ (said.exitCode, 0u) << said.output;
        }
        EXPECT_FALSE (standIn().exists()) << "each let go of what it held";
        marks.deleteRecursively();
    }
}

// Under contention the bound on the wait ran out, because waiters tried again every 2 ms in no
// order: 16 processes with 50 changes each had 11 of 800 reported as not kept, 8 processes with 10
// changes each on a 0.9 MB file 11 of 80. Each now waits on its store's writer thread, with a
// bound far longer than any change takes.
TEST (SettingsWrites, ManyProcessesKeepEveryChange)
{
    struct Case
    {
        const char* what;
        int processes, each;
        size_t fileBytes;
    };
    const Case cases[] = {
        { "16 processes, 50 changes each", 16, 50, 0 },
        { "8 processes, 10 changes each, on a 0.9 MB file", 8, 10, 900 * 1000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        freshStore();
        const auto before = longKeys (c.fileBytes, "F:");
        ASSERT_EQ (storeWholeList ("favourites", before), WriteProblem::none);

        Writers writers;
        for (int p = 0; p < c.processes; ++p)
            writers.start ({ "add", "U:P" + juce::String (p) + "-", juce::String (c.each) });
        double longestWait = 0;
        for (const auto& said : writers.finish())
        {
            EXPECT_EQ (said.exitCode, 0u) << said.output;
            longestWait = std::max (longestWait, longestWaitMs (said.output));
        }

        const auto onDisk = favouritesOnDisk();
        EXPECT_EQ (onDisk.size(), before.size() + c.processes * c.each);
        for (int p = 0; p < c.processes; ++p)
            for (const auto& key : numbered ("U:P" + juce::String (p) + "-", c.each))
                EXPECT_TRUE (onDisk.contains (key)) << key;
        RecordProperty (c.fileBytes == 0 ? "longestChangeMs" : "longestChangeMsOnALargeFile", juce::String (longestWait, 1).toStdString());
    }
}
