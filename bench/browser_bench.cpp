// The preset browser with 1,000 presets: what one keystroke in the search box costs (the rows
// listed under a filter with the typed words) and one full paint of the 1560 x 560 browser at
// 2x, children included. Goals: a keystroke under 1 ms, a paint under 8 ms. As references the
// same run measures the paint's largest fill alone (the list's translucent panel) and one opaque
// fill of the whole 2x image with JUCE's software renderer.
//   browser_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "browser/PresetBrowser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include "JuceBenchMain.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
using Item = ivra::PresetBrowserItem;

// 63 factory presets in seven categories, then user presets, with descriptions, tags and the
// two texts the adapters add; a few favourites and recent keys.
std::vector<Item> thousandPresets()
{
    const char* categories[] { "Room", "Drums", "Percussion", "Bass", "Instruments", "Creative", "Mix Bus" };
    const char* words[] { "room", "kick", "snare", "glue", "crush", "dark", "bright", "pump", "wide", "fuzz", "tape", "warm" };
    std::vector<Item> items;
    for (int i = 0; i < 1000; ++i)
    {
        Item item;
        item.user = i >= 63;
        item.index = item.user ? i - 63 : i;
        item.category = item.user ? (i % 3 == 0 ? "User" : categories[i % 7]) : categories[i % 7];
        item.name = juce::String (words[i % 12]).toUpperCase().substring (0, 1) + juce::String (words[i % 12]).substring (1) + " "
                    + words[(i * 7) % 12] + " " + juce::String (i);
        item.description = "The " + juce::String (words[(i * 5) % 12]) + " one, with some " + words[(i * 3) % 12] + " on top.";
        item.tags = { words[i % 12], words[(i + 4) % 12], words[(i + 9) % 12] };
        item.quickStart = ! item.user && i % 10 == 1 ? i / 10 : -1;
        item.summary = "SMASH 6.0 \xc2\xb7 GRIT 4.0 \xc2\xb7 BLOOM 5.0 \xc2\xb7 MIX 45 %";
        item.range = i % 3 == 0 ? "NEAR" : i % 3 == 1 ? "MID" : "FAR";
        items.push_back (item);
    }
    return items;
}

const juce::StringArray favourites { "F:Kick snare 1", "U:Glue dark 100", "U:Room room 600" };
const juce::StringArray recent { "U:Room room 600", "F:Kick snare 1", "U:Gone" };

// What typing "kick dark" letter by letter asks of the filter: one search per keystroke.
void keystrokeFilter (benchmark::State& state)
{
    const auto items = thousandPresets();
    const juce::String typed = "kick #dark";
    int length = 1;
    size_t listed = 0;
    for (auto _ : state)
    {
        const auto rows = ivra::browser::filterItems (items, "All", typed.substring (0, length), favourites, recent);
        listed += rows.size();
        benchmark::DoNotOptimize (rows.data());
        length = length % typed.length() + 1;
    }
    benchmark::DoNotOptimize (listed);
}

// The same with the filter column's counts, which a repaint after a keystroke also computes.
void keystrokeFilterAndCounts (benchmark::State& state)
{
    const auto items = thousandPresets();
    const auto names = ivra::browser::filterNames (items, {}, true);
    const juce::String typed = "kick #dark";
    int length = 1;
    for (auto _ : state)
    {
        auto rows = ivra::browser::filterIndices (items, "All", ivra::browser::searchTokens (typed.substring (0, length)), favourites, recent);
        for (const auto& name : names)
            rows.push_back ((int) ivra::browser::filterIndices (items, name, {}, favourites, recent).size());
        benchmark::DoNotOptimize (rows.data());
        length = length % typed.length() + 1;
    }
}

std::unique_ptr<ivra::PresetBrowser> makeBrowser()
{
    ivra::PresetBrowser::Callbacks c;
    c.items = [] { return thousandPresets(); };
    c.categories = { "Room", "Drums", "Percussion", "Bass", "Instruments", "Creative", "Mix Bus" };
    c.hasQuickStart = true;
    c.rangeColumn = "RANGE";
    c.favourites = [] { return favourites; };
    c.recent = [] { return recent; };
    c.currentKey = [] { return juce::String ("U:Glue dark 100"); };
    c.close = [] {};
    c.keepOpen = [] { return true; };
    c.setKeepOpen = [] (bool) {};
    auto browser = std::make_unique<ivra::PresetBrowser> (c);
    browser->setSize (1560, 560);
    return browser;
}

void paintBrowser2x (benchmark::State& state)
{
    const auto browser = makeBrowser();
    juce::Image image (juce::Image::ARGB, 3120, 1120, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        browser->paintEntireComponent (g, true);
    }
}

// The list's translucent panel alone, the largest single fill of the paint.
void panelFill2x (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 3120, 1120, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        g.setColour (juce::Colour (0xff081829).withAlpha (0.76f));
        g.fillRoundedRectangle ({ 18.0f, 98.0f, 1524.0f, 392.0f }, 8.0f);
    }
}

void fillImage2x (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 3120, 1120, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff0e263e));
    }
}

double fastestOf (const std::vector<double>& v)
{
    return *std::min_element (v.begin(), v.end());
}
} // namespace

BENCHMARK (keystrokeFilter)->Unit (benchmark::kMicrosecond)->ComputeStatistics ("min", fastestOf);
BENCHMARK (keystrokeFilterAndCounts)->Unit (benchmark::kMicrosecond)->ComputeStatistics ("min", fastestOf);
BENCHMARK (paintBrowser2x)->Unit (benchmark::kMillisecond)->ComputeStatistics ("min", fastestOf);
BENCHMARK (panelFill2x)->Unit (benchmark::kMillisecond)->ComputeStatistics ("min", fastestOf);
BENCHMARK (fillImage2x)->Unit (benchmark::kMillisecond)->ComputeStatistics ("min", fastestOf);

int main (int argc, char** argv) { return krobbench::runWithJuce (argc, argv); }
