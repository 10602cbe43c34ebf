#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <clap/ext/gui.h>
#include <clap/host.h>

#include <memory>

namespace solbrak
{
// The processor's editor embedded in a window of the host: the "x11" API, never floating. Sizes at
// this interface are the host's pixels; the host's scale reaches the editor as a transform, the way
// JUCE's VST3 wrapper hands it over. Every call comes from the host's main thread, which runs JUCE's
// messages, and touches components under the bounded host-call lock, which costs nothing there: a
// call from another thread that finds the message thread busy past the bound answers false and
// changes nothing, but for destroy, which closes the window all the same. What the editor asks of
// the host (a new size, new resize hints) goes out on the host's main thread.
class ClapGui
{
public:
    ClapGui (const clap_host_t* host, juce::AudioProcessor& processor);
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

private:
    class Window;

    // Runs call with the message thread held off; false without calling it where it could not be.
    template <typename Call>
    bool guarded (Call&& call);
    bool setVisible (bool visible);
    // With the message thread held off and a resizable editor.
    void closestSize (uint32_t& width, uint32_t& height);
    // The editor changed its own size or resize rules (message thread).
    void editorChanged();

    const clap_host_t* const host;
    const clap_host_gui_t* hostGui = nullptr;
    juce::AudioProcessor& processor;
    std::unique_ptr<Window> window;
    float scale = 1.0f;
};
} // namespace solbrak
