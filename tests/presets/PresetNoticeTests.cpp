// The notice every instance hears when a preset or a list changes, across the end of the last
// instance and the start of the next one in the same host session.
#include "presets/PresetChanges.h"
#include "support/TestSupport.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

using namespace solbrak;

// The last instance went while a notice waited in JUCE's queue, which went with it undelivered;
// that notice used to stay "on its way" for good, and no later one was ever sent.
TEST (PresetNotices, ANoticeLostAtShutdownDoesNotSilenceTheNextOnes)
{
    announcePresetChange (presetListsChanged);
    // What the last instance's going and the next one's coming do to JUCE.
    juce::shutdownJuce_GUI();
    juce::initialiseJuce_GUI();

    int heard = 0, changes = 0;
    const PresetChangeListener listener ([&] (int c)
    {
        ++heard;
        changes |= c;
    });
    announcePresetChange (presetFilesChanged);
    krobtest::pumpUntil ([&] { return heard > 0; }, 2000);
    EXPECT_EQ (heard, 1);
    EXPECT_NE (changes & presetFilesChanged, 0);
}
