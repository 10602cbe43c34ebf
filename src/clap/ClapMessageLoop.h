#pragma once

#include <clap/host.h>
#include <clap/id.h>

#include <memory>

namespace solbrak
{
// Keeps JUCE initialised for one plug-in instance and runs JUCE's message loop, which the
// processor's timers and asynchronous calls need, on the host's main thread: through the host's
// file-descriptor reactor and timers where it lends them (posix-fd-support and timer-support),
// otherwise in the main-thread callbacks the plug-in asks the host for whenever a message waits.
// No thread of the plug-in's own runs them, so no call from the host waits for one that may be
// waiting for the host. Every member runs on the host's main thread.
class ClapMessageLoop
{
public:
    explicit ClapMessageLoop (const clap_host_t* host);
    ~ClapMessageLoop();

    // Asks nothing more of this instance's host; another instance's host, if there is one, runs
    // the messages from now on. The first thing an instance does as it goes.
    void detachFromHost();

    void onFd (int fd);
    void onTimer (clap_id timerId);
    // Part of the plug-in's on_main_thread: runs the messages waiting, where the host lends no
    // loop, and re-registers JUCE's descriptors when their set changed.
    void onMainThread();

    // Hands JUCE the window-system events that already wait in the display connection's own
    // queue. JUCE reads them only when the connection's socket has data, and a round trip it makes
    // while resizing or painting can pull the next events in ahead of time: they would wait, and
    // an open window would seem to freeze, until the server sends something else. Message thread.
    static void deliverQueuedWindowEvents();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace solbrak
