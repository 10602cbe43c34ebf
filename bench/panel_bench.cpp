// Main panel paint cost: one full paint of the open panel, and one animation tick (the needle
// moving, nothing else) with the repaint of just the areas that tick asked for, at 1x and 2x.
// The reference is a plain blit of the background at the same scale, measured in the same run.

#include <benchmark/benchmark.h>

#include "JuceBenchMain.h"

#include "editor/ControlHelp.h"
#include "editor/KrobPanel.h"
#include "editor/UiImageCache.h"
#include "processor/KrobProcessor.h"

#include <memory>

namespace
{
struct PanelRig
{
    explicit PanelRig (int pixelsPerUnit)
        : panel (processor, [] (const juce::String& id) { return solbrak::ui::controlHelp (id); }),
          canvas (juce::Image::RGB, 1000 * pixelsPerUnit, 422 * pixelsPerUnit, true, juce::SoftwareImageType()),
          scale (pixelsPerUnit)
    {
        panel.setSize (solbrak::ui::KrobPanel::width, solbrak::ui::KrobPanel::openHeight);
        panel.setDrawerOpen (true);
        processor.getParameterTree().getParameter ("smash")->setValueNotifyingHost (0.6f);
        processor.getParameterTree().getParameter ("grit")->setValueNotifyingHost (0.4f);
        for (int i = 0; i < 120; ++i)
            panel.animate (1.0 / 60.0);
        paint (panel.getLocalBounds()); // decode every image before timing
        panel.takeRepaintRequests();
    }

    void paint (juce::Rectangle<int> area)
    {
        juce::Graphics g (canvas);
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        g.reduceClipRegion (area);
        panel.paint (g);
    }

    KrobProcessor processor;
    solbrak::ui::KrobPanel panel;
    juce::Image canvas;
    int scale;
};

void fullPaint (benchmark::State& state)
{
    PanelRig rig ((int) state.range (0));
    for (auto _ : state)
    {
        rig.paint (rig.panel.getLocalBounds());
        benchmark::ClobberMemory();
    }
}

void needleTick (benchmark::State& state)
{
    PanelRig rig ((int) state.range (0));
    int n = 0;
    long pixels = 0;
    for (auto _ : state)
    {
        // A compressor pumping: the reduction swings between 3 and 9 dB.
        rig.processor.gainReductionDb.store ((n++ / 20) % 2 == 0 ? 9.0f : 3.0f);
        rig.panel.animate (1.0 / 60.0);
        for (auto& area : rig.panel.takeRepaintRequests())
        {
            rig.paint (area);
            pixels += area.getWidth() * area.getHeight();
        }
        benchmark::ClobberMemory();
    }
    // Panel units repainted per tick; the whole open panel is 422,000.
    state.counters["units2/tick"] = benchmark::Counter ((double) pixels / (double) state.iterations());
}

void backgroundBlit (benchmark::State& state)
{
    const int scale = (int) state.range (0);
    PanelRig rig (scale);
    const auto bg = solbrak::ui::loadUiImage ("bg", "jpg", scale > 1);
    for (auto _ : state)
    {
        juce::Graphics g (rig.canvas);
        g.drawImageAt (bg, 0, 0);
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK (backgroundBlit)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (fullPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (needleTick)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv) { return krobbench::runWithJuce (argc, argv); }
