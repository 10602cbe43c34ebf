#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <clap/ext/gui.h>
#include <clap/host.h>

#include <atomic>
#include <memory>

namespace solbrak
{
// The processor's editor embedded in a window of the host: the "x11" API, never floating. Sizes at
// this interface are the host's pixels; the host's scale reaches the editor as a transform, the way
// JUCE's VST3 wrapper hands it over. Every call comes from the host's main thread and touches
// components under JUCE's message lock, which costs nothing when the host's thread runs JUCE's
// messages. What the editor asks of the host (a new size, new resize hints) goes out on the host's
// main thread.
class ClapGui
{
public:
    ClapGui (const clap_host_t* host, juce::AudioProcessor& processor, bool onHostLoop);
    ~ClapGui();

    ClapGui (const ClapGui&) = delete;
    ClapGui& operator= (const ClapGui&) = delete;

    bool isApiSupported (const char* api, bool isFloating) const;
    bool create (const char* api, bool isFloating);
    void destroy();
    bool setScale (double scale);
    bool getSize (uint32_t& width, uint32_t& height);
    bool canResize();
    bool getResizeHints (clap_gui_resize_hints_t& hints);
    bool adjustSize (uint32_t& width, uint32_t& height);
    bool setSize (uint32_t width, uint32_t height);
    bool setParent (const clap_window_t& parent);
    bool show();
    bool hide();

    // Part of the plug-in's on_main_thread.
    void onMainThread();

private:
    class Window;

    bool setVisible (bool visible);
    // The editor changed its own size or resize rules (message thread).
    void editorChanged();
    void tellHost();

    const clap_host_t* const host;
    const clap_host_gui_t* hostGui = nullptr;
    juce::AudioProcessor& processor;
    const bool onHostLoop;
    std::unique_ptr<Window> window;
    float scale = 1.0f;

    // Waiting for the host's main thread: a size (width in the high half) and a hints change.
    static constexpr uint64_t noSize = ~uint64_t (0);
    std::atomic<uint64_t> pendingSize { noSize };
    std::atomic<bool> pendingHints { false };
};
} // namespace solbrak
