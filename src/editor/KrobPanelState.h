#pragma once

#include "editor/KrobPanel.h"
#include "parameters/ParameterTable.h"

namespace solbrak::ui
{
// The right/side twin of a paired parameter id; any other id is its own twin.
inline juce::String sideTwinOf (const juce::String& id)
{
    const auto* info = findParameter (id.toStdString());
    return info != nullptr && info->sideTwin != nullptr ? juce::String (info->sideTwin) : id;
}

// What the panel last asked to be drawn, per element, so an animation tick repaints only the
// elements whose look changed.
struct KrobPanel::Drawn
{
    struct ControlLook
    {
        const juce::RangedAudioParameter* param = nullptr;
        float value = -1.0f;
        float alpha = -1.0f;
        bool bubble = false;
    };

    std::vector<ControlLook> controls;
    std::vector<float> lamps; // drawn alpha of each entry of `lamps`
    float needleAngle = 1000.0f;
    int stereoLabels = -1;
    juce::String armedId;
};

struct KrobPanel::PaintContext
{
    bool hiDpi = false;
};
} // namespace solbrak::ui
