#include "processor/KrobProcessor.h"
#include "processor/Platform.h"

#include "presets/FactoryPresets.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// The audio thread automating parameters and driving MIDI learn while the message thread loads
// presets, switches slots, undoes and saves: meant to run under ThreadSanitizer as well.
TEST (PlatformThreads, AudioThreadAutomationAndMidiRaceMessageThreadChanges)
{
    KrobProcessor p;
    auto& platform = p.getPlatform();
    p.prepareToPlay (48000.0, 64);
    platform.getMidiLearn().arm ("grit");

    std::atomic<bool> run { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        auto* tone = p.getParameterTree().getParameter ("tone");
        for (int b = 0; run; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 64; ++i)
                    buffer.setSample (ch, i, 0.3f * (float) std::sin (0.05 * (b * 64 + i)));
            midi.clear();
            midi.addEvent (juce::MidiMessage::controllerEvent (1 + b % 16, 21, b % 128), b % 64);
            tone->setValueNotifyingHost ((float) (b % 100) / 100.0f); // host automation on the audio thread
            p.processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    const int programs = (int) solbrak::factoryPresetList().size();
    juce::MemoryBlock state;
    for (int round = 0; round < 40; ++round)
    {
        platform.loadFactory (1 + round % (programs - 1), false);
        krobtest::pumpMessages (3);
        if (round % 5 == 0)
            platform.selectSlot (round % 2);
        if (round % 7 == 0)
            platform.undo();
        if (round % 9 == 0)
        {
            p.getStateInformation (state);
            p.setStateInformation (state.getData(), (int) state.getSize());
        }
        if (round % 11 == 0)
            platform.getMidiLearn().arm ("smash");
    }
    krobtest::pumpMessages (100);
    run = false;
    audio.join();
    // A fade still waiting when the audio stopped is finished once the platform sees the audio
    // gone, which takes its own while; a loaded machine may stretch that.
    krobtest::pumpUntil ([&] { return ! platform.isMuting(); }, 20000);

    EXPECT_FALSE (platform.isMuting());
    EXPECT_TRUE (platform.getMidiLearn().ccOf ("grit") == 21 || platform.getMidiLearn().ccOf ("smash") == 21)
        << "controller 21 ended up learned by an armed parameter";
    for (auto* prm : p.getParameterTree().processor.getParameters())
        EXPECT_TRUE (std::isfinite (prm->getValue()));
}

// A host that prepares on its own thread while the latency timer reports on the message thread:
// the two reports never interleave, and the latency left is the engine's. Meant for
// ThreadSanitizer above all.
TEST (PlatformThreads, HostThreadPreparesWhileTheLatencyTimerReports)
{
    constexpr int latencyForOs[] = { 0, 16, 24, 28 };
    KrobProcessor p;
    auto* os = p.getParameterTree().getParameter ("os");
    auto setOs = [os] (int index) { os->setValueNotifyingHost (os->convertTo0to1 ((float) index)); };

    std::atomic<bool> done { false };
    std::thread host ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        for (int round = 0; round < 30; ++round)
        {
            setOs (round % 4);
            p.prepareToPlay (48000.0, 64);
            setOs ((round + 1) % 4); // heard by the next block, published by the timer
            buffer.clear();
            p.processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (round % 3 == 0 ? 40 : 1));
        }
        done = true;
    });
    EXPECT_TRUE (krobtest::pumpUntil ([&] { return done.load(); }, 60000));
    host.join();
    EXPECT_TRUE (krobtest::pumpUntil ([&] { return p.getLatencySamples() == latencyForOs[30 % 4]; }, 5000))
        << "latency " << p.getLatencySamples();
}

// The message thread calls the host too, and a host may hold such a call until its own thread is
// free: a host's state call then waits for the message thread only so long, and still restores.
TEST (PlatformThreads, AHostCallStopsWaitingForAMessageThreadThatWaitsForTheHost)
{
    KrobProcessor source;
    auto* smash = source.getParameterTree().getParameter ("smash");
    smash->setValueNotifyingHost (smash->convertTo0to1 (7.0f));
    juce::MemoryBlock block;
    source.getStateInformation (block);

    KrobProcessor p;
    std::atomic<bool> restored { false };
    juce::WaitableEvent hostReturned;
    std::thread host ([&]
    {
        p.setStateInformation (block.getData(), (int) block.getSize());
        restored = true;
        hostReturned.signal();
    });
    // This (message) thread stands for one inside a call into the host that waits for the host.
    const bool returned = hostReturned.wait (20000);
    krobtest::pumpUntil ([&] { return restored.load(); }, 20000); // frees a host call that would wait for ever
    host.join();
    EXPECT_TRUE (returned) << "the host's call waited for the message thread with no bound";
    EXPECT_NEAR (p.getParameterValue ("smash"), 7.0f, 1e-4f);
}
