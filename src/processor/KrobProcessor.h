#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/Engine.h"
#include "engine/EngineParams.h"
#include "parameters/ParameterTable.h"
#include "processor/Platform.h"

#include <atomic>

namespace solbrak
{
// Live KrobProcessor instances in this process; the shared image cache is emptied when it drops to 0.
extern std::atomic<int> liveProcessorCount;
} // namespace solbrak

class KrobProcessor : public juce::AudioProcessor,
                      private juce::AudioProcessorValueTreeState::Listener
{
public:
    KrobProcessor();
    ~KrobProcessor() override;

    const juce::String getName() const override { return "KROB"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    // The host's reset (a transport jump, a stop, CLAP's reset): the engine forgets every sample
    // it has heard. Not while a block is being processed, as the hosts guarantee.
    void reset() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypassParam; }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    // Defined with the editor (src/editor), the layer above this one.
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Message thread: parameter writes as single change gestures.
    void setParameterValue (const juce::String& id, float value);
    float getParameterValue (const juce::String& id) const;
    void setBoolParameter (const juce::String& id, bool on);
    void setListenMode (const juce::String& id, bool on);
    void clearListenModes();
    void applyStereoEdit (int oldChoice, int newChoice);

    // Audio thread and prepareToPlay: the snapshot of the current parameter values.
    solbrak::EngineParams readParams() const noexcept;

    void publishLatency();
    int getStereoEditIndex() const noexcept { return stereoEditIndex.load(); }
    double getHostBpm() const noexcept { return hostBpm; }
    // The rate of the last prepareToPlay; not every caller of prepareToPlay tells the base class.
    double getPreparedSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }
    const solbrak::Engine& getEngine() const noexcept { return engine; }

    juce::UndoManager& getUndoManager() noexcept { return undoManager; }
    solbrak::Platform& getPlatform() noexcept { return platform; }
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }

    // Published for the editor.
    std::atomic<float> gainReductionDb { 0.0f };
    std::atomic<double> clipLampUntilMs { 0.0 };

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void processWithEngine (juce::AudioBuffer<float>& buffer, bool forceBypass);
    void reportLatency (int samples);

    struct LatencyTimer : juce::Timer
    {
        explicit LatencyTimer (KrobProcessor& p) : owner (p) {}
        void timerCallback() override { owner.publishLatency(); }
        KrobProcessor& owner;
    };

    // Hands "stereoEdit" changes made off the message thread to it, in order, without allocating.
    struct StereoEditQueue : juce::AsyncUpdater
    {
        explicit StereoEditQueue (KrobProcessor& p) : owner (p) {}
        void push (int oldChoice, int newChoice) noexcept;
        void handleAsyncUpdate() override;

        KrobProcessor& owner;
        static constexpr int capacity = 64;
        juce::AbstractFifo fifo { capacity };
        std::pair<int, int> changes[capacity];
    };

    juce::UndoManager undoManager { 1, 100 };
    juce::AudioProcessorValueTreeState parameters;

    juce::AudioParameterBool* bypassParam = nullptr;
    // Every parameter's current value in host order, read per block by its index (solbrak::param).
    std::atomic<float>* raw[solbrak::numParameters] {};
    std::atomic<int> stereoEditIndex { 1 };

    solbrak::Engine engine;
    std::atomic<int> pendingLatency { -1 };
    // The latency last reported to the host, readable from the audio thread (the base class's
    // copy is a plain int written on the message thread).
    std::atomic<int> reportedLatency { 0 };
    std::atomic<double> sampleRate { 48000.0 };
    double hostBpm = 120.0;
    LatencyTimer latencyTimer { *this };
    StereoEditQueue stereoEditQueue { *this };
    solbrak::Platform platform { *this, parameters, undoManager, [this] { return getPreparedSampleRate(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KrobProcessor)
};
