#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class KrobProcessor;

namespace solbrak::ui
{
// The image-based main panel: 1000 units wide, 320 high with the drawer closed and 422 open. It
// paints itself from the layout file and the film strips, and is covered by 45 invisible controls
// that turn the mouse into parameter gestures. Message thread only.
class KrobPanel : public juce::Component
{
public:
    static constexpr int width = 1000;
    static constexpr int closedHeight = 320;
    static constexpr int openHeight = 422;

    struct LearnMapping
    {
        int cc = 0;
        juce::String paramId;
    };

    struct LampState
    {
        juce::String part;
        juce::String paramId; // empty for the peak lamp
        float u = 0.0f;
        float level = 0.0f;
        // The parameter it shows and its side twin, found once: the lamps are checked every frame.
        juce::AudioProcessorParameter* shown = nullptr;
        juce::AudioProcessorParameter* shownSide = nullptr;
    };

    class Control : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        enum class Kind { knob = 0, toggle = 1, choice = 2, invertedToggle = 3, listen = 4, drawer = 5 };

        Control (KrobPanel& owner, juce::RangedAudioParameter& parameter, const juce::String& id, Kind k,
                 const juce::String& partName, int choice);

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
        bool hitTest (int x, int y) override;

        // Writes a normalised value when it differs from the current one; repaints either way.
        void setNormalised (float v);

        KrobPanel& panel;
        juce::RangedAudioParameter* param;
        juce::String baseId;
        Kind kind;
        juce::String part;
        int choiceIndex;
        bool pressed = false;
        bool dragged = false;
        bool hover = false;
        float dragStartValue = 0.0f;
        // The area it paints, worked out for the bounds it had then: every frame asks for it.
        mutable juce::Rectangle<int> paintedArea, paintedAreaBounds;

    private:
        void resetToDefault();
    };

    KrobPanel (KrobProcessor& processor, std::function<juce::String (const juce::String&)> tooltipFor);
    ~KrobPanel() override;

    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    // One animation step, at each frame of the display the panel is on.
    void onFrame();

    void setDrawerOpen (bool open);
    void showValueEditor (const juce::String& paramId);
    void setMidiState (const juce::String& armedId, std::vector<LearnMapping> mappings);
    Control* findControl (const juce::String& paramId) const;
    void updateVisibility();
    void syncStereoTargets();

    void animate (double dt);
    float needleAngle() const;
    // The armed learn target's ring, pulsing between 0.1 and 0.8 by the clock.
    float learnRingAlpha() const;
    static float smoothToward (float current, float target, double dt, double timeConstant);
    // The strip frame that shows a normalised value (roundToInt: a half goes to the even frame).
    static int knobFrame (float normalised, int frames) { return juce::roundToInt (normalised * (float) (frames - 1)); }

    // Areas asked to be repainted since the last paint, in panel units: the animation repaints
    // only what moved, and the tests and benchmark check that it does.
    juce::RectangleList<int> takeRepaintRequests();

    static const juce::Rectangle<float> logoHotSpot;

    std::function<void (const juce::String&)> onControlMenu;
    std::function<void()> onLogoClick;
    std::function<void()> onDrawerToggled;
    bool editingSide = false;
    bool targetsSynced = false;
    KrobProcessor& processor;
    std::vector<std::unique_ptr<Control>> controls;
    std::unique_ptr<juce::TextEditor> valueEditor;
    juce::String learnArmedId;
    std::vector<LearnMapping> learnMappings;
    std::vector<LampState> lamps;
    float needleDb = 0.0f;
    float lampBrightness = 1.0f;
    double lastTick = 0.0;
    double learnPhase = 0.0; // radians, kept within one turn
    bool drawerOpen = false;

private:
    struct PaintContext;
    struct Drawn; // what the last frame showed, to repaint only what changed

    void drawPart (juce::Graphics& g, const PaintContext& pc, const juce::String& part, int frame, float alpha) const;
    void drawControl (juce::Graphics& g, const PaintContext& pc, const Control& c) const;
    void drawStereoEditLabels (juce::Graphics& g) const;
    void drawNeedle (juce::Graphics& g) const;
    void drawLearnMarks (juce::Graphics& g) const;
    void drawValueBubbles (juce::Graphics& g) const;

    void retarget (bool side);
    void dismissValueEditor (juce::TextEditor* editor);
    void commitValueEditor (juce::TextEditor* editor, juce::RangedAudioParameter* p);

    void requestRepaint (juce::Rectangle<int> area);
    void repaintControl (const Control& c);
    void repaintWhatChanged();
    juce::Rectangle<int> controlArea (const Control& c) const;
    juce::Rectangle<int> needleArea (float angle) const;
    float valueOf (const juce::String& paramId) const;

    std::atomic<float>* bypassRaw = nullptr;
    std::atomic<float>* splitRaw = nullptr;
    std::atomic<float>* stereoEditRaw = nullptr;
    std::atomic<float>* stmodeRaw = nullptr;
    std::unique_ptr<Drawn> drawn;
    juce::RectangleList<int> repaintRequests;
    // Frames come with the window's own display refresh, which also paints what they asked for: no
    // timer of our own waking the message thread a second time per frame. Without a window (the
    // tests' panels) there are none.
    juce::VBlankAttachment displayFrames;

    JUCE_DECLARE_WEAK_REFERENCEABLE (KrobPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KrobPanel)
};
} // namespace solbrak::ui
