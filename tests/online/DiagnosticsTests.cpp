/*
 * Tests the diagnostics log, path redaction and the system-information lines. The Log fixture
 * empties the log folder before each test. fillLog pre-sizes the log file so that the next
 * writeLogLine lands just under or just over the rotation limit, and messageForLine sizes a
 * message so that its stamped line has an exact byte count. Together they check where the log
 * lives, stamping and cleaning, rotation at exactly the limit, how many rotated files are kept,
 * whole lines under concurrent writers, and quiet loss when the folder cannot exist. The last
 * suites compare redactPath, systemInfoText and buildDateText with fixed expected strings.
 */
#include "online/DiagnosticsLog.h"
#include "online/SystemInfo.h"
#include "processor/KrobProcessor.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

using namespace ivra::online;

namespace
{
// A 19-character date and time plus one space.
constexpr int stampBytes = 20; // "2026-11-16 10:00:00 "

struct Log : ::testing::Test
{
    void SetUp() override
    {
        logFolder().deleteRecursively();
        ASSERT_TRUE (logFolder().createDirectory());
    }

    static juce::File rotated (int n) { return logFolder().getChildFile (rotatedLogName (n)); }

    static void fillLog (const juce::File& file, juce::int64 bytes, char fill = 'x')
    {
        juce::MemoryBlock block ((size_t) bytes);
        // Filling with one chosen byte makes both the file's size and its first byte known, which
        // the rotation tests read back.
        block.fillWith ((juce::uint8) fill);
        ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));
    }

    // A message whose whole line (time stamp, text, line feed) takes exactly this many bytes.
    static juce::String messageForLine (int lineBytes)
    {
        // Subtracts the stamp and the trailing line feed: for 76 bytes the message is 55
        // characters.
        return juce::String::repeatedString ("m", lineBytes - stampBytes - 1);
    }
};
} // namespace

TEST_F (Log, PlaceAndNames)
{
    EXPECT_EQ (logFolder(), ivra::settings::settingsFolder().getChildFile ("logs"));
    EXPECT_EQ (logFile().getFileName(), "krob.log");
    EXPECT_EQ (rotatedLogName (1), "krob.1.log");
    EXPECT_EQ (rotatedLogName (2), "krob.2.log");
}

TEST_F (Log, LineIsStampedAndCleaned)
{
    // Carriage returns and line feeds inside a message each become a space, so "a\r\nb" is written
    // as "a  b", with two spaces.
    writeLogLine ("a\r\nb");
    writeLogLine ("second\rline\n");

    juce::MemoryBlock bytes;
    ASSERT_TRUE (logFile().loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_FALSE (text.containsChar ('\r'));

    // The file ends with a line feed, so splitting on it leaves an empty last token.
    auto lines = juce::StringArray::fromTokens (text, "\n", "");
    ASSERT_EQ (lines.size(), 3);
    EXPECT_EQ (lines[2], "") << "every line ends with a line feed";
    const std::regex stamp ("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} ");
    EXPECT_TRUE (std::regex_search (lines[0].toStdString(), stamp)) << lines[0];
    EXPECT_EQ (lines[0].substring (stampBytes), "a  b");
    EXPECT_EQ (lines[1].substring (stampBytes), "second line ");
}

// The limit is a file of at most 1 MiB: a line that fits exactly stays, one byte more rotates.
TEST_F (Log, RotatesAtTheExactLimit)
{
    // 1,048,500 plus a 76-byte line is 1,048,576 bytes, exactly 1 MiB, which logRotationBytes must
    // equal.
    fillLog (logFile(), 1'048'500);
    writeLogLine (messageForLine (76));
    EXPECT_EQ (logFile().getSize(), logRotationBytes);
    EXPECT_FALSE (rotated (1).exists());

    // With a 77-byte line the total would reach 1,048,577, so the old content moves to the first
    // rotated file and the live log holds only the new line.
    fillLog (logFile(), 1'048'500);
    writeLogLine (messageForLine (77));
    EXPECT_EQ (logFile().getSize(), 77);
    EXPECT_EQ (rotated (1).getSize(), 1'048'500);
}

TEST_F (Log, KeepsThreeFiles)
{
    // Each rotation starts from a full log whose first byte names it.
    for (const char generation : { 'A', 'B', 'C' })
    {
        // A log already at the limit, so the next line rotates it.
        fillLog (logFile(), logRotationBytes, generation);
        writeLogLine ("after " + juce::String::charToString (generation));
    }

    const auto firstByte = [] (const juce::File& f)
    {
        juce::FileInputStream in (f);
        return in.openedOk() ? (char) in.readByte() : '?';
    };
    // After three rotations C is the newest rotated file and B the next, while A is gone: the live
    // log and two rotated files make three.
    EXPECT_EQ (firstByte (rotated (1)), 'C');
    EXPECT_EQ (firstByte (rotated (2)), 'B') << "the third rotation drops the oldest";
    EXPECT_EQ (logFolder().getNumberOfChildFiles (juce::File::findFiles), 3);
    EXPECT_TRUE (logFile().loadFileAsString().endsWith ("after C\n"));
}

// Writers on several threads, across a rotation, give whole lines and lose none.
TEST_F (Log, ConcurrentWritersGiveWholeLines)
{
    // 5000 bytes below the limit, so the 1,200 lines written force a rotation while the writers
    // run.
    fillLog (logFile(), logRotationBytes - 5000, '#');
    constexpr int threads = 4, linesEach = 300;

    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back ([t] {
            for (int i = 0; i < linesEach; ++i)
                writeLogLine ("writer " + juce::String (t) + " line " + juce::String (i) + " " + juce::String::repeatedString ("w", i % 40));
        });
    for (auto& w : writers)
        w.join();

    ASSERT_TRUE (rotated (1).exists());
    juce::StringArray lines;
    // The fill byte '#' never appears in a written line, so cutting at its last occurrence keeps
    // only the lines written before the rotation.
    lines.addLines (rotated (1).loadFileAsString().fromLastOccurrenceOf ("#", false, false));
    lines.addLines (logFile().loadFileAsString());
    lines.removeEmptyStrings();

    // Each line must be intact: a stamp, a writer from 0 to 3, a line index and a run of w whose
    // length is checked against the index.
    const std::regex whole ("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} writer ([0-3]) line (\\d+) (w*)$");
    std::vector<int> count (threads, 0);
    for (const auto& line : lines)
    {
        std::smatch m;
        const auto s = line.toStdString();
        ASSERT_TRUE (std::regex_match (s, m, whole)) << s;
        // The run has index mod 40 characters, so a torn or merged line fails here.
        EXPECT_EQ ((int) m[3].length(), std::stoi (m[2]) % 40) << s;
        // Per-writer counts catch any line lost across the rotation.
        ++count[(size_t) std::stoi (m[1])];
    }
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ (count[(size_t) t], linesEach) << "writer " << t;
}

TEST_F (Log, UnwritableFolderLosesTheLineQuietly)
{
    logFolder().deleteRecursively();
    // A plain file at the folder's path makes the log folder impossible to create; writing must
    // not disturb that file.
    ASSERT_TRUE (logFolder().replaceWithText ("a file where the folder belongs"));
    writeLogLine ("lost");
    EXPECT_TRUE (logFolder().existsAsFile());
    logFolder().deleteFile();
}

TEST (Redaction, UserFoldersBecomePlaceholders)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getFullPathName();
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName();
    ASSERT_TRUE (home.contains ("krob-home-")) << "the test runs in its own temporary home";

    struct Case { juce::String path, expected; };
    // Known folders become placeholders regardless of case, and a path only sharing a prefix with
    // home, or lying elsewhere, keeps just its file name; a trailing separator leaves an empty
    // name.
    const Case cases[] = {
        { appData + "/Ivra DSP/KROB", "%APPDATA%/Ivra DSP/KROB" },
        { documents + "/mix.krob", "%USERPROFILE%\\Documents/mix.krob" },
        { home + "/Music/take 3.wav", "%USERPROFILE%/Music/take 3.wav" },
        { home.toUpperCase() + "/Music", "%USERPROFILE%/Music" },
        { home, "%USERPROFILE%" },
        { home + "2/secret/notes.txt", "notes.txt" }, // another folder that merely starts alike
        { "/opt/studio/presets/kick.krob", "kick.krob" },
        { "C:\\Users\\someone\\kick.krob", "kick.krob" },
        { "/srv/share/", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (redactPath (c.path), c.expected) << c.path;

    const auto lines = diagnosticPathLines();
    ASSERT_EQ (lines.size(), 2);
    EXPECT_EQ (lines[0], "Settings: %APPDATA%/Ivra DSP/KROB");
    EXPECT_EQ (lines[1], "Log: %APPDATA%/Ivra DSP/KROB/logs/krob.log");
    // The home folder's own name must not appear in the path lines.
    EXPECT_FALSE (lines.joinIntoString ("\n").contains (home.fromLastOccurrenceOf ("/", false, false)));
}

TEST (SystemInfo, LinesOfAnUnpreparedProcessor)
{
    KrobProcessor processor;
    // 34 is the build number shown in the first line.
    const auto lines = systemInfoText (processor, 34);
    ASSERT_EQ (lines.size(), 6);

    // The build date must be in month, day, year form with a single space.
    const std::regex first ("^KROB 1\\.1\\.4 \\(build 34, CLAP, 64-bit, built [A-Z][a-z]{2} [1-9][0-9]? [0-9]{4}\\)$");
    EXPECT_TRUE (std::regex_match (lines[0].toStdString(), first)) << lines[0];
    EXPECT_TRUE (lines[1].startsWith ("Host: "));
    // The expected values are fixed for this test build: Linux 64-bit and the CLAP wrapper.
    EXPECT_EQ (lines[2], "OS: Linux 64-bit");

    const std::regex cpu ("^CPU: (.*), (\\d+) cores / (\\d+) threads(, AVX2)?; RAM \\d+\\.\\d GB$");
    std::smatch m;
    const auto cpuLine = lines[3].toStdString();
    ASSERT_TRUE (std::regex_match (cpuLine, m, cpu)) << cpuLine;
    EXPECT_EQ (std::stoi (m[3]), juce::SystemStats::getNumCpus());
    EXPECT_EQ (m[4].matched, juce::SystemStats::hasAVX2());

   #if defined(__x86_64__)
    // Every x86-64 processor reports a brand string; it is shown trimmed.
    const juce::String brand (m[1].str());
    EXPECT_TRUE (brand.isNotEmpty());
    EXPECT_LE (brand.length(), 48);
    EXPECT_EQ (brand, brand.trim());
   #endif

    // An unprepared processor has no rate and zero buffer and latency; the layout is stereo in and
    // out with the sidechain off.
    EXPECT_EQ (lines[4], "Audio: not playing, buffer 0, latency 0 samples");
    EXPECT_EQ (lines[5], "Layout: 2 in / 2 out, sidechain off");
}

TEST (SystemInfo, AudioLineAndWrapperNames)
{
    KrobProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.setLatencySamples (16);
    // Milliseconds are samples over rate, shown to two decimals: 16 / 48000 = 0.333 ms, shown as
    // 0.33.
    EXPECT_EQ (systemInfoText (processor, 34)[4], "Audio: 48000 Hz, buffer 256, latency 16 samples (0.33 ms)");

    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (44100.5, 64);
    // A fractional rate keeps its fraction and offline rendering adds a suffix: 16 / 44100.5 is
    // about 0.363 ms, shown as 0.36.
    EXPECT_EQ (systemInfoText (processor, 34)[4], "Audio: 44100.5 Hz, buffer 64, latency 16 samples (0.36 ms), offline render");

    processor.setRateAndBufferSizeDetails (1234567.0, 32);
    // A large rate switches to exponent form with six significant digits; 16 / 1234567 is about
    // 0.013 ms, shown as 0.01.
    EXPECT_EQ (systemInfoText (processor, 34)[4], "Audio: 1.23457e+06 Hz, buffer 32, latency 16 samples (0.01 ms), offline render");

    EXPECT_EQ (wrapperTypeName (processor), "CLAP");
    // The wrapper type applies to the next processor created, so it is reset at once to keep later
    // processors at their default.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    KrobProcessor vst3;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    EXPECT_EQ (wrapperTypeName (vst3), "VST3");
    EXPECT_TRUE (systemInfoText (vst3, 34)[0].contains ("(build 34, VST3, 64-bit, built "));
}

TEST (SystemInfo, BuildDateHasSingleSpaces)
{
    EXPECT_EQ (buildDateText ("Nov  6 2026"), "Nov 6 2026");
    EXPECT_EQ (buildDateText ("Dec 16 2026"), "Dec 16 2026");
    // The compiler's date pads a one-digit day with a space at index 4, and the cleaned text is
    // then one character shorter.
    EXPECT_EQ (buildDateText (__DATE__).length(), juce::String (__DATE__).length() - (__DATE__[4] == ' ' ? 1 : 0));
}
