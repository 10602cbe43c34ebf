#include "readers/FileWrites.h"
#include "readers/WriteProblemText.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

using ivra::readers::isTemporaryFileName;
using ivra::readers::removeStaleTemporaryFiles;
using ivra::readers::replaceFileContent;
using ivra::readers::WriteProblem;

namespace
{
class FileWrites : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("writes", {});
        ASSERT_TRUE (folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    std::string path (const char* name) const { return folder.getChildFile (name).getFullPathName().toStdString(); }

    // Every name in the folder, hidden ones included.
    juce::StringArray names() const
    {
        juce::StringArray result;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            result.add (f.getFileName());
        result.sort (false);
        return result;
    }

    // Runs the write in a child process whose files may not grow past limit bytes, as on a disk
    // with that much room left: the kernel takes what fits and refuses the rest.
    static WriteProblem writeWithRoomFor (size_t limit, const std::string& target, const std::string& content)
    {
        const auto child = ::fork();
        if (child == 0)
        {
            std::signal (SIGXFSZ, SIG_IGN);
            const rlimit room { (rlim_t) limit, (rlim_t) limit };
            ::setrlimit (RLIMIT_FSIZE, &room);
            ::_exit ((int) replaceFileContent (target, content.data(), content.size()));
        }
        int status = 0;
        ::waitpid (child, &status, 0);
        return WIFEXITED (status) ? (WriteProblem) WEXITSTATUS (status) : WriteProblem::failed;
    }

    juce::File folder;
};
} // namespace

TEST_F (FileWrites, WritesTheWholeContentAndLeavesNothingElse)
{
    const std::string large (300 * 1024, 'x'); // beyond any stream buffer
    struct Case
    {
        const char* what;
        std::string before; // empty: no file yet
        std::string after;
    };
    const Case cases[] = {
        { "new file", {}, "<KROBPRESET/>" },
        { "replaced", "old content", "new" },
        { "emptied", "old content", {} },
        { "large", "old", large },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto target = path ("Kick.krob");
        ::unlink (target.c_str());
        if (! c.before.empty())
        {
            ASSERT_TRUE (folder.getChildFile ("Kick.krob").replaceWithText (c.before));
        }

        EXPECT_EQ (replaceFileContent (target, c.after.data(), c.after.size()), WriteProblem::none);
        juce::MemoryBlock read;
        ASSERT_TRUE (folder.getChildFile ("Kick.krob").loadFileAsData (read));
        EXPECT_EQ (read.toString().toStdString(), c.after);
        EXPECT_EQ (names(), juce::StringArray ("Kick.krob"));
    }
}

TEST_F (FileWrites, KeepsTheFilesPermissions)
{
    const auto target = path ("Room.krob");
    ASSERT_TRUE (folder.getChildFile ("Room.krob").replaceWithText ("old"));
    ASSERT_EQ (::chmod (target.c_str(), 0604), 0);

    ASSERT_EQ (replaceFileContent (target, "new", 3), WriteProblem::none);
    struct stat info {};
    ASSERT_EQ (::stat (target.c_str(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0604u);
}

// The fault this guards: a file that fits a stream's buffer went out in one write, whose short
// count nobody checked, and the file was replaced by its first pages.
TEST_F (FileWrites, ADiskWithLessRoomThanTheFileNeedsLeavesTheOldFile)
{
    const std::string old = "<PROPERTIES><VALUE name=\"favourites\" val=\"U:Kick\"/></PROPERTIES>";
    struct Case
    {
        const char* what;
        size_t room;
        size_t size;
    };
    const Case cases[] = {
        { "a page of room, a file of two", 4096, 6800 },
        { "a byte short", 6799, 6800 },
        { "no room at all", 0, 100 },
        { "larger than any buffer", 64 * 1024, 900 * 1024 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto target = path ("settings.xml");
        ASSERT_TRUE (folder.getChildFile ("settings.xml").replaceWithText (old));

        EXPECT_EQ (writeWithRoomFor (c.room, target, std::string (c.size, 'y')), WriteProblem::diskFull);
        const auto after = folder.getChildFile ("settings.xml").loadFileAsString().toStdString();
        EXPECT_TRUE (after == old) << after.size() << " bytes where the old file's " << old.size() << " were";
        EXPECT_EQ (names(), juce::StringArray ("settings.xml"));
    }

    // With room enough, the same write goes through.
    const auto target = path ("settings.xml");
    EXPECT_EQ (writeWithRoomFor (8192, target, std::string (6800, 'y')), WriteProblem::none);
    EXPECT_EQ (folder.getChildFile ("settings.xml").getSize(), 6800);
}

TEST_F (FileWrites, NamesTheProblem)
{
    const auto missing = folder.getChildFile ("gone").getChildFile ("Kick.krob").getFullPathName().toStdString();
    EXPECT_EQ (replaceFileContent (missing, "x", 1), WriteProblem::gone);
    EXPECT_EQ (replaceFileContent (juce::File(), "x", 1), WriteProblem::failed);
    EXPECT_EQ (replaceFileContent (path (".."), "x", 1), WriteProblem::failed);

    EXPECT_EQ (ivra::readers::writeProblemFromErrno (ENOSPC), WriteProblem::diskFull);
    EXPECT_EQ (ivra::readers::writeProblemFromErrno (EDQUOT), WriteProblem::diskFull);
    EXPECT_EQ (ivra::readers::writeProblemFromErrno (EROFS), WriteProblem::readOnly);
    EXPECT_EQ (ivra::readers::writeProblemFromErrno (EACCES), WriteProblem::readOnly);
    EXPECT_EQ (ivra::readers::writeProblemFromErrno (EIO), WriteProblem::failed);
    // A name the file system will not take is no folder that may not be written.
    EXPECT_EQ (ivra::readers::writeProblemFromErrno (ENAMETOOLONG), WriteProblem::nameTooLong);
    EXPECT_EQ (ivra::readers::writeProblemFromErrno (EILSEQ), WriteProblem::nameRefused);
    EXPECT_EQ (ivra::readers::writeProblemFromErrno (EINVAL), WriteProblem::nameRefused);
    EXPECT_EQ (ivra::readers::writeProblemFromErrno (ENOENT), WriteProblem::gone);
}

// A file other processes write too: the new content takes the file's place only while the caller
// says the file is still the one it read, and the stamp reported is the one the file then has.
TEST_F (FileWrites, ReplacesOnlyWhileTheCallerAllowsAndReportsTheNewStamp)
{
    const auto file = folder.getChildFile ("settings.xml");
    ASSERT_TRUE (file.replaceWithText ("old"));

    ivra::readers::FileStamp written;
    EXPECT_EQ (replaceFileContent (file, "new", 3, [] { return false; }, &written), WriteProblem::busy);
    EXPECT_EQ (file.loadFileAsString(), "old");
    EXPECT_EQ (names(), juce::StringArray ("settings.xml")) << "no temporary file is left";
    EXPECT_EQ (written, ivra::readers::FileStamp());

    int asked = 0;
    EXPECT_EQ (replaceFileContent (file, "newer", 5, [&asked] { return ++asked > 0; }, &written), WriteProblem::none);
    EXPECT_EQ (asked, 1);
    EXPECT_EQ (file.loadFileAsString(), "newer");
    EXPECT_EQ (ivra::readers::stampOf (file), std::optional<ivra::readers::FileStamp> (written));
}

// One place says why a write did not happen, in words a person can act on, for every file a
// message may name.
TEST_F (FileWrites, EachProblemIsToldInWordsOfItsOwn)
{
    using ivra::readers::writeProblemReason;
    const std::pair<WriteProblem, const char*> cases[] = {
        { WriteProblem::none, "" },
        { WriteProblem::diskFull, "the disk is full" },
        { WriteProblem::readOnly, "the settings file is read-only" },
        { WriteProblem::busy, "another instance of KROB kept the settings file busy; try again" },
        { WriteProblem::tooLarge, "the settings file is full; remove some favourites" },
        { WriteProblem::gone, "the folder of the settings file is gone" },
        { WriteProblem::nameTooLong, "the name is too long for a file name" },
        { WriteProblem::nameRefused, "the disk takes no file of that name" },
        { WriteProblem::failed, "the settings file could not be written" },
    };
    for (const auto& [problem, text] : cases)
        EXPECT_EQ (writeProblemReason (problem, "the settings file", "remove some favourites"), text) << (int) problem;
    EXPECT_EQ (writeProblemReason (WriteProblem::tooLarge, "the preset file"), "the preset file would grow too large");
}

// A name the file system holds that is no UTF-8 is written as it is.
TEST_F (FileWrites, WritesToANameThatIsNotUtf8)
{
    const auto target = folder.getFullPathName().toStdString() + "/Caf\xe9 Room.krob";
    ASSERT_EQ (replaceFileContent (target, "abc", 3), WriteProblem::none);
    struct stat info {};
    ASSERT_EQ (::stat (target.c_str(), &info), 0);
    EXPECT_EQ (info.st_size, 3);
}

TEST_F (FileWrites, TemporaryNamesAreHiddenAndEndInNoExtension)
{
    struct Case
    {
        std::string name;
        bool temporary;
    };
    const std::vector<Case> cases = {
        { ".Kick.krob.tmp-0123456789abcdef", true },
        { ".settings.xml.tmp-fedcba9876543210", true },
        { "Kick.krob.tmp-0123456789abcdef", false }, // not hidden: no name of ours
        { ".Kick.krob.tmp-0123456789abcde", false },
        { ".Kick.krob.tmp-0123456789ABCDEF", false },
        { ".Kick.krob", false },
        { "Kick_temp3a7f.krob", false },
        { ".settings.lock", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isTemporaryFileName (c.name), c.temporary) << c.name;
}

// A file system that stores names as text (exFAT) refuses a name with half a character, and
// every file system one past 255 bytes: the temporary's name was the name cut at 200 bytes,
// wherever that fell. exFAT cannot be mounted here, so the rule is checked at the name itself,
// and the write through this file system.
TEST_F (FileWrites, TemporaryNamesFitAndHoldWholeCharacters)
{
    const auto repeated = [] (const char* utf8, int times)
    {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += utf8;
        return text;
    };
    struct Case
    {
        const char* what;
        std::string name;
        std::string stem; // the part of the name the temporary's holds
    };
    const Case cases[] = {
        { "short", "Kick.krob", "Kick.krob" },
        { "70 CJK characters", repeated ("\xe9\xbc\x93", 70) + ".krob", repeated ("\xe9\xbc\x93", 70) + ".krob" },
        { "83 CJK characters", repeated ("\xe9\xbc\x93", 83) + ".krob", repeated ("\xe9\xbc\x93", 77) },
        { "emoji", repeated ("\xf0\x9f\xa5\x81", 62) + ".krob", repeated ("\xf0\x9f\xa5\x81", 58) },
        { "250 ASCII characters", std::string (250, 'a') + ".krob", std::string (233, 'a') },
        { "not UTF-8", "Caf\xe9 Room.krob", "Caf" },
        { "half a character at its end", "Kit\xe9\xbc", "Kit" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto temporary = ivra::readers::temporaryFileNameFor (c.name);
        EXPECT_LE (temporary.size(), 255u);
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (temporary.data(), (int) temporary.size()));
        EXPECT_TRUE (isTemporaryFileName (temporary));
        EXPECT_EQ (temporary.substr (0, 1 + c.stem.size() + 5), "." + c.stem + ".tmp-");

        if (c.name.size() <= 255)
        {
            const auto target = folder.getFullPathName().toStdString() + "/" + c.name;
            EXPECT_EQ (replaceFileContent (target, "abc", 3), WriteProblem::none);
            EXPECT_EQ (names().size(), 1);
            ::unlink (target.c_str());
        }
    }
}

// A settings file or a preset kept in another folder (dotfiles, a synced folder) through a link
// keeps the link: the new content goes to the link's target, with the same care. The link used to
// be replaced by a file, so later writes no longer reached that folder.
TEST_F (FileWrites, AWriteThroughALinkWritesItsTarget)
{
    const auto elsewhere = folder.getChildFile ("dotfiles");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto target = elsewhere.getChildFile ("settings.xml");
    struct Case
    {
        const char* what;
        std::string linkText; // what the link says
    };
    const Case cases[] = {
        { "absolute", target.getFullPathName().toStdString() },
        { "relative", "dotfiles/settings.xml" },
        { "a link to a link", "second-link" },
    };
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), path ("second-link").c_str()), 0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (target.replaceWithText ("old"));
        ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0640), 0);
        const auto link = path ("settings.xml");
        ::unlink (link.c_str());
        ASSERT_EQ (::symlink (c.linkText.c_str(), link.c_str()), 0);

        EXPECT_EQ (replaceFileContent (link, "new", 3), WriteProblem::none);
        EXPECT_TRUE (folder.getChildFile ("settings.xml").isSymbolicLink());
        char says[512] {};
        EXPECT_EQ (std::string (says, (size_t) std::max ((ssize_t) 0, ::readlink (link.c_str(), says, sizeof (says) - 1))), c.linkText);
        EXPECT_EQ (target.loadFileAsString(), "new");
        struct stat info {};
        ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, 0640u);
        EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1)
            << "no temporary file is left";
        EXPECT_EQ (elsewhere.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "no temporary file is left";
    }

    // A link to nothing, or to anything the readers take for no file, is replaced like any file.
    for (const auto* leadsTo : { "/nowhere/at/all", "/dev/null" })
    {
        SCOPED_TRACE (leadsTo);
        const auto link = path ("preset.krob");
        ::unlink (link.c_str());
        ASSERT_EQ (::symlink (leadsTo, link.c_str()), 0);
        EXPECT_EQ (replaceFileContent (link, "new", 3), WriteProblem::none);
        EXPECT_FALSE (folder.getChildFile ("preset.krob").isSymbolicLink());
        EXPECT_EQ (folder.getChildFile ("preset.krob").loadFileAsString(), "new");
    }
}

TEST_F (FileWrites, RemovesOnlyItsOwnStaleTemporaryFiles)
{
    auto make = [this] (const char* name, time_t ageSeconds)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText ("partial"));
        const auto when = std::time (nullptr) - ageSeconds;
        const utimbuf times { when, when };
        EXPECT_EQ (::utime (file.getFullPathName().toRawUTF8(), &times), 0);
    };
    constexpr time_t hour = 3600;
    make (".Kick.krob.tmp-00000000000000aa", hour);      // left by a crash: goes
    make (".settings.xml.tmp-00000000000000bb", hour);   // goes
    make (".Snare.krob.tmp-00000000000000cc", 5);        // a write may still own it: stays
    make ("Kick.krob", hour);                            // a preset: stays
    make ("Kick_temp3a7f.krob", hour);                   // not of this writer's naming: stays
    ASSERT_TRUE (folder.getChildFile (".Room.krob.tmp-00000000000000dd").createDirectory());
    ASSERT_EQ (::symlink ((folder.getFullPathName() + "/Kick.krob").toRawUTF8(),
                          (folder.getFullPathName() + "/.Tom.krob.tmp-00000000000000ee").toRawUTF8()),
               0);

    EXPECT_EQ (removeStaleTemporaryFiles (folder.getFullPathName().toStdString(), ivra::readers::staleTemporaryFileSeconds), 2);
    EXPECT_EQ (names(), juce::StringArray ({ ".Room.krob.tmp-00000000000000dd", ".Snare.krob.tmp-00000000000000cc",
                                             ".Tom.krob.tmp-00000000000000ee", "Kick.krob", "Kick_temp3a7f.krob" }));
    EXPECT_EQ (removeStaleTemporaryFiles (path ("missing"), 0), 0);
}
