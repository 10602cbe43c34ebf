// How long the host's thread waits for the settings in one action a person takes: a star, a hide,
// a preset step and a load (the last two write the recent list), each on an idle settings folder
// and while another process holds the settings lock. The whole run also goes under strace with
// every flush slowed to 1.5 s, the way a slow disk or network home meets it:
//   settings_wait_bench
//   strace -f -qq -o /dev/null -e trace=fsync -e inject=fsync:delay_exit=1500000 settings_wait_bench
//
// HOME points at a scratch folder of its own: the settings of the person running it are never
// touched.

#include "JuceBenchMain.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetLists.h"
#include "processor/KrobProcessor.h"
#include "settings/Settings.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace
{
enum Action
{
    star,
    hide,
    step,
    load
};

// Another process holding the settings lock for as long as the benchmark runs.
class LockHolder
{
public:
    LockHolder()
    {
        const auto folder = ivra::settings::settingsFolder();
        folder.createDirectory();
        holder.start (juce::StringArray { "flock", folder.getChildFile (".settings.lock").getFullPathName(), "sleep", "600" });
        juce::Thread::sleep (200); // until it holds
    }
    ~LockHolder() { holder.kill(); }

private:
    juce::ChildProcess holder;
};

void hostAction (benchmark::State& state)
{
    const auto action = (Action) state.range (0);
    const bool lockHeld = state.range (1) != 0;
    auto processor = std::make_unique<KrobProcessor>();
    auto& platform = processor->getPlatform();
    std::unique_ptr<LockHolder> holder;
    if (lockHeld)
        holder = std::make_unique<LockHolder>();

    int round = 0;
    for (auto _ : state)
    {
        const bool on = ++round % 2 == 1;
        switch (action)
        {
            case star: solbrak::setFavourite ("F:Room Smash", on); break;
            case hide: solbrak::setPresetHidden ("Room Smash", on); break;
            case step: platform.step (on ? 1 : -1); break;
            case load: platform.loadFactory (round % 8 + 1, true); break;
        }
    }
    const char* names[] = { "star", "hide", "step", "load" };
    state.SetLabel (std::string (names[action]) + (lockHeld ? ", lock held by another process" : ""));
    holder.reset();
    processor.reset();
}
// A thousand reads of a switch, as the editor and the browser make them; strace -c -f counts the
// files they open and look at:
//   strace -c -f -e trace=openat,stat,newfstatat,statx settings_wait_bench --benchmark_filter=thousandReads
void thousandReads (benchmark::State& state)
{
    ivra::settings::storeSetting ("tooltips", true);
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i)
            benchmark::DoNotOptimize (ivra::settings::getSettings()->getBoolValue ("tooltips", false));
}
} // namespace

BENCHMARK (thousandReads)->Iterations (1)->Unit (benchmark::kMillisecond);
// Few rounds: with the lock held elsewhere or a slow flush each one can take seconds before.
BENCHMARK (hostAction)->ArgsProduct ({ { star, hide, step, load }, { 0, 1 } })->Iterations (6)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    std::string home = std::string (std::getenv ("TMPDIR") != nullptr ? std::getenv ("TMPDIR") : "/tmp") + "/krob-settings-wait-bench-XXXXXX";
    if (::mkdtemp (home.data()) == nullptr)
        return 1;
    ::setenv ("HOME", home.c_str(), 1);
    // As on a desktop, where JUCE looks up the user's folders in this file.
    juce::File (juce::String (home)).getChildFile (".config/user-dirs.dirs").create();
    juce::File (juce::String (home)).getChildFile (".config/user-dirs.dirs").replaceWithText ("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n");
    const int result = krobbench::runWithJuce (argc, argv);
    juce::File (juce::String (home)).deleteRecursively();
    return result;
}
