#include "online/DiagnosticsLog.h"

#include "settings/Settings.h"

#include <mutex>

namespace ivra::online
{
namespace
{
const char* const logFileName = "krob.log";

std::mutex logMutex;

void moveIfPresent (const juce::File& from, const juce::File& to)
{
    if (from.existsAsFile())
        from.moveFileTo (to); // a file in use stays; the line then goes to whatever krob.log is
}
} // namespace

juce::File logFolder()
{
    return settings::settingsFolder().getChildFile ("logs");
}

juce::File logFile()
{
    return logFolder().getChildFile (logFileName);
}

juce::String rotatedLogName (int n)
{
    const juce::String name (logFileName);
    const int dot = name.lastIndexOfChar ('.');
    return name.substring (0, dot) + "." + juce::String (n) + "." + name.substring (dot + 1);
}

void writeLogLine (const juce::String& message)
{
    const auto text = message.replaceCharacters ("\r\n", "  ");
    const auto line = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M:%S ") + text + "\n";
    const auto lineBytes = static_cast<juce::int64> (line.getNumBytesAsUTF8());

    const std::lock_guard<std::mutex> lock (logMutex);

    const auto folder = logFolder();
    if (! folder.createDirectory())
        return;

    const auto current = folder.getChildFile (logFileName);
    if (current.getSize() + lineBytes > logRotationBytes)
    {
        const auto older = folder.getChildFile (rotatedLogName (2));
        if (older.existsAsFile())
            older.deleteFile();
        moveIfPresent (folder.getChildFile (rotatedLogName (1)), older);
        moveIfPresent (current, folder.getChildFile (rotatedLogName (1)));
    }

    juce::FileOutputStream out (current, 16384);
    if (! out.openedOk())
        return;

    for (const auto* p = line.toRawUTF8(); *p != 0; ++p)
        if (*p != '\r' && ! out.writeByte (*p))
            break;
}

juce::String redactPath (const juce::String& fullPath)
{
    struct Placeholder
    {
        juce::File::SpecialLocationType location;
        const char* text;
    };
    static const Placeholder placeholders[] = {
        { juce::File::userApplicationDataDirectory, "%APPDATA%" },
        { juce::File::userDocumentsDirectory, "%USERPROFILE%\\Documents" },
        { juce::File::userHomeDirectory, "%USERPROFILE%" },
    };

    for (const auto& p : placeholders)
    {
        const auto folder = juce::File::getSpecialLocation (p.location).getFullPathName();
        if (folder.isEmpty() || ! fullPath.startsWithIgnoreCase (folder))
            continue;

        // The folder must end where a path component ends: "/home/al" is no prefix of
        // "/home/alice/...", which would otherwise show the rest of another user's name.
        const auto next = fullPath[folder.length()];
        if (next == 0 || next == '/' || next == '\\' || folder.endsWithChar ('/'))
            return p.text + fullPath.substring (folder.length());
    }

    // Outside the user's folders only the bare name is shown. Either separator ends the path's
    // folders: a Linux path has no backslash at all.
    const int cut = juce::jmax (fullPath.lastIndexOfChar ('\\'), fullPath.lastIndexOfChar ('/'));
    return fullPath.substring (cut + 1);
}

juce::StringArray diagnosticPathLines()
{
    return { "Settings: " + redactPath (settings::settingsFolder().getFullPathName()),
             "Log: " + redactPath (logFile().getFullPathName()) };
}
} // namespace ivra::online
