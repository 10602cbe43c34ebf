#pragma once

#include <juce_core/juce_core.h>

// The support log: "krob.log" in "logs" beside the settings file, one time-stamped line per
// message, rotated at 1 MiB over three files. Any thread may write.
namespace ivra::online
{
constexpr juce::int64 logRotationBytes = 1'048'576;

juce::File logFolder();
juce::File logFile();

// "krob.<n>.log": the rotated files, 1 the previous log and 2 the one before.
juce::String rotatedLogName (int n);

// Appends one line; a folder or file that cannot be written loses the line silently.
void writeLogLine (const juce::String& message);

// The path with the user's own folders replaced by placeholders, or only its last component.
juce::String redactPath (const juce::String& fullPath);

// "Settings: ..." and "Log: ...", both redacted.
juce::StringArray diagnosticPathLines();
} // namespace ivra::online
