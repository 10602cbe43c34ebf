/*
 * Hosts one plug-in instance for the end-to-end tests. The base class runs a paced audio thread
 * that feeds a sine through the subclass's processBlock and records statistics. Two local
 * subclasses tie that loop, and the editor, parameter and state calls, either to JUCE's VST3
 * hosting or to the CLAP test host. Each destructor stops audio before closing the editor. The
 * factories return null when loading fails.
 */
#include "e2e/PluginSession.h"

#include "ClapTestHost.h"
#include "Vst3Loading.h"
#include "support/ParameterReference.h"
#include "support/TestSupport.h"

#include <chrono>
#include <cmath>

namespace krobtest
{
PluginSession::~PluginSession() = default;

bool PluginSession::startAudio()
{
    // A second start while running is refused. If prepareAudio fails, running stays false, so a
    // later stopAudio does nothing.
    if (running || ! prepareAudio())
        return false;
    running = true;
    thread = std::thread ([this] {
        std::vector<std::vector<float>> channels (2, std::vector<float> (blockSize));
        const auto start = std::chrono::steady_clock::now();
        // The block period is truncated to whole microseconds: 1e6 * 256 / 48000 is about 5333.3,
        // which becomes 5333.
        const auto blockTime = std::chrono::microseconds ((long long) (1.0e6 * blockSize / sampleRate));
        for (long long b = 0; running; ++b)
        {
            // The thread sleeps until an absolute deadline counted from start, not for a fixed
            // period. This way, time spent processing a block does not push later blocks back.
            std::this_thread::sleep_until (start + b * blockTime);
            // The phase comes from the absolute sample index b * blockSize + i, so the 220 Hz sine
            // runs on across block edges without a jump. Both channels get the same signal.
            for (auto& channel : channels)
                for (int i = 0; i < blockSize; ++i)
                    channel[(size_t) i] = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0
                                                                   * (double) (b * blockSize + i) / sampleRate);
            processBlock (channels);
            // Non-finite samples are counted on both channels, but the RMS is summed over the left
            // channel only.
            double sum = 0.0;
            for (const auto& channel : channels)
                for (float v : channel)
                    if (! std::isfinite (v))
                        ++stats.badSamples;
            for (float v : channels[0])
                sum += (double) v * v;
            stats.lastRms = (float) std::sqrt (sum / blockSize);
            ++stats.blocks;
        }
    });
    return true;
}

void PluginSession::stopAudio()
{
    if (! running)
        return;
    // Clearing running ends the loop after its current block. The join then makes sure
    // releaseAudio never overlaps a processBlock still in flight.
    running = false;
    thread.join();
    releaseAudio();
}

namespace
{
// ------------------------------------------------------------------------------------------------
// Krob.vst3 in JUCE's VST3 hosting: the editor in a top-level window of the test's own, the way a
// JUCE host shows it; the test's thread is the message thread.
class Vst3Session final : public PluginSession
{
public:
    Vst3Session() : plugin (loadVst3 (sampleRate, blockSize)) {}
    ~Vst3Session() override
    {
        stopAudio();
        closeEditor();
    }

    bool isLoaded() const { return plugin != nullptr; }

    bool openEditor() override
    {
        // Any earlier editor is dropped first, so opening the editor twice leaves only one window.
        closeEditor();
        // Asked first as hosts do: JUCE's hosting answers it by making a view and dropping it
        // again, an editor opened and closed before the one the person sees.
        if (! plugin->hasEditor())
            return false;
        editor.reset (plugin->createEditorIfNeeded());
        if (editor == nullptr)
            return false;
        editor->setTopLeftPosition (40, 40);
        // Putting the editor on the desktop gives it the native peer whose handle window()
        // reports.
        editor->addToDesktop (0);
        editor->setVisible (true);
        return true;
    }

    void closeEditor() override
    {
        if (editor == nullptr)
            return;
        editor.reset();
        // The message loop is pumped so the closed window's teardown messages are handled before
        // the next step.
        pumpMessages (20);
    }

    unsigned long window() const override
    {
        return editor != nullptr && editor->getPeer() != nullptr
                   ? (unsigned long) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle()
                   : 0ul;
    }

    // JUCE's hosting fills the plug-in's area black until the plug-in's own window covers it.
    juce::Colour hostBackground() const override { return juce::Colours::black; }
    void pump (int milliseconds) override { pumpMessages (milliseconds); }

    double hostValue (const char* id) override { return parameter (id)->getValue(); }

    void automate (const char* id, double plainValue) override
    {
        // Only for parameters with a linear range: the host speaks normalised values.
        const auto& expected = expectedParameters[expectedIndexOf (id)];
        auto* p = parameter (id);
        p->beginChangeGesture();
        p->setValueNotifyingHost ((float) ((plainValue - expected.min) / (expected.max - expected.min)));
        p->endChangeGesture();
    }

    std::unique_ptr<juce::XmlElement> stateDocument() override
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        return pluginDocumentOfVst3 (state);
    }

protected:
    bool prepareAudio() override
    {
        plugin->prepareToPlay (sampleRate, blockSize);
        return true;
    }

    void processBlock (std::vector<std::vector<float>>& channels) override
    {
        float* pointers[] = { channels[0].data(), channels[1].data() };
        juce::AudioBuffer<float> buffer (pointers, 2, blockSize);
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
    }

    void releaseAudio() override { plugin->releaseResources(); }

private:
    // This lookup assumes the plug-in lists its parameters in the same order as
    // expectedParameters.
    juce::AudioProcessorParameter* parameter (const char* id) { return plugin->getParameters()[expectedIndexOf (id)]; }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// ------------------------------------------------------------------------------------------------
// Krob.clap in our CLAP host, with the host lending its timers and file descriptors, as the
// common Linux hosts do: the plug-in's messages run when the host pumps its main loop.
class ClapSession final : public PluginSession
{
public:
    // The result of create is kept so that makeClapSession can drop a session that failed to load.
    ClapSession() { created = host.create(); }
    ~ClapSession() override
    {
        stopAudio();
        closeEditor();
    }

    bool isLoaded() const { return created; }

    bool openEditor() override { return host.openGui (1.0); }
    void closeEditor() override
    {
        host.closeGui();
        host.pump (20);
    }
    unsigned long window() const override { return host.guiWindow != nullptr ? host.guiWindow->id() : 0ul; }
    juce::Colour hostBackground() const override { return juce::Colour (0xFF000000 | HostWindow::background); }
    void pump (int milliseconds) override { host.pump (milliseconds); }

    double hostValue (const char* id) override { return host.paramValue (id); }

    void automate (const char* id, double plainValue) override
    {
        // While the host processes, parameter changes travel with the next block.
        pendingValue = plainValue;
        // hasPending is stored last. A block that sees it set has therefore also been given the id
        // and value written before it.
        pendingId = expectedClapParamId (id);
        hasPending = true;
        // The loop pumps for up to 2000 ms, waiting for the audio thread to take the change. If
        // audio is not running, it times out and the change stays pending.
        pumpUntil ([this] { return ! hasPending; }, 2000);
    }

    std::unique_ptr<juce::XmlElement> stateDocument() override
    {
        const auto data = host.saveState();
        return juce::AudioProcessor::getXmlFromBinary (data.data(), (int) data.size());
    }

protected:
    bool prepareAudio() override { return host.activate (sampleRate, blockSize); }

    void processBlock (std::vector<std::vector<float>>& channels) override
    {
        // Both event lists are emptied every block, so a change is sent once and earlier output
        // events do not pile up.
        in.clear();
        out.clear();
        if (hasPending)
        {
            in.add (paramValueEvent (pendingId, pendingValue));
            hasPending = false;
        }
        // The samples are copied into the host's block and the output copied back, which gives the
        // in-place behaviour the base loop expects.
        block.in = channels;
        host.process (block, false, in, out);
        channels = block.out;
    }

    void releaseAudio() override { host.deactivate(); }

private:
    ClapTestHost host { LoopMode::hostDriven };
    bool created = false;
    AudioBlock block { 2, blockSize };
    EventList in, out;
    std::atomic<bool> hasPending { false };
    std::atomic<clap_id> pendingId { 0 };
    std::atomic<double> pendingValue { 0.0 };
};
} // namespace

std::unique_ptr<PluginSession> makeVst3Session()
{
    auto session = std::make_unique<Vst3Session>();
    // A session whose plug-in failed to load is discarded, and the caller receives null.
    return session->isLoaded() ? std::move (session) : nullptr;
}

std::unique_ptr<PluginSession> makeClapSession()
{
    auto session = std::make_unique<ClapSession>();
    return session->isLoaded() ? std::move (session) : nullptr;
}
} // namespace krobtest
