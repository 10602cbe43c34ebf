#pragma once

#include "editor/ControlHelp.h"
#include "editor/KrobPanel.h"
#include "processor/KrobProcessor.h"

#include <memory>

namespace krobtest
{
// A processor with its panel at its closed size, as the editor would hold them.
struct PanelFixture
{
    PanelFixture()
    {
        panel = std::make_unique<solbrak::ui::KrobPanel> (processor, [] (const juce::String& id) { return solbrak::ui::controlHelp (id); });
        panel->setSize (solbrak::ui::KrobPanel::width, solbrak::ui::KrobPanel::closedHeight);
        // No window, so no display frames: the tests step the animation themselves.
    }

    juce::RangedAudioParameter& param (const juce::String& id) { return *processor.getParameterTree().getParameter (id); }

    void set (const juce::String& id, float normalised) { param (id).setValueNotifyingHost (normalised); }

    // Runs the animation long enough for every smoothed value to settle.
    void settle()
    {
        for (int i = 0; i < 120; ++i)
            panel->animate (1.0 / 60.0);
    }

    juce::Image render (float scale)
    {
        panel->setSize (solbrak::ui::KrobPanel::width, panel->drawerOpen ? solbrak::ui::KrobPanel::openHeight
                                                                         : solbrak::ui::KrobPanel::closedHeight);
        return panel->createComponentSnapshot (panel->getLocalBounds(), true, scale);
    }

    KrobProcessor processor;
    std::unique_ptr<solbrak::ui::KrobPanel> panel;
};
} // namespace krobtest
