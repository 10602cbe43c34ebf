// A CLAP host of another shape, in a process of its own so that it can unload the module: it lends
// the plug-in neither timers nor file descriptors, so only the plug-in's own thread asks it for
// callbacks, and it holds the first such request while its main thread destroys the last instance,
// calls deinit and unloads the module. Then it lets the request return, waits for the plug-in's
// thread to end and says whether the module is still mapped.
//
//   ClapUnloadHost <module> notes            answers each request at once
//   ClapUnloadHost <module> holds <ms>       holds the request that long, from the moment it came
//   ClapUnloadHost <module> locks <ms>       its main thread holds a lock of its own for that long
//                                            for other work while the request waits for the same
//                                            lock, then destroys and unloads under it
//
// Prints "mapped" or "unmapped" and exits 0; 1 when a step failed, with what failed on stderr.
#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

// Long enough for the plug-in's first request on any machine; a request that never comes fails.
constexpr auto requestBound = std::chrono::seconds (20);
constexpr auto threadEndBound = std::chrono::seconds (20);
const char* const watcherThreadName = "Krob callbacks";

enum class Shape
{
    notes,
    holds,
    locks
};

struct Host
{
    Shape shape = Shape::notes;
    std::chrono::milliseconds holdFor { 0 };
    std::thread::id mainThread = std::this_thread::get_id();

    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false;             // the host is busy: the next request from a thread is held
    bool requestFromThread = false; // such a request came
    bool callbackWanted = false;

    // The host's own lock, which its main thread holds across work of its own.
    std::mutex hostLock;
};

// Never destroyed: the host learns that the plug-in's thread ended from the system, not from the
// thread, which may touch the host's locks until then.
Host& host = *new Host();

void requestCallback (const clap_host_t*)
{
    if (std::this_thread::get_id() == host.mainThread)
    {
        const std::lock_guard<std::mutex> guard (host.mutex);
        host.callbackWanted = true;
        return;
    }

    bool first = false;
    {
        const std::lock_guard<std::mutex> guard (host.mutex);
        first = host.armed && ! host.requestFromThread;
        host.requestFromThread = host.requestFromThread || host.armed;
        host.callbackWanted = true;
        host.changed.notify_all();
    }
    if (! first)
        return;
    if (host.shape == Shape::holds)
        std::this_thread::sleep_for (host.holdFor);
    else if (host.shape == Shape::locks)
        const std::lock_guard<std::mutex> waitedFor (host.hostLock);
}

bool fail (const char* what)
{
    std::fprintf (stderr, "%s\n", what);
    return false;
}

bool watcherThreadRuns()
{
    DIR* tasks = ::opendir ("/proc/self/task");
    if (tasks == nullptr)
        return false;
    bool found = false;
    while (auto* entry = ::readdir (tasks))
    {
        std::ifstream comm (std::string ("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        if (std::getline (comm, name) && name == watcherThreadName)
            found = true;
    }
    ::closedir (tasks);
    return found;
}

bool moduleMapped (const std::string& path)
{
    std::ifstream maps ("/proc/self/maps");
    for (std::string line; std::getline (maps, line);)
        if (line.size() >= path.size() && line.compare (line.size() - path.size(), path.size(), path) == 0)
            return true;
    return false;
}

template <typename Condition>
bool waitFor (Condition condition, Clock::duration bound)
{
    const auto until = Clock::now() + bound;
    while (! condition())
    {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}

bool run (const char* modulePath)
{
    char resolved[PATH_MAX];
    if (::realpath (modulePath, resolved) == nullptr)
        return fail ("no such module");

    void* module = ::dlopen (resolved, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        return fail (::dlerror());
    const auto* entry = static_cast<const clap_plugin_entry_t*> (::dlsym (module, "clap_entry"));
    if (entry == nullptr || ! entry->init (resolved))
        return fail ("clap_entry missing or its init failed");
    const auto* factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    if (factory == nullptr || factory->get_plugin_count (factory) != 1)
        return fail ("no plug-in factory");

    clap_host_t clapHost {};
    clapHost.clap_version = CLAP_VERSION;
    clapHost.name = "unloading host";
    clapHost.vendor = "";
    clapHost.url = "";
    clapHost.version = "1";
    clapHost.get_extension = [] (const clap_host_t*, const char*) -> const void* { return nullptr; };
    clapHost.request_restart = [] (const clap_host_t*) {};
    clapHost.request_process = [] (const clap_host_t*) {};
    clapHost.request_callback = requestCallback;

    const auto* plugin = factory->create_plugin (factory, &clapHost, factory->get_plugin_descriptor (factory, 0)->id);
    if (plugin == nullptr || ! plugin->init (plugin))
        return fail ("the plug-in could not be made");

    {
        std::unique_lock<std::mutex> lock (host.mutex, std::defer_lock);
        std::unique_lock<std::mutex> busy (host.hostLock, std::defer_lock);
        const auto busySince = Clock::now();
        if (host.shape == Shape::locks)
            busy.lock();

        // The plug-in's timers post messages from the start, which its thread asks callbacks for.
        // The host that answers at once runs them until its main thread is free.
        // A callback asked for before is answered first: the plug-in's thread asks again only then.
        lock.lock();
        host.armed = true;
        while (! host.requestFromThread)
        {
            if (Clock::now() > busySince + requestBound)
                return fail ("the plug-in's thread asked for no callback");
            if (host.callbackWanted)
            {
                host.callbackWanted = false;
                lock.unlock();
                plugin->on_main_thread (plugin);
                lock.lock();
            }
            host.changed.wait_for (lock, std::chrono::milliseconds (5));
        }
        if (host.shape == Shape::notes)
            for (int i = 0; i < 3; ++i)
            {
                host.callbackWanted = false;
                lock.unlock();
                plugin->on_main_thread (plugin);
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
                lock.lock();
            }
        lock.unlock();

        if (host.shape == Shape::locks)
            std::this_thread::sleep_until (busySince + host.holdFor);

        plugin->destroy (plugin);
        entry->deinit();
        if (::dlclose (module) != 0)
            return fail ("dlclose failed");
    }

    if (! waitFor ([] { return ! watcherThreadRuns(); }, threadEndBound))
        return fail ("the plug-in's thread did not end once its request returned");
    std::puts (moduleMapped (resolved) ? "mapped" : "unmapped");
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string shape = argv[2];
    host.shape = shape == "holds" ? Shape::holds : shape == "locks" ? Shape::locks : Shape::notes;
    if (host.shape != Shape::notes)
    {
        if (argc < 4)
            return 2;
        host.holdFor = std::chrono::milliseconds (std::atoi (argv[3]));
    }
    return run (argv[1]) ? 0 : 1;
}
