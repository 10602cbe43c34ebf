#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Every "open this" of the plug-in (links, manuals, folders, files) goes through here. JUCE 7 on
// Linux hands such targets to /bin/sh unescaped, so a link from the update feed or a path with
// quotes, "$" or backticks would reach a shell; these start xdg-open with an argument vector.
namespace ivra::online
{
// Opens a web link ("https:" or "http:") in the default browser, exactly as written. False for
// any other kind of target, or when nothing could be started.
bool openLink (const juce::String& link);

// Opens an existing file with its default application, or an existing folder in the file
// manager. False for a missing target or when nothing could be started.
bool openPath (const juce::File& fileOrFolder);

// Shows a file in the file manager: a folder is opened itself, a file by opening its folder.
bool revealInFileManager (const juce::File& fileOrFolder);

// Tests install a recorder: every accepted target is handed to it instead of being launched.
// An empty function restores real launching.
using OpenRecorder = std::function<void (const juce::String& target)>;
void setOpenRecorder (OpenRecorder recorder);
} // namespace ivra::online
