/*
 * Tests the Platform's preset handling through a processor. It covers loading factory, user and
 * outside files, undo of loads and the recent list. It covers stepping forward and back through
 * Init, the factory presets and then the user presets, with wrap-around, hidden presets, and
 * presets gone from disk or not read yet. It also covers saving and its result codes, renaming,
 * deleting, metadata updates, a save that waits for a load queued behind a fade, host program
 * changes, and which of these notify the host. The PlatformPresets fixture wipes the presets
 * folder, the cached folder reading, and the favourites, recent and hidden lists before each test.
 * expectSteps reruns that setup for every step case in a fresh processor.
 */
#include "processor/KrobProcessor.h"
#include "presets/UserPresetCache.h"
#include "processor/Platform.h"

#include "presets/FactoryPresets.h"
#include "presets/PresetFiles.h"
#include "presets/PresetLists.h"
#include "processor/PresetValues.h"
#include "settings/Settings.h"
#include "support/SettingsFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace solbrak;

namespace
{
// Writes the preset straight into the presets folder, creating the folder if needed. It does not
// ask the cache to read the folder again. A failed write fails the current test but still returns
// the file.
juce::File writeUserPreset (const juce::String& name, std::initializer_list<std::pair<const char*, double>> values)
{
    PresetFile pf;
    pf.name = name;
    for (auto& [id, v] : values)
        pf.values.set (id, v);
    presetsFolder().createDirectory();
    const auto f = presetFileFor (name);
    EXPECT_TRUE (writePresetFile (f, pf));
    return f;
}

// Each test starts with no user presets, empty preset lists and a fresh processor.
class PlatformPresets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        presetsFolder().deleteRecursively();
        // The folder went behind the preset cache's back: it forgets what it read.
        releaseUserPresetCache();
        // Storing empty lists clears favourites, recent and hidden entries left in the settings by
        // earlier tests.
        for (auto* key : { "favourites", "recentPresets", "hiddenPresets" })
            krobtest::storeWholeList (key, {});
        // Hidden presets start out not offered, which the stepping cases assume.
        setHiddenPresetsShown (false);
    }

    float real (const juce::String& id) { return p.getParameterValue (id); }
    void setReal (const juce::String& id, float v)
    {
        auto* prm = p.getParameterTree().getParameter (id);
        prm->setValueNotifyingHost (prm->convertTo0to1 (v));
    }

    juce::File writeUser (const juce::String& name, std::initializer_list<std::pair<const char*, double>> values)
    {
        return writeUserPreset (name, values);
    }

    PresetIdentity id() { return platform().getCurrentPreset(); }
    Platform& platform() { return p.getPlatform(); }

    // Every preset parameter equals what the factory entry gives it (its value, else the default).
    void expectFactoryValues (const FactoryPresetInfo& entry)
    {
        // The parameters the preset does not name must sit at their defaults, so the check covers
        // parameters the entry leaves out as well.
        const auto values = factoryPresetValues (entry);
        for (auto* prm : p.getParameterTree().processor.getParameters())
        {
            auto* r = dynamic_cast<juce::RangedAudioParameter*> (prm);
            // Neutral parameters such as os and delta are not part of any preset, so loading
            // leaves them as they were.
            if (r == nullptr || isNonPresetParameter (r->getParameterID()))
                continue;
            const float expected = presetValueFor (*r, values);
            // The expected value is snapped first, since a stepped range stores the nearest legal
            // value rather than the raw one.
            EXPECT_NEAR (real (r->getParameterID()), r->getNormalisableRange().snapToLegalValue (expected), 1e-3)
                << entry.name << " " << r->getParameterID();
        }
    }

    // One step from what setup loaded, in a fresh processor over the library made first: before the
    // process has read the folder (the step waits for the reading, then lands), and from what it read.
    struct StepCase
    {
        // Label for failure messages.
        const char* what;
        // Runs on the fresh processor's platform before the step, to load or hide presets.
        std::function<void (Platform&)> setup;
        // Signed number of steps; +1 is next, −1 is previous.
        int delta;
        juce::String name;
        PresetBank bank;
    };

    void expectSteps (const std::vector<StepCase>& cases, const std::function<void()>& makeLibrary)
    {
        // Every case runs twice: first before the folder has been read, where the step must wait
        // for the reading, then after a finished reading.
        for (const bool read : { false, true })
            for (const auto& c : cases)
            {
                // The fixture's SetUp is called again by hand, so each case gets a clean folder
                // and empty lists before makeLibrary writes its presets.
                SetUp();
                makeLibrary();
                KrobProcessor proc;
                auto& pl = proc.getPlatform();
                c.setup (pl);
                // Forces a fresh reading and waits up to 10 s for it, so the step starts from what
                // was read.
                if (read)
                {
                    rereadUserPresets();
                    ASSERT_TRUE (awaitUserPresets (10000));
                }
                pl.step (c.delta);
                // The wait's result is not checked: the two expectations after it report a step
                // that never landed, with the case's label.
                krobtest::pumpUntil ([&] { return pl.getCurrentPreset().name == c.name && pl.getCurrentPreset().bank == c.bank; }, 5000);
                EXPECT_EQ (pl.getCurrentPreset().name, c.name) << c.what << (read ? ", read" : "");
                EXPECT_EQ (pl.getCurrentPreset().bank, c.bank) << c.what << (read ? ", read" : "");
            }
    }

    KrobProcessor p;
};

// Returns the first factory index from 1 on, skipping Init, whose entry lists a value for id, or
// −1 if none does.
int indexWithValue (const char* id)
{
    const auto& list = factoryPresetList();
    for (int i = 1; i < (int) list.size(); ++i)
        for (auto& [pid, v] : list[(size_t) i].values)
            if (pid == id)
                return i;
    return -1;
}
} // namespace

TEST_F (PlatformPresets, FactoryLoadSetsItsValuesKeepsNeutralOnesAndMakesOneNamedStep)
{
    // os and delta are neutral and must survive the load; smash and bite are set so the load
    // visibly changes them and undo can restore bite.
    setReal ("os", 3.0f);
    setReal ("delta", 1.0f);
    setReal ("smash", 0.5f);
    setReal ("bite", 7.0f);
    const int index = 5;
    const auto& entry = factoryPresetList()[(size_t) index];

    // Loading with true records the load as one undo step named "Preset: " and the preset's name,
    // and puts the preset first in the recent list.
    ASSERT_TRUE (platform().loadFactory (index, true));
    expectFactoryValues (entry);
    EXPECT_EQ (real ("os"), 3.0f);
    EXPECT_EQ (real ("delta"), 1.0f);
    EXPECT_EQ (id().name, entry.name);
    EXPECT_EQ (id().bank, PresetBank::factory);
    EXPECT_EQ (platform().getCurrentProgram(), index);
    EXPECT_EQ (recentPresetKeys()[0], presetListKey (false, entry.name));
    EXPECT_EQ (p.getUndoManager().getUndoDescription(), "Preset: " + entry.name);

    // Loading it again changes nothing: no second step.
    platform().loadFactory (index, true);
    platform().undo();
    EXPECT_EQ (id().name, "Init");
    EXPECT_EQ (platform().getCurrentProgram(), 0);
    EXPECT_NEAR (real ("bite"), 7.0f, 1e-3f);
    EXPECT_EQ (p.getUndoManager().getRedoDescription(), "Preset: " + entry.name);

    // An index below 0 or past the list's end, and a name not in the list, load nothing.
    EXPECT_FALSE (platform().loadFactory (-1, true));
    EXPECT_FALSE (platform().loadFactory ((int) factoryPresetList().size(), true));
    EXPECT_FALSE (platform().loadFactoryByName ("No Such Preset"));
}

TEST_F (PlatformPresets, InitNeverEntersTheRecentList)
{
    ASSERT_TRUE (platform().loadFactory (3, true));
    ASSERT_TRUE (platform().loadDefault());
    EXPECT_EQ (id().name, "Init");
    // Only the factory preset was recorded; loading Init left the recent list as it was.
    EXPECT_EQ (recentPresetKeys(), juce::StringArray (presetListKey (false, factoryPresetList()[3].name)));
}

TEST_F (PlatformPresets, Stepping)
{
    const auto& list = factoryPresetList();
    const int last = (int) list.size() - 1;
    // Two user presets, Alpha and Beta, written in that order; stepping lists them after the
    // factory presets.
    auto twoUserPresets = [] { writeUserPreset ("Alpha", { { "grit", 1.0 } }); writeUserPreset ("Beta", { { "smash", 9.0 } }); };

    // Stepping goes Init, the factory presets, the user presets, then wraps to Init. Previous from
    // Init goes to the last user preset, or to the last factory one when there are none. From a
    // preset not in the list, such as a hidden loaded one or an outside file, +1 gives the first
    // entry and −1 the last.
    const std::vector<StepCase> cases = {
        { "next from Init", [] (Platform&) {}, +1, list[1].name, PresetBank::factory },
        { "previous from Init without user presets", [] (Platform&) {}, -1, list[(size_t) last].name, PresetBank::factory },
        { "previous from Init wraps to the last user preset", [&] (Platform&) { twoUserPresets(); }, -1, "Beta", PresetBank::user },
        { "next from the last user preset wraps to Init",
          [&] (Platform& pl) { twoUserPresets(); pl.loadUserPreset ("Beta"); }, +1, "Init", PresetBank::factory },
        { "next from the last factory preset goes into the user presets",
          [&] (Platform& pl) { twoUserPresets(); pl.loadFactory (last, false); }, +1, "Alpha", PresetBank::user },
        { "previous from the first user preset goes back to the factory",
          [&] (Platform& pl) { twoUserPresets(); pl.loadUserPreset ("Alpha"); }, -1, list[(size_t) last].name, PresetBank::factory },
        { "hidden presets are skipped", [&] (Platform&) { setPresetHidden (list[1].name, true); }, +1, list[2].name, PresetBank::factory },
        { "hidden presets are offered when shown",
          [&] (Platform&) { setPresetHidden (list[1].name, true); setHiddenPresetsShown (true); }, +1, list[1].name, PresetBank::factory },
        { "from a hidden loaded preset, next is the first entry",
          [&] (Platform& pl) { pl.loadFactory (4, false); setPresetHidden (list[4].name, true); }, +1, "Init", PresetBank::factory },
        { "from a hidden loaded preset, previous is the last entry",
          [&] (Platform& pl) { pl.loadFactory (4, false); setPresetHidden (list[4].name, true); }, -1, list[(size_t) last].name, PresetBank::factory },
        { "a preset file is not in the catalogue",
          [&] (Platform& pl) { pl.loadFactory (2, false); pl.applyIdentity ({ "Elsewhere", PresetBank::file, 0 }, false); }, +1, "Init", PresetBank::factory },
    };

    expectSteps (cases, [] {});
}

// A user preset renamed or deleted elsewhere stays loaded; the keys step from where its name
// stood in the list to its neighbours there, also in a project reopened after it went.
TEST_F (PlatformPresets, SteppingFromAPresetThatIsGone)
{
    const auto& list = factoryPresetList();
    const auto lastFactory = list.back().name;
    // Sets a user identity whose file does not exist, without loading anything.
    const auto gone = [] (const char* name)
    {
        return [name] (Platform& pl) { pl.applyIdentity ({ name, PresetBank::user, 0 }, false); };
    };
    // Saves a project while Charlie is loaded, deletes Charlie's file, loads Init and restores the
    // project. The restored identity still names Charlie, though no file is left.
    const auto reopened = [] (Platform& pl)
    {
        writeUserPreset ("Charlie", { { "grit", 3.0 } });
        ASSERT_TRUE (pl.loadUserPreset ("Charlie"));
        juce::MemoryBlock project;
        pl.getState (project);
        ASSERT_TRUE (presetFileFor ("Charlie").deleteFile());
        ASSERT_TRUE (pl.loadDefault());
        ASSERT_TRUE (pl.setState (project.getData(), (int) project.getSize()));
        ASSERT_EQ (pl.getCurrentPreset().name, "Charlie");
    };

    // The library is Alpha, Beta and Delta. A gone name steps from where it would sort: Charlie
    // between Beta and Delta, Aaron before Alpha, Zed after Delta. Two steps from Charlie pass
    // Delta and wrap to Init. "beta" sits just before Beta, so +1 lands on Beta.
    const std::vector<StepCase> cases = {
        { "next from between two", gone ("Charlie"), +1, "Delta", PresetBank::user },
        { "previous from between two", gone ("Charlie"), -1, "Beta", PresetBank::user },
        { "two steps on", gone ("Charlie"), +2, "Init", PresetBank::factory },
        { "next from before the first", gone ("Aaron"), +1, "Alpha", PresetBank::user },
        { "previous from before the first", gone ("Aaron"), -1, lastFactory, PresetBank::factory },
        { "next from after the last", gone ("Zed"), +1, "Init", PresetBank::factory },
        { "previous from after the last", gone ("Zed"), -1, "Delta", PresetBank::user },
        { "in its own case, the name's place", gone ("beta"), +1, "Beta", PresetBank::user },
        { "reopened, next", reopened, +1, "Delta", PresetBank::user },
        { "reopened, previous", reopened, -1, "Beta", PresetBank::user },
    };

    expectSteps (cases, []
    {
        for (const auto* name : { "Alpha", "Beta", "Delta" })
            writeUserPreset (name, { { "smash", 2.0 } });
    });
}

// The keys never list the folder on the host's thread: a step the first reading has not got to
// yet waits for it, and is taken when the reading has the neighbour.
TEST_F (PlatformPresets, AStepWaitsForTheFirstReading)
{
    writeUser ("Alpha", { { "grit", 1.0 } });
    writeUser ("Beta", { { "smash", 9.0 } });
    // The step asks for a reading of its own, which may come to the hook after this test ended.
    struct Hold
    {
        // listed tells the test the reading has reached the hook; goOn lets it finish.
        std::atomic<bool> listed { false }, goOn { false };
    };
    // The hold is shared with the hook's copy, so a reading that reaches the hook after the test
    // returns still finds it alive.
    const auto hold = std::make_shared<Hold>();
    setUserPresetListingHook ([hold]
    {
        hold->listed = true;
        while (! hold->goOn)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    });
    rereadUserPresets();
    // The reading has started and is held inside the hook, so the user presets are not known yet.
    ASSERT_TRUE (krobtest::pumpUntil ([&] { return hold->listed.load(); }, 5000));

    // Previous from Init would be the last user preset, Beta. While the reading is held, the step
    // must not land on anything: the identity stays Init even after messages are pumped.
    platform().step (-1);
    EXPECT_EQ (id().name, "Init") << "the last preset is not read yet";
    krobtest::pumpMessages (50);
    EXPECT_EQ (id().name, "Init");

    // Releasing the hook lets the reading finish; the waiting step then lands on Beta and loads
    // its smash value.
    hold->goOn = true;
    setUserPresetListingHook ({});
    EXPECT_TRUE (krobtest::pumpUntil ([&] { return id().name == "Beta"; }, 5000));
    EXPECT_EQ (id().bank, PresetBank::user);
    EXPECT_EQ (real ("smash"), 9.0f);
}

// The keys step through what the process read of the folder; a preset that another process
// deleted since is not a step that does nothing.
TEST_F (PlatformPresets, SteppingPastAPresetDeletedBehindTheCachesBack)
{
    writeUser ("Alpha", { { "grit", 1.0 } });
    writeUser ("Beta", { { "smash", 9.0 } });
    writeUser ("Gamma", { { "smash", 2.0 } });
    rereadUserPresets();
    ASSERT_TRUE (awaitUserPresets (10000));
    // Beta is deleted after the reading, so the cache still lists it; stepping from Alpha must
    // pass over it to Gamma.
    ASSERT_TRUE (presetsFolder().getChildFile ("Beta.krob").deleteFile());

    ASSERT_TRUE (platform().loadUserPreset ("Alpha"));
    platform().step (+1);
    EXPECT_EQ (id().name, "Gamma");
    EXPECT_EQ (id().bank, PresetBank::user);
}

TEST_F (PlatformPresets, SteppingToAnUnreadableUserFileDoesNothing)
{
    writeUser ("Alpha", { { "grit", 1.0 } });
    // Beta.krob holds text that is not a preset, and stepping onto it leaves both the identity and
    // the values as they were.
    presetsFolder().getChildFile ("Beta.krob").replaceWithText ("not a preset");
    ASSERT_TRUE (platform().loadUserPreset ("Alpha"));
    const float grit = real ("grit");
    platform().step (+1);
    EXPECT_EQ (id().name, "Alpha");
    EXPECT_EQ (real ("grit"), grit);
}

TEST_F (PlatformPresets, LoadingFilesInsideAndOutsideThePresetsFolder)
{
    writeUser ("Kit Glue", { { "smash", 6.5 }, { "os", 3.0 } });
    ASSERT_TRUE (platform().loadUserPreset ("Kit Glue"));
    EXPECT_EQ (id().name, "Kit Glue");
    EXPECT_EQ (id().bank, PresetBank::user);
    EXPECT_NEAR (real ("smash"), 6.5f, 1e-4f);
    // The file sets os to 3, but os is neutral and keeps its default.
    EXPECT_EQ (real ("os"), 1.0f) << "a preset never sets a neutral parameter";
    // User presets enter the recent list under their name with a "U:" prefix.
    EXPECT_EQ (recentPresetKeys()[0], "U:Kit Glue");
    EXPECT_EQ (platform().getCurrentProgram(), 0);

    const auto outside = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("krob-outside");
    outside.createDirectory();
    struct Case { const char* fileName; const char* innerName; const char* expected; };
    // A file from outside the presets folder loads into the file bank under its inner name. When
    // the inner name is blank, it loads under the file's name without the extension.
    for (const Case& c : { Case { "shared.krob", "Shared Snare", "Shared Snare" }, Case { "blank.krob", "   ", "blank" } })
    {
        PresetFile pf;
        pf.name = c.innerName;
        pf.values.set ("grit", 8.0);
        const auto f = outside.getChildFile (c.fileName);
        ASSERT_TRUE (writePresetFile (f, pf));
        ASSERT_TRUE (platform().loadPresetFromFile (f));
        EXPECT_EQ (id().name, c.expected);
        EXPECT_EQ (id().bank, PresetBank::file);
        EXPECT_NEAR (real ("grit"), 8.0f, 1e-4f);
    }
    EXPECT_EQ (recentPresetKeys().size(), 1) << "files from elsewhere do not enter the recent list";

    // A missing file, an empty name and a name that climbs out of the presets folder all load
    // nothing.
    EXPECT_FALSE (platform().loadPresetFromFile (outside.getChildFile ("missing.krob")));
    EXPECT_FALSE (platform().loadUserPreset (""));
    EXPECT_FALSE (platform().loadUserPreset ("../krob-outside/shared")) << "names never reach outside the folder";
    outside.deleteRecursively();
}

TEST_F (PlatformPresets, SavingReportsEachResult)
{
    PresetMeta meta;
    meta.category = "Drums";
    setReal ("smash", 7.25f);

    // Unnamed captures get a fixed default name.
    EXPECT_EQ (platform().capturePreset().name, "My preset");
    // The save results seen here are 0 for saved, 1 for a name already taken without overwrite, 2
    // for a blank name or no current user preset, and 3 for a folder that cannot be made.
    EXPECT_EQ (platform().saveUserPreset ("Snare Up", meta, false), 0);
    EXPECT_EQ (id().name, "Snare Up");
    EXPECT_EQ (id().bank, PresetBank::user);
    const auto saved = readPresetFile (presetFileFor ("Snare Up"));
    ASSERT_TRUE (saved.has_value());
    EXPECT_NEAR ((double) saved->values["smash"], 7.25, 1e-5);
    EXPECT_EQ (saved->meta.category, "Drums");

    EXPECT_EQ (platform().saveUserPreset ("Snare Up", meta, false), 1);
    EXPECT_EQ (platform().saveUserPreset ("Snare Up", meta, true), 0);
    EXPECT_EQ (platform().saveUserPreset ("  ", meta, false), 2);
    EXPECT_EQ (platform().saveCurrentUserPreset(), 0);

    platform().loadDefault();
    EXPECT_EQ (platform().saveCurrentUserPreset(), 2) << "Init is no user preset";

    // The folder cannot be made: a plain file sits where it belongs.
    presetsFolder().deleteRecursively();
    // A plain file at the folder's path keeps the folder from being created; the failed save
    // leaves the identity at Init.
    presetsFolder().replaceWithText ("in the way");
    EXPECT_EQ (platform().saveUserPreset ("Nowhere", meta, false), 3);
    EXPECT_EQ (id().name, "Init");
    presetsFolder().deleteFile();
}

TEST_F (PlatformPresets, SaveToFileForcesTheExtensionAndOnlyUserFilesBecomeTheIdentity)
{
    const auto outside = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("krob-save-out");
    outside.deleteRecursively();
    outside.createDirectory();
    // The .txt extension is replaced with .krob and no .txt file is written. A save outside the
    // presets folder leaves the identity as it was.
    ASSERT_TRUE (platform().savePresetToFile (outside.getChildFile ("Groove.txt")));
    EXPECT_TRUE (outside.getChildFile ("Groove.krob").existsAsFile());
    EXPECT_FALSE (outside.getChildFile ("Groove.txt").exists());
    EXPECT_EQ (id().name, "Init");

    presetsFolder().createDirectory();
    // A file saved inside the presets folder becomes the current user preset, so
    // saveCurrentUserPreset then writes to that same file.
    ASSERT_TRUE (platform().savePresetToFile (presetsFolder().getChildFile ("Inside.krob")));
    EXPECT_EQ (id().name, "Inside");
    EXPECT_EQ (id().bank, PresetBank::user);
    EXPECT_EQ (platform().saveCurrentUserPreset(), presetSaved) << "the file it wrote is the one it knows";
    outside.deleteRecursively();
}

TEST_F (PlatformPresets, RenameAndDeleteFollowTheLoadedPreset)
{
    writeUser ("Room", { { "smash", 3.0 } });
    ASSERT_TRUE (platform().loadUserPreset ("Room"));
    platform().selectSlot (1); // slot A now stores "Room"
    // Renaming the loaded preset renames both the identity and slot 0, which stored it.
    ASSERT_TRUE (platform().renameUserPreset ("Room", "Big Room").done());
    EXPECT_EQ (id().name, "Big Room");
    EXPECT_EQ (platform().getSlot (0).name, "Big Room");

    // Deleting the loaded preset keeps its name loaded but moves it to the file bank, while the
    // slot keeps the user bank it was stored with.
    ASSERT_TRUE (platform().removeUserPreset ("Big Room").done());
    EXPECT_EQ (id().name, "Big Room");
    EXPECT_EQ (id().bank, PresetBank::file);
    EXPECT_EQ (platform().getSlot (0).bank, PresetBank::user) << "slots keep their bank";
    EXPECT_FALSE (platform().renameUserPreset ("Big Room", "Again").done());
    EXPECT_FALSE (platform().removeUserPreset ("Big Room").done());
}

TEST_F (PlatformPresets, UpdatePresetMetaRewritesTheDescription)
{
    writeUser ("Tom", { { "smash", 2.0 } });
    PresetMeta meta;
    meta.category = "Drums";
    meta.tags = { "Punchy", "#toms" };
    meta.description = "Fat toms.";
    EXPECT_TRUE (platform().updatePresetMeta ("Tom", meta).done());
    const auto pf = readPresetFile (presetFileFor ("Tom"));
    ASSERT_TRUE (pf.has_value());
    EXPECT_EQ (pf->meta.description, "Fat toms.");
    // Tags are stored lower-case and without a leading "#".
    EXPECT_EQ (pf->meta.tags, juce::StringArray ({ "punchy", "toms" }));
    EXPECT_FALSE (platform().updatePresetMeta ("Missing", meta).done());
}

TEST_F (PlatformPresets, SaveWaitsForALoadQueuedBehindAFade)
{
    // Needs a factory preset that sets smash, so the saved file shows whether the load happened
    // before the save.
    const int index = indexWithValue ("smash");
    ASSERT_GT (index, 0);
    p.prepareToPlay (48000.0, 64);
    std::atomic<bool> run { true };
    std::atomic<int> blocksDone { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        // Blocks are paced at real time, 64 samples at 48 kHz per block, so the fade takes real
        // blocks to finish.
        krobtest::BlockPacer pacer (64 / 48000.0);
        while (run)
        {
            pacer.waitForNextBlock();
            buffer.clear();
            p.processBlock (buffer, midi);
            ++blocksDone;
        }
    });
    // The load is asked for the moment a block has begun: audio that is running, however slowly.
    EXPECT_TRUE (krobtest::pumpUntilFreshBlock (blocksDone, 45));

    // Audio is running, so the load waits behind a fade-out instead of applying at once.
    ASSERT_TRUE (platform().loadFactory (index, false));
    EXPECT_TRUE (platform().isMuting()) << "the load waits for the fade-out";
    // The save first lets the queued load complete, so the fade is over afterwards and the file
    // holds the preset's smash value.
    EXPECT_EQ (platform().saveUserPreset ("After Load", {}, false), 0);
    EXPECT_FALSE (platform().isMuting());
    run = false;
    audio.join();

    const auto saved = readPresetFile (presetFileFor ("After Load"));
    ASSERT_TRUE (saved.has_value());
    const auto values = factoryPresetValues (factoryPresetList()[(size_t) index]);
    EXPECT_NEAR ((double) saved->values["smash"], (double) values["smash"], 1e-4);
}

TEST_F (PlatformPresets, HostProgramChangesLoadOnTheMessageThreadAndCollapse)
{
    EXPECT_EQ (p.getNumPrograms(), (int) factoryPresetList().size());
    EXPECT_EQ (p.getProgramName (0), "Init");
    EXPECT_EQ (p.getProgramName (1), factoryPresetList()[1].category + " - " + factoryPresetList()[1].name);
    // An index past the last program has an empty name.
    EXPECT_EQ (p.getProgramName (p.getNumPrograms()), "");

    // Three requests from a thread that is not the message thread, the last one out of range.
    std::thread host ([&]
    {
        p.setCurrentProgram (3);
        p.setCurrentProgram (7);
        p.setCurrentProgram (p.getNumPrograms()); // out of range: ignored
    });
    host.join();
    EXPECT_EQ (p.getCurrentProgram(), 0) << "nothing loads on the host's thread";
    // The in-range requests are applied later on the message thread and collapse into one load of
    // the last, 7. A single undo therefore returns to Init rather than to 3.
    EXPECT_TRUE (krobtest::pumpUntil ([&] { return p.getCurrentProgram() == 7; }, 1000));
    EXPECT_EQ (id().name, factoryPresetList()[7].name);
    EXPECT_EQ (p.getUndoManager().getUndoDescription(), "Preset: " + factoryPresetList()[7].name);
    platform().undo();
    EXPECT_EQ (id().name, "Init") << "the two requests became one load";

    // On the message thread the request is handled at once; since Init is already loaded, the
    // program stays 0.
    p.setCurrentProgram (0); // on the message thread: at once, and Init is already loaded
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

// The host hears that the program changed only when that is news to it: not for a program it chose
// itself, and not from the VST3 wrapper after a restore, where the host reads the program back on
// its own thread (the wrapper would answer the notice later, from the plug-in's message thread).
// CLAP's wrapper learns that a restore took place from this notice alone.
TEST (ProgramNotices, OnlyNewsReachesTheHost)
{
    struct Counter : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        // Counts only notices that report a program change.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override { programNotices += details.programChanged ? 1 : 0; }
        std::atomic<int> programNotices { 0 };
    };

    auto hostChooses = [] (KrobProcessor& p, int program)
    {
        // The host thread's request loads later on the message thread, so the lambda waits until
        // the program shows.
        std::thread host ([&] { p.setCurrentProgram (program); });
        host.join();
        EXPECT_TRUE (krobtest::pumpUntil ([&] { return p.getCurrentProgram() == program; }, 5000));
    };
    auto restoreProgram9 = [] (KrobProcessor& p)
    {
        KrobProcessor source;
        source.getPlatform().loadFactory (9, false);
        juce::MemoryBlock block;
        source.getStateInformation (block);
        p.setStateInformation (block.getData(), (int) block.getSize());
    };

    using Wrapper = juce::AudioProcessor::WrapperType;
    struct Case
    {
        const char* what;
        Wrapper wrapper;
        std::function<void (KrobProcessor&)> before, action;
        int notices;
    };
    const Case cases[] = {
        { "a program the host chose", Wrapper::wrapperType_VST3, {}, [&] (KrobProcessor& p) { hostChooses (p, 7); }, 0 },
        { "undoing the host's program", Wrapper::wrapperType_VST3, [&] (KrobProcessor& p) { hostChooses (p, 7); },
          [] (KrobProcessor& p) { p.getPlatform().undo(); }, 1 },
        { "a preset the user loads", Wrapper::wrapperType_VST3, {}, [] (KrobProcessor& p) { p.getPlatform().loadFactory (9, false); }, 1 },
        { "a restore in the VST3 wrapper", Wrapper::wrapperType_VST3, {}, restoreProgram9, 0 },
        { "a restore elsewhere", Wrapper::wrapperType_Undefined, {}, restoreProgram9, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The wrapper type is read when a processor is constructed. It is reset right after, so
        // source in restoreProgram9 and later processors are not VST3.
        juce::AudioProcessor::setTypeOfNextNewPlugin (c.wrapper);
        KrobProcessor p;
        juce::AudioProcessor::setTypeOfNextNewPlugin (Wrapper::wrapperType_Undefined);
        // Setup runs before the listener is added, so only the action's notices are counted.
        if (c.before)
            c.before (p);
        Counter counter;
        p.addListener (&counter);
        c.action (p);
        // Notices may be sent from the message thread, so messages are pumped before the count is
        // read.
        krobtest::pumpMessages (50);
        p.removeListener (&counter);
        EXPECT_EQ (counter.programNotices.load(), c.notices);
    }
}
