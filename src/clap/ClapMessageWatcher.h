#pragma once

#include <clap/host.h>

#include <memory>
#include <thread>
#include <vector>

namespace solbrak
{
// For a host that lends neither its file-descriptor reactor nor its timers: a thread of the
// plug-in's own watches JUCE's descriptors (its message queue, which its timers post to, and the
// display connection) and, when one has something to read, asks the host for a main-thread
// callback, in which the plug-in runs JUCE's messages. One request at a time: the thread watches
// again only once the callback came, so a descriptor that stays readable costs a request per
// callback, never a busy loop. The thread calls the host's request_callback and nothing else, and
// nothing waits for it longer than a short bound: a host that holds that request while its main
// thread is busy holds only this thread.
//
// When the watcher goes (with the last instance), a host that only notes a request, or has
// returned it within requestWaitMs, has the thread joined, and its unloading of the module takes
// it out of memory as usual. A host that still holds the request then, whether until its main
// thread is free, which is where the watcher goes, or for a lock that thread holds while it
// destroys and unloads us, has the thread left behind: it ends when the request returns, and the
// module stays mapped (keepModuleMapped) until the process ends, so that the thread returns into
// code that is still there. Once the host's deinit returned, that thread runs only the return
// path of its last request and then ends.
class ClapMessageWatcher
{
public:
    ClapMessageWatcher() = default;
    ~ClapMessageWatcher();

    ClapMessageWatcher (const ClapMessageWatcher&) = delete;
    ClapMessageWatcher& operator= (const ClapMessageWatcher&) = delete;

    // Asks this host from now on, watching these descriptors; the thread starts with the first
    // host. False where it cannot start: the next call tries again.
    bool serve (const clap_host_t* host, std::vector<int> descriptors);
    // JUCE's descriptors changed. Any thread.
    void setDescriptors (std::vector<int> descriptors);
    // The host's callback came and ran the messages waiting: watch again. Main thread.
    void answered (std::vector<int> descriptors);
    // Asks no host any more. A request still inside the host is waited for, at most
    // requestWaitMs: long enough for a host that only notes it, while one that holds it until its
    // main thread is free, which is where this is called from, would hold it for good.
    void stopServing();

    static constexpr int requestWaitMs = 250;

private:
    struct State;
    static void watch (const std::shared_ptr<State>& state);

    std::shared_ptr<State> state;
    std::thread thread;
};
} // namespace solbrak
