#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Every instance in the process hears, on the message thread, when any of them changes a user
// preset file or a preset list, so that what an open browser shows follows what another instance
// did. Changes made in another process are not heard: a browser reads the folder and the lists
// again when it opens.
namespace solbrak
{
// What changed; a notice may carry several.
enum PresetNotice : int
{
    presetFilesChanged = 1, // a user preset was written, renamed or deleted, or the folder was read anew
    presetListsChanged = 2, // favourites, recent presets, hidden presets or their switch
};

// Any thread. The listeners hear it from the message thread, once for the changes that come
// before it gets there.
void announcePresetChange (int changes);

// Hears the notices while it exists. Made and destroyed on the message thread; it is never called
// after its destructor began.
class PresetChangeListener
{
public:
    explicit PresetChangeListener (std::function<void (int changes)> onChange);
    ~PresetChangeListener();

private:
    friend struct PresetChangeDelivery;
    std::function<void (int)> onChange;

    JUCE_DECLARE_NON_COPYABLE (PresetChangeListener)
    JUCE_DECLARE_NON_MOVEABLE (PresetChangeListener)
};
} // namespace solbrak
