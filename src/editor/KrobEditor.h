#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/KrobPanel.h"
#include "look/LookAndFeels.h"
#include "look/TopBar.h"
#include "processor/KrobProcessor.h"

#include <memory>

// The plug-in's window: the top bar over the main panel, scaled as one view between 0.75x and 2x.
// It wires both to the state platform, keeps the window's size rules and owns the tooltip window.
// Message thread only.
class KrobEditor : public juce::AudioProcessorEditor,
                   private juce::ChangeListener,
                   private juce::Timer
{
public:
    explicit KrobEditor (KrobProcessor& processor);
    ~KrobEditor() override;

    // Sets the scale and the window size; the scale is not stored for the host.
    void applyUiScale (float scale, bool clampToScreen);
    // A size the user chose: applied without the screen fit and stored in the host state.
    void setUiScale (float scale);
    float getUiScale() const noexcept { return uiScale; }

    void updateLayout();
    void refreshTopBar();
    void syncMidiLearn();
    void setTooltipsEnabled (bool enabled);
    bool hasTooltipWindow() const noexcept { return tooltipWindow != nullptr; }
    void showMessage (const juce::String& text);

    // The tooltip setting (default on) and the preset list's keep-open setting (default off);
    // each writer saves the settings file at once.
    static bool getTooltipsOn();
    void setTooltipsOn (bool on);
    static bool getPresetKeepOpen();
    void setPresetKeepOpen (bool on);

    ivra::TopBar& getTopBar() noexcept { return topBar; }
    solbrak::ui::KrobPanel& getPanel() noexcept { return panel; }
    bool isDrawerOpen() const noexcept { return panel.drawerOpen; }

    // The editor's only direct child: carries the scale transform.
    class View : public juce::Component
    {
    public:
        View();
        void paint (juce::Graphics& g) override;
    };

    const View& getView() const noexcept { return view; }

    // The editor is opaque; its own area outside the view only shows between a host's resize and
    // the next layout.
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    // The host's scale: the panel's images for the new pixel scale are made ready before they
    // are drawn.
    void setScaleFactor (float newScale) override;

private:
    void parentHierarchyChanged() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override;
    void applyHostPeerScale();
    void copySlot();
    void prepareImages();

    KrobProcessor& processor;
    ivra::MenuLook menuLook;
    ivra::TooltipLook tooltipLook;
    View view;
    ivra::TopBar topBar;
    solbrak::ui::KrobPanel panel;
    juce::Viewport viewport;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    // Message boxes still open; they wear menuLook, so they go with the editor.
    juce::Array<juce::Component::SafePointer<juce::AlertWindow>> messageBoxes;
    float uiScale = 1.0f;
    bool inSizeChange = false;
    bool attached = false;
    int ticks = 0;
    // This editor has made sure the panel's images are decoded, for 1x and for 2x.
    bool imagesReady[2] {};

    JUCE_DECLARE_WEAK_REFERENCEABLE (KrobEditor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KrobEditor)
};
