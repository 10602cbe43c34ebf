#include "processor/KrobProcessor.h"
#include "processor/Platform.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace solbrak;

namespace
{
// What the processor tells its host that the host must save: one notice per change the user
// made, none for the changes the host made itself.
struct SaveNotices : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        count += details.nonParameterStateChanged ? 1 : 0;
    }
    std::atomic<int> count { 0 };
};

juce::RangedAudioParameter& parameter (KrobProcessor& p, const char* id) { return *p.getParameterTree().getParameter (id); }

// A knob dragged in the editor: one gesture through several values.
void drag (KrobProcessor& p, const char* id, std::initializer_list<float> normalised)
{
    auto& prm = parameter (p, id);
    prm.beginChangeGesture();
    for (float v : normalised)
        prm.setValueNotifyingHost (v);
    prm.endChangeGesture();
}

// One block of audio carrying a controller move on channel 1.
void controllerMove (KrobProcessor& p, int controller, int value)
{
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, value), 0);
    p.processBlock (buffer, midi);
}

struct Change
{
    const char* name;
    std::function<void (KrobProcessor&)> before; // sets the stage, its notices not counted
    std::function<void (KrobProcessor&)> change;
    int notices;
    // A learn completes on the platform's next tick: the stage is given the time to settle, and the
    // change the time to arrive.
    bool onTick = false;
};
} // namespace

TEST (PlatformUserChanges, EachChangeTheUserMakesIsToldOnceAndTheHostsOwnNever)
{
    const auto none = [] (KrobProcessor&) {};
    const Change changes[] = {
        // What the editor does.
        { "knob drag, automatable", none, [] (KrobProcessor& p) { drag (p, "smash", { 0.3f, 0.4f, 0.5f }); }, 1 },
        { "value typed", none, [] (KrobProcessor& p) { drag (p, "tone", { 0.8f }); }, 1 },
        { "oversampling, not automatable", none, [] (KrobProcessor& p) { p.setParameterValue ("os", 3.0f); }, 1 },
        { "offline render, not automatable", none, [] (KrobProcessor& p) { p.setParameterValue ("render", 1.0f); }, 1 },
        { "zero latency", none, [] (KrobProcessor& p) { p.setBoolParameter ("zerolat", true); }, 1 },
        { "a listen mode that turns the other off", [] (KrobProcessor& p) { p.setListenMode ("sclisten", true); },
          [] (KrobProcessor& p) { p.setListenMode ("delta", true); }, 1 },
        { "listen modes cleared", [] (KrobProcessor& p) { p.setListenMode ("sclisten", true); },
          [] (KrobProcessor& p) { p.clearListenModes(); }, 1 },
        { "stereo edit side, which splits and leaves linked", none, [] (KrobProcessor& p) { drag (p, "stereoEdit", { 1.0f }); }, 1 },
        { "slot B", none, [] (KrobProcessor& p) { p.getPlatform().selectSlot (1); }, 1 },
        { "slot copy", none, [] (KrobProcessor& p) { p.getPlatform().copySlotToOther(); }, 1 },
        { "undo", [] (KrobProcessor& p) { drag (p, "grit", { 0.9f }); }, [] (KrobProcessor& p) { p.getPlatform().undo(); }, 1 },
        { "redo", [] (KrobProcessor& p) { drag (p, "grit", { 0.9f }); p.getPlatform().undo(); },
          [] (KrobProcessor& p) { p.getPlatform().redo(); }, 1 },
        { "undo of a preset load", [] (KrobProcessor& p) { p.getPlatform().loadFactory (7, false); },
          [] (KrobProcessor& p) { p.getPlatform().undo(); }, 1 },
        { "preset load", none, [] (KrobProcessor& p) { p.getPlatform().loadFactory (5, false); }, 1 },
        { "next preset", none, [] (KrobProcessor& p) { p.getPlatform().step (1); }, 1 },
        { "MIDI learn completed", [] (KrobProcessor& p) { p.getPlatform().getMidiLearn().arm ("mix"); },
          [] (KrobProcessor& p) { controllerMove (p, 21, 64); }, 1, true },
        { "MIDI learn forgotten", [] (KrobProcessor& p) { p.getPlatform().getMidiLearn().arm ("mix"); controllerMove (p, 21, 64); },
          [] (KrobProcessor& p) { p.getPlatform().getMidiLearn().forget ("mix"); }, 1, true },

        // What the host does: automation, a value it sets (and what the processor does in answer),
        // a program it chooses, a state it restores, a controller it plays into a learned knob.
        { "automation", none, [] (KrobProcessor& p) { parameter (p, "smash").setValueNotifyingHost (0.7f); }, 0 },
        { "automation from the audio thread", none,
          [] (KrobProcessor& p) { std::thread ([&] { parameter (p, "os").setValueNotifyingHost (1.0f); }).join(); }, 0 },
        { "stereo edit set by the host", none, [] (KrobProcessor& p) { parameter (p, "stereoEdit").setValueNotifyingHost (1.0f); }, 0 },
        { "program chosen by the host", none,
          [] (KrobProcessor& p) { std::thread ([&] { p.setCurrentProgram (9); }).join(); }, 0 },
        { "state restored", none,
          [] (KrobProcessor& p)
          {
              KrobProcessor source;
              source.getPlatform().loadFactory (12, false);
              source.getPlatform().getMidiLearn().arm ("mix");
              controllerMove (source, 7, 1);
              krobtest::pumpMessages (100);
              juce::MemoryBlock state;
              source.getStateInformation (state);
              p.setStateInformation (state.getData(), (int) state.getSize());
          },
          0 },
        { "controller into a learned knob", [] (KrobProcessor& p) { p.getPlatform().getMidiLearn().arm ("mix"); controllerMove (p, 21, 64); },
          [] (KrobProcessor& p) { controllerMove (p, 21, 100); }, 0, true },
    };

    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.name);
        KrobProcessor p;
        SaveNotices notices;
        c.before (p);
        krobtest::pumpMessages (c.onTick ? 100 : 10);
        p.addListener (&notices);
        c.change (p);
        // A change that takes the platform's tick gets the time for it; one that would tell twice
        // has the time to do so.
        if (c.onTick && c.notices > 0)
            krobtest::pumpUntil ([&] { return notices.count > 0; }, 5000);
        krobtest::pumpMessages (c.onTick ? 150 : 30);
        EXPECT_EQ (notices.count, c.notices);
        p.removeListener (&notices);
    }
}
