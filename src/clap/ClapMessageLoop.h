#pragma once

#include <clap/host.h>
#include <clap/id.h>

#include <memory>

namespace solbrak
{
// Keeps JUCE initialised for one plug-in instance and runs JUCE's message loop, which the
// processor's timers and asynchronous calls need. When the host lends its file-descriptor reactor
// and timers (posix-fd-support and timer-support), JUCE's messages are dispatched on the host's
// main thread; otherwise a message thread of our own runs them, as JUCE's own wrappers do on Linux.
// Every member runs on the host's main thread.
class ClapMessageLoop
{
public:
    explicit ClapMessageLoop (const clap_host_t* host);
    ~ClapMessageLoop();

    bool isHostDriven() const noexcept;

    void onFd (int fd);
    void onTimer (clap_id timerId);
    // Part of the plug-in's on_main_thread: re-registers JUCE's descriptors when their set changed.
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
