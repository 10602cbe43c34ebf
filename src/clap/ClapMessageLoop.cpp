#include "clap/ClapMessageLoop.h"

#include "clap/ClapExtensions.h"
#include "clap/ClapMessageWatcher.h"

#include <clap/ext/timer-support.h>

// JUCE's plug-in message thread needs the X11 window system declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace solbrak
{
namespace
{
// Only a safety net: JUCE's timers and posted messages already wake the host through the queue's
// descriptor.
constexpr uint32_t hostTimerPeriodMs = 16;
// Bounds one timer tick's work, so a message that posts another cannot hold the host's thread.
constexpr int maxMessagesPerTick = 64;

struct HostLink
{
    const clap_host_t* host = nullptr;
    const clap_host_posix_fd_support_t* fds = nullptr;
    const clap_host_timer_support_t* timers = nullptr;
    // The host runs JUCE's descriptors and a timer itself; otherwise it is asked for callbacks.
    bool lendsLoop = false;
    std::atomic<bool> refreshWanted { false };

    void requestRefresh()
    {
        refreshWanted = true;
        host->request_callback (host);
    }
};

void makeThisTheMessageThread()
{
    auto* mm = juce::MessageManager::getInstance();
    if (! mm->isThisTheMessageThread())
        mm->setCurrentThreadAsMessageThread();
}

// While any instance exists, JUCE's own message thread is stopped and the host's main thread is
// JUCE's message thread: a host's call never waits for a thread of ours that may be waiting for
// the host. One instance's host at a time runs the messages, so none is dispatched twice: one that
// lends its loop gets JUCE's descriptors and one timer registered, any other is asked for
// callbacks by the watcher. When that instance goes, the next one takes over.
class HostLoopRegistry : private juce::LinuxEventLoopInternal::Listener
{
public:
    HostLoopRegistry()
    {
        messageThread->stop();
        makeThisTheMessageThread();
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
    }

    ~HostLoopRegistry() override { juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this); }

    void add (HostLink& link)
    {
        const std::lock_guard<std::mutex> guard (lock);
        links.push_back (&link);
        if (attached == nullptr)
            attach (link);
    }

    void remove (HostLink& link)
    {
        const std::lock_guard<std::mutex> guard (lock);
        links.erase (std::remove (links.begin(), links.end(), &link), links.end());
        if (attached == &link)
        {
            detach();
            if (! links.empty())
                attach (*links.front());
        }
    }

    void refresh()
    {
        const std::lock_guard<std::mutex> guard (lock);
        auto* link = attached;
        if (link != nullptr && ! link->lendsLoop)
        {
            watcher.setDescriptors (juce::LinuxEventLoopInternal::getRegisteredFds());
        }
        else if (link != nullptr)
        {
            detach();
            attach (*link);
        }
    }

    bool ownsTimer (const HostLink& link, clap_id id) const noexcept
    {
        return attached == &link && timerId == id;
    }

    void onFd (int fd)
    {
        makeThisTheMessageThread();
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
    }

    void dispatchPending()
    {
        makeThisTheMessageThread();
        for (int i = 0; i < maxMessagesPerTick && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
    }

    // A host that lends no loop called back: whichever of its instances it called, this is its
    // main thread, which runs the messages.
    void dispatchAsked()
    {
        dispatchPending();
        const std::lock_guard<std::mutex> guard (lock);
        if (attached != nullptr && ! attached->lendsLoop)
            watcher.answered (juce::LinuxEventLoopInternal::getRegisteredFds());
    }

private:
    void fdCallbacksChanged() override
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            refresh();
            return;
        }
        const std::lock_guard<std::mutex> guard (lock);
        if (attached != nullptr && ! attached->lendsLoop)
            watcher.setDescriptors (juce::LinuxEventLoopInternal::getRegisteredFds());
        else if (attached != nullptr)
            attached->requestRefresh();
    }

    void attach (HostLink& link)
    {
        attached = &link;
        if (! link.lendsLoop)
        {
            // Where the watcher cannot start, the messages run whenever the host calls back for
            // something else, and the next instance tries again.
            watcher.serve (link.host, juce::LinuxEventLoopInternal::getRegisteredFds());
            return;
        }
        for (int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
            if (link.fds->register_fd (link.host, fd, CLAP_POSIX_FD_READ))
                attachedFds.push_back (fd);
        if (! link.timers->register_timer (link.host, hostTimerPeriodMs, &timerId))
            timerId = CLAP_INVALID_ID;
    }

    void detach()
    {
        if (attached == nullptr)
            return;
        if (! attached->lendsLoop)
        {
            watcher.stopServing();
            attached = nullptr;
            return;
        }
        for (int fd : attachedFds)
            attached->fds->unregister_fd (attached->host, fd);
        attachedFds.clear();
        if (timerId != CLAP_INVALID_ID)
            attached->timers->unregister_timer (attached->host, timerId);
        timerId = CLAP_INVALID_ID;
        attached = nullptr;
    }

    juce::SharedResourcePointer<juce::MessageThread> messageThread;
    std::mutex lock;
    std::vector<HostLink*> links;
    HostLink* attached = nullptr;
    std::vector<int> attachedFds;
    clap_id timerId = CLAP_INVALID_ID;
    ClapMessageWatcher watcher;
};
} // namespace

struct ClapMessageLoop::Impl
{
    explicit Impl (const clap_host_t* host)
    {
        link.host = host;
        link.fds = static_cast<const clap_host_posix_fd_support_t*> (host->get_extension (host, CLAP_EXT_POSIX_FD_SUPPORT));
        link.timers = static_cast<const clap_host_timer_support_t*> (host->get_extension (host, CLAP_EXT_TIMER_SUPPORT));

        link.lendsLoop = link.fds != nullptr && link.fds->register_fd != nullptr && link.fds->unregister_fd != nullptr
                         && link.timers != nullptr && link.timers->register_timer != nullptr
                         && link.timers->unregister_timer != nullptr;
        registry->add (link);
    }

    ~Impl() { registry->remove (link); }

    // Declaration order is the order of start-up; shutdown runs in reverse.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    HostLink link;
    juce::SharedResourcePointer<HostLoopRegistry> registry;
};

ClapMessageLoop::ClapMessageLoop (const clap_host_t* host) : impl (std::make_unique<Impl> (host)) {}

ClapMessageLoop::~ClapMessageLoop() = default;

void ClapMessageLoop::detachFromHost() { impl->registry->remove (impl->link); }

void ClapMessageLoop::onFd (int fd)
{
    if (impl->link.lendsLoop)
        impl->registry->onFd (fd);
}

void ClapMessageLoop::onTimer (clap_id timerId)
{
    if (impl->registry->ownsTimer (impl->link, timerId))
        impl->registry->dispatchPending();
}

void ClapMessageLoop::deliverQueuedWindowEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    auto* x11 = juce::X11Symbols::getInstance();
    if (x11->xEventsQueued (display, QueuedAlready) > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x11->xConnectionNumber (display));
}

void ClapMessageLoop::onMainThread()
{
    if (impl->link.refreshWanted.exchange (false))
        impl->registry->refresh();
    if (! impl->link.lendsLoop)
        impl->registry->dispatchAsked();
}
} // namespace solbrak
