// Look kit costs at 1x and 2x: one full top bar paint with its background cached (what every
// repaint of the bar costs), one rebuild of that background (when the width or scale changes),
// and one overlay backdrop of the 1000 x 462 editor (downscale and blur; once per opening). The
// reference is a plain blit of an image the size of the bar, measured in the same run; a 60 Hz
// frame is 16.7 ms.

#include <benchmark/benchmark.h>

#include "JuceBenchMain.h"

#include "look/GlassOverlay.h"
#include "look/TopBar.h"

#include <random>

namespace
{
struct BarRig
{
    explicit BarRig (int pixelsPerUnit)
        : canvas (juce::Image::ARGB, 1000 * pixelsPerUnit, 40 * pixelsPerUnit, true, juce::SoftwareImageType()), scale (pixelsPerUnit)
    {
        bar.setPreset ("Parallel Crush", "USER");
        bar.setBadge ("UPDATE");
        paint(); // fonts loaded and the background cached before timing
    }

    void paint()
    {
        juce::Graphics g (canvas);
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        bar.paintEntireComponent (g, false);
    }

    ivra::TopBar bar { "KROB" };
    juce::Image canvas;
    int scale;
};

void topBarPaint (benchmark::State& state)
{
    BarRig rig ((int) state.range (0));
    for (auto _ : state)
    {
        rig.paint();
        benchmark::ClobberMemory();
    }
}

void topBarBackgroundRebuild (benchmark::State& state)
{
    BarRig rig ((int) state.range (0));
    int width = 1000;
    for (auto _ : state)
    {
        // A width change of one unit invalidates the cached background.
        width = width == 1000 ? 1001 : 1000;
        rig.bar.setSize (width, 40);
        rig.paint();
        benchmark::ClobberMemory();
    }
}

juce::Image editorPicture (int pixelsPerUnit)
{
    juce::Image picture (juce::Image::ARGB, 1000 * pixelsPerUnit, 462 * pixelsPerUnit, false, juce::SoftwareImageType());
    juce::Image::BitmapData data (picture, juce::Image::BitmapData::writeOnly);
    std::mt19937 gen (7);
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            data.setPixelColour (x, y, juce::Colour ((juce::uint32) gen() | 0xFF000000u));
    return picture;
}

void backdrop (benchmark::State& state)
{
    const auto picture = editorPicture ((int) state.range (0));
    for (auto _ : state)
    {
        auto result = ivra::makeBackdrop (picture);
        benchmark::DoNotOptimize (result);
    }
}

void barSizedBlit (benchmark::State& state)
{
    BarRig rig ((int) state.range (0));
    const auto source = rig.bar.getCachedBackground();
    for (auto _ : state)
    {
        juce::Graphics g (rig.canvas);
        g.drawImageAt (source, 0, 0);
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK (barSizedBlit)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (topBarPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (topBarBackgroundRebuild)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (backdrop)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv) { return krobbench::runWithJuce (argc, argv); }
