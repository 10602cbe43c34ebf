#pragma once

#include "look/GlassButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace solbrak::ui
{
// The content of the quick-start overlay: suggested factory presets as tiles in a 3 x 2 grid,
// START, BROWSE ALL and "Show at start-up". It holds no pointer to the processor or the editor;
// everything it reads or triggers goes through its callbacks. 1100 x 470. Message thread only.
class QuickStartPanel : public juce::Component
{
public:
    struct Tile
    {
        juce::String title;
        juce::String description;
        juce::String summary;
        juce::String presetName;
    };

    // An empty member is skipped where it would be called.
    struct Callbacks
    {
        std::function<void (const juce::String&)> onLoad; // a tile is started, with its preset name
        std::function<void()> onBrowseAll;
        std::function<void()> onStart; // after every start, loaded or not
        std::function<bool()> getShowAtStartup; // read once, at construction
        // False when the choice could not be kept: the tick then goes back to what it was.
        std::function<bool (bool)> setShowAtStartup;
    };

    // The check box's look: our own tick box, and its label in the panel's face.
    class Check : public juce::LookAndFeel_V4
    {
    public:
        void drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h, bool ticked,
                          bool enabled, bool highlighted, bool down) override;
        void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down) override;
    };

    static constexpr int width = 1100;
    static constexpr int height = 470;

    QuickStartPanel (std::vector<Tile> tilesToShow, int selectedIndex, Callbacks callbacksToUse, std::unique_ptr<juce::Drawable> logoToDraw);
    ~QuickStartPanel() override;

    // Starts the selected tile.
    void activate();
    // The tile under the point, or -1; the gaps between tiles belong to none.
    int tileAt (juce::Point<int> point) const;
    static juce::Rectangle<int> tileBounds (int index);

    int getSelected() const noexcept { return selected; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

private:
    void select (int index);

    std::vector<Tile> tiles;
    int selected;
    Callbacks callbacks;
    std::unique_ptr<juce::Drawable> logo;
    ivra::GlassButton browseAllKey { "BROWSE ALL", false };
    ivra::GlassButton startKey { "START", true };
    juce::ToggleButton showAtStartup { "Show at start-up" };
    Check checkLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuickStartPanel)
};
} // namespace solbrak::ui
