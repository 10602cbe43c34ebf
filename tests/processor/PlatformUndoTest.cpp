#include "processor/KrobProcessor.h"
#include "processor/Platform.h"

#include "presets/FactoryPresets.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace solbrak;

namespace
{
struct Undo : ::testing::Test
{
    KrobProcessor p;
    Platform& platform = p.getPlatform();
    juce::UndoManager& um = p.getUndoManager();

    juce::RangedAudioParameter* param (const char* id) { return p.getParameterTree().getParameter (id); }
    float real (const char* id) { return p.getParameterValue (id); }

    // What a knob drag does: one gesture, a few values.
    void drag (const char* id, std::initializer_list<float> values)
    {
        auto* prm = param (id);
        prm->beginChangeGesture();
        for (float v : values)
            prm->setValueNotifyingHost (prm->convertTo0to1 (v));
        prm->endChangeGesture();
    }
};

// A steady level through the dry path on a real-time audio thread; counts fades in the output.
// The test waits on the blocks it has rendered, not on the clock, so a slow machine changes
// nothing it measures.
struct Playing
{
    static constexpr int startUpBlocks = 100; // the start-up latency and more

    explicit Playing (KrobProcessor& proc) : p (proc)
    {
        p.prepareToPlay (48000.0, 64);
        thread = std::thread ([this]
        {
            juce::AudioBuffer<float> buffer (2, 64);
            juce::MidiBuffer midi;
            krobtest::BlockPacer pacer (64 / 48000.0);
            for (int b = 0; run; ++b)
            {
                pacer.waitForNextBlock();
                for (int ch = 0; ch < 2; ++ch)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 64);
                p.processBlock (buffer, midi);
                if (b > startUpBlocks)
                    for (int i = 0; i < 64; ++i)
                        silentSamples += buffer.getSample (0, i) == 0.0f;
                blocksDone = b + 1;
            }
        });
        started = krobtest::pumpUntilBlocks (blocksDone, 150);
    }

    // Runs the message loop while the audio plays `seconds` more.
    bool pumpWhilePlaying (double seconds)
    {
        return krobtest::pumpUntilBlocks (blocksDone, blocksDone.load() + (int) std::ceil (seconds * 48000.0 / 64));
    }

    ~Playing() { stop(); }

    void stop()
    {
        run = false;
        if (thread.joinable())
            thread.join();
    }

    KrobProcessor& p;
    std::atomic<bool> run { true };
    std::atomic<long> silentSamples { 0 };
    std::atomic<int> blocksDone { 0 };
    bool started = false;
    std::thread thread;
};
} // namespace

TEST_F (Undo, EachGestureIsOneStepAndAPresetLoadOneNamedStep)
{
    drag ("smash", { 5.0f, 6.0f, 7.0f });
    drag ("grit", { 1.0f, 2.0f });
    const auto& entry = factoryPresetList()[6];
    platform.loadFactory (6, false);
    drag ("tone", { 2.5f });

    EXPECT_EQ (um.getUndoDescription(), "");
    platform.undo();
    EXPECT_NEAR (real ("tone"), (float) factoryPresetValues (entry).getWithDefault ("tone", 0.0), 1e-4f);
    EXPECT_EQ (um.getUndoDescription(), "Preset: " + entry.name);
    platform.undo();
    EXPECT_EQ (platform.getCurrentPresetName(), "Init");
    EXPECT_NEAR (real ("grit"), 2.0f, 1e-4f);
    EXPECT_NEAR (real ("smash"), 7.0f, 1e-4f);
    platform.undo();
    EXPECT_NEAR (real ("grit"), 3.0f, 1e-4f) << "the whole drag undoes at once";
    EXPECT_NEAR (real ("smash"), 7.0f, 1e-4f);
    platform.undo();
    EXPECT_NEAR (real ("smash"), 4.0f, 1e-4f);
    EXPECT_FALSE (platform.canUndo());

    platform.redo();
    platform.redo();
    platform.redo();
    EXPECT_EQ (platform.getCurrentPresetName(), entry.name);
    EXPECT_TRUE (platform.canRedo());

    // The tree agrees with the parameters after undo and redo, so a saved state does too.
    for (auto* prm : p.getParameterTree().processor.getParameters())
    {
        auto* r = dynamic_cast<juce::RangedAudioParameter*> (prm);
        const auto child = p.getParameterTree().state.getChildWithProperty ("id", r->getParameterID());
        EXPECT_NEAR ((float) child.getProperty ("value"), r->convertFrom0to1 (r->getValue()), 1e-4f) << r->getParameterID();
    }
}

TEST_F (Undo, NothingToUndoOrRedoIsHarmless)
{
    platform.undo();
    platform.redo();
    EXPECT_FALSE (platform.canUndo());
    EXPECT_FALSE (platform.canRedo());
    EXPECT_EQ (platform.getCurrentPresetName(), "Init");
}

TEST_F (Undo, ABSlots)
{
    drag ("smash", { 6.0f });

    // Fresh on A, press B: A stores, B gets a copy, nothing audible changes, one named step.
    EXPECT_EQ (platform.copyLabel(), juce::String (juce::CharPointer_UTF8 ("A \xe2\x86\x92 B")));
    platform.selectSlot (1);
    EXPECT_EQ (platform.getCurrentSlot(), 1);
    EXPECT_TRUE (platform.getSlot (0).valid);
    EXPECT_TRUE (platform.getSlot (1).valid);
    EXPECT_NEAR (real ("smash"), 6.0f, 1e-4f);
    EXPECT_EQ (um.getUndoDescription(), "A/B: B");
    EXPECT_EQ (platform.copyLabel(), juce::String (juce::CharPointer_UTF8 ("B \xe2\x86\x92 A")));

    // Selecting the slot already edited does nothing at all.
    const int before = um.getNumberOfUnitsTakenUpByStoredCommands();
    platform.selectSlot (7); // clamps to B
    EXPECT_EQ (um.getNumberOfUnitsTakenUpByStoredCommands(), before);

    // Edit B, load a preset in it, go back to A: A's settings and name come back.
    platform.loadFactory (3, false);
    drag ("grit", { 9.0f });
    platform.selectSlot (0);
    EXPECT_EQ (platform.getCurrentSlot(), 0);
    EXPECT_EQ (platform.getCurrentPresetName(), "Init");
    EXPECT_NEAR (real ("smash"), 6.0f, 1e-4f);
    EXPECT_NEAR (real ("grit"), 3.0f, 1e-4f);
    EXPECT_EQ (platform.getSlot (1).name, factoryPresetList()[3].name);
    EXPECT_EQ (um.getUndoDescription(), "A/B: A");

    // Undoing the switch brings B's settings and identity back; the slots stay as stored.
    platform.undo();
    EXPECT_EQ (platform.getCurrentSlot(), 1);
    EXPECT_NEAR (real ("grit"), 9.0f, 1e-4f);
    EXPECT_EQ (platform.getSlot (0).name, "Init");

    // Copy B to A: both hold the current settings, so switching is silent and changes nothing.
    platform.copySlotToOther();
    EXPECT_EQ (platform.getSlot (0).values, platform.getSlot (1).values);
    platform.selectSlot (0);
    EXPECT_NEAR (real ("grit"), 9.0f, 1e-4f);
    EXPECT_EQ (platform.getCurrentPresetName(), factoryPresetList()[3].name);
}

TEST_F (Undo, UndoingAPresetStepFadesButUndoingAKnobDoesNot)
{
    p.getParameterTree().getParameter ("mix")->setValueNotifyingHost (0.0f); // dry path: level stays put
    const int index = 8;
    platform.loadFactory (index, false);
    drag ("smash", { 1.0f });
    platform.redo();

    // Keep the dry path whatever the preset says, so only the fade can move the level.
    Playing audio (p);
    ASSERT_TRUE (audio.started);
    const auto mixZero = [&] { auto* m = param ("mix"); m->beginChangeGesture(); m->setValueNotifyingHost (0.0f); m->endChangeGesture(); };
    mixZero();
    ASSERT_TRUE (audio.pumpWhilePlaying (0.1));

    const long silentBefore = audio.silentSamples;
    platform.undo(); // the mix drag
    platform.undo(); // the smash drag
    ASSERT_TRUE (audio.pumpWhilePlaying (0.15));
    EXPECT_EQ (audio.silentSamples.load(), silentBefore) << "knob steps apply without a fade";

    ASSERT_TRUE (krobtest::pumpUntilFreshBlock (audio.blocksDone));
    platform.undo(); // the preset load
    EXPECT_TRUE (platform.isMuting());
    krobtest::pumpUntil ([&] { return ! platform.isMuting(); }, 20000);
    ASSERT_TRUE (audio.pumpWhilePlaying (0.15));
    audio.stop();
    EXPECT_EQ (platform.getCurrentPresetName(), "Init");
    EXPECT_GT (audio.silentSamples.load() - silentBefore, 1920) << "a preset step goes through the fade and hold";
}

TEST_F (Undo, LongAutomationOutsideGesturesIsSplitIntoSteps)
{
    auto* a = param ("smash");
    auto* b = param ("grit");
    for (int i = 0; i < 150; ++i)
    {
        a->setValueNotifyingHost ((float) (i % 10) / 10.0f);
        p.getParameterTree().copyState(); // the tree records each change as its own action
        b->setValueNotifyingHost ((float) ((i + 5) % 10) / 10.0f);
        p.getParameterTree().copyState();
    }
    EXPECT_GE (um.getNumActionsInCurrentTransaction(), 256);
    krobtest::pumpUntil ([&] { return um.getNumActionsInCurrentTransaction() == 0; }, 500);
    EXPECT_EQ (um.getNumActionsInCurrentTransaction(), 0) << "the timer closed the long step";
}
