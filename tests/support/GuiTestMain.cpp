#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include "support/BareX11.h"
#include "support/TestSupport.h"

// The main of test programs that paint components or open windows: a scratch HOME like the
// other JUCE test programs, and the window-manager atoms a bare Xvfb lacks, made before JUCE
// first talks to the display.
int main (int argc, char** argv)
{
    krobtest::useScratchHome();
    krobtest::internWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
