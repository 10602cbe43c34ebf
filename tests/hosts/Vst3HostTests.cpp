/*
 * Checks the built VST3 through JUCE's hosting: its parameter list against the reference table,
 * the latency it reports for each oversampling choice, where an impulse lands on the dry path, and
 * a state round trip into a second instance. Each test gets a new instance from SetUp. The helpers
 * find a parameter by its position in expectedParameters, so they depend on the host's order
 * matching that table, which the first test checks.
 */
#include "support/ParameterReference.h"
#include "Vst3Loading.h"

#include "support/TestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace krobtest;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The host's index is the parameter's position in the reference table.
juce::AudioProcessorParameter& param (juce::AudioPluginInstance& p, const char* id)
{
    return *p.getParameters()[expectedIndexOf (id)];
}

// Sets a choice or real parameter from its real value, as the host's generic view would.
void setReal (juce::AudioPluginInstance& p, const char* id, double value)
{
    const auto& e = expectedParameters[expectedIndexOf (id)];
    // Linear mapping into 0..1, for example 7.5 on a range of 0 to 10 gives 0.75.
    param (p, id).setValueNotifyingHost ((float) ((value - e.min) / (e.max - e.min)));
}

void processBlock (juce::AudioPluginInstance& p, juce::AudioBuffer<float>& buffer)
{
    // An empty MIDI buffer for every block.
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

class Vst3Host : public testing::Test
{
protected:
    void SetUp() override
    {
        plugin = loadVst3();
        // A failed load ends the test here, so no test body runs with a null plugin.
        ASSERT_NE (plugin, nullptr);
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace

TEST_F (Vst3Host, ListsEveryParameterInHostOrderWithOneBypass)
{
    const auto& params = plugin->getParameters();
    ASSERT_GE (params.size(), numExpectedParameters);
    for (int i = 0; i < numExpectedParameters; ++i)
    {
        const auto& e = expectedParameters[i];
        SCOPED_TRACE (e.id);
        auto* p = params[i];
        EXPECT_EQ (p->getName (100), juce::String (e.name));
        EXPECT_EQ (p->isAutomatable(), e.automatable);
        EXPECT_EQ (p->getText (p->getDefaultValue(), 100), juce::String (e.defaultText));
        EXPECT_EQ (p->getCurrentValueAsText(), juce::String (e.defaultText));
    }

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getParameterIndex(), expectedIndexOf ("bypass"));

    // After ours the VST3 wrapper lists only its own helpers, none of them a second bypass: the
    // program list's parameter and the hidden-from-automation ones that carry MIDI controllers.
    int controllers = 0;
    // Anything after our parameters belongs to the wrapper.
    for (int i = numExpectedParameters; i < params.size(); ++i)
    {
        const auto name = params[i]->getName (100);
        // A program parameter is allowed only in the first slot after ours.
        if (name == "Program" && i == numExpectedParameters)
            continue;
        EXPECT_TRUE (name.startsWith ("MIDI CC ")) << i << " " << name;
        EXPECT_FALSE (params[i]->isAutomatable()) << name;
        ++controllers;
    }
    EXPECT_LE (controllers, 16 * 130);
}

TEST_F (Vst3Host, LatencyFollowsTheOversamplingChoice)
{
    // The plug-in reports its latency from its own preparation; the host hears of it afterwards.
    plugin->prepareToPlay (sampleRate, blockSize);
    // A new instance, before any os is set, reports the latency for choice 1.
    EXPECT_TRUE (pumpUntil ([&] { return plugin->getLatencySamples() == latencyForOs[1]; }, 3000));

    juce::AudioBuffer<float> buffer (2, blockSize);
    // Each choice differs from the one before, and the run ends back on 1, the choice the instance
    // started with.
    for (const int os : { 0, 2, 3, 1 })
    {
        setReal (*plugin, "os", os);
        buffer.clear();
        // The plug-in acts on the new choice only once a block has been processed.
        processBlock (*plugin, buffer);
        // The plug-in publishes the change from its 33 ms latency timer; the host hears of it on
        // its message thread.
        EXPECT_TRUE (pumpUntil ([&] { return plugin->getLatencySamples() == latencyForOs[os]; }, 3000))
            << "os " << os << ": latency " << plugin->getLatencySamples();
    }
    plugin->releaseResources();
}

TEST_F (Vst3Host, ImpulseOnTheDryPathLandsAtTheReportedLatency)
{
    for (const int os : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE ("os " + std::to_string (os));
        // A mix of 0 leaves only the dry path, so the output is the input delayed by the latency.
        setReal (*plugin, "mix", 0.0);
        setReal (*plugin, "os", os);
        // prepareToPlay comes after the values are set, so preparation sees the chosen
        // oversampling.
        plugin->prepareToPlay (sampleRate, blockSize);

        // Half a second of silence delivers the values and lets the smoothers settle.
        juce::AudioBuffer<float> buffer (2, blockSize);
        // At 48 kHz with 512-sample blocks this is 24000 / 512, truncated to 46 blocks.
        for (int b = 0; b < (int) (0.5 * sampleRate) / blockSize; ++b)
        {
            buffer.clear();
            processBlock (*plugin, buffer);
        }

        buffer.clear();
        // A unit impulse at sample 0 on both channels, so its peak must fall inside this one
        // block.
        buffer.setSample (0, 0, 1.0f);
        buffer.setSample (1, 0, 1.0f);
        processBlock (*plugin, buffer);

        for (int ch = 0; ch < 2; ++ch)
        {
            int peakAt = -1;
            float peak = 0.0f;
            for (int i = 0; i < blockSize; ++i)
            {
                const float v = buffer.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (v));
                if (std::abs (v) > peak)
                    peak = std::abs (v), peakAt = i;
            }
            // The peak sample's index is the measured delay, and it must equal the latency the
            // plug-in reports.
            EXPECT_EQ (peakAt, latencyForOs[os]) << "channel " << ch;
            EXPECT_NEAR (peak, 1.0f, 0.01f) << "channel " << ch;
        }

        EXPECT_TRUE (pumpUntil ([&] { return plugin->getLatencySamples() == latencyForOs[os]; }, 3000));
        plugin->releaseResources();
    }
}

TEST_F (Vst3Host, StateRestoresIntoAFreshInstance)
{
    // Values away from their defaults, so a restore that kept the defaults would fail the checks
    // below.
    setReal (*plugin, "smash", 7.5);
    setReal (*plugin, "tone", -2.0);
    setReal (*plugin, "range", 0.0);
    setReal (*plugin, "schpf", 120.0);
    setReal (*plugin, "os", 3.0);
    param (*plugin, "bypass").setValueNotifyingHost (1.0f);

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 8u);

    auto fresh = loadVst3();
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (saved.getData(), (int) saved.getSize());
    // Lets the new instance finish applying the state before its values are read.
    pumpMessages (50);

    for (int i = 0; i < numExpectedParameters; ++i)
        EXPECT_NEAR (fresh->getParameters()[i]->getValue(), plugin->getParameters()[i]->getValue(), 1e-6)
            << expectedParameters[i].id;
    // Guards against both instances matching only because both stayed at their defaults.
    EXPECT_NE (fresh->getParameters()[expectedIndexOf ("smash")]->getValue(),
               fresh->getParameters()[expectedIndexOf ("smash")]->getDefaultValue());

    juce::MemoryBlock again;
    fresh->getStateInformation (again);
    // A second save from the restored instance must give the same bytes as the first.
    EXPECT_EQ (again, saved);
}
