#pragma once

// One hosted KROB instance with audio running and its editor on the screen, as the end-to-end
// tests drive it: the same person's steps run against the VST3 deliverable (JUCE's VST3 hosting)
// and the CLAP deliverable (our CLAP host), each behind this one interface.

#include <juce_audio_processors/juce_audio_processors.h>

#include "support/TestSupport.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace krobtest
{
// The signal every session plays and what became of it, counted on the audio thread.
struct AudioStats
{
    std::atomic<int> blocks { 0 };
    std::atomic<int> badSamples { 0 };
    // RMS of the last block's output, left channel.
    std::atomic<float> lastRms { 0.0f };
};

class PluginSession
{
public:
    virtual ~PluginSession();

    // The editor shown at scale 1 in a window of the host's at the top left of the screen; false
    // when any host step fails.
    virtual bool openEditor() = 0;
    virtual void closeEditor() = 0;
    // The X window the editor is shown in.
    virtual unsigned long window() const = 0;
    // What the host fills its area with where the plug-in does not paint.
    virtual juce::Colour hostBackground() const = 0;
    // Runs the host's message loop for about this long.
    virtual void pump (int milliseconds) = 0;

    // A parameter as the host holds it (normalised for VST3, plain for CLAP): it moves whenever
    // the plug-in tells the host the parameter moved.
    virtual double hostValue (const char* id) = 0;
    // The host changes a parameter (automation), from its message thread.
    virtual void automate (const char* id, double plainValue) = 0;
    // The plug-in's own state document, as the host saves it into a project.
    virtual std::unique_ptr<juce::XmlElement> stateDocument() = 0;

    // Starts or stops the host's audio thread: a 0.3 sine through the plug-in at 48 kHz in blocks
    // of 256, paced like a sound card.
    bool startAudio();
    void stopAudio();
    const AudioStats& audio() const noexcept { return stats; }

    // Pumps this host's loop until the condition holds or the time runs out; returns the
    // condition's last value.
    template <typename Condition>
    bool pumpUntil (Condition&& condition, int timeoutMs)
    {
        return krobtest::pumpUntilWith (std::forward<Condition> (condition), timeoutMs, [this] { pump (10); });
    }

protected:
    static constexpr int blockSize = 256;
    static constexpr double sampleRate = 48000.0;

    virtual bool prepareAudio() = 0;
    // One block, in place, on the audio thread: channels of blockSize samples.
    virtual void processBlock (std::vector<std::vector<float>>& channels) = 0;
    virtual void releaseAudio() = 0;

private:
    AudioStats stats;
    std::atomic<bool> running { false };
    std::thread thread;
};

std::unique_ptr<PluginSession> makeVst3Session();
std::unique_ptr<PluginSession> makeClapSession();
} // namespace krobtest
