/*
 * Loads the CLAP plug-in module once per process and drives one plug-in instance from a test,
 * playing the host's role. ClapTestHost fills a clap_host_t whose host_data points back at itself.
 * Its callbacks count each request or notice from the plug-in, and count as misuse any call made
 * from a thread the code rejects. Tests call create, then activate, process or pump, and finally
 * destroy, which the destructor also runs; each main-thread call into the plug-in holds the
 * instance lock unless the host was built with HostLock::none. EventList stores events as aligned
 * raw bytes behind the CLAP input and output views, while pump and pollLoop stand in for a main
 * loop serving callbacks, flushes, timers and file descriptors.
 */
#include "ClapTestHost.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <poll.h>

namespace krobtest
{
namespace
{
// Set around the calls the host makes as if from the audio thread (start_processing,
// stop_processing, process); the thread-check extension reports it and callbacks use it to count
// misuse. Being thread_local, a callback arriving on any other thread sees false.
thread_local bool onAudioThread = false;

double nowMs()
{
    using namespace std::chrono;
    // Only differences of this value are used, for pump deadlines and timer due times.
    return duration<double, std::milli> (steady_clock::now().time_since_epoch()).count();
}

// RTLD_NOW makes unresolved symbols fail at dlopen rather than at first call. Any failure to open,
// find clap_entry or init aborts the process, since no test can run without the module.
struct Library
{
    Library()
    {
        handle = ::dlopen (KROB_CLAP_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
        {
            std::fprintf (stderr, "cannot open %s: %s\n", KROB_CLAP_PATH, ::dlerror());
            std::abort();
        }
        entry = static_cast<const clap_plugin_entry_t*> (::dlsym (handle, "clap_entry"));
        // init must succeed before get_factory may be used; the null test comes first so a missing
        // symbol is never dereferenced.
        if (entry == nullptr || ! entry->init (KROB_CLAP_PATH))
        {
            std::fprintf (stderr, "clap_entry missing or its init failed\n");
            std::abort();
        }
    }

    // The module stays mapped until the process ends; only its entry is shut down.
    ~Library() { entry->deinit(); }

    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
};

Library& library()
{
    // Opened on first use; the destructor runs at process exit and calls deinit then.
    static Library lib;
    return lib;
}

// Cursor over a byte vector, shared by the save and load streams. maxChunk caps how many bytes one
// read or write call moves, so a test can make the plug-in deal with short transfers; position is
// only advanced by reads.
struct ByteStream
{
    std::vector<uint8_t>* data;
    size_t position = 0;
    size_t maxChunk;
};
} // namespace

const clap_plugin_entry_t& clapEntry() { return *library().entry; }

const clap_plugin_factory_t& clapFactory()
{
    return *static_cast<const clap_plugin_factory_t*> (clapEntry().get_factory (CLAP_PLUGIN_FACTORY_ID));
}

clap_id expectedClapParamId (const char* stringId)
{
    // Each byte is XORed in and then multiplied, wrapping modulo 2^32. paramValue passes the
    // result straight to get_value as the id, so it only finds a parameter whose id was formed the
    // same way from that string.
    uint32_t hash = 0x811c9dc5u;
    for (const char* c = stringId; *c != 0; ++c)
        hash = (hash ^ (uint8_t) *c) * 0x01000193u;
    return hash;
}

// ---------------------------------------------------------------------------------------------
EventList::EventList()
{
    // Reserves the same limits that push enforces.
    bytes.reserve (capacityBytes);
    offsets.reserve (capacityEvents);
    // ctx holds this and the captureless lambdas cast it back, so both views are only valid while
    // this object stays at this address.
    inputView.ctx = this;
    inputView.size = [] (const clap_input_events_t* list) { return static_cast<const EventList*> (list->ctx)->size(); };
    inputView.get = [] (const clap_input_events_t* list, uint32_t index) {
        return static_cast<const EventList*> (list->ctx)->get (index);
    };
    outputView.ctx = this;
    outputView.try_push = [] (const clap_output_events_t* list, const clap_event_header_t* e) {
        return static_cast<EventList*> (list->ctx)->push (e);
    };
}

bool EventList::push (const clap_event_header_t* header)
{
    // A false return is what the plug-in sees as a failed try_push: null, an event that would pass
    // capacityBytes, or one past capacityEvents.
    if (header == nullptr || bytes.size() + header->size > capacityBytes || offsets.size() >= capacityEvents)
        return false;
    // The offset is taken before copying, so get can return a pointer to the copied header;
    // header->size covers the whole event, payload included.
    offsets.push_back (bytes.size());
    const auto* raw = reinterpret_cast<const uint8_t*> (header);
    bytes.insert (bytes.end(), raw, raw + header->size);
    // Keep the next event aligned for the plug-in's reads.
    bytes.resize ((bytes.size() + 7) & ~size_t (7));
    return true;
}

void EventList::clear()
{
    // Capacity is kept, so a cleared list can be refilled without reallocating.
    bytes.clear();
    offsets.clear();
}

const clap_event_header_t* EventList::get (uint32_t index) const noexcept
{
    // An index past the end yields nullptr instead of reading outside the buffer.
    return index < offsets.size() ? reinterpret_cast<const clap_event_header_t*> (bytes.data() + offsets[index]) : nullptr;
}

clap_event_param_value_t paramValueEvent (clap_id id, double value, uint32_t time)
{
    clap_event_param_value_t e {};
    e.header = { sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    e.param_id = id;
    // In CLAP, -1 for note id, port, channel and key matches any, so the value applies to the
    // parameter globally.
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    e.value = value;
    return e;
}

AudioBlock::AudioBlock (int numChannels, int numFrames)
    : in ((size_t) numChannels, std::vector<float> ((size_t) numFrames, 0.0f)),
      out ((size_t) numChannels, std::vector<float> ((size_t) numFrames, 0.0f))
{
}

// ---------------------------------------------------------------------------------------------
ClapTestHost::ClapTestHost (LoopMode modeIn, HostLock lockIn, HostShape shapeIn)
    : mode (modeIn), lockKind (lockIn), shape (shapeIn), mainThread (std::this_thread::get_id())
{
    host.clap_version = CLAP_VERSION;
    host.host_data = this;
    host.name = "krob host tests";
    host.vendor = "Ivra DSP";
    host.url = "";
    host.version = "1";
    host.get_extension = &ClapTestHost::getExtension;
    // Counts every restart request. With shape.restartInsideRequest, a request made on the main
    // thread, outside the audio-thread scope and while active, is served at once by deactivating
    // and reactivating with the last rate and block size. The lock is recursive, so activate and
    // deactivate can take it again here.
    host.request_restart = [] (const clap_host_t* h) {
        auto& self = from (h);
        const auto guard = self.pluginRequest();
        ++self.restartRequests;
        if (self.shape.restartInsideRequest && std::this_thread::get_id() == self.mainThread && ! onAudioThread
            && self.active)
        {
            ++self.restartsInsideRequests;
            self.deactivate();
            self.activate (self.lastSampleRate, self.lastMaxFrames);
        }
    };
    // Only counted; nothing in this host answers it.
    host.request_process = [] (const clap_host_t* h) { ++from (h).processRequests; };
    host.request_callback = [] (const clap_host_t* h) {
        const auto guard = from (h).pluginRequest();
        ++from (h).callbackRequests;
        // pump consumes this flag and then calls on_main_thread.
        from (h).callbackPending = true;
    };
}

ClapTestHost::~ClapTestHost()
{
    destroy();
    // A request of the plug-in's that waited for the instance's lock while the instance was
    // destroyed goes on once the lock is free: the host lives until it has returned.
    while (requestsWaiting > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    // requestsWaiting drops as soon as a request gets the lock, so taking the lock once more here
    // waits for one that still holds it.
    const std::lock_guard<std::recursive_mutex> lastRequestDone (instanceLock);
}

std::unique_lock<std::recursive_mutex> ClapTestHost::mainThreadCall() const
{
    // A deferred lock lets callers use the same code whether or not locking is enabled; in locking
    // mode the recursive mutex allows nested host calls on one thread.
    if (lockKind == HostLock::none)
        return std::unique_lock<std::recursive_mutex> (instanceLock, std::defer_lock);
    return std::unique_lock<std::recursive_mutex> (instanceLock);
}

std::unique_lock<std::recursive_mutex> ClapTestHost::pluginRequest()
{
    if (lockKind == HostLock::none)
        return std::unique_lock<std::recursive_mutex> (instanceLock, std::defer_lock);
    // Counted while blocked, so the destructor can wait for requests that have not yet reached the
    // lock.
    ++requestsWaiting;
    std::unique_lock<std::recursive_mutex> lock (instanceLock);
    --requestsWaiting;
    return lock;
}

// These tables are function-local statics shared by every ClapTestHost. Their lambdas capture
// nothing so they convert to C function pointers, and each finds its host from the clap_host_t it
// is given. Initializers follow the CLAP struct field order.
const void* ClapTestHost::getExtension (const clap_host_t* h, const char* id)
{
    static const clap_host_thread_check_t threadCheck {
        [] (const clap_host_t* hh) { return std::this_thread::get_id() == from (hh).mainThread; },
        [] (const clap_host_t*) { return onAudioThread; },
    };
    static const clap_host_params_t hostParams {
        [] (const clap_host_t* hh, clap_param_rescan_flags flags) {
            if (std::this_thread::get_id() != from (hh).mainThread)
                ++from (hh).hostMisuse;
            from (hh).rescans.push_back (flags);
            if (from (hh).shape.readInsideNotices)
                from (hh).readEverything();
        },
        [] (const clap_host_t* hh, clap_id, clap_param_clear_flags) {
            if (std::this_thread::get_id() != from (hh).mainThread)
                ++from (hh).hostMisuse;
        },
        [] (const clap_host_t* hh) {
            if (onAudioThread)
                ++from (hh).hostMisuse;
            const auto guard = from (hh).pluginRequest();
            ++from (hh).flushRequests;
            from (hh).flushPending = true;
        },
    };
    static const clap_host_latency_t hostLatency {
        [] (const clap_host_t* hh) {
            // Only allowed while the plug-in is not active (during its activation at the latest).
            auto& self = from (hh);
            if (std::this_thread::get_id() != self.mainThread || self.active)
                ++self.hostMisuse;
            ++self.latencyChanges;
            // activationsUnderWay above zero means the change arrived during activate, which is
            // then re-entered until the nesting reaches shape.activateInsideLatencyChanged.
            // Example: with a limit of 2, the first change re-activates at depth 2, and a change
            // there is only counted.
            if (self.activationsUnderWay > 0 && self.activationsUnderWay < self.shape.activateInsideLatencyChanged)
                self.activate (self.lastSampleRate, self.lastMaxFrames);
        },
    };
    static const clap_host_state_t hostState {
        [] (const clap_host_t* hh) {
            if (std::this_thread::get_id() != from (hh).mainThread)
                ++from (hh).hostMisuse;
            ++from (hh).dirtyMarks;
            if (from (hh).shape.readInsideNotices)
                from (hh).readEverything();
        },
    };
    static const clap_host_gui_t hostGui {
        [] (const clap_host_t* hh) {
            if (std::this_thread::get_id() != from (hh).mainThread)
                ++from (hh).hostMisuse;
            ++from (hh).hintChanges;
        },
        // Thread-safe by the CLAP rules, but the plug-in asks from the main thread so the host
        // can answer at once; a request from elsewhere is counted as misuse here.
        [] (const clap_host_t* hh, uint32_t width, uint32_t height) {
            auto& self = from (hh);
            if (std::this_thread::get_id() != self.mainThread)
                return ++self.hostMisuse, false;
            return self.acceptResize (width, height);
        },
        [] (const clap_host_t*) { return false; },
        [] (const clap_host_t*) { return false; },
        [] (const clap_host_t* hh, bool) { ++from (hh).hostMisuse; },
    };
    // Every message is printed, whatever its severity.
    static const ClapHostLog log {
        [] (const clap_host_t*, int32_t, const char* message) { std::fprintf (stderr, "[plug-in] %s\n", message); },
    };
    // Ids come from nextTimerId in order. The first due time uses the raw period, while
    // rescheduling uses at least 1 ms: a period of 0 fires on the next poll and then every
    // millisecond.
    static const clap_host_timer_support_t timerSupport {
        [] (const clap_host_t* hh, uint32_t periodMs, clap_id* timerId) {
            auto& self = from (hh);
            if (std::this_thread::get_id() != self.mainThread || timerId == nullptr)
                return ++self.hostMisuse, false;
            *timerId = self.nextTimerId++;
            self.timers[*timerId] = std::max<uint32_t> (periodMs, 1);
            self.timerDue[*timerId] = nowMs() + periodMs;
            return true;
        },
        [] (const clap_host_t* hh, clap_id timerId) {
            auto& self = from (hh);
            if (std::this_thread::get_id() != self.mainThread)
                ++self.hostMisuse;
            self.timerDue.erase (timerId);
            // True only when the id was registered; both maps drop it.
            return self.timers.erase (timerId) == 1;
        },
    };
    static const ClapHostFdSupport fdSupport {
        [] (const clap_host_t* hh, int fd, uint32_t flags) {
            auto& self = from (hh);
            // Registering an fd twice is refused and counted as misuse; modify only needs the fd
            // to be known.
            if (std::this_thread::get_id() != self.mainThread || self.fds.count (fd) != 0)
                return ++self.hostMisuse, false;
            self.fds[fd] = flags;
            return true;
        },
        [] (const clap_host_t* hh, int fd, uint32_t flags) {
            auto& self = from (hh);
            if (self.fds.count (fd) == 0)
                return false;
            self.fds[fd] = flags;
            return true;
        },
        [] (const clap_host_t* hh, int fd) {
            auto& self = from (hh);
            if (std::this_thread::get_id() != self.mainThread)
                ++self.hostMisuse;
            return self.fds.erase (fd) == 1;
        },
    };

    const auto& self = from (h);
    // Timer and fd support are only offered when the host drives the loop; otherwise the plug-in
    // gets nullptr for them.
    const bool hostLoop = self.mode == LoopMode::hostDriven;
    if (std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0)
        return &threadCheck;
    if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
        return &hostParams;
    if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)
        return &hostLatency;
    if (std::strcmp (id, CLAP_EXT_STATE) == 0)
        return &hostState;
    if (std::strcmp (id, clapExtLog) == 0)
        return &log;
    if (std::strcmp (id, CLAP_EXT_GUI) == 0)
        return &hostGui;
    if (hostLoop && std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return &timerSupport;
    if (hostLoop && std::strcmp (id, clapExtPosixFdSupport) == 0)
        return &fdSupport;
    return nullptr;
}

bool ClapTestHost::create()
{
    const auto call = mainThreadCall();
    // If init fails the instance is destroyed and plugin stays null, so destroy and pump see
    // nothing to do.
    plugin = clapFactory().create_plugin (&clapFactory(), &host, "com.ivradsp.krob");
    if (plugin == nullptr)
        return false;
    if (! plugin->init (plugin))
    {
        plugin->destroy (plugin);
        plugin = nullptr;
        return false;
    }
    // Each pointer is whatever the plug-in returns, null included.
    auto ext = [this] (const char* id) { return plugin->get_extension (plugin, id); };
    params = static_cast<const clap_plugin_params_t*> (ext (CLAP_EXT_PARAMS));
    state = static_cast<const clap_plugin_state_t*> (ext (CLAP_EXT_STATE));
    latency = static_cast<const clap_plugin_latency_t*> (ext (CLAP_EXT_LATENCY));
    audioPorts = static_cast<const clap_plugin_audio_ports_t*> (ext (CLAP_EXT_AUDIO_PORTS));
    notePorts = static_cast<const clap_plugin_note_ports_t*> (ext (CLAP_EXT_NOTE_PORTS));
    render = static_cast<const ClapPluginRender*> (ext (clapExtRender));
    gui = static_cast<const clap_plugin_gui_t*> (ext (CLAP_EXT_GUI));
    return true;
}

// Repeat calls are no-ops. Deactivation comes first because CLAP requires an inactive instance
// before destroy; the window is released only after the plug-in has gone.
void ClapTestHost::destroy()
{
    if (plugin == nullptr)
        return;
    const auto call = mainThreadCall();
    if (active)
        deactivate();
    plugin->destroy (plugin);
    plugin = nullptr;
    guiWindow.reset();
}

bool ClapTestHost::openGui (double scale)
{
    const auto call = mainThreadCall();
    // Only embedded X11 is accepted: the plug-in must support it and must not also report floating
    // X11 support.
    if (gui == nullptr || ! gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, false)
        || gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, true) || ! gui->create (plugin, CLAP_WINDOW_API_X11, false))
        return false;

    uint32_t width = 0, height = 0;
    if (! gui->set_scale (plugin, scale) || ! gui->can_resize (plugin) || ! gui->get_size (plugin, &width, &height)
        || width == 0 || height == 0)
        return false;

    // The window is sized from the plug-in's scaled size, at a fixed 40,40 position.
    guiWindow = std::make_unique<HostWindow> (40, 40, (int) width, (int) height);
    clap_window_t window {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = guiWindow->id();
    return guiWindow->isValid() && gui->set_parent (plugin, &window) && gui->show (plugin);
}

void ClapTestHost::closeGui()
{
    if (gui == nullptr || guiWindow == nullptr)
        return;
    const auto call = mainThreadCall();
    gui->hide (plugin);
    gui->destroy (plugin);
    guiWindow.reset();
}

std::pair<uint32_t, uint32_t> ClapTestHost::resizeGui (uint32_t width, uint32_t height)
{
    const auto call = mainThreadCall();
    // adjust_size may change the requested size; the host window is resized only once set_size
    // accepts it, and the returned size is whatever the plug-in reports afterwards.
    if (gui->adjust_size (plugin, &width, &height) && gui->set_size (plugin, width, height) && guiWindow != nullptr)
        guiWindow->resize ((int) width, (int) height);
    return guiSize();
}

std::pair<uint32_t, uint32_t> ClapTestHost::guiSize() const
{
    uint32_t width = 0, height = 0;
    const auto call = mainThreadCall();
    gui->get_size (plugin, &width, &height);
    return { width, height };
}

bool ClapTestHost::acceptResize (uint32_t width, uint32_t height)
{
    // Every request is recorded, including those refused because there is no window or a dimension
    // is zero.
    resizeRequests.emplace_back (width, height);
    if (guiWindow == nullptr || width == 0 || height == 0)
        return false;
    guiWindow->resize ((int) width, (int) height);
    return true;
}

void ClapTestHost::readEverything()
{
    // Each parameter whose info or value read fails adds one failure, and an empty saved state
    // adds one more.
    const uint32_t count = params->count (plugin);
    for (uint32_t i = 0; i < count; ++i)
    {
        clap_param_info_t info {};
        double value = 0.0;
        if (! params->get_info (plugin, i, &info) || ! params->get_value (plugin, info.id, &value))
            ++failedReadsInsideNotices;
    }
    if (saveState().empty())
        ++failedReadsInsideNotices;
}

bool ClapTestHost::activate (double sampleRate, uint32_t maxFrames)
{
    const auto call = mainThreadCall();
    lastSampleRate = sampleRate;
    lastMaxFrames = maxFrames;
    // activationsUnderWay counts nesting during plugin->activate so the latency callback can tell
    // it is inside an activation; deepestActivation keeps the most reached. lastSampleRate and
    // lastMaxFrames are reused by restarts. The minimum frame count passed is 1.
    ++activationsUnderWay;
    deepestActivation = std::max (deepestActivation, activationsUnderWay);
    active = plugin->activate (plugin, sampleRate, 1, maxFrames);
    --activationsUnderWay;
    if (active)
    {
        // start_processing runs on this thread, marked as the audio thread so thread checks answer
        // as they would there.
        onAudioThread = true;
        plugin->start_processing (plugin);
        onAudioThread = false;
    }
    return active;
}

void ClapTestHost::deactivate()
{
    const auto call = mainThreadCall();
    onAudioThread = true;
    plugin->stop_processing (plugin);
    onAudioThread = false;
    plugin->deactivate (plugin);
    active = false;
}

// Presents one input and one output port with the block's channel count; at most 8 channels fit
// the pointer arrays and the block needs at least one. With inPlace the input is copied into out
// and both ports point at out, so the plug-in reads and writes the same memory.
clap_process_status ClapTestHost::process (AudioBlock& block, bool inPlace, const EventList& in, EventList& out,
                                           const clap_event_transport_t* transport)
{
    const auto numChannels = (uint32_t) block.in.size();
    const auto numFrames = (uint32_t) block.in.front().size();
    float* inPtrs[8] {};
    float* outPtrs[8] {};
    for (uint32_t c = 0; c < numChannels; ++c)
    {
        if (inPlace)
            block.out[c] = block.in[c];
        inPtrs[c] = inPlace ? block.out[c].data() : block.in[c].data();
        outPtrs[c] = block.out[c].data();
    }

    clap_audio_buffer_t inBuffer { inPtrs, nullptr, numChannels, 0, 0 };
    clap_audio_buffer_t outBuffer { outPtrs, nullptr, numChannels, 0, 0 };
    clap_process_t p {};
    // -1 tells the plug-in the steady time is unknown.
    p.steady_time = -1;
    p.frames_count = numFrames;
    p.transport = transport;
    p.audio_inputs = &inBuffer;
    p.audio_outputs = &outBuffer;
    p.audio_inputs_count = 1;
    p.audio_outputs_count = 1;
    p.in_events = in.input();
    p.out_events = out.output();

    onAudioThread = true;
    const auto status = plugin->process (plugin, &p);
    onAudioThread = false;
    return status;
}

void ClapTestHost::flush (const EventList& in)
{
    // The flag is cleared before the lock is taken, so a request arriving during the flush is
    // served on a later pump.
    flushPending = false;
    const auto call = mainThreadCall();
    // Events the plug-in emits during the flush go to receivedEvents.
    params->flush (plugin, in.input(), receivedEvents.output());
}

void ClapTestHost::pump (int milliseconds)
{
    const double end = nowMs() + milliseconds;
    // Runs at least one round even for 0 ms, and stops early once plugin is null. Flushes are only
    // issued while inactive; the wait in pollLoop paces each round to about 1 ms.
    do
    {
        if (plugin == nullptr)
            return;
        if (callbackPending.exchange (false))
        {
            const auto call = mainThreadCall();
            plugin->on_main_thread (plugin);
        }
        if (! active && flushPending)
            flush (EventList());
        if (guiWindow != nullptr)
            guiWindow->drainEvents();
        pollLoop (1);
    } while (nowMs() < end);
}

void ClapTestHost::pollLoop (int timeoutMs)
{
    // When the plug-in runs its own loop there is nothing to poll, so the host only waits.
    if (mode != LoopMode::hostDriven)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (timeoutMs));
        return;
    }

    // Only read interest is polled and dispatched; an empty set just waits the timeout.
    std::vector<pollfd> pfds;
    for (const auto& [fd, flags] : fds)
        pfds.push_back ({ fd, (short) ((flags & clapPosixFdRead) != 0 ? POLLIN : 0), 0 });
    ::poll (pfds.data(), (nfds_t) pfds.size(), timeoutMs);

    const auto* fdExt = static_cast<const ClapPluginFdSupport*> (plugin->get_extension (plugin, clapExtPosixFdSupport));
    for (const auto& pfd : pfds)
        if ((pfd.revents & POLLIN) != 0 && fds.count (pfd.fd) != 0)
        {
            const auto call = mainThreadCall();
            fdExt->on_fd (plugin, pfd.fd, clapPosixFdRead);
        }

    const auto* timerExt =
        static_cast<const clap_plugin_timer_support_t*> (plugin->get_extension (plugin, CLAP_EXT_TIMER_SUPPORT));
    // A copy is iterated so on_timer can register or unregister timers; the timers lookup skips
    // ones removed meanwhile. The next due time counts from now, not from the missed one: period
    // 10, due at 10 but polled at 25, next due at 35.
    const auto due = timerDue;
    for (const auto& [id, when] : due)
    {
        if (nowMs() < when || timers.count (id) == 0)
            continue;
        timerDue[id] = nowMs() + timers[id];
        const auto call = mainThreadCall();
        timerExt->on_timer (plugin, id);
    }
}

double ClapTestHost::paramValue (const char* stringId) const
{
    // get_value's result is ignored, so a lookup that writes nothing returns -12345.
    double value = -12345.0;
    const auto call = mainThreadCall();
    params->get_value (plugin, expectedClapParamId (stringId), &value);
    return value;
}

std::vector<uint8_t> ClapTestHost::saveState (size_t maxBytesPerWrite) const
{
    std::vector<uint8_t> data;
    ByteStream sink { &data, 0, maxBytesPerWrite };
    // Each write stores at most maxChunk bytes and reports that count, so the plug-in must loop to
    // save everything.
    clap_ostream_t stream { &sink, [] (const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t {
                               auto& out = *static_cast<ByteStream*> (s->ctx);
                               const auto n = (size_t) std::min<uint64_t> (size, out.maxChunk);
                               const auto* b = static_cast<const uint8_t*> (buffer);
                               out.data->insert (out.data->end(), b, b + n);
                               return (int64_t) n;
                           } };
    const auto call = mainThreadCall();
    if (! state->save (plugin, &stream))
        data.clear();
    return data;
}

bool ClapTestHost::loadState (const std::vector<uint8_t>& data, size_t maxBytesPerRead) const
{
    auto copy = data;
    ByteStream source { &copy, 0, maxBytesPerRead };
    clap_istream_t stream { &source, [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t {
                               auto& in = *static_cast<ByteStream*> (s->ctx);
                               // Returns the least of the request, the chunk cap and the bytes
                               // left, so reads past the end return 0.
                               const auto n = (size_t) std::min<uint64_t> ({ size, in.maxChunk, in.data->size() - in.position });
                               std::memcpy (buffer, in.data->data() + in.position, n);
                               in.position += n;
                               return (int64_t) n;
                           } };
    const auto call = mainThreadCall();
    return state->load (plugin, &stream);
}
} // namespace krobtest
