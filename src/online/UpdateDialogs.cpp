/*
 * Builds the plug-in's two asynchronous alert windows: the update notice and a general yes/no
 * question. Both start from makeWindow, which applies the caller's look-and-feel. Buttons return 1
 * for yes or download and 0 for no or later, and a modal callback acts only on 1. Each window is
 * handed to enterModalState with deletion on dismissal, so callers keep no pointer to it.
 */
#include "online/UpdateDialogs.h"

#include "online/OpenExternally.h"

namespace ivra
{
namespace
{
juce::AlertWindow* makeWindow (juce::Component* parent, juce::LookAndFeel* look, const juce::String& title,
                               const juce::String& message)
{
    auto* window = new juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, parent);
    // A null look keeps the window's own look-and-feel, and so does a look it already uses.
    if (look != nullptr && look != &window->getLookAndFeel())
        window->setLookAndFeel (look);
    return window;
}
} // namespace

juce::String updateAlertText (const online::UpdateInfo& info)
{
    auto text = juce::String (JucePlugin_Name) + " " + info.latest;
    if (info.released.isNotEmpty())
        text << " (" << info.released << ")";
    text << " is available.";

    for (const auto& note : info.notes)
        text << "\n" << juce::String (juce::CharPointer_UTF8 ("\xc2\xb7 ")) << note;
    return text;
}

bool isSecureLink (const juce::String& link)
{
    return link.startsWithIgnoreCase ("https://") && link.length() > 8;
}

void showUpdateAlert (juce::Component* parent, juce::LookAndFeel* look, const online::UpdateInfo& info)
{
    auto* window = makeWindow (parent, look, "Update available", updateAlertText (info));

    // Without a secure link the window gets only LATER, so the dialog can end with nothing but 0.
    const bool secure = isSecureLink (info.download);
    if (secure)
        window->addButton ("DOWNLOAD", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("LATER", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The link is copied into the callback because the dialog outlives this call and the caller's
    // info.
    const auto link = info.download;
    window->enterModalState (true, juce::ModalCallbackFunction::create ([link, secure] (int result)
    {
        if (result == 1 && secure)
            online::openLink (link);
    }), true);
}

void askYesNo (juce::Component* parent, juce::LookAndFeel* look, const juce::String& title,
               const juce::String& message, const juce::String& yesText, const juce::String& noText,
               std::function<void()> action)
{
    auto* window = makeWindow (parent, look, title, message);
    window->addButton (yesText, 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton (noText, 0, juce::KeyPress (juce::KeyPress::escapeKey));

    window->enterModalState (true, juce::ModalCallbackFunction::create ([action = std::move (action)] (int result)
    {
        // An empty std::function is never called, so a null action makes both keys only close the
        // window.
        if (result == 1 && action)
            action();
    }), true);
}
} // namespace ivra
