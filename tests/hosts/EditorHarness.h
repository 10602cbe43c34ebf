#pragma once

// What the two editor harnesses share: reading the stored window scale back from a host state
// block, waiting for a window to show its editor, and the heap in use for leak checks.

#include "support/AllocationCounter.h"
#include "support/ScreenGrab.h"
#include "support/XTestInput.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <malloc.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace krobtest
{
// The plug-ins' settings file under the test's scratch HOME, opened as their settings store opens
// it; the folder is made when missing.
inline std::unique_ptr<juce::PropertiesFile> pluginSettings()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "settings";
    options.filenameSuffix = ".xml";
    options.folderName = "Ivra DSP/KROB";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    const auto file = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                          .getChildFile (options.folderName)
                          .getChildFile (options.applicationName + options.filenameSuffix);
    file.getParentDirectory().createDirectory();
    return std::make_unique<juce::PropertiesFile> (file, options);
}

// Written before the plug-in reads its settings: its editors open without the first-run
// quick-start greeting and without asking the update server. Tests that look at either leave
// this out.
inline void openPluginEditorsQuietly()
{
    auto settings = pluginSettings();
    settings->setValue ("quickStartSeen", true);
    settings->setValue ("quickStartAtStartup", false);
    settings->setValue ("checkForUpdates", false);
    settings->saveIfNeeded();
}

// The "uiSize" a state block carries; 0 when it carries none.
inline double uiSizeInState (const void* data, size_t size)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size);
    return xml != nullptr ? xml->getDoubleAttribute ("uiSize", 0.0) : -1.0;
}

// Whether a screenshot of the host's window shows the editor over all of it: nothing of the
// host's background along the right and bottom edges, where a plug-in window smaller than the
// host's leaves it showing, and next to none anywhere (artwork may hold a few pixels of the same
// colour, a window that is not there leaves thousands).
inline bool editorCovers (const juce::Image& shot, juce::Colour background)
{
    if (! shot.isValid() || shot.getWidth() < 8 || shot.getHeight() < 8)
        return false;
    const auto b = shot.getBounds();
    return shareOfColour (shot, b.withTrimmedLeft (b.getWidth() - 3), background, 2) == 0.0
           && shareOfColour (shot, b.withTrimmedTop (b.getHeight() - 3), background, 2) == 0.0
           && shareOfColour (shot, b, background, 2) < 0.002;
}

// Pumps until the window shows the editor over all of it; returns the last screenshot.
template <typename Pump>
juce::Image waitUntilCovered (unsigned long window, juce::Colour background, Pump&& pump, int timeoutMs = 5000)
{
    juce::Image shot;
    for (int waited = 0; waited <= timeoutMs; waited += 50)
    {
        pump (50);
        shot = grabScreen (screenBoundsOfWindow (window));
        if (editorCovers (shot, background))
            break;
    }
    return shot;
}

// Where a part of the panel sits in the editor at scale 1: the centre of its box in the panel's
// layout file, below the 40-unit top bar.
inline juce::Point<int> partInEditor (const char* part)
{
    const auto layout = juce::JSON::parse (juce::File (KROB_LAYOUT_FILE));
    const auto box = layout["parts"][part]["box"];
    if (! box.isArray() || box.size() != 4)
        return {};
    return { ((int) box[0] + (int) box[2]) / 2, 40 + ((int) box[1] + (int) box[3]) / 2 };
}

inline juce::Point<int> drawerButtonInEditor() { return partInEditor ("adv"); }

// Changes a person makes in the editor at scale 1, one after another from a fresh instance, each
// with real pointer input: a knob of an automatable parameter dragged, switches and choices of
// parameters the host cannot automate, the top bar's preset, undo, slot and copy keys. Opening
// the drawer, on the way, changes nothing that is saved. `changes` says how many project changes
// each one is.
struct EditorChange
{
    const char* name;
    std::function<void (XTestInput&, juce::Point<int> editorTopLeft)> act;
    int changes = 1;
};

inline std::vector<EditorChange> changesThroughTheEditor()
{
    auto clickAt = [] (juce::Point<int> inEditor) {
        return [inEditor] (XTestInput& input, juce::Point<int> origin) {
            const auto at = origin + inEditor;
            input.click (at.x, at.y);
        };
    };
    auto clickPart = [clickAt] (const char* part) { return clickAt (partInEditor (part)); };
    return {
        { "smash knob dragged", [] (XTestInput& input, juce::Point<int> origin) {
              const auto knob = origin + partInEditor ("smash");
              input.pressAndMove (knob.x, knob.y, knob.x, knob.y - 60);
              input.release();
          } },
        { "auto gain switched", clickPart ("autogain") },
        { "undo key", clickAt ({ 602, 20 }) },
        { "redo key", clickAt ({ 636, 20 }) },
        { "slot B", clickAt ({ 881, 19 }) },
        { "slot copy", clickAt ({ 925, 19 }) },
        { "next preset", clickAt ({ 435, 19 }) },
        { "default preset", clickAt ({ 464, 19 }) },
        { "drawer opened", clickPart ("adv"), 0 },
        { "oversampling 8x", clickPart ("os3") },
        { "offline render 4x", clickPart ("render1") },
        { "zero latency", clickPart ("zerolat") },
        { "delta listen", clickPart ("delta") },
    };
}

// Bytes of heap in use by the whole process, the loaded plug-in's included: every arena's chunks
// and the large blocks (images) that the allocator maps on their own.
inline size_t heapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Leak accounting over rounds of opening and closing an editor. An editor that leaves something
// behind raises the count of live C++ allocations in every round; JUCE's caches (glyphs at a new
// size, a pool that grows by a block) raise it in a few rounds and then stop. So the check counts
// the rounds after which more was alive than before them, besides the growth over the whole run.
struct LeakCheck
{
    void afterWarmUp()
    {
        liveAtStart = lastLive = liveAllocations();
        heapAtStart = heapInUse();
    }

    // After each round, once its editor is closed and the messages it left have run.
    void roundDone()
    {
        const long live = liveAllocations();
        roundsThatGrew += live > lastLive ? 1 : 0;
        lastLive = live;
        ++rounds;
    }

    long growth() const { return lastLive - liveAtStart; }
    size_t heapGrowth() const { return heapInUse() - std::min (heapInUse(), heapAtStart); }

    long liveAtStart = 0, lastLive = 0;
    size_t heapAtStart = 0;
    int rounds = 0, roundsThatGrew = 0;
};

#define EXPECT_NO_EDITOR_LEAK(leaks)                                                                           \
    do                                                                                                         \
    {                                                                                                          \
        EXPECT_LE ((leaks).roundsThatGrew, (leaks).rounds / 4)                                                 \
            << "live allocations grew in " << (leaks).roundsThatGrew << " of " << (leaks).rounds << " rounds"; \
        EXPECT_LT ((leaks).growth(), 400) << "live allocations " << (leaks).liveAtStart << " -> " << (leaks).lastLive; \
        EXPECT_LT ((double) (leaks).heapGrowth(), 8.0e6) << "heap grew by " << (leaks).heapGrowth();          \
    } while (false)
} // namespace krobtest
