#include "ClapTestHost.h"
#include "Vst3Loading.h"

#include "support/HostileStates.h"
#include "support/TestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <thread>

using namespace krobtest;

namespace
{
// A complete host-state document of the plug-in's own, with everything a project carries: values,
// a MIDI map, a window scale, a user preset identity and a value this version does not know.
juce::MemoryBlock projectState()
{
    juce::XmlElement root ("KROB");
    root.setAttribute ("stateVersion", 1);
    root.setAttribute ("presetName", "Snare Room");
    root.setAttribute ("presetBank", "user");
    root.setAttribute ("uiSize", 1.25);
    for (auto [id, value] : { std::pair { "smash", "7.5" }, { "grit", "2.25" }, { "stmode", "2" }, { "bite", "3.3" } })
    {
        auto* p = root.createNewChildElement ("PARAM");
        p->setAttribute ("id", id);
        p->setAttribute ("value", value);
    }
    auto* future = root.createNewChildElement ("PARAM");
    future->setAttribute ("id", "futureKnob");
    future->setAttribute ("value", "0.625");
    auto* midi = root.createNewChildElement ("MIDI");
    for (auto [cc, id] : { std::pair { 7, "mix" }, { 21, "smash" } })
    {
        auto* c = midi->createNewChildElement ("CC");
        c->setAttribute ("cc", cc);
        c->setAttribute ("param", id);
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);
    return block;
}

std::unique_ptr<juce::XmlElement> pluginDocument (const std::vector<uint8_t>& bytes)
{
    return juce::AudioProcessor::getXmlFromBinary (bytes.data(), (int) bytes.size());
}

// What a project must get back, whichever format carried it.
void expectProjectDocument (const juce::XmlElement& doc)
{
    EXPECT_EQ (doc.getStringAttribute ("presetName"), "Snare Room");
    EXPECT_EQ (doc.getStringAttribute ("presetBank"), "user");
    EXPECT_DOUBLE_EQ (doc.getDoubleAttribute ("uiSize"), 1.25);
    auto valueOf = [&] (const char* id) { for (auto* p : doc.getChildWithTagNameIterator ("PARAM")) if (p->getStringAttribute ("id") == id) return p->getStringAttribute ("value"); return juce::String ("missing"); };
    EXPECT_EQ (valueOf ("smash"), "7.5");
    EXPECT_EQ (valueOf ("bite"), "3.3");
    EXPECT_EQ (valueOf ("futureKnob"), "0.625");
    auto* midi = doc.getChildByName ("MIDI");
    ASSERT_NE (midi, nullptr);
    ASSERT_EQ (midi->getNumChildElements(), 2);
    EXPECT_EQ (midi->getChildElement (0)->getIntAttribute ("cc"), 7);
    EXPECT_EQ (midi->getChildElement (0)->getStringAttribute ("param"), "mix");
    EXPECT_EQ (midi->getChildElement (1)->getStringAttribute ("param"), "smash");
}
} // namespace

TEST (Vst3Programs, TheFactoryListIsTheProgramList)
{
    auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getNumPrograms(), 63);
    EXPECT_EQ (plugin->getProgramName (0), "Init");

    const juce::StringArray categories { "Room", "Drums", "Percussion", "Bass", "Instruments", "Creative", "Mix Bus" };
    juce::StringArray names;
    int lastCategory = 0;
    for (int i = 1; i < 63; ++i)
    {
        const auto name = plugin->getProgramName (i);
        const auto category = name.upToFirstOccurrenceOf (" - ", false, false);
        const int c = categories.indexOf (category);
        EXPECT_GE (c, lastCategory) << name << ": programs are grouped by category, in order";
        lastCategory = std::max (lastCategory, c);
        EXPECT_TRUE (name.contains (" - ")) << name;
        names.addIfNotAlreadyThere (name);
    }
    EXPECT_EQ (names.size(), 62);
}

TEST (Vst3Programs, AProgramChangeFromAnotherThreadLoadsOnTheMessageThread)
{
    auto plugin = loadVst3();
    auto reference = loadVst3();
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (reference, nullptr);

    // Both loads run on the plug-in's own message thread (on Linux the plug-in keeps one of its
    // own, apart from the host's), whenever a loaded machine gets there, and this one only after
    // the host's next parameter flush. So the test waits for the values themselves: equal, and
    // moved from Init. A load not yet run leaves Init; one half done leaves the two apart.
    reference->setCurrentProgram (12);
    std::thread host ([&] { plugin->setCurrentProgram (5); plugin->setCurrentProgram (12); });
    host.join();
    EXPECT_TRUE (pumpUntil ([&] { return plugin->getCurrentProgram() == 12; }, 20000));
    pumpUntil ([&]
    {
        bool moved = false;
        for (int i = 0; i < 38; ++i)
        {
            auto* p = plugin->getParameters()[i];
            if (std::abs (p->getValue() - reference->getParameters()[i]->getValue()) > 1e-5f)
                return false;
            moved = moved || std::abs (p->getValue() - p->getDefaultValue()) > 1e-4f;
        }
        return moved;
    }, 20000);

    // The preset's values arrived and match a direct load of the same program.
    bool anyMoved = false;
    for (int i = 0; i < 38; ++i)
    {
        auto* p = plugin->getParameters()[i];
        EXPECT_NEAR (p->getValue(), reference->getParameters()[i]->getValue(), 1e-5) << p->getName (50);
        anyMoved = anyMoved || std::abs (p->getValue() - p->getDefaultValue()) > 1e-4f;
    }
    EXPECT_TRUE (anyMoved);
}

TEST (HostStateThroughHosts, Vst3RestoresAProjectAndSavesTheSameBytes)
{
    auto first = loadVst3();
    ASSERT_NE (first, nullptr);
    const auto project = wrapForVst3Host (projectState());
    first->setStateInformation (project.getData(), (int) project.getSize());
    pumpMessages (50);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    auto doc = pluginDocumentOfVst3 (saved);
    ASSERT_NE (doc, nullptr);
    expectProjectDocument (*doc);

    auto second = loadVst3();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    pumpMessages (50);
    juce::MemoryBlock again;
    second->getStateInformation (again);
    EXPECT_EQ (again, saved);
    EXPECT_NEAR (second->getParameters()[0]->getValue(), 0.75f, 1e-6f);
}

TEST (HostStateThroughHosts, ClapRestoresAProjectAndSavesTheSameBytes)
{
    const auto project = projectState();
    const std::vector<uint8_t> bytes (static_cast<const uint8_t*> (project.getData()),
                                      static_cast<const uint8_t*> (project.getData()) + project.getSize());
    ClapTestHost first;
    ASSERT_TRUE (first.create());
    ASSERT_TRUE (first.loadState (bytes, 11));
    const auto saved = first.saveState (3);
    auto doc = pluginDocument (saved);
    ASSERT_NE (doc, nullptr);
    expectProjectDocument (*doc);

    ClapTestHost second;
    ASSERT_TRUE (second.create());
    ASSERT_TRUE (second.loadState (saved));
    EXPECT_EQ (second.saveState(), saved);
    EXPECT_NEAR (second.paramValue ("smash"), 7.5, 1e-6);

    // A damaged block is refused and changes nothing.
    auto damaged = saved;
    damaged[0] = 'X';
    second.loadState (damaged);
    EXPECT_EQ (second.saveState(), saved);
}

// Blocks that crashed or hung the host through the VST3 entry, among their neighbours: each is
// refused and the instance keeps its values, preset, scale and MIDI map.
TEST (HostStateThroughHosts, Vst3RefusesHostileBlocksAndChangesNothing)
{
    auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr);
    const auto project = wrapForVst3Host (projectState());
    plugin->setStateInformation (project.getData(), (int) project.getSize());
    pumpMessages (50);
    juce::MemoryBlock before;
    plugin->getStateInformation (before);
    ASSERT_NE (pluginDocumentOfVst3 (before), nullptr);

    for (const auto& hostile : hostileStateBlocks())
    {
        const auto block = wrapForVst3Host (juce::MemoryBlock (hostile.bytes.data(), hostile.bytes.size()));
        plugin->setStateInformation (block.getData(), (int) block.getSize());
        pumpMessages (20);
        juce::MemoryBlock after;
        plugin->getStateInformation (after);
        EXPECT_EQ (after, before) << hostile.name;
    }
    auto doc = pluginDocumentOfVst3 (before);
    expectProjectDocument (*doc);
}
