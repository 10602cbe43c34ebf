#pragma once

#include "editor/KrobEditor.h"
#include "settings/Settings.h"

#include <memory>

namespace krobtest
{
// Editors made by tests open without the two things an editor may start on its own: the
// quick-start greeting (only the first editor of a settings file shows it, and the tests of a
// program share one settings file in no fixed order) and the automatic update check (tests do
// not reach the update server). Tests that look at either set it up themselves.
inline void openEditorsQuietly()
{
    ivra::settings::storeSetting ("quickStartSeen", true);
    ivra::settings::storeSetting ("quickStartAtStartup", false);
    ivra::settings::storeSetting ("checkForUpdates", false);
}

// The change gestures a processor reports, by parameter index.
struct GestureLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begins.add (index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ends.add (index); }
    juce::Array<int> begins, ends;
};

// A processor with the editor a host would get; the editor goes first, as hosts must do it.
struct EditorHost
{
    KrobEditor& open()
    {
        close();
        editor.reset (dynamic_cast<KrobEditor*> (processor.createEditorIfNeeded()));
        return *editor;
    }

    void close()
    {
        if (editor == nullptr)
            return;
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    KrobProcessor processor;
    std::unique_ptr<KrobEditor> editor;
};
} // namespace krobtest
