/*
 * Tests the panel's animation: the needle's angle and ballistics, the LED rings, knob frames,
 * bypass dimming, the peak lamp, stepping by the clock, which areas a tick repaints and that
 * painting only those gives the full picture. The fixture comes from PanelFixture, which supplies
 * panel, processor, set, settle, render and param; most tests drive panel->animate with a known
 * step and check values against exponential easing. The last test opens a whole editor and checks
 * that the learn ring and the top bar catch-up keep time with the clock at any frame rate.
 */
#include "PanelTestSupport.h"
#include "editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace solbrak::ui;

namespace
{
struct Animation : krobtest::PanelFixture, ::testing::Test
{
    // A lamp counts as lit above half its level; the part prefix picks one knob's ring.
    int litLeds (const juce::String& knob)
    {
        int n = 0;
        for (auto& lamp : panel->lamps)
            if (lamp.part.startsWith (knob + "_led"))
                n += lamp.level > 0.5f;
        return n;
    }
    // Returns the level test for the first lamp with that exact part name, or false when no lamp
    // has it.
    bool ledLit (const juce::String& part)
    {
        for (auto& lamp : panel->lamps)
            if (lamp.part == part)
                return lamp.level > 0.5f;
        return false;
    }
};
} // namespace

// The cases fit angle = −46 + 92 × ((20 − dB) / 23)^0.75 with the reading held to 0 … 20 dB: at 10
// dB, (10 / 23)^0.75 ≈ 0.535, and −46 + 92 × 0.535 ≈ 3.26. 25 dB reads as 20 and −2 dB as 0, which
// is why those rows repeat their neighbours.
TEST_F (Animation, NeedleAngleFollowsTheMeterScale)
{
    struct Case { float db, degrees; };
    const Case cases[] = { { 25.0f, -46.0f }, { 20.0f, -46.0f }, { 15.0f, -16.71f }, { 10.0f, 3.26f },
                           { 5.0f, 20.77f },  { 3.0f, 27.34f },  { 0.0f, 36.84f },   { -2.0f, 36.84f } };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.db);
        panel->needleDb = c.db;
        EXPECT_NEAR (panel->needleAngle(), c.degrees, 0.01f);
    }
    panel->needleDb = 10.0f;
    EXPECT_NEAR (panel->needleAngle(), -46.0f + 92.0f * std::pow (10.0f / 23.0f, 0.75f), 1.0e-4f);
}

// The needle eases toward the meter with a 0.05 s time constant rising and 0.3 s falling: a 16 ms
// step covers 1 − e^(−0.32) ≈ 27 % on the way up but only 1 − e^(−0.053) ≈ 5 % on the way down.
TEST_F (Animation, NeedleAttacksFastAndRecoversSlowly)
{
    processor.gainReductionDb.store (10.0f);
    panel->animate (0.016);
    EXPECT_NEAR (panel->needleDb, 10.0f * (1.0f - std::exp (-0.016f / 0.05f)), 1.0e-4f); // about 27 %
    panel->needleDb = 10.0f;
    processor.gainReductionDb.store (0.0f);
    panel->animate (0.016);
    EXPECT_NEAR (panel->needleDb, 10.0f * std::exp (-0.016f / 0.3f), 1.0e-4f); // about 5 % back

    processor.gainReductionDb.store (50.0f);
    settle();
    EXPECT_NEAR (panel->needleDb, 20.0f, 1.0e-3f) << "the meter's input is clamped at full scale";
}

// Rows sit on both sides of each step in the ring; grit gets the opposite value so the two rings
// differ. The last lit LED must be number lit − 1 padded to two digits, so 13 lit means
// smash_led12.
TEST_F (Animation, LedRingThresholds)
{
    struct Case { float value; int lit; };
    const Case cases[] = { { 0.0f, 0 }, { 0.0005f, 0 }, { 0.0015f, 1 }, { 0.0415f, 1 }, { 0.0416f, 2 },
                           { 0.5f, 13 }, { 0.9999f, 25 }, { 1.0f, 25 } };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        set ("smash", c.value);
        set ("grit", 1.0f - c.value);
        settle();
        EXPECT_EQ (litLeds ("smash"), c.lit);
        if (c.lit > 0)
        {
            EXPECT_TRUE (ledLit ("smash_led" + juce::String (c.lit - 1).paddedLeft ('0', 2)));
        }
    }
    // While the side is edited the rings show the side values.
    set ("smash", 1.0f);
    set ("stereoEdit", param ("stereoEdit").convertTo0to1 (2.0f));
    set ("sideSmash", 0.0f);
    settle();
    EXPECT_EQ (litLeds ("smash"), 0);
}

TEST_F (Animation, KnobFrames)
{
    struct Case { float value; int frame; };
    const Case cases[] = { { 0.0f, 0 }, { 0.003f, 0 }, { 0.004f, 1 }, { 0.5f, 64 }, { 1.0f, 127 } };
    for (auto& c : cases)
        EXPECT_EQ (KrobPanel::knobFrame (c.value, 128), c.frame) << c.value;
}

// Bypass eases lamp brightness from 1 toward 0.15 with a 0.06 s time constant and rests the needle
// at 0 though the meter still reports 8 dB; bypass off brings brightness back to 1.
TEST_F (Animation, BypassDimsLampsAndRestsTheNeedle)
{
    processor.gainReductionDb.store (8.0f);
    settle();
    set ("bypass", 1.0f);
    panel->animate (0.016);
    EXPECT_NEAR (panel->lampBrightness, 1.0f - 0.85f * (1.0f - std::exp (-0.016f / 0.06f)), 1.0e-4f);
    settle();
    EXPECT_NEAR (panel->lampBrightness, 0.15f, 1.0e-3f);
    EXPECT_NEAR (panel->needleDb, 0.0f, 1.0e-2f);
    set ("bypass", 0.0f);
    settle();
    EXPECT_NEAR (panel->lampBrightness, 1.0f, 1.0e-3f);
}

TEST_F (Animation, PeakLampHoldsThenFades)
{
    // The peak lamp is expected last in the lamp list.
    auto& peak = panel->lamps.back();
    ASSERT_EQ (peak.part, "peak");
    // A clip time ten seconds ahead keeps the lamp held on; a 10 ms step reaching 1 − e^(−1) means
    // it rises with a 10 ms time constant.
    processor.clipLampUntilMs.store (juce::Time::getMillisecondCounterHiRes() + 10000.0);
    panel->animate (0.01);
    EXPECT_NEAR (peak.level, 1.0f - std::exp (-1.0f), 1.0e-4f);
    settle();
    // With the hold time passed, an 80 ms step falling to e^(−1) of full means it fades with an 80
    // ms time constant.
    processor.clipLampUntilMs.store (juce::Time::getMillisecondCounterHiRes() - 1.0);
    panel->animate (0.08);
    EXPECT_NEAR (peak.level, std::exp (-1.0f), 1.0e-3f);
}

// onFrame takes its step from the time since lastTick, in seconds. The first frame uses 1/60 s; a
// lastTick in the future moves nothing; a gap of about 200 s moves just one step of 0.1 s, closing
// 1 − e^(−2) ≈ 86 % of what remains.
TEST_F (Animation, FramesStepByTheClock)
{
    processor.gainReductionDb.store (10.0f);
    panel->onFrame(); // the first frame assumes one frame's time
    EXPECT_NEAR (panel->needleDb, 10.0f * (1.0f - std::exp (-(1.0f / 60.0f) / 0.05f)), 1.0e-4f);
    const float after = panel->needleDb;
    panel->lastTick = juce::Time::getMillisecondCounterHiRes() / 1000.0 + 100.0; // the clock went backwards
    panel->onFrame();
    EXPECT_FLOAT_EQ (panel->needleDb, after);
    panel->lastTick -= 200.0; // a long pause moves one capped step
    panel->onFrame();
    EXPECT_NEAR (panel->needleDb, after + (10.0f - after) * (1.0f - std::exp (-0.1f / 0.05f)), 1.0e-3f);
}

// takeRepaintRequests hands back and clears the areas asked for since the last call, so each call
// first drops what earlier changes requested. An idle tick asks for nothing, a needle move stays
// inside the needle box, and a grit change asks for grit's knob but not smash's.
TEST_F (Animation, TicksRepaintOnlyWhatMoved)
{
    processor.gainReductionDb.store (0.0f);
    settle();
    panel->takeRepaintRequests();
    panel->animate (1.0 / 60.0);
    EXPECT_TRUE (panel->takeRepaintRequests().isEmpty()) << "an idle tick repaints nothing";

    processor.gainReductionDb.store (12.0f);
    panel->animate (1.0 / 60.0);
    const auto needle = panel->takeRepaintRequests();
    ASSERT_FALSE (needle.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (440, 73, 120, 90).contains (needle.getBounds())) << needle.getBounds().toString();

    settle();
    panel->takeRepaintRequests();
    set ("grit", 0.9f);
    panel->animate (1.0 / 60.0);
    const auto grit = panel->takeRepaintRequests();
    EXPECT_TRUE (grit.containsRectangle (juce::Rectangle<int> (627, 97, 108, 108)));
    EXPECT_FALSE (grit.intersectsRectangle (juce::Rectangle<int> (263, 97, 108, 108))) << "smash did not move";
    EXPECT_LT (grit.getBounds().getWidth(), 400);
}

// A frame paints only the areas it asked for; what it leaves on the screen must be what a full
// paint of the new state shows, at both pixel scales: the needle, the lamps that changed and a
// knob that moved, with everything outside those areas skipped.
TEST_F (Animation, RepaintingWhatAFrameAskedForGivesTheFullPicture)
{
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        processor.gainReductionDb.store (2.0f);
        set ("grit", 0.2f);
        settle();
        auto shown = render (scale);
        panel->takeRepaintRequests();

        processor.gainReductionDb.store (14.0f);
        set ("grit", 0.85f);
        set ("smash", 0.9f);
        for (int frame = 0; frame < 12; ++frame)
        {
            panel->animate (1.0 / 60.0);
            const auto areas = panel->takeRepaintRequests();
            juce::Graphics g (shown);
            g.addTransform (juce::AffineTransform::scale (scale));
            // The clip is reduced after the transform, so the requested areas, in panel
            // coordinates, are scaled along with the drawing.
            g.reduceClipRegion (areas);
            panel->paint (g);
        }
        const auto full = render (scale);
        const juce::Image::BitmapData a (shown, juce::Image::BitmapData::readOnly), b (full, juce::Image::BitmapData::readOnly);
        int differing = 0;
        for (int y = 0; y < full.getHeight(); ++y)
            differing += std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) (full.getWidth() * a.pixelStride)) != 0;
        EXPECT_EQ (differing, 0) << "rows that differ";
    }
}

// The learn ring pulses, and the top bar catches up with changes that send no message, at the
// pace of the clock: as often on a 144 Hz display as on a 60 Hz one. The ring's period is that of
// the panel's original 16 ms timer, 0.15 rad a step: about 0.67 s.
TEST (ClockPacedAnimation, TheSameOnAnyDisplay)
{
    // One full cycle of 2π at 0.15 rad per 16 ms is 2π × 0.016 / 0.15 ≈ 0.67 s; the catch-up is
    // expected once every 0.264 s, about 3.8 times a second.
    const double ringPeriod = juce::MathConstants<double>::twoPi * 0.016 / 0.15;
    const double catchUpsPerSecond = 1.0 / 0.264;
    const double seconds = 10.0;
    struct Case { const char* display; double framesPerSecond; };
    const Case cases[] = { { "60 Hz", 60.0 }, { "144 Hz", 144.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.display);
        krobtest::openEditorsQuietly();
        // Each display rate gets a fresh editor so nothing carries over from the other run.
        krobtest::EditorHost host;
        auto& editor = host.open();
        auto& panel = editor.getPanel();
        auto& bar = editor.getTopBar();
        const auto loaded = bar.getPresetName();

        const double dt = 1.0 / c.framesPerSecond;
        std::vector<double> rises; // when the ring's alpha rises through the middle of its swing
        int catchUps = 0;
        float alpha = panel.learnRingAlpha();
        for (int frame = 1; frame * dt <= seconds; ++frame)
        {
            const double now = 1000.0 + frame * dt;
            // The bar is made stale before every frame, so counting frames where it shows the
            // loaded name again counts catch-ups.
            bar.setPreset ("stale", "FACTORY");
            panel.animate (dt);
            editor.onFrame (now);
            catchUps += bar.getPresetName() == loaded ? 1 : 0;

            const float next = panel.learnRingAlpha();
            if (alpha < 0.45f && next >= 0.45f)
                rises.push_back (now - dt * (next - 0.45f) / (next - alpha));
            alpha = next;
        }
        ASSERT_GE (rises.size(), 2u);
        // Averaging over all rises, rather than one gap, keeps frame-sized timing errors small at
        // both rates.
        EXPECT_NEAR ((rises.back() - rises.front()) / (double) (rises.size() - 1), ringPeriod, 0.002);
        EXPECT_NEAR (catchUps / seconds, catchUpsPerSecond, 0.15) << catchUps << " catch-ups";
    }
}
