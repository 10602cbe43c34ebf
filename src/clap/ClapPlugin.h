#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/plugin.h>

#include "clap/ClapGui.h"
#include "clap/ClapMessageLoop.h"
#include "clap/ClapParameterOutbox.h"
#include "clap/ClapParameters.h"
#include "clap/ClapPlayHead.h"

#include <atomic>
#include <memory>
#include <thread>

namespace solbrak
{
extern const clap_plugin_descriptor_t clapDescriptor;

// One CLAP plug-in instance around one processor from createPluginFilter.
//
// Every call it makes into the host may come back into it before it returns, and each is made
// with its own state already settled: latency.changed() from activate (the latency counts as told
// before the call; an activation inside it tells nothing), request_restart (asked once per change;
// a deactivation and activation inside it end active with the new latency), request_callback (the
// work is posted before the call), params.rescan after a state load and state.mark_dirty (both
// after the change is complete, so values and state read inside them are the new ones).
class ClapPlugin final : private juce::AudioProcessorListener
{
public:
    explicit ClapPlugin (const clap_host_t* host);
    ~ClapPlugin() override;

    const clap_plugin_t* clapPlugin() const noexcept { return &plugin; }

private:
    static ClapPlugin& from (const clap_plugin_t* p) noexcept { return *static_cast<ClapPlugin*> (p->plugin_data); }
    static const void* getExtension (const clap_plugin_t* p, const char* id);

    bool init();
    bool activate (double sampleRate, uint32_t maxFrames);
    void deactivate();
    clap_process_status process (const clap_process_t& process);
    void onMainThread();

    // Host events for one block or flush: parameter values, and (when a MIDI buffer is given)
    // notes and raw MIDI.
    void readInputEvents (const clap_input_events_t* in, juce::MidiBuffer* midiOut, uint32_t numFrames);
    void addMidi (const uint8_t* bytes, int size, uint32_t time) noexcept;
    void writeOutputEvents (const clap_output_events_t* out);

    bool saveState (const clap_ostream_t* stream);
    bool loadState (const clap_istream_t* stream);
    uint32_t latency();
    bool setRenderMode (int32_t mode);

    void postMainThreadWork (uint32_t work);
    void requestFlush();
    bool isHostEcho (int parameterIndex) const noexcept;

    // juce::AudioProcessorListener: parameter changes, gestures and latency changes made by the
    // processor itself, from whatever thread made them.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;

    static constexpr int maxChannels = 2;
    // Room for a few thousand short MIDI events a block; events beyond it are dropped rather than
    // letting the buffer grow on the audio thread.
    static constexpr int midiCapacityBytes = 32768;

    enum MainThreadWork : uint32_t
    {
        markDirty = 1u << 0,
        rescanInfo = 1u << 1,
    };

    clap_plugin_t plugin {};
    const clap_host_t* const host;
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_latency_t* hostLatency = nullptr;
    const clap_host_state_t* hostState = nullptr;

    std::unique_ptr<ClapMessageLoop> messageLoop;
    std::unique_ptr<juce::AudioProcessor> processor;
    // The editor's window, when the host opened it; always goes before the processor.
    std::unique_ptr<ClapGui> gui;
    ClapParameterTable params;
    std::unique_ptr<ClapParameterOutbox> outbox;

    ClapPlayHead playHead;
    juce::AudioBuffer<float> buffer;
    float* channelPointers[maxChannels] {};
    juce::MidiBuffer midi;
    int midiBytesUsed = 0;

    std::atomic<bool> active { false };
    std::atomic<bool> restartRequested { false };
    std::atomic<int> processorLatency { 0 };
    std::atomic<int> activeLatency { 0 };
    // Main thread: the latency the host was last given or told of, and whether it is being told.
    int latencyToldToHost = -1;
    bool announcingLatency = false;
    std::atomic<uint32_t> mainThreadWork { 0 };

    // Which thread is inside process() or params.flush(), applying one host value, or loading state.
    std::atomic<std::thread::id> audioCallThread {};
    std::atomic<std::thread::id> hostValueThread {};
    std::atomic<int> hostValueIndex { -1 };
    std::atomic<std::thread::id> stateLoadThread {};
    // Set on the loading thread when the processor reports the restore it just made.
    bool restoredByLoad = false;
};
} // namespace solbrak
