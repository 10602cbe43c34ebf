#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/BareX11.h"
#include "support/TestSupport.h"

#include <ostream>

namespace juce
{
// Readable failure messages for the tables.
inline void PrintTo (const StringArray& a, std::ostream* os)
{
    *os << "{ \"" << a.joinIntoString ("\", \"") << "\" }";
}

inline void PrintTo (const String& s, std::ostream* os)
{
    *os << "\"" << s << "\"";
}
} // namespace juce

namespace browsertest
{
// A mouse event at a point of a component, as the framework would deliver it.
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p, now, clicks, false);
}

inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };

inline void pump() { krobtest::pumpMessages (30); }

// Opens the component as a window of its own and waits until JUCE has handled the X server's
// focus event for it. JUCE reads X events only when the connection has new data, so an event
// that Xlib already queued during a round trip can wait until some later event arrives; a focus
// event handled that late hands the focus back to the window itself and takes it from whatever
// the test focused in the meantime (a text box losing the focus mid-test). So the window asks
// the window system for the focus and, once the server has given it, wakes JUCE's reading of
// events until JUCE has given the window the focus from that event. Should JUCE have passed
// over the event (it checks the focus again when it handles it), the focus goes back to the
// root window and the window asks again: taking it by hand would leave JUCE thinking the
// window unfocused, and the next focus event would take the focus back from the test.
inline bool openFocusedWindow (juce::Component& window)
{
    window.addToDesktop (0);
    window.setVisible (true);
    window.setWantsKeyboardFocus (true);
    juce::Component::unfocusAllComponents();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    double focusedSince = 0.0;
    while (! window.hasKeyboardFocus (true))
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (now > start + 3000.0)
            return false;
        if (auto* peer = window.getPeer())
        {
            if (! peer->isFocused())
            {
                focusedSince = 0.0;
                peer->grabFocus();
            }
            else
            {
                if (focusedSince == 0.0)
                    focusedSince = now;
                else if (now > focusedSince + 300.0)
                {
                    focusedSince = 0.0;
                    krobtest::focusRootWindow();
                }
                krobtest::wakeEventHandling ((unsigned long) peer->getNativeHandle());
            }
        }
        krobtest::pumpMessages (10);
    }
    // Whatever the focus requests left queued is handled now, not during the test.
    if (auto* peer = window.getPeer())
        krobtest::wakeEventHandling ((unsigned long) peer->getNativeHandle());
    krobtest::pumpMessages (20);
    return juce::Process::isForegroundProcess();
}

// The alert window that is modal now, if any.
inline juce::AlertWindow* modalAlert()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

inline juce::Button* buttonNamed (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == text)
            return b;
    return nullptr;
}

inline juce::StringArray buttonTexts (juce::Component& parent)
{
    juce::StringArray texts;
    for (auto* child : parent.getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (child))
            texts.add (b->getButtonText());
    return texts;
}

// Saves a rendered image for people to look at.
inline juce::File saveRender (const juce::Image& image, const juce::String& fileName)
{
    const auto folder = juce::File (KROB_RENDER_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (fileName);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
        return {};
    return file;
}
} // namespace browsertest
