#include "online/OnlineTestSupport.h"
#include "online/OpenExternally.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace ivra::online;

namespace
{
// A target a shell would act on: quotes, "$( )", backticks and a semicolon.
const juce::String hostileLink = "https://example.invalid/get?v=1&n=\"a b\";$(touch PWNED)`touch PWNED2`'x'";

struct Recorded : ::testing::Test
{
    void SetUp() override { setOpenRecorder ([this] (const juce::String& t) { targets.add (t); }); }
    void TearDown() override { setOpenRecorder ({}); }
    juce::StringArray targets;
};
} // namespace

TEST_F (Recorded, EveryOpenIsOneTargetAsWritten)
{
    const auto folder = juce::File::createTempFile ("krob-open");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("KROB-User-Manual.pdf");
    ASSERT_TRUE (file.replaceWithText ("%PDF"));

    EXPECT_TRUE (openLink (hostileLink));
    EXPECT_TRUE (openPath (file));
    EXPECT_TRUE (openPath (folder));
    EXPECT_TRUE (revealInFileManager (file));
    EXPECT_TRUE (revealInFileManager (folder));

    // Nothing to open, or something xdg-open would read as an option.
    EXPECT_FALSE (openPath (folder.getChildFile ("missing.pdf")));
    EXPECT_FALSE (revealInFileManager (juce::File ("/no/such/folder/file.txt")));
    EXPECT_FALSE (openLink (""));
    EXPECT_FALSE (openLink ("--help"));

    EXPECT_EQ (targets, krobtest::strings (hostileLink, file.getFullPathName(), folder.getFullPathName(),
                                           folder.getFullPathName(), folder.getFullPathName()));
    folder.deleteRecursively();
}

// A link opens only as a web page, wherever it came from: xdg-open would as readily open a file,
// a folder, a network share or any handler a scheme names. The plug-in's own files go through
// openPath instead.
TEST_F (Recorded, LinksOpenOnlyAsWebPages)
{
    struct Case { const char* link; bool opens; };
    const Case cases[] = {
        { "https://example.invalid/krob", true },
        { "http://example.invalid/", true },
        { "  HTTPS://EXAMPLE.INVALID/Krob.deb  ", true },
        { "file:///etc/passwd", false },
        { "FILE:///home/user/.ssh/id_rsa", false },
        { "/usr/bin/xterm", false },
        { "relative/path.pdf", false },
        { "~/Documents", false },
        { "smb://host/share/setup.exe", false },
        { "sftp://host/file", false },
        { "ftp://example.invalid/krob.deb", false },
        { "javascript:alert(1)", false },
        { "data:text/html,<script>x</script>", false },
        { "mailto:someone@example.invalid", false },
        { "steam://run/1", false },
        { "https://", false },
        { "http:", false },
        { "https:example.invalid", false },
        { " https ://example.invalid", false },
    };

    juce::StringArray expected;
    for (const auto& c : cases)
    {
        EXPECT_EQ (openLink (c.link), c.opens) << c.link;
        if (c.opens)
            expected.add (juce::String (c.link).trim());
    }
    EXPECT_EQ (targets, expected);
}

// The real launch: a stand-in xdg-open on PATH writes down the one argument it was given. A
// shell in between would have run the commands inside the link.
TEST (OpenExternally, StartsTheOpenerWithoutAShell)
{
    const auto folder = juce::File::createTempFile ("krob-xdg");
    ASSERT_TRUE (folder.createDirectory());
    const auto opener = folder.getChildFile ("xdg-open");
    const auto received = folder.getChildFile ("received.txt");
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$KROB_OPEN_LOG.tmp\" && mv \"$KROB_OPEN_LOG.tmp\" \"$KROB_OPEN_LOG\"\n",
                                         false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));

    const juce::String oldPath (std::getenv ("PATH"));
    ::setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    ::setenv ("KROB_OPEN_LOG", received.getFullPathName().toRawUTF8(), 1);

    const auto workingFolder = juce::File::getCurrentWorkingDirectory();
    folder.setAsCurrentWorkingDirectory(); // where a shell would have touched its files

    const bool started = openLink (hostileLink);
    const bool arrived = krobtest::pumpUntil ([&] { return received.existsAsFile(); }, 5000);

    workingFolder.setAsCurrentWorkingDirectory();
    ::setenv ("PATH", oldPath.toRawUTF8(), 1);
    ::unsetenv ("KROB_OPEN_LOG");

    EXPECT_TRUE (started);
    ASSERT_TRUE (arrived);
    EXPECT_EQ (received.loadFileAsString(), "1|" + hostileLink);
    EXPECT_FALSE (folder.getChildFile ("PWNED").exists());
    EXPECT_FALSE (folder.getChildFile ("PWNED2").exists());
    folder.deleteRecursively();
}
