// A host's process that ends with exit() while the update check runs, as one does from an X error
// handler: the plug-in's objects are still alive and JUCE is not shut down. It starts the check,
// whose feed ("updateUrl", set by the test in the same HOME) answers slowly, and exits after the
// given number of milliseconds.
//
//   krob_exit_during_check <ms>
#include "online/UpdateChecker.h"
#include "settings/Settings.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdlib>
#include <thread>

int main (int argc, char** argv)
{
    if (argc < 2)
        return 2;
    // An instance that is never destroyed: the host exits with it alive. Its editor read the
    // settings before it started the check.
    new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (ivra::settings::getSettings()->containsKey ("updateUrl"));
    ivra::online::UpdateChecker::instance().checkNow();
    std::this_thread::sleep_for (std::chrono::milliseconds (std::atoi (argv[1])));
    std::exit (0);
}
