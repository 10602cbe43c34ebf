// Opening the editor: from createEditor to the first painted frame, with the panel's images
// decoded from the compiled-in resources as on the first open in a process (the image cache is
// emptied before every iteration), at 1x, 1.25x and 2x. The references, measured in the same run:
// the same first frame with the images already decoded (every later open), and the decoding of
// the largest single image on one thread, by JUCE's decoder and by ours. The memory one open
// editor adds is reported beside the shared image cache.

#include "JuceBenchMain.h"

#include "editor/KrobEditor.h"
#include "editor/UiImageCache.h"
#include "editor/UiImageDecode.h"
#include "processor/KrobProcessor.h"
#include "resources/UiResources.h"
#include "support/BareX11.h"

#include <malloc.h>

#include <memory>

namespace
{
double heapInUse()
{
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd);
}

struct OpenEditor
{
    // As a host opens it: the editor made, the host's scale given, the window put on the screen.
    OpenEditor (KrobProcessor& p, float hostScale) : processor (p), editor (p.createEditorIfNeeded())
    {
        if (hostScale != 1.0f)
            editor->setScaleFactor (hostScale);
        editor->addToDesktop (0);
    }

    ~OpenEditor()
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    // The first frame as the window gets it at the host's scale.
    void paintFirstFrame (float pixelScale)
    {
        juce::Image frame (juce::Image::RGB, juce::roundToInt ((float) editor->getWidth() * pixelScale),
                           juce::roundToInt ((float) editor->getHeight() * pixelScale), false, juce::SoftwareImageType());
        juce::Graphics g (frame);
        g.addTransform (juce::AffineTransform::scale (pixelScale));
        editor->paintEntireComponent (g, true);
    }

    KrobProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

float scaleOf (const benchmark::State& state) { return (float) state.range (0) / 100.0f; }

// Second argument 0: the images decoded as on the first open in a process; 1: already decoded.
void openToFirstFrame (benchmark::State& state)
{
    KrobProcessor processor;
    const float scale = scaleOf (state);
    const bool decoded = state.range (1) != 0;
    if (decoded)
        OpenEditor (processor, scale).paintFirstFrame (scale);
    for (auto _ : state)
    {
        if (! decoded)
        {
            state.PauseTiming();
            solbrak::ui::clearUiImageCache();
            state.ResumeTiming();
        }
        OpenEditor open (processor, scale);
        open.paintFirstFrame (scale);
        benchmark::ClobberMemory();
    }
}

// Memory: the shared image cache (once per process) and one more open editor on top of it.
void editorMemory (benchmark::State& state)
{
    KrobProcessor processor;
    const float scale = scaleOf (state);
    double cacheBytes = 0.0, editorBytes = 0.0;
    for (auto _ : state)
    {
        solbrak::ui::clearUiImageCache();
        const double before = heapInUse();
        {
            OpenEditor first (processor, scale);
            first.paintFirstFrame (scale);
        }
        const double withCache = heapInUse();
        OpenEditor second (processor, scale);
        second.paintFirstFrame (scale);
        cacheBytes = withCache - before;
        editorBytes = heapInUse() - withCache;
    }
    state.counters["cacheMiB"] = cacheBytes / (1024.0 * 1024.0);
    state.counters["editorKiB"] = editorBytes / 1024.0;
}
// The largest strip decoded on one thread, by JUCE's decoder (second argument 0) and by ours (1).
void largestImageDecode (benchmark::State& state)
{
    const bool hiDpi = state.range (0) > 100;
    const bool ours = state.range (1) != 0;
    int size = 0;
    const char* data = uiResources::getResourceForFileName (hiDpi ? "smash_2x.png" : "smash_1x.png", size);
    for (auto _ : state)
        benchmark::DoNotOptimize (ours ? solbrak::ui::UiImageDecode::decode (data, (size_t) size)
                                       : juce::ImageFileFormat::loadFrom (data, (size_t) size));
}
} // namespace

BENCHMARK (largestImageDecode)
    ->ArgNames ({ "scale%", "ours" })
    ->ArgsProduct ({ { 100, 200 }, { 0, 1 } })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (openToFirstFrame)
    ->ArgNames ({ "scale%", "decoded" })
    ->ArgsProduct ({ { 100, 125, 200 }, { 1, 0 } })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (editorMemory)->Arg (100)->Arg (200)->Iterations (3)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    krobtest::internWindowManagerAtoms();
    return krobbench::runWithJuce (argc, argv);
}
