#include "clap/ClapPlugin.h"

#include "clap/ClapExtensions.h"
#include "processor/HostCallLock.h"
#include "readers/HostStateCap.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/note-ports.h>
#include <clap/ext/timer-support.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <thread>

static_assert (std::atomic<std::thread::id>::is_always_lock_free, "thread marks are read on the audio thread");

namespace solbrak
{
namespace
{
// Marks the calling thread in one of an instance's slots for a scope. The marks are plain thread
// ids rather than thread-locals, which a loaded module may allocate lazily on a host's audio thread.
struct ScopedThreadMark
{
    explicit ScopedThreadMark (std::atomic<std::thread::id>& slotIn)
        : slot (slotIn), previous (slotIn.exchange (std::this_thread::get_id()))
    {
    }
    ~ScopedThreadMark() { slot = previous; }
    std::atomic<std::thread::id>& slot;
    std::thread::id previous;
};

constexpr const char* midiPortName = "MIDI In";

template <typename Event>
Event makeEvent (uint16_t type) noexcept
{
    Event e {};
    e.header.size = sizeof (Event);
    e.header.time = 0;
    e.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    e.header.type = type;
    e.header.flags = 0;
    return e;
}
} // namespace

ClapPlugin::ClapPlugin (const clap_host_t* hostIn) : host (hostIn)
{
    plugin.desc = &clapDescriptor;
    plugin.plugin_data = this;
    plugin.init = [] (const clap_plugin_t* p) { return from (p).init(); };
    plugin.destroy = [] (const clap_plugin_t* p) { delete &from (p); };
    plugin.activate = [] (const clap_plugin_t* p, double rate, uint32_t, uint32_t maxFrames) {
        return from (p).activate (rate, maxFrames);
    };
    plugin.deactivate = [] (const clap_plugin_t* p) { from (p).deactivate(); };
    // The audio-thread calls are only legal on an activated instance; before activation there is
    // no prepared engine to run or reset, so a host that breaks the rule is refused, not obeyed.
    plugin.start_processing = [] (const clap_plugin_t* p) { return from (p).active.load(); };
    plugin.stop_processing = [] (const clap_plugin_t*) {};
    plugin.reset = [] (const clap_plugin_t* p) {
        if (auto& self = from (p); self.processor != nullptr && self.active)
            self.processor->reset();
    };
    plugin.process = [] (const clap_plugin_t* p, const clap_process_t* process) {
        return process != nullptr ? from (p).process (*process) : CLAP_PROCESS_ERROR;
    };
    plugin.get_extension = &ClapPlugin::getExtension;
    plugin.on_main_thread = [] (const clap_plugin_t* p) { from (p).onMainThread(); };
}

// The host's main-thread calls come on JUCE's message thread, where the host-call lock costs
// nothing; from any other thread it waits for the message thread no longer than its bound. State,
// activation and deactivation take no lock here: as under JUCE's VST3 wrapper, the processor guards
// what needs guarding, so both formats wait alike.
ClapPlugin::~ClapPlugin()
{
    // First of all: a request the plug-in made of the host from now on might be held until this
    // call has returned.
    if (messageLoop != nullptr)
        messageLoop->detachFromHost();
    if (processor != nullptr)
    {
        // Under the lock, so no change the processor makes on JUCE's thread can reach us halfway.
        const HostCallLock hostCall;
        gui.reset();
        processor->removeListener (this);
        processor.reset();
    }
    messageLoop.reset();
}

bool ClapPlugin::init()
{
    auto extension = [this] (const char* id) { return host->get_extension (host, id); };
    hostParams = static_cast<const clap_host_params_t*> (extension (CLAP_EXT_PARAMS));
    hostLatency = static_cast<const clap_host_latency_t*> (extension (CLAP_EXT_LATENCY));
    hostState = static_cast<const clap_host_state_t*> (extension (CLAP_EXT_STATE));

    messageLoop = std::make_unique<ClapMessageLoop> (host);
    {
        const HostCallLock hostCall;
        processor.reset (createPluginFilter());
    }
    if (processor == nullptr || ! params.build (*processor))
        return false;

    processor->enableAllBuses();
    processor->setPlayHead (&playHead);
    outbox = std::make_unique<ClapParameterOutbox> (params.size());
    processorLatency = processor->getLatencySamples();
    processor->addListener (this);
    gui = std::make_unique<ClapGui> (host, *processor);
    return true;
}

bool ClapPlugin::activate (double sampleRate, uint32_t maxFrames)
{
    if (processor == nullptr || ! (sampleRate > 0.0))
        return false;

    const int blockSize = (int) std::clamp<uint32_t> (maxFrames, 1u, (uint32_t) INT_MAX);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    processorLatency = processor->getLatencySamples();
    midi.ensureSize ((size_t) midiCapacityBytes);
    midi.clear();

    // A latency the host has not seen yet is announced now, before the instance counts as active,
    // and once: it counts as told from the moment the call begins. Some hosts answer the notice by
    // activating again from inside it, without asking for the value; that activation finds
    // nothing new to tell and returns, instead of telling again for ever.
    const int latencyNow = processorLatency;
    activeLatency = latencyNow;
    restartRequested = false;
    if (hostLatency != nullptr && latencyToldToHost >= 0 && latencyNow != latencyToldToHost && ! announcingLatency)
    {
        latencyToldToHost = latencyNow;
        const juce::ScopedValueSetter<bool> announcing (announcingLatency, true);
        hostLatency->changed (host);
    }

    active = true;
    return true;
}

void ClapPlugin::deactivate()
{
    active = false;
    if (processor != nullptr)
        processor->releaseResources();
}

// Parameter events are applied at the start of the block they arrive in; the engine smooths its
// parameters itself. MIDI keeps its sample position.
clap_process_status ClapPlugin::process (const clap_process_t& p)
{
    if (! active)
        return CLAP_PROCESS_ERROR;

    const ScopedThreadMark inAudioCall (audioCallThread);

    playHead.setTransport (p.transport);
    midi.clear();
    midiBytesUsed = 0;
    readInputEvents (p.in_events, &midi, p.frames_count);

    const int numFrames = (int) std::min<uint32_t> (p.frames_count, (uint32_t) INT_MAX);
    if (p.audio_outputs_count > 0 && p.audio_outputs != nullptr && numFrames > 0)
    {
        const auto& out = p.audio_outputs[0];
        if (out.data32 == nullptr)
            return CLAP_PROCESS_ERROR;

        const clap_audio_buffer_t* in = nullptr;
        if (p.audio_inputs_count > 0 && p.audio_inputs != nullptr && p.audio_inputs[0].data32 != nullptr
            && p.audio_inputs[0].channel_count > 0)
            in = &p.audio_inputs[0];

        // The processor works in place on the host's output buffers, with the input copied there
        // first when the host did not process in place; a mono input feeds both outputs.
        const int numChannels = (int) std::min<uint32_t> (out.channel_count, (uint32_t) maxChannels);
        for (uint32_t c = 0; c < out.channel_count; ++c)
        {
            float* dst = out.data32[c];
            if (dst == nullptr)
                return CLAP_PROCESS_ERROR;
            const float* src = in != nullptr ? in->data32[std::min (c, in->channel_count - 1)] : nullptr;
            if (src == nullptr || (int) c >= numChannels)
                juce::FloatVectorOperations::clear (dst, numFrames);
            else if (src != dst)
                juce::FloatVectorOperations::copy (dst, src, numFrames);
            if ((int) c < numChannels)
                channelPointers[c] = dst;
        }

        if (numChannels > 0)
        {
            buffer.setDataToReferTo (channelPointers, numChannels, numFrames);
            const juce::ScopedTryLock callbackLock (processor->getCallbackLock());
            if (callbackLock.isLocked() && ! processor->isSuspended())
                processor->processBlock (buffer, midi);
            else
                buffer.clear();
        }
    }

    writeOutputEvents (p.out_events);
    return CLAP_PROCESS_CONTINUE;
}

void ClapPlugin::readInputEvents (const clap_input_events_t* in, juce::MidiBuffer* midiOut, uint32_t numFrames)
{
    if (in == nullptr)
        return;

    const uint32_t count = in->size (in);
    for (uint32_t i = 0; i < count; ++i)
    {
        const auto* header = in->get (in, i);
        if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID)
            continue;

        const uint32_t time = numFrames > 0 ? std::min (header->time, numFrames - 1) : 0;
        switch (header->type)
        {
            case CLAP_EVENT_PARAM_VALUE:
            {
                const auto* e = reinterpret_cast<const clap_event_param_value_t*> (header);
                const auto* param = e->cookie != nullptr ? static_cast<const ClapParam*> (e->cookie) : params.find (e->param_id);
                if (param != nullptr)
                {
                    hostValueIndex = param->index;
                    const ScopedThreadMark fromHost (hostValueThread);
                    params.applyFromHost (*param, e->value);
                }
                break;
            }
            case CLAP_EVENT_MIDI:
            {
                const auto* e = reinterpret_cast<const clap_event_midi_t*> (header);
                if (midiOut != nullptr && (e->data[0] & 0x80) != 0)
                    addMidi (e->data, juce::MidiMessage::getMessageLengthFromFirstByte (e->data[0]), time);
                break;
            }
            case CLAP_EVENT_NOTE_ON:
            case CLAP_EVENT_NOTE_OFF:
            {
                const auto* e = reinterpret_cast<const clap_event_note_t*> (header);
                if (midiOut == nullptr || e->channel < 0 || e->channel > 15 || e->key < 0 || e->key > 127)
                    break;
                const bool on = header->type == CLAP_EVENT_NOTE_ON;
                // A note-on of velocity 0 is a real note-on in CLAP, so it keeps at least 1.
                const int velocity = juce::jlimit (on ? 1 : 0, 127, juce::roundToInt (e->velocity * 127.0));
                const uint8_t bytes[3] = { (uint8_t) ((on ? 0x90 : 0x80) | e->channel), (uint8_t) e->key, (uint8_t) velocity };
                addMidi (bytes, 3, time);
                break;
            }
            default:
                break;
        }
    }
}

void ClapPlugin::addMidi (const uint8_t* bytes, int size, uint32_t time) noexcept
{
    // The buffer stores a 4-byte time and a 2-byte length before each message.
    const int needed = 6 + size;
    if (size <= 0 || midiBytesUsed + needed > midiCapacityBytes)
        return;
    midi.addEvent (bytes, size, (int) time);
    midiBytesUsed += needed;
}

void ClapPlugin::writeOutputEvents (const clap_output_events_t* out)
{
    if (out == nullptr || outbox == nullptr)
        return;

    outbox->drain ([this, out] (ClapParameterOutbox::Kind kind, int index, double value) {
        const auto* param = params.at (index);
        if (param == nullptr)
            return;
        if (kind == ClapParameterOutbox::Kind::value)
        {
            auto e = makeEvent<clap_event_param_value_t> (CLAP_EVENT_PARAM_VALUE);
            e.param_id = param->id;
            e.cookie = const_cast<ClapParam*> (param);
            e.note_id = -1;
            e.port_index = -1;
            e.channel = -1;
            e.key = -1;
            e.value = value;
            out->try_push (out, &e.header);
            return;
        }
        auto e = makeEvent<clap_event_param_gesture_t> (
            kind == ClapParameterOutbox::Kind::gestureBegin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END);
        e.param_id = param->id;
        out->try_push (out, &e.header);
    });
}

bool ClapPlugin::saveState (const clap_ostream_t* stream)
{
    if (stream == nullptr || processor == nullptr)
        return false;

    juce::MemoryBlock block;
    processor->getStateInformation (block);

    auto* data = static_cast<const char*> (block.getData());
    uint64_t remaining = block.getSize();
    while (remaining > 0)
    {
        const int64_t written = stream->write (stream, data, remaining);
        if (written <= 0)
            return false;
        data += written;
        remaining -= (uint64_t) written;
    }
    return true;
}

bool ClapPlugin::loadState (const clap_istream_t* stream)
{
    if (stream == nullptr || processor == nullptr)
        return false;

    // The block grows by doubling, so reading stays linear in its length, and never past one byte
    // more than the processor could use: a stream that gets there is no state of ours, and is
    // refused without reading the rest of it.
    constexpr size_t longestUsable = ivra::readers::maxHostStateBlockBytes;
    juce::MemoryBlock block;
    size_t filled = 0;
    for (;;)
    {
        if (filled == block.getSize())
            block.setSize (std::min (std::max<size_t> (4096, 2 * filled), longestUsable + 1));
        const uint64_t asked = block.getSize() - filled;
        const int64_t read = stream->read (stream, static_cast<char*> (block.getData()) + filled, asked);
        if (read == 0)
            break;
        // A host that answers with more than was asked for has not filled more than was asked.
        if (read < 0 || (uint64_t) read > asked)
            return false;
        filled += (size_t) read;
        if (filled > longestUsable)
            return false;
    }

    // The framework's state call returns nothing; a restore that took place ends by telling the
    // listeners that the program changed, and a block the processor refused changes nothing and
    // says nothing. The host hears which of the two happened.
    restoredByLoad = false;
    {
        const ScopedThreadMark fromHost (stateLoadThread);
        processor->setStateInformation (block.getData(), (int) filled);
    }
    if (! restoredByLoad)
        return false;
    if (hostParams != nullptr)
        hostParams->rescan (host, CLAP_PARAM_RESCAN_VALUES);
    return true;
}

uint32_t ClapPlugin::latency()
{
    if (processor == nullptr)
        return 0;
    // While active the host keeps the latency it was given at activation; a change waits for the
    // restart that was requested for it.
    latencyToldToHost = active ? activeLatency.load() : processorLatency.load();
    return (uint32_t) std::max (0, latencyToldToHost);
}

bool ClapPlugin::setRenderMode (int32_t mode)
{
    if (processor == nullptr || (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE))
        return false;
    processor->setNonRealtime (mode == CLAP_RENDER_OFFLINE);
    return true;
}

void ClapPlugin::onMainThread()
{
    if (messageLoop != nullptr)
        messageLoop->onMainThread();

    const uint32_t work = mainThreadWork.exchange (0);
    if ((work & markDirty) != 0 && hostState != nullptr)
        hostState->mark_dirty (host);
    if ((work & rescanInfo) != 0 && hostParams != nullptr)
        hostParams->rescan (host, CLAP_PARAM_RESCAN_INFO | CLAP_PARAM_RESCAN_TEXT);
}

void ClapPlugin::postMainThreadWork (uint32_t work)
{
    mainThreadWork.fetch_or (work);
    host->request_callback (host);
}

void ClapPlugin::requestFlush()
{
    if (audioCallThread != std::this_thread::get_id() && hostParams != nullptr)
        hostParams->request_flush (host);
}

// A value that came from the host is not reported back to it; changes the processor makes to
// other parameters in response, on the same call, still are.
bool ClapPlugin::isHostEcho (int index) const noexcept
{
    const auto me = std::this_thread::get_id();
    return (hostValueThread == me && hostValueIndex == index) || stateLoadThread == me;
}

void ClapPlugin::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    if (isHostEcho (index) || outbox == nullptr)
        return;
    if (const auto* param = params.at (index))
    {
        outbox->valueChanged (index, param->toReal (newValue));
        requestFlush();
    }
}

void ClapPlugin::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (isHostEcho (index) || outbox == nullptr)
        return;
    outbox->gestureBegin (index);
    requestFlush();
}

void ClapPlugin::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (isHostEcho (index) || outbox == nullptr)
        return;
    outbox->gestureEnd (index);
    requestFlush();
}

void ClapPlugin::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // CLAP fixes the latency while active: a change needs the host to deactivate and reactivate.
    // The processor's value is read on the thread that just set it and kept for the main thread.
    if (details.latencyChanged)
    {
        processorLatency = processor->getLatencySamples();
        if (active && processorLatency != activeLatency && ! restartRequested.exchange (true))
            host->request_restart (host);
    }

    uint32_t work = 0;
    const auto me = std::this_thread::get_id();
    if (stateLoadThread == me && details.programChanged)
        restoredByLoad = true;
    // The processor tells each change the user made once, as a change of state; a change the host
    // made while it set a value or loaded a state is not news to it.
    if (details.nonParameterStateChanged && hostValueThread != me && stateLoadThread != me)
    {
        // The editor's changes are made on the host's main thread, inside one of its calls into
        // us, where the host may be told at once: not every host runs the callbacks it is asked for.
        if (juce::MessageManager::existsAndIsCurrentThread() && hostState != nullptr)
            hostState->mark_dirty (host);
        else
            work |= markDirty;
    }
    if (details.parameterInfoChanged)
        work |= rescanInfo;
    if (work != 0)
        postMainThreadWork (work);
}

// ---------------------------------------------------------------------------------------------
const void* ClapPlugin::getExtension (const clap_plugin_t* asked, const char* extensionId)
{
    static const clap_plugin_audio_ports_t audioPorts {
        [] (const clap_plugin_t* p, bool isInput) -> uint32_t {
            auto& self = from (p);
            return self.processor != nullptr && self.processor->getBusCount (isInput) > 0 ? 1u : 0u;
        },
        [] (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info) {
            auto& self = from (p);
            auto* bus = self.processor != nullptr && index == 0 ? self.processor->getBus (isInput, 0) : nullptr;
            if (bus == nullptr || info == nullptr)
                return false;
            std::memset (info, 0, sizeof (*info));
            info->id = 0;
            std::strncpy (info->name, bus->getName().toRawUTF8(), sizeof (info->name) - 1);
            info->flags = CLAP_AUDIO_PORT_IS_MAIN;
            info->channel_count = (uint32_t) juce::jlimit (1, maxChannels, bus->getNumberOfChannels());
            info->port_type = info->channel_count == 2 ? CLAP_PORT_STEREO : CLAP_PORT_MONO;
            info->in_place_pair = 0;
            return true;
        },
    };

    static const clap_plugin_note_ports_t notePorts {
        [] (const clap_plugin_t*, bool isInput) -> uint32_t { return isInput ? 1u : 0u; },
        [] (const clap_plugin_t*, uint32_t index, bool isInput, clap_note_port_info_t* info) {
            if (! isInput || index != 0 || info == nullptr)
                return false;
            std::memset (info, 0, sizeof (*info));
            info->id = 0;
            info->supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
            info->preferred_dialect = CLAP_NOTE_DIALECT_MIDI;
            std::strncpy (info->name, midiPortName, sizeof (info->name) - 1);
            return true;
        },
    };

    static const clap_plugin_params_t parameters {
        [] (const clap_plugin_t* p) -> uint32_t { return (uint32_t) from (p).params.size(); },
        [] (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info) {
            return info != nullptr && from (p).params.fillInfo (index, *info);
        },
        [] (const clap_plugin_t* p, clap_id id, double* value) {
            const auto* param = from (p).params.find (id);
            if (param == nullptr || value == nullptr)
                return false;
            *value = from (p).params.currentValue (*param);
            return true;
        },
        [] (const clap_plugin_t* p, clap_id id, double value, char* display, uint32_t size) {
            const auto* param = from (p).params.find (id);
            return param != nullptr && from (p).params.valueToText (*param, value, display, size);
        },
        [] (const clap_plugin_t* p, clap_id id, const char* display, double* value) {
            const auto* param = from (p).params.find (id);
            return param != nullptr && value != nullptr && from (p).params.textToValue (*param, display, *value);
        },
        [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out) {
            auto& self = from (p);
            const ScopedThreadMark inAudioCall (self.audioCallThread);
            self.readInputEvents (in, nullptr, 0);
            self.writeOutputEvents (out);
        },
    };

    static const clap_plugin_state_t state {
        [] (const clap_plugin_t* p, const clap_ostream_t* stream) { return from (p).saveState (stream); },
        [] (const clap_plugin_t* p, const clap_istream_t* stream) { return from (p).loadState (stream); },
    };

    static const clap_plugin_latency_t latency {
        [] (const clap_plugin_t* p) { return from (p).latency(); },
    };

    static const clap_plugin_render_t render {
        [] (const clap_plugin_t*) { return false; },
        [] (const clap_plugin_t* p, clap_plugin_render_mode mode) { return from (p).setRenderMode (mode); },
    };

    static const clap_plugin_timer_support_t timerSupport {
        [] (const clap_plugin_t* p, clap_id timerId) {
            if (auto& self = from (p); self.messageLoop != nullptr)
                self.messageLoop->onTimer (timerId);
        },
    };

    static const clap_plugin_posix_fd_support_t fdSupport {
        [] (const clap_plugin_t* p, int fd, clap_posix_fd_flags_t) {
            if (auto& self = from (p); self.messageLoop != nullptr)
                self.messageLoop->onFd (fd);
        },
    };

    static const clap_plugin_gui_t guiExtension {
        [] (const clap_plugin_t* p, const char* api, bool isFloating) {
            auto& self = from (p);
            return self.gui != nullptr && self.gui->isApiSupported (api, isFloating);
        },
        [] (const clap_plugin_t*, const char** api, bool* isFloating) {
            if (api == nullptr || isFloating == nullptr)
                return false;
            *api = CLAP_WINDOW_API_X11;
            *isFloating = false;
            return true;
        },
        [] (const clap_plugin_t* p, const char* api, bool isFloating) {
            auto& self = from (p);
            return self.gui != nullptr && self.gui->create (api, isFloating);
        },
        [] (const clap_plugin_t* p) {
            if (auto& self = from (p); self.gui != nullptr)
                self.gui->destroy();
        },
        [] (const clap_plugin_t* p, double scale) {
            auto& self = from (p);
            return self.gui != nullptr && self.gui->setScale (scale);
        },
        [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height) {
            auto& self = from (p);
            return self.gui != nullptr && width != nullptr && height != nullptr && self.gui->getSize (*width, *height);
        },
        [] (const clap_plugin_t* p) {
            auto& self = from (p);
            return self.gui != nullptr && self.gui->canResize();
        },
        [] (const clap_plugin_t* p, clap_gui_resize_hints_t* hints) {
            auto& self = from (p);
            return self.gui != nullptr && hints != nullptr && self.gui->getResizeHints (*hints);
        },
        [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height) {
            auto& self = from (p);
            return self.gui != nullptr && width != nullptr && height != nullptr && self.gui->adjustSize (*width, *height);
        },
        [] (const clap_plugin_t* p, uint32_t width, uint32_t height) {
            auto& self = from (p);
            return self.gui != nullptr && self.gui->setSize (width, height);
        },
        [] (const clap_plugin_t* p, const clap_window_t* window) {
            auto& self = from (p);
            return self.gui != nullptr && window != nullptr && self.gui->setParent (*window);
        },
        // Floating windows are not offered, so there is no transient parent or title to take.
        [] (const clap_plugin_t*, const clap_window_t*) { return false; },
        [] (const clap_plugin_t*, const char*) {},
        [] (const clap_plugin_t* p) {
            auto& self = from (p);
            return self.gui != nullptr && self.gui->show();
        },
        [] (const clap_plugin_t* p) {
            auto& self = from (p);
            return self.gui != nullptr && self.gui->hide();
        },
    };

    if (extensionId == nullptr)
        return nullptr;
    // Hosts show an editor button for the gui extension, so it is offered only with an editor.
    if (std::strcmp (extensionId, CLAP_EXT_GUI) == 0)
    {
        const auto& self = from (asked);
        return self.processor != nullptr && self.processor->hasEditor() ? &guiExtension : nullptr;
    }
    const std::pair<const char*, const void*> table[] = {
        { CLAP_EXT_AUDIO_PORTS, &audioPorts }, { CLAP_EXT_NOTE_PORTS, &notePorts },
        { CLAP_EXT_PARAMS, &parameters },      { CLAP_EXT_STATE, &state },
        { CLAP_EXT_LATENCY, &latency },        { CLAP_EXT_RENDER, &render },
        { CLAP_EXT_TIMER_SUPPORT, &timerSupport }, { CLAP_EXT_POSIX_FD_SUPPORT, &fdSupport },
    };
    for (const auto& [name, ext] : table)
        if (std::strcmp (extensionId, name) == 0)
            return ext;
    return nullptr;
}
} // namespace solbrak
