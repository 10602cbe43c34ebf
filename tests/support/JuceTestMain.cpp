#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "settings/SettingsStore.h"
#include "support/TestSupport.h"

// Every JUCE test program runs with HOME pointing at a fresh folder, so settings, presets and
// logs land in a scratch tree and never in the developer's own.
int main (int argc, char** argv)
{
    krobtest::useScratchHome();
    juce::ScopedJuceInitialiser_GUI juce;
    // Tests read the settings file right after a change: each waits for its own change to be
    // written, however slow the machine. The tests of the bound itself set it back.
    ivra::settings::storeState().writer.callerWaitMs = 60000;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
