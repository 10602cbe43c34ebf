/*
 * Turns mouse input on each invisible control into parameter writes and repaint requests on the
 * owning panel. A left press on a knob, toggle or choice opens a host change gesture that stays
 * open until mouseUp; reset and wheel steps open and close their own. Popup-menu clicks, ctrl and
 * alt clicks on knobs, the drawer and the listen buttons are handled first and return before any
 * gesture starts, leaving `pressed` false. Every visible change goes through setNormalised, which
 * also asks the panel to repaint the control's area.
 */
#include "editor/KrobPanel.h"

#include "processor/KrobProcessor.h"

#include <cmath>

namespace solbrak::ui
{
namespace
{
// A 200-unit drag covers the whole 0..1 range, so dragging 50 units up adds 0.25.
constexpr float fullTurnUnits = 200.0f;    // mouse travel for the knob's whole range
constexpr float fineTurnUnits = 1000.0f;   // with shift held
constexpr float wheelStep = 0.02f;
constexpr float fineWheelStep = 0.004f;
} // namespace

KrobPanel::Control::Control (KrobPanel& owner, juce::RangedAudioParameter& parameter, const juce::String& id, Kind k,
                             const juce::String& partName, int choice)
    : panel (owner), param (&parameter), baseId (id), kind (k), part (partName), choiceIndex (choice)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// Knobs take clicks only inside a circle of half the width around the centre; every other kind
// takes its whole bounds.
bool KrobPanel::Control::hitTest (int x, int y)
{
    if (kind != Kind::knob)
        return true;
    const float r = (float) getWidth() * 0.5f;
    return juce::Point<float> ((float) getWidth() * 0.5f, (float) getHeight() * 0.5f).getDistanceFrom ({ (float) x, (float) y }) <= r;
}

void KrobPanel::Control::setNormalised (float v)
{
    // The tolerance keeps repeated drag events at a clamped end, such as 1.0, from notifying the
    // host again.
    if (std::abs (v - param->getValue()) > 1.0e-7f)
        param->setValueNotifyingHost (v);
    panel.repaintControl (*this);
}

void KrobPanel::Control::resetToDefault()
{
    // Wrapped in a gesture of its own so the host records the reset as one edit.
    param->beginChangeGesture();
    setNormalised (param->getDefaultValue());
    param->endChangeGesture();
}

void KrobPanel::Control::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    panel.repaintControl (*this);
}

void KrobPanel::Control::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    panel.repaintControl (*this);
}

void KrobPanel::Control::mouseDown (const juce::MouseEvent& e)
{
    // Popup-menu clicks win over every modifier, and ctrl and alt act only on knobs.
    if (e.mods.isPopupMenu())
    {
        if (panel.onControlMenu)
            panel.onControlMenu (param->getParameterID());
        return;
    }
    if (e.mods.isCtrlDown() && kind == Kind::knob)
    {
        panel.showValueEditor (param->getParameterID());
        return;
    }
    if (e.mods.isAltDown() && kind == Kind::knob)
    {
        resetToDefault();
        return;
    }
    if (kind == Kind::drawer)
    {
        panel.setDrawerOpen (! panel.drawerOpen);
        return;
    }
    if (kind == Kind::listen)
    {
        // The processor switches the other monitoring mode off and writes this one as one gesture.
        panel.processor.setListenMode (param->getParameterID(), param->getValue() < 0.5f);
        panel.repaintControl (*this);
        return;
    }

    // The gesture stays open until mouseUp. Knobs only record their start value here; toggles
    // flip, so 0.7 becomes 0.0; a choice writes its own index even when it is already selected.
    param->beginChangeGesture();
    pressed = true;
    dragStartValue = param->getValue();
    if (kind == Kind::toggle || kind == Kind::invertedToggle)
        setNormalised (dragStartValue >= 0.5f ? 0.0f : 1.0f);
    else if (kind == Kind::choice)
        setNormalised (param->convertTo0to1 ((float) choiceIndex));
}

void KrobPanel::Control::mouseDrag (const juce::MouseEvent& e)
{
    // Presses that went to the menu, editor, reset, drawer or listen branches left `pressed` false
    // and are ignored.
    if (kind != Kind::knob || ! pressed)
        return;
    dragged = true;
    // The offset is measured from the drag start, and upward travel is negative: from 0.4, 40
    // units up gives 0.6, or 0.44 with shift.
    const int dy = e.getDistanceFromDragStartY();
    const float divisor = e.mods.isShiftDown() ? fineTurnUnits : fullTurnUnits;
    setNormalised (juce::jlimit (0.0f, 1.0f, dragStartValue - (float) dy / divisor));
}

void KrobPanel::Control::mouseUp (const juce::MouseEvent&)
{
    // Without this guard a release after an early-returning press would end a gesture that was
    // never begun.
    if (! pressed)
        return;
    param->endChangeGesture();
    pressed = false;
    dragged = false;
    panel.repaintControl (*this);
}

void KrobPanel::Control::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (kind == Kind::knob && ! e.mods.isPopupMenu())
        resetToDefault();
}

void KrobPanel::Control::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (kind != Kind::knob)
        return;
    // Vertical movement is preferred; each event moves one fixed step whatever its size, 0.02 or
    // 0.004 with shift.
    float d = wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX;
    if (wheel.isReversed)
        d = -d;
    if (d == 0.0f)
        return;
    const float step = e.mods.isShiftDown() ? fineWheelStep : wheelStep;
    param->beginChangeGesture();
    setNormalised (juce::jlimit (0.0f, 1.0f, param->getValue() + (d > 0.0f ? step : -step)));
    param->endChangeGesture();
}
} // namespace solbrak::ui
