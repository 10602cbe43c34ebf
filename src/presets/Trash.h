#pragma once

#include <juce_core/juce_core.h>

namespace solbrak
{
// Moves a file to the user's trash so that it can be restored from the desktop. On Linux this
// follows the freedesktop.org layout of the home trash ($XDG_DATA_HOME/Trash, created when
// missing, with a restore record in info/); elsewhere it uses the system's recycle bin.
// False when the file could not be moved there; it is then left where it was.
bool moveFileToTrash (const juce::File& file);
} // namespace solbrak
