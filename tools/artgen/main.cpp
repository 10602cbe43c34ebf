// krob_artgen: draws every panel image, knob shadow, background and logo from the layout file.
// Usage: krob_artgen <ui_layout.json> <font folder> <output folder>
// The same inputs give the same bytes: no clock, no randomness, no system fonts.

#include "ArtCommon.h"

#include <atomic>
#include <functional>
#include <iostream>
#include <thread>

namespace
{
// One output file: a name relative to the output folder and a callback that writes it and reports
// success.
struct Job
{
    juce::String file;
    std::function<bool (const juce::File&)> write;
};

bool runJobs (std::vector<Job>& jobs, const juce::File& outDir, unsigned threads)
{
    // Each thread takes the next unclaimed index, so every job runs exactly once whatever the
    // thread count.
    std::atomic<size_t> next { 0 };
    std::atomic<bool> ok { true };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back ([&] {
            for (size_t i = next++; i < jobs.size(); i = next++)
                if (! jobs[i].write (outDir.getChildFile (jobs[i].file)))
                {
                    std::cerr << "artgen: cannot write " << jobs[i].file << std::endl;
                    // A failure is logged and remembered, but the remaining jobs still run.
                    ok = false;
                }
        });
    for (auto& t : pool)
        t.join();
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: krob_artgen <ui_layout.json> <font folder> <output folder>" << std::endl;
        return 2;
    }
    // Relative paths resolve against the working directory.
    const juce::File layoutFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File fontDir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const juce::File outDir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));

    artgen::Layout layout;
    // The || stops at the first failure, so fonts are not loaded when the layout cannot be read.
    if (! artgen::readLayout (layoutFile, layout) || ! artgen::loadFonts (fontDir) || ! outDir.createDirectory())
        return 1;

    std::vector<Job> pixelJobs; // per-pixel shading: no fonts, safe to run side by side
    std::vector<Job> vectorJobs; // text and paths: drawn one at a time
    for (int scale : { 1, 2 })
    {
        const juce::String suffix = scale == 1 ? "_1x" : "_2x";
        for (auto& part : layout.parts)
        {
            // The callbacks keep this pointer into layout.parts, so the parts must not be added or
            // removed while the jobs exist.
            const auto* p = &part;
            if (part.kind == "knob")
            {
                pixelJobs.push_back ({ part.name + suffix + ".png", [p, scale] (const juce::File& f) {
                                          return artgen::writePng (artgen::renderKnobStrip (*p, scale), f);
                                      } });
                pixelJobs.push_back ({ part.name + "_shadow" + suffix + ".png", [p, scale] (const juce::File& f) {
                                          return artgen::writePng (artgen::renderKnobShadow (*p, scale), f);
                                      } });
            }
            else
            {
                vectorJobs.push_back ({ part.name + suffix + ".png", [p, scale] (const juce::File& f) {
                                           return artgen::writePng (artgen::renderLampStrip (*p, scale), f);
                                       } });
            }
        }
        // The background depends on the whole layout, so it is captured by reference.
        vectorJobs.push_back ({ "bg" + suffix + ".jpg", [&layout, scale] (const juce::File& f) {
                                   return artgen::writeJpeg (artgen::renderBackground (layout, scale), f, 0.92f);
                               } });
    }
    // The biggest strips first, so the threads finish together.
    std::stable_sort (pixelJobs.begin(), pixelJobs.end(), [] (const Job& a, const Job& b) {
        // Ranks only 2x files above 1x files, and the stable sort keeps the original order within
        // each group.
        return a.file.contains ("_2x") && ! b.file.contains ("_2x");
    });

    // hardware_concurrency may report 0; the clamp turns that into one thread and caps the pool at
    // four.
    const unsigned threads = juce::jlimit (1u, 4u, std::thread::hardware_concurrency());
    // Vector jobs run on a single thread and finish before any pixel job starts.
    bool ok = runJobs (vectorJobs, outDir, 1);
    ok = runJobs (pixelJobs, outDir, threads) && ok;
    for (auto& [name, svg] : artgen::renderLogos())
        ok = outDir.getChildFile (name + ".svg").replaceWithText (svg, false, false, "\n") && ok;
    // Exit code 1 means a setup step or a write failed; 2 means the wrong number of arguments.
    return ok ? 0 : 1;
}
