#include "clap/ClapGui.h"

#include "clap/ClapMessageLoop.h"
#include "processor/HostCallLock.h"

#include <cmath>
#include <cstring>

namespace solbrak
{
namespace
{
struct Hints
{
    bool resizable = false;
    uint32_t aspectWidth = 0, aspectHeight = 0;

    bool operator!= (const Hints& other) const noexcept
    {
        return resizable != other.resizable || aspectWidth != other.aspectWidth || aspectHeight != other.aspectHeight;
    }
};

// A fixed aspect ratio as the smallest whole numbers that give it back to within a hair (a
// continued-fraction walk); editors state ratios such as 1000 / 360, which comes back as 25 : 9.
void toWholeRatio (double ratio, uint32_t& width, uint32_t& height)
{
    constexpr uint64_t maxTerm = 100000;
    uint64_t h0 = 0, h1 = 1, k0 = 1, k1 = 0;
    double x = ratio;
    for (int i = 0; i < 24; ++i)
    {
        const auto a = (uint64_t) std::floor (x);
        const uint64_t h2 = a * h1 + h0, k2 = a * k1 + k0;
        if (h2 > maxTerm || k2 > maxTerm)
            break;
        h0 = h1, h1 = h2, k0 = k1, k1 = k2;
        if (std::abs ((double) h1 / (double) k1 - ratio) < 1.0e-9 * ratio || x - (double) a < 1.0e-12)
            break;
        x = 1.0 / (x - (double) a);
    }
    width = (uint32_t) h1;
    height = (uint32_t) k1;
}

Hints hintsOf (juce::AudioProcessorEditor& editor)
{
    Hints hints;
    hints.resizable = editor.isResizable();
    if (auto* constrainer = editor.getConstrainer(); constrainer != nullptr && constrainer->getFixedAspectRatio() > 0.0)
        toWholeRatio (constrainer->getFixedAspectRatio(), hints.aspectWidth, hints.aspectHeight);
    return hints;
}

// The desktop's global scale sits between JUCE's logical pixels and the host's.
float desktopScale() { return juce::Desktop::getInstance().getGlobalScaleFactor(); }

uint32_t toHost (int logical) { return (uint32_t) juce::jmax (1, juce::roundToInt ((float) logical * desktopScale())); }
int fromHost (uint32_t pixels) { return juce::jmax (1, juce::roundToInt ((float) pixels / desktopScale())); }
} // namespace

// The top-level component of the embedded window: holds the editor and follows its size.
class ClapGui::Window final : public juce::Component, private juce::Timer
{
public:
    Window (ClapGui& ownerIn, juce::AudioProcessorEditor& editorIn, float scale) : owner (ownerIn), editor (&editorIn)
    {
        setOpaque (true);
        editor->setScaleFactor (scale);
        addAndMakeVisible (*editor);
        editor->setTopLeftPosition (0, 0);
        fitEditor();
        hints = hintsOf (*editor);
        startTimer (windowEventPollMs);
    }

    ~Window() override
    {
        stopTimer();
        juce::PopupMenu::dismissAllActiveMenus();
        owner.processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    juce::AudioProcessorEditor& getEditor() const noexcept { return *editor; }

    void setScale (float scale)
    {
        const auto before = editor->getBounds();
        {
            const juce::ScopedValueSetter<bool> sizing (hostSizing, true);
            editor->setScaleFactor (scale);
            editor->setBounds (before.withPosition (0, 0));
        }
        fitEditor();
    }

    // The editor's own size, in its own units, from a size of this window.
    juce::Rectangle<int> editorAreaFor (juce::Rectangle<int> area) const
    {
        return editor->getLocalArea (this, area).withPosition (0, 0);
    }

    void setEditorSizeFromHost (juce::Rectangle<int> editorArea)
    {
        {
            const juce::ScopedValueSetter<bool> sizing (hostSizing, true);
            editor->setBounds (editorArea);
        }
        fitEditor();
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    void childBoundsChanged (juce::Component*) override
    {
        if (hostSizing)
            return;
        fitEditor();
        owner.editorChanged();
    }

    // True when the resize hints differ from the ones the host last heard of.
    bool takeHintsChange()
    {
        const auto now = hintsOf (*editor);
        if (! (now != hints))
            return false;
        hints = now;
        return true;
    }

private:
    // Often enough that no pointer or key event waits noticeably; looking costs no round trip.
    static constexpr int windowEventPollMs = 10;

    void timerCallback() override { ClapMessageLoop::deliverQueuedWindowEvents(); }

    void fitEditor()
    {
        const juce::ScopedValueSetter<bool> sizing (hostSizing, true);
        const auto area = getLocalArea (editor.get(), editor->getLocalBounds().toFloat()).getSmallestIntegerContainer();
        setSize (area.getWidth(), area.getHeight());
    }

    ClapGui& owner;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    Hints hints;
    bool hostSizing = false;
};

// ---------------------------------------------------------------------------------------------
ClapGui::ClapGui (const clap_host_t* hostIn, juce::AudioProcessor& processorIn) : host (hostIn), processor (processorIn)
{
    hostGui = static_cast<const clap_host_gui_t*> (host->get_extension (host, CLAP_EXT_GUI));
}

// Its owner holds the message thread off, or waited for it in vain.
ClapGui::~ClapGui() { window.reset(); }

template <typename Call>
bool ClapGui::guarded (Call&& call)
{
    const HostCallLock hostCall;
    return hostCall.holdsMessageThread() && call();
}

bool ClapGui::isApiSupported (const char* api, bool isFloating) const
{
    return api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && ! isFloating && processor.hasEditor();
}

bool ClapGui::create (const char* api, bool isFloating)
{
    if (! isApiSupported (api, isFloating) || window != nullptr)
        return false;

    return guarded ([&] {
        auto* editor = processor.createEditorIfNeeded();
        if (editor == nullptr)
            return false;
        window = std::make_unique<Window> (*this, *editor, scale);
        return true;
    });
}

void ClapGui::destroy()
{
    if (window == nullptr)
        return;
    // The window goes even after a wait in vain: the host may destroy the instance next, and the
    // processor the editor shows with it.
    const HostCallLock hostCall;
    window.reset();
}

bool ClapGui::setScale (double newScale)
{
    if (! std::isfinite (newScale) || newScale <= 0.0)
        return false;
    if (window == nullptr)
    {
        scale = (float) newScale;
        return true;
    }
    return guarded ([&] {
        scale = (float) newScale;
        window->setScale (scale);
        return true;
    });
}

bool ClapGui::getSize (uint32_t& width, uint32_t& height)
{
    return window != nullptr && guarded ([&] {
        width = toHost (window->getWidth());
        height = toHost (window->getHeight());
        return true;
    });
}

bool ClapGui::canResize()
{
    return window != nullptr && guarded ([&] { return window->getEditor().isResizable(); });
}

bool ClapGui::getResizeHints (clap_gui_resize_hints_t& out)
{
    return window != nullptr && guarded ([&] {
        const auto hints = hintsOf (window->getEditor());
        out.can_resize_horizontally = hints.resizable;
        out.can_resize_vertically = hints.resizable;
        out.preserve_aspect_ratio = hints.aspectWidth > 0 && hints.aspectHeight > 0;
        out.aspect_ratio_width = hints.aspectWidth;
        out.aspect_ratio_height = hints.aspectHeight;
        return true;
    });
}

bool ClapGui::adjustSize (uint32_t& width, uint32_t& height)
{
    return window != nullptr && guarded ([&] {
        if (! window->getEditor().isResizable())
            return false;
        closestSize (width, height);
        return true;
    });
}

// The closest size the editor's limits and aspect ratio allow inside the one asked for, worked in
// the editor's own units the way JUCE's VST3 wrapper checks a host's size.
void ClapGui::closestSize (uint32_t& width, uint32_t& height)
{
    auto& editor = window->getEditor();
    const auto asked = window->editorAreaFor ({ fromHost (width), fromHost (height) }).toFloat();
    float w = asked.getWidth(), h = asked.getHeight();
    if (auto* constrainer = editor.getConstrainer())
    {
        const auto minW = (float) constrainer->getMinimumWidth(), maxW = (float) constrainer->getMaximumWidth();
        const auto minH = (float) constrainer->getMinimumHeight(), maxH = (float) constrainer->getMaximumHeight();
        w = juce::jlimit (minW, maxW, w);
        h = juce::jlimit (minH, maxH, h);
        if (const auto aspect = (float) constrainer->getFixedAspectRatio(); aspect > 0.0f)
        {
            if (w / h > aspect)
            {
                w = h * aspect;
                if (w < minW || w > maxW)
                    w = juce::jlimit (minW, maxW, w), h = w / aspect;
            }
            else
            {
                h = w / aspect;
                if (h < minH || h > maxH)
                    h = juce::jlimit (minH, maxH, h), w = h * aspect;
            }
        }
    }

    const auto inWindow = window->getLocalArea (&editor, juce::Rectangle<float> (w, h));
    width = toHost (juce::roundToInt (inWindow.getWidth()));
    height = toHost (juce::roundToInt (inWindow.getHeight()));
}

bool ClapGui::setSize (uint32_t width, uint32_t height)
{
    if (window == nullptr || width == 0 || height == 0)
        return false;
    return guarded ([&] {
        if (! window->getEditor().isResizable())
            return toHost (window->getWidth()) == width && toHost (window->getHeight()) == height;
        auto w = width, h = height;
        closestSize (w, h);
        window->setEditorSizeFromHost (window->editorAreaFor ({ fromHost (w), fromHost (h) }));
        return true;
    });
}

bool ClapGui::setParent (const clap_window_t& parent)
{
    if (window == nullptr || parent.api == nullptr || std::strcmp (parent.api, CLAP_WINDOW_API_X11) != 0 || parent.x11 == 0)
        return false;
    return guarded ([&] {
        window->addToDesktop (0, reinterpret_cast<void*> (parent.x11));
        window->setVisible (true);
        return window->isOnDesktop();
    });
}

bool ClapGui::show() { return setVisible (true); }

bool ClapGui::hide() { return setVisible (false); }

bool ClapGui::setVisible (bool visible)
{
    return window != nullptr && guarded ([&] {
        window->setVisible (visible);
        return true;
    });
}

// The editor changed its own size or resize rules, on the message thread, which is the host's main
// thread: the host hears of it at once.
void ClapGui::editorChanged()
{
    if (hostGui == nullptr || window == nullptr)
        return;
    if (window->takeHintsChange() && hostGui->resize_hints_changed != nullptr)
        hostGui->resize_hints_changed (host);
    if (hostGui->request_resize != nullptr)
        hostGui->request_resize (host, toHost (window->getWidth()), toHost (window->getHeight()));
}
} // namespace solbrak
