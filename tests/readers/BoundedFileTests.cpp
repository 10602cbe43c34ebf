/*
 * Checks isRegularFile and readRegularFile against a 64-byte cap, each test in a fresh temporary
 * folder. A file only counts when it leads, through links, to a regular file, and a read only
 * gives a value when that file is at most the cap; empty files read as empty.
 */
#include "readers/BoundedFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using ivra::readers::isRegularFile;
using ivra::readers::readRegularFile;

namespace
{
// Small enough to build files exactly at and just past the cap cheaply.
constexpr size_t cap = 64;

class BoundedFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A name that does not exist yet, so files left by earlier runs cannot interfere; TearDown
        // removes the folder with all its contents.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("bounded", {});
        ASSERT_TRUE (folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File withText (const juce::String& name, const juce::String& text) const
    {
        auto file = folder.getChildFile (name);
        file.replaceWithText (text, false, false, nullptr);
        return file;
    }

    // The target is taken as given, so the link can point at nothing, a pipe or a device. It uses
    // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions that
    // return void.
    juce::File linkTo (const juce::String& name, const juce::String& target) const
    {
        auto link = folder.getChildFile (name);
        EXPECT_EQ (::symlink (target.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
        return link;
    }

    juce::File folder;
};
} // namespace

TEST_F (BoundedFile, ReadsRegularFilesUpToTheCapThroughLinks)
{
    // Exactly cap bytes: the limit is inclusive.
    const juce::String atCap = juce::String::repeatedString ("x", (int) cap);
    struct Case
    {
        const char* what;
        juce::File file;
        juce::String expected;
    };
    const auto plain = withText ("plain.krob", "<KROBPRESET/>");
    const Case cases[] = {
        { "plain", plain, "<KROBPRESET/>" },
        { "exactly the cap", withText ("full.krob", atCap), atCap },
        { "empty", withText ("empty.krob", {}), {} },
        { "link to a regular file", linkTo ("link.krob", plain.getFullPathName()), "<KROBPRESET/>" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_TRUE (isRegularFile (c.file));
        const auto data = readRegularFile (c.file, cap);
        ASSERT_TRUE (data.has_value());
        EXPECT_EQ (data->toString(), c.expected);
    }
}

// Each of these would otherwise be read until memory runs out, block the reading thread for good,
// or be taken for a file.
TEST_F (BoundedFile, RefusesWhatIsNotASmallRegularFileWithoutBlocking)
{
    const auto fifo = folder.getChildFile ("Pipe.krob");
    // Opening a FIFO for reading without O_NONBLOCK waits for a writer, so a reader that opened
    // this one would hang.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    struct Case
    {
        const char* what;
        juce::File file;
        bool regular = false;
    };
    // Only the over-cap file is regular; it is refused on size alone. /dev/zero reads without end.
    const Case cases[] = {
        { "one byte over the cap", withText ("big.krob", juce::String::repeatedString ("x", (int) cap + 1)), true },
        { "link to /dev/zero", linkTo ("Zero.krob", "/dev/zero") },
        { "pipe", fifo },
        { "link to a pipe", linkTo ("PipeLink.krob", fifo.getFullPathName()) },
        { "folder", folder },
        { "dangling link", linkTo ("Gone.krob", folder.getChildFile ("nothing").getFullPathName()) },
        { "missing", folder.getChildFile ("missing.krob") },
        { "empty path", juce::File() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (isRegularFile (c.file), c.regular);
        EXPECT_FALSE (readRegularFile (c.file, cap).has_value());
    }
}
