// The CLAP state load through the built Krob.clap's C entry, as a host calls it on its main thread:
// a stream of 64 MiB (a saved state followed by zeros, longer than any state the plug-in can use)
// beside the reference, the instance's own saved state loaded back, in the same run. Goal: the
// long stream refused in about the time the reference takes, never in seconds. The module is the
// one this build made, or the one named by KROB_CLAP_MODULE (an earlier build's, to compare).
//   clap_state_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <clap/entry.h>
#include <clap/ext/state.h>
#include <clap/host.h>
#include <clap/plugin-factory.h>

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
const char* modulePath()
{
    const char* path = std::getenv ("KROB_CLAP_MODULE");
    return path != nullptr && *path != 0 ? path : KROB_CLAP_PATH;
}

// A host that offers the plug-in nothing beyond the calls every host has: the plug-in then runs
// its messages on a thread of its own.
const clap_host_t host {
    CLAP_VERSION, nullptr, "clap_state_bench", "Ivra DSP", "", "1",
    [] (const clap_host_t*, const char*) -> const void* { return nullptr; },
    [] (const clap_host_t*) {}, [] (const clap_host_t*) {}, [] (const clap_host_t*) {},
};

// One instance for the whole run.
struct Instance
{
    Instance()
    {
        const char* path = modulePath();
        void* handle = ::dlopen (path, RTLD_NOW | RTLD_LOCAL);
        entry = handle != nullptr ? static_cast<const clap_plugin_entry_t*> (::dlsym (handle, "clap_entry")) : nullptr;
        if (entry == nullptr || ! entry->init (path))
        {
            std::fprintf (stderr, "cannot open %s\n", path);
            std::exit (1);
        }
        const auto* factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
        plugin = factory != nullptr ? factory->create_plugin (factory, &host, "com.ivradsp.krob") : nullptr;
        if (plugin == nullptr || ! plugin->init (plugin))
        {
            std::fprintf (stderr, "cannot create the plug-in\n");
            std::exit (1);
        }
        state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));

        clap_ostream_t out { &saved, [] (const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t
        {
            auto& into = *static_cast<std::vector<char>*> (s->ctx);
            into.insert (into.end(), static_cast<const char*> (buffer), static_cast<const char*> (buffer) + size);
            return (int64_t) size;
        } };
        if (state == nullptr || ! state->save (plugin, &out))
        {
            std::fprintf (stderr, "the plug-in saved no state\n");
            std::exit (1);
        }
    }

    ~Instance()
    {
        plugin->destroy (plugin);
        entry->deinit();
    }

    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_state_t* state = nullptr;
    std::vector<char> saved;
};

Instance& instance()
{
    static Instance i;
    return i;
}

// A stream over bytes that answers each read with as much as was asked for, as hosts that hold
// the whole state in memory do.
struct Stream
{
    const std::vector<char>* bytes;
    size_t position = 0;
};

int64_t readStream (const clap_istream_t* s, void* buffer, uint64_t size)
{
    auto& in = *static_cast<Stream*> (s->ctx);
    const auto n = (size_t) std::min<uint64_t> (size, in.bytes->size() - in.position);
    std::memcpy (buffer, in.bytes->data() + in.position, n);
    in.position += n;
    return (int64_t) n;
}

void load (benchmark::State& state, const std::vector<char>& bytes)
{
    auto& i = instance();
    size_t read = 0;
    bool loaded = false;
    for (auto _ : state)
    {
        Stream in { &bytes };
        const clap_istream_t stream { &in, readStream };
        loaded = i.state->load (i.plugin, &stream);
        read = in.position;
    }
    state.counters["bytes_read"] = (double) read;
    state.counters["loaded"] = loaded ? 1.0 : 0.0;
}

void savedState (benchmark::State& state) { load (state, instance().saved); }

void stream64MiB (benchmark::State& state)
{
    static const auto bytes = []
    {
        std::vector<char> b (size_t (64) << 20, 0);
        std::copy (instance().saved.begin(), instance().saved.end(), b.begin());
        return b;
    }();
    load (state, bytes);
}
} // namespace

BENCHMARK (savedState)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (stream64MiB)->Unit (benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
