// The preset browser.
//
// With 1,000 presets given straight to the browser: what one keystroke in the search box costs
// (the rows listed under a filter with the typed words) and one full paint of the 1560 x 560
// browser at 2x, children included, also with the names in other scripts (scripts:1). Goals: a
// keystroke under 1 ms, a paint under 8 ms. As references the same run measures the paint's
// largest fill alone (the list's translucent panel) and one opaque fill of the whole 2x image
// with JUCE's software renderer. With 20,000: what the browser does when its items come back
// with one fewer or more (itemsRetaken).
//
// With a library on disk, through the editor as a person meets it, for 0, 2,000 and 20,000 user
// presets with a quarter of them favourites (0, 500, 5,000): what holds the message thread.
//   editorOpen        the editor made, put on the screen, what it posted at opening run (the
//                     quick-start greeting among it, second argument 1) and its first frame painted
//   browserUsable     a click on the preset name to the first frame of the open browser, the
//                     library read by the process before (a later opening)
//   browserFirstUsable the same with nothing read yet (the first opening in a process)
//   browserFirstListed the same, then until the browser lists the whole library, the messages it
//                     waits for run as they come (the listing fills in meanwhile); beside it the
//                     first usable paint (usableMs) and the longest the message thread was held in
//                     one go over that whole time (longestSliceMs: the click, each message, the
//                     paint). For a cold or busy disk run it with the folder's listing slowed, e.g.
//                     strace -f -qq --seccomp-bpf -e trace=getdents64 -e inject=getdents64:delay_exit=20000
//   starClick         a click on a row's star, and the frame that shows it
//   hideToggle        "Hide" or "Unhide" from a factory preset's row menu, and the frame
//   recentChange      a click that loads a preset (the list kept open), which moves it to the front
//                     of the recent list, the messages that follow run, and the frame
//   searchKeystroke   one letter typed into the search box, and the frame
//   presetStep        the top bar's next-preset key, from a user preset to the next one, and the
//                     frame (no browser open; the library read in the background as the editor opened)
//   cacheStop         the last instance going while the first reading of the library runs: how
//                     long it waits for the cache's thread to stop (the reading let run 50 ms
//                     first; with the folder's listing slowed as above it is still listing)
//   libraryMemory     what the process's preset cache holds once it read the library, and what an
//                     open browser adds with its rows and their index (MiB, as counters)
// Each is wanted within a bound of its time with no library: the editor 50 ms, the browser 300 ms,
// a star, hide or recent change 50 ms; a keystroke stays within one frame (16.7 ms). Frames are
// the whole editor painted at 1x.
//   xvfb-run -a browser_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "browser/PresetBrowser.h"
#include "editor/KrobEditor.h"
#include "parameters/ParameterTable.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetFiles.h"
#include "presets/PresetLists.h"
#include "presets/UserPresetCache.h"
#include "processor/KrobProcessor.h"
#include "settings/Settings.h"
#include "support/BareX11.h"
#include "support/TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include "JuceBenchMain.h"

#include <malloc.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <vector>

namespace ivra
{
// The bench reads how many rows the open browser lists, as the browser tests do.
struct PresetBrowserInspector
{
    static int listed (const PresetBrowser& b) { return b.filterCount (browser::allFilter); }
    static juce::TextEditor& searchBox (PresetBrowser& b) { return b.searchBox; }
};
} // namespace ivra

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

// What typing "kick dark" letter by letter asks of the filter: one search per keystroke, over the
// index the browser makes when it takes its items.
void keystrokeFilter (benchmark::State& state)
{
    const auto items = thousandPresets();
    const ivra::browser::ItemIndex index (items);
    const auto favouriteSet = ivra::browser::keySet (favourites);
    const juce::String typed = "kick #dark";
    int length = 1;
    size_t listed = 0;
    for (auto _ : state)
    {
        const auto rows = ivra::browser::filterIndices (items, index, "All", ivra::browser::searchTokens (typed.substring (0, length)),
                                                        favouriteSet, recent);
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
    const ivra::browser::ItemIndex index (items);
    const auto favouriteSet = ivra::browser::keySet (favourites);
    const auto names = ivra::browser::filterNames (items, {}, true);
    const juce::String typed = "kick #dark";
    int length = 1;
    for (auto _ : state)
    {
        auto rows = ivra::browser::filterIndices (items, index, "All", ivra::browser::searchTokens (typed.substring (0, length)),
                                                  favouriteSet, recent);
        for (const auto& name : names)
            rows.push_back (ivra::browser::filterCount (items, index, name, favouriteSet, recent));
        benchmark::DoNotOptimize (rows.data());
        length = length % typed.length() + 1;
    }
}

// What the browser does with its items when they come back with one preset fewer or more near
// the start (a factory preset hidden or shown): the copy the callback hands over and the index
// made again, taking over what it can. With 20,000 presets; the second argument 0 makes the index
// without the previous one.
void itemsRetaken (benchmark::State& state)
{
    auto all = thousandPresets();
    while (all.size() < 20000)
    {
        auto more = thousandPresets();
        for (auto& item : more)
            item.name << " " << (int) all.size();
        all.insert (all.end(), more.begin(), more.end());
    }
    auto fewer = all;
    fewer.erase (fewer.begin() + 5);
    auto items = all;
    ivra::browser::ItemIndex index (items);
    bool one = false;
    for (auto _ : state)
    {
        auto taken = one ? all : fewer;
        index = state.range (0) != 0 ? ivra::browser::ItemIndex (taken, items, index) : ivra::browser::ItemIndex (taken);
        items = std::move (taken);
        one = ! one;
    }
}

// Each read of the recent list is a read of the settings, a round trip on a network home.
int recentReads = 0;

// The same presets named in Cyrillic, Greek and Japanese in turn, drawn in part by faces other
// than Barlow.
std::vector<Item> thousandPresetsInScripts()
{
    const char* words[] { "\xd0\x91\xd0\xb0\xd1\x81", "\xd0\x9a\xd0\xb8\xd0\xba", "\xce\x89\xcf\x87\xce\xbf\xcf\x82",
                          "\xce\x92\xce\xac\xcf\x83\xce\xb7", "\xe3\x82\xad\xe3\x83\x83\xe3\x82\xaf",
                          "\xe3\x82\xb9\xe3\x83\x8d\xe3\x82\xa2" }; // Бас Кик Ήχος Βάση キック スネア
    auto items = thousandPresets();
    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto word = juce::String::fromUTF8 (words[i % 6]);
        items[i].name = word + " " + juce::String::fromUTF8 (words[(i * 7) % 6]) + " " + juce::String ((int) i);
        items[i].description = word + " " + items[i].description;
    }
    return items;
}

std::unique_ptr<ivra::PresetBrowser> makeBrowser (bool scripts = false)
{
    ivra::PresetBrowser::Callbacks c;
    c.items = [scripts] { return scripts ? thousandPresetsInScripts() : thousandPresets(); };
    c.categories = { "Room", "Drums", "Percussion", "Bass", "Instruments", "Creative", "Mix Bus" };
    c.hasQuickStart = true;
    c.rangeColumn = "RANGE";
    c.favourites = [] { return favourites; };
    c.recent = [] { ++recentReads; return recent; };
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
    const auto browser = makeBrowser (state.range (0) != 0);
    juce::Image image (juce::Image::ARGB, 3120, 1120, true, juce::SoftwareImageType());
    recentReads = 0;
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        browser->paintEntireComponent (g, true);
    }
    state.counters["recentReadsPerPaint"] = benchmark::Counter ((double) recentReads / (double) state.iterations());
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

// --- a library on disk, through the editor ----------------------------------------------------

// What the message queue holds now, run until it is empty.
void runPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true)) {}
}

// The presets folder holds this many generated user presets, a quarter of them favourites, with
// a few recent keys and nothing hidden. Written as the preset writer lays files out, without its
// syncs, which would take minutes for 20,000 files.
void useLibrary (int presets)
{
    static int current = -1;
    if (presets == current)
        return;
    current = presets;

    const char* categories[] { "User", "Room", "Drums", "Percussion", "Bass", "Instruments", "Creative", "Mix Bus" };
    const char* words[] { "Room", "Kick", "Snare", "Glue", "Crush", "Dark", "Bright", "Pump", "Wide", "Fuzz", "Tape", "Warm", "Tom" };
    constexpr int wordCount = (int) std::size (words);

    const auto folder = solbrak::presetsFolder();
    folder.deleteRecursively();
    folder.createDirectory();

    juce::StringArray favouriteKeys, recentKeys;
    for (int i = 0; i < presets; ++i)
    {
        const auto name = juce::String (words[i % wordCount]) + " " + words[(i / wordCount + 3 * i) % wordCount] + " "
                          + juce::String (i).paddedLeft ('0', 5);
        juce::XmlElement root ("KROBPRESET");
        for (const auto& p : solbrak::parameterTable)
            if (p.storedInPresets)
                root.setAttribute (p.id, (double) (p.min + (p.max - p.min) * (float) ((i * 7 + (int) p.id[0]) % 11) / 10.0f));
        root.setAttribute ("presetName", name);
        root.setAttribute ("presetCategory", categories[i % (int) std::size (categories)]);
        root.setAttribute ("presetTags", juce::String (words[(i + 4) % wordCount]).toLowerCase() + ", "
                                             + juce::String (words[(i + 9) % wordCount]).toLowerCase());
        root.setAttribute ("presetDescription", "The " + juce::String (words[(i * 5) % wordCount]).toLowerCase() + " one, with some "
                                                    + juce::String (words[(i * 3) % wordCount]).toLowerCase() + " on top.");
        juce::MemoryOutputStream text;
        root.writeTo (text, {});
        std::ofstream out (folder.getChildFile (name + ".krob").getFullPathName().toStdString(), std::ios::binary);
        out.write (static_cast<const char*> (text.getData()), (std::streamsize) text.getDataSize());

        if (i % 4 == 0)
            favouriteKeys.add (solbrak::presetListKey (true, name));
        if (i % (presets / 8 + 1) == 0 && recentKeys.size() < 8)
            recentKeys.add (solbrak::presetListKey (true, name));
    }

    const auto store = [] (const char* key, const juce::StringArray& list)
    {
        ivra::settings::changeSettingsList (key, [list] (juce::StringArray& stored) { stored = list; });
    };
    store (solbrak::favouritesKey, favouriteKeys);
    store (solbrak::recentPresetsKey, recentKeys);
    store (solbrak::hiddenPresetsKey, {});
    ivra::settings::storeSetting (solbrak::showHiddenPresetsKey, false);
    ivra::settings::storeSetting ("presetKeepOpen", true);
    ivra::settings::storeSetting ("checkForUpdates", false);
    ivra::settings::storeSetting ("quickStartSeen", true);
}

int presetsOf (const benchmark::State& state) { return (int) state.range (0); }

// A browser that lists them all lists these as well; none is hidden.
int factoryPresets() { return (int) solbrak::factoryPresetList().size(); }

// An editor as a host opens it, at 1x.
struct OpenEditor
{
    explicit OpenEditor (KrobProcessor& p) : processor (p), editor (dynamic_cast<KrobEditor*> (p.createEditorIfNeeded()))
    {
        editor->addToDesktop (0);
    }

    ~OpenEditor()
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    void paintFrame()
    {
        juce::Graphics g (frame);
        editor->paintEntireComponent (g, true);
    }

    ivra::PresetBrowser& browser() { return *editor->getBrowser(); }

    KrobProcessor& processor;
    std::unique_ptr<KrobEditor> editor;
    juce::Image frame { juce::Image::RGB, 1000, 360, false, juce::SoftwareImageType() };
};

// An editor with the browser open and its library listed in full.
struct OpenBrowser : OpenEditor
{
    explicit OpenBrowser (KrobProcessor& p, int presets) : OpenEditor (p)
    {
        editor->showPresetBrowser (true);
        runPendingMessages();
        krobtest::pumpUntil ([&] { return ivra::PresetBrowserInspector::listed (browser()) >= presets + factoryPresets(); }, 60000);
        paintFrame();
    }

    juce::MouseEvent at (juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        auto& b = browser();
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, juce::MouseInputSource::defaultPressure,
                                 0.0f, 0.0f, 0.0f, 0.0f, &b, &b, now, p, now, 1, false);
    }

    // The centre of on-screen row r, and of its star.
    static juce::Point<float> row (int r) { return { 700.0f, 159.0f + 40.0f * (float) r }; }
    static juce::Point<float> star (int r) { return { 279.0f, 159.0f + 40.0f * (float) r }; }
};

void editorOpen (benchmark::State& state)
{
    useLibrary (presetsOf (state));
    ivra::settings::storeSetting ("quickStartAtStartup", state.range (1) != 0);
    KrobProcessor processor;
    OpenEditor (processor).paintFrame(); // the images decoded, as in every later open
    for (auto _ : state)
    {
        OpenEditor open (processor);
        runPendingMessages();
        open.paintFrame();
        state.PauseTiming();
        benchmark::DoNotOptimize (open.editor->getQuickStartPanel());
        open.editor.reset();
        state.ResumeTiming();
    }
    ivra::settings::storeSetting ("quickStartAtStartup", false);
}

// The longest the message thread was held by one piece of work, as a host's GUI thread feels it.
struct Slices
{
    template <typename Work>
    auto operator() (Work&& work)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto result = work();
        longestMs = std::max (longestMs, juce::Time::getMillisecondCounterHiRes() - start);
        return result;
    }

    double longestMs = 0.0;
};

// The first opening in a process finds nothing read of the library (it is let go before each
// such opening); a later one finds it read.
void browserOpen (benchmark::State& state, bool first, bool toTheEnd)
{
    const auto presets = presetsOf (state);
    useLibrary (presets);
    KrobProcessor processor;
    OpenEditor open (processor);
    open.paintFrame();
    solbrak::awaitUserPresets (60000);
    double usableMs = 0.0, longestSliceMs = 0.0;
    for (auto _ : state)
    {
        if (first)
        {
            state.PauseTiming();
            solbrak::releaseUserPresetCache();
            state.ResumeTiming();
        }
        Slices slices;
        const auto clicked = juce::Time::getMillisecondCounterHiRes();
        slices ([&] { open.editor->showPresetBrowser (true); return true; });
        while (slices ([] { return juce::dispatchNextMessageOnSystemQueue (true); })) {}
        slices ([&] { open.paintFrame(); return true; });
        usableMs += juce::Time::getMillisecondCounterHiRes() - clicked;
        if (toTheEnd)
        {
            // The messages run one at a time as they come; waiting for one holds nothing.
            krobtest::pumpUntilWith ([&] { return ivra::PresetBrowserInspector::listed (open.browser()) >= presets + factoryPresets(); }, 60000,
                                     [&]
                                     {
                                         if (! slices ([] { return juce::dispatchNextMessageOnSystemQueue (true); }))
                                             juce::Thread::sleep (1);
                                     });
            slices ([&] { open.paintFrame(); return true; });
        }
        longestSliceMs += slices.longestMs;
        state.PauseTiming();
        open.editor->closeOverlay();
        runPendingMessages();
        state.ResumeTiming();
    }
    state.counters["usableMs"] = benchmark::Counter (usableMs, benchmark::Counter::kAvgIterations);
    state.counters["longestSliceMs"] = benchmark::Counter (longestSliceMs, benchmark::Counter::kAvgIterations);
}

void browserUsable (benchmark::State& state) { browserOpen (state, false, false); }
void browserFirstUsable (benchmark::State& state) { browserOpen (state, true, false); }
void browserFirstListed (benchmark::State& state) { browserOpen (state, true, true); }

void starClick (benchmark::State& state)
{
    useLibrary (presetsOf (state));
    KrobProcessor processor;
    OpenBrowser open (processor, presetsOf (state));
    for (auto _ : state)
    {
        open.browser().mouseDown (open.at (OpenBrowser::star (0)));
        runPendingMessages();
        open.paintFrame();
    }
}

void hideToggle (benchmark::State& state)
{
    useLibrary (presetsOf (state));
    KrobProcessor processor;
    OpenBrowser open (processor, presetsOf (state));
    Item far;
    far.name = "Room Far";
    far.category = "Room";
    for (auto _ : state)
    {
        auto menu = open.browser().rowMenu (far);
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == (far.hidden ? "Unhide" : "Hide"))
                it.getItem().action();
        runPendingMessages();
        open.paintFrame();
        far.hidden = ! far.hidden;
    }
}

void recentChange (benchmark::State& state)
{
    useLibrary (presetsOf (state));
    KrobProcessor processor;
    OpenBrowser open (processor, presetsOf (state));
    int r = 0;
    for (auto _ : state)
    {
        open.browser().mouseDown (open.at (OpenBrowser::row (r)));
        runPendingMessages();
        open.paintFrame();
        r = 1 - r;
    }
}

// Typing "kick dark" and taking it back, a letter at a time.
void searchKeystroke (benchmark::State& state)
{
    useLibrary (presetsOf (state));
    KrobProcessor processor;
    OpenBrowser open (processor, presetsOf (state));
    auto& box = ivra::PresetBrowserInspector::searchBox (open.browser());
    const juce::String typed = "kick dark";
    int step = 0;
    for (auto _ : state)
    {
        const auto length = step < typed.length() ? step + 1 : 2 * typed.length() - step - 1;
        if (step < typed.length())
            box.insertTextAtCaret (typed.substring (step, step + 1));
        else
            box.setText (typed.substring (0, length));
        runPendingMessages();
        open.paintFrame();
        step = (step + 1) % (2 * typed.length());
    }
}

void presetStep (benchmark::State& state)
{
    const auto presets = presetsOf (state);
    useLibrary (presets);
    KrobProcessor processor;
    OpenEditor open (processor);
    // The editor has the library read in the background; the keys step through what it read.
    solbrak::awaitUserPresets (60000);
    const auto files = solbrak::presetsFolder().findChildFiles (juce::File::findFiles, false, "*.krob");
    if (! files.isEmpty())
        processor.getPlatform().loadUserPreset (files[files.size() / 2].getFileNameWithoutExtension());
    for (auto _ : state)
    {
        open.editor->getTopBar().onNext();
        runPendingMessages();
        open.paintFrame();
    }
}

void cacheStop (benchmark::State& state)
{
    useLibrary (presetsOf (state));
    int stopped = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        solbrak::releaseUserPresetCache();
        solbrak::rereadUserPresets();
        juce::Thread::sleep (50);
        state.ResumeTiming();
        stopped += solbrak::releaseUserPresetCache (3000) ? 1 : 0;
    }
    state.counters["stopped"] = benchmark::Counter (stopped, benchmark::Counter::kAvgIterations);
}

double heapInUse()
{
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd);
}

// Memory: what the process's preset cache holds once it read the library, and what an open
// browser adds with its rows and their index.
void libraryMemory (benchmark::State& state)
{
    useLibrary (presetsOf (state));
    KrobProcessor processor;
    double cacheBytes = 0.0, browserBytes = 0.0;
    for (auto _ : state)
    {
        OpenEditor open (processor);
        open.paintFrame();
        solbrak::releaseUserPresetCache();
        const double before = heapInUse();
        solbrak::readUserPresetsNow();
        const double withCache = heapInUse();
        open.editor->showPresetBrowser (true);
        krobtest::pumpUntil ([&] { return ivra::PresetBrowserInspector::listed (open.browser()) >= presetsOf (state) + factoryPresets(); },
                             60000);
        open.paintFrame();
        browserBytes = heapInUse() - withCache;
        cacheBytes = withCache - before;
    }
    state.counters["cacheMiB"] = cacheBytes / (1024.0 * 1024.0);
    state.counters["browserMiB"] = browserBytes / (1024.0 * 1024.0);
}

double fastestOf (const std::vector<double>& v)
{
    return *std::min_element (v.begin(), v.end());
}

void libraries (benchmark::internal::Benchmark* b)
{
    b->ArgName ("presets")->Arg (0)->Arg (2000)->Arg (20000)->UseRealTime()->Unit (benchmark::kMillisecond);
    b->ComputeStatistics ("min", fastestOf);
}
} // namespace

BENCHMARK (keystrokeFilter)->Unit (benchmark::kMicrosecond)->ComputeStatistics ("min", fastestOf);
BENCHMARK (keystrokeFilterAndCounts)->Unit (benchmark::kMicrosecond)->ComputeStatistics ("min", fastestOf);
BENCHMARK (itemsRetaken)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->ComputeStatistics ("min", fastestOf);
BENCHMARK (paintBrowser2x)->ArgName ("scripts")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->ComputeStatistics ("min", fastestOf);
BENCHMARK (panelFill2x)->Unit (benchmark::kMillisecond)->ComputeStatistics ("min", fastestOf);
BENCHMARK (fillImage2x)->Unit (benchmark::kMillisecond)->ComputeStatistics ("min", fastestOf);

BENCHMARK (editorOpen)
    ->ArgNames ({ "presets", "greeting" })
    ->ArgsProduct ({ { 0, 2000, 20000 }, { 0, 1 } })
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond)
    ->ComputeStatistics ("min", fastestOf);
BENCHMARK (browserUsable)->Apply (libraries);
BENCHMARK (browserFirstUsable)->Apply (libraries);
BENCHMARK (browserFirstListed)->Apply (libraries);
BENCHMARK (starClick)->Apply (libraries);
BENCHMARK (hideToggle)->Apply (libraries);
BENCHMARK (recentChange)->Apply (libraries);
BENCHMARK (searchKeystroke)->Apply (libraries);
BENCHMARK (presetStep)->Apply (libraries);
BENCHMARK (cacheStop)->Apply (libraries);
BENCHMARK (libraryMemory)->ArgName ("presets")->Arg (0)->Arg (2000)->Arg (20000)->Iterations (1)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    krobtest::useScratchHome();
    krobtest::internWindowManagerAtoms();
    return krobbench::runWithJuce (argc, argv);
}
