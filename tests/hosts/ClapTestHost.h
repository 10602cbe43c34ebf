#pragma once

// A small CLAP host of our own: loads the built Krob.clap through clap_entry and drives one plug-in
// instance the way a host does, recording every request the plug-in makes of it.

#include <clap/entry.h>
#include <clap/events.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/note-ports.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

#include "HostWindow.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace krobtest
{
// Extensions the installed CLAP headers lack, as the host side sees them.
constexpr const char* clapExtPosixFdSupport = "clap.posix-fd-support";
constexpr const char* clapExtRender = "clap.render";
constexpr const char* clapExtLog = "clap.log";
constexpr uint32_t clapPosixFdRead = 1u << 0;
constexpr int32_t clapRenderRealtime = 0;
constexpr int32_t clapRenderOffline = 1;

struct ClapPluginFdSupport
{
    void (*on_fd) (const clap_plugin_t*, int fd, uint32_t flags);
};
struct ClapHostFdSupport
{
    bool (*register_fd) (const clap_host_t*, int fd, uint32_t flags);
    bool (*modify_fd) (const clap_host_t*, int fd, uint32_t flags);
    bool (*unregister_fd) (const clap_host_t*, int fd);
};
struct ClapPluginRender
{
    bool (*has_hard_realtime_requirement) (const clap_plugin_t*);
    bool (*set) (const clap_plugin_t*, int32_t mode);
};
struct ClapHostLog
{
    void (*log) (const clap_host_t*, int32_t severity, const char* message);
};

// The built plug-in, opened once per test process.
const clap_plugin_entry_t& clapEntry();
const clap_plugin_factory_t& clapFactory();

// The CLAP id the plug-in must give a parameter: 32-bit FNV-1a of its string id.
clap_id expectedClapParamId (const char* stringId);

// Events in one list, stored in a buffer reserved up front so pushing allocates nothing.
class EventList
{
public:
    EventList();

    template <typename Event>
    void add (const Event& e)
    {
        push (&e.header);
    }
    bool push (const clap_event_header_t* header);
    void clear();

    uint32_t size() const noexcept { return (uint32_t) offsets.size(); }
    const clap_event_header_t* get (uint32_t index) const noexcept;

    const clap_input_events_t* input() const noexcept { return &inputView; }
    const clap_output_events_t* output() const noexcept { return &outputView; }

private:
    static constexpr size_t capacityBytes = 1 << 18;
    static constexpr size_t capacityEvents = 1 << 13;
    std::vector<uint8_t> bytes;
    std::vector<size_t> offsets;
    clap_input_events_t inputView {};
    clap_output_events_t outputView {};
};

clap_event_param_value_t paramValueEvent (clap_id id, double value, uint32_t time = 0);

// Host-side audio for one block: separate input and output channels, or one set used in place.
struct AudioBlock
{
    AudioBlock (int numChannels, int numFrames);
    std::vector<std::vector<float>> in, out;
};

enum class LoopMode
{
    callbacksOnly, // the host offers neither timer-support nor posix-fd-support, only request_callback
    hostDriven,    // the host offers both and runs them on its main thread
};

enum class HostLock
{
    none,
    // One re-entrant lock per instance, held across each of the host's main-thread calls into it
    // and taken by the plug-in's requests (restart, callback, flush), as hosts that guard an
    // instance's state that way do.
    perInstance,
};

// How the host answers some of the plug-in's calls into it, from inside them, as hosts in use do.
struct HostShape
{
    // Activates the plug-in again from inside its latency.changed(), without asking for the
    // latency or deactivating first, as far as this many activations deep.
    int activateInsideLatencyChanged = 0;
    // Deactivates and activates the plug-in at once from inside request_restart, when asked on
    // the main thread.
    bool restartInsideRequest = false;
    // Reads every parameter's value and saves the state from inside mark_dirty and params.rescan.
    bool readInsideNotices = false;
};

class ClapTestHost
{
public:
    explicit ClapTestHost (LoopMode mode = LoopMode::callbacksOnly, HostLock lock = HostLock::none, HostShape shape = {});
    ~ClapTestHost();

    ClapTestHost (const ClapTestHost&) = delete;
    ClapTestHost& operator= (const ClapTestHost&) = delete;

    // create_plugin and init; false when either fails.
    bool create();
    void destroy();

    bool activate (double sampleRate = 48000.0, uint32_t maxFrames = 512);
    void deactivate();
    bool isActive() const noexcept { return active; }

    clap_process_status process (AudioBlock& block, bool inPlace, const EventList& in, EventList& out,
                                 const clap_event_transport_t* transport = nullptr);
    // Runs params.flush with the given events; what the plug-in sends goes to receivedEvents.
    void flush (const EventList& in);

    // Runs the host's main loop for about the given time: callbacks the plug-in asked for, flushes
    // it asked for while inactive and, on a host-driven loop, its descriptors and timers.
    void pump (int milliseconds);
    template <typename Condition>
    bool pumpUntil (Condition&& condition, int timeoutMs)
    {
        for (int waited = 0; ! condition(); waited += 5)
        {
            if (waited >= timeoutMs)
                return condition();
            pump (5);
        }
        return true;
    }

    // The editor, opened the way hosts open an embedded one: is_api_supported, create, set_scale,
    // can_resize, get_size, set_parent into a window of ours, show. False when any step fails.
    bool openGui (double scale = 1.0);
    // hide, destroy, then the host's window goes.
    void closeGui();
    // The user resized the host's window: adjust_size, set_size, and the window takes the size
    // the plug-in settled on, which is returned.
    std::pair<uint32_t, uint32_t> resizeGui (uint32_t width, uint32_t height);
    std::pair<uint32_t, uint32_t> guiSize() const;

    // Whether a callback the plug-in asked for waits for the next pump.
    bool callbackWaiting() const noexcept { return callbackPending; }

    double paramValue (const char* stringId) const;
    std::vector<uint8_t> saveState (size_t maxBytesPerWrite = SIZE_MAX) const;
    bool loadState (const std::vector<uint8_t>& data, size_t maxBytesPerRead = SIZE_MAX) const;

    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_latency_t* latency = nullptr;
    const clap_plugin_audio_ports_t* audioPorts = nullptr;
    const clap_plugin_note_ports_t* notePorts = nullptr;
    const ClapPluginRender* render = nullptr;
    const clap_plugin_gui_t* gui = nullptr;
    std::unique_ptr<HostWindow> guiWindow;

    // What the plug-in asked of the host.
    std::atomic<int> restartRequests { 0 }, processRequests { 0 }, callbackRequests { 0 }, flushRequests { 0 };
    std::atomic<int> latencyChanges { 0 }, dirtyMarks { 0 }, hostMisuse { 0 };
    std::atomic<int> hintChanges { 0 };
    // Activations under way now, the most ever under way at once, and restarts made inside a request.
    int activationsUnderWay = 0, deepestActivation = 0, restartsInsideRequests = 0;
    // Reads made from inside a notice that failed.
    int failedReadsInsideNotices = 0;
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;
    std::vector<uint32_t> rescans;
    std::map<int, uint32_t> fds;
    std::map<clap_id, uint32_t> timers;
    EventList receivedEvents;

    // With HostLock::perInstance: the instance's lock, which the host's main thread may also hold
    // across work of its own, and how many of the plug-in's requests wait for it now.
    mutable std::recursive_mutex instanceLock;
    std::atomic<int> requestsWaiting { 0 };

private:
    static ClapTestHost& from (const clap_host_t* h) { return *static_cast<ClapTestHost*> (h->host_data); }
    static const void* getExtension (const clap_host_t* h, const char* id);
    void pollLoop (int timeoutMs);
    // The instance's lock for one of the host's main-thread calls, or for one of the plug-in's
    // requests; not locked on a host without it.
    std::unique_lock<std::recursive_mutex> mainThreadCall() const;
    std::unique_lock<std::recursive_mutex> pluginRequest();

    void readEverything();

    LoopMode mode;
    HostLock lockKind;
    HostShape shape;
    clap_host_t host {};
    std::thread::id mainThread;
    bool active = false;
    double lastSampleRate = 48000.0;
    uint32_t lastMaxFrames = 512;
    bool acceptResize (uint32_t width, uint32_t height);

    std::atomic<bool> callbackPending { false }, flushPending { false };
    std::map<clap_id, double> timerDue;
    clap_id nextTimerId = 1;
};
} // namespace krobtest
