#pragma once

#include "look/ToolKey.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace ivra
{
// The 40-unit strip across the top of the editor: marks, preset stepping around the name plate,
// default, save, save-as, undo, redo, the A/B slots, copy and menu. It holds none of the
// plug-in's state: its owner sets what it shows and fills the hooks to learn of every click.
class TopBar : public juce::Component, public juce::TooltipClient
{
public:
    explicit TopBar (const juce::String& productName);
    ~TopBar() override;

    std::function<void()> onPrev, onNext, onDefault, onSave, onSaveAs, onUndo, onRedo, onCopy, onMenu, onPresetClick, onBadgeClick;
    // 0 for slot A, 1 for slot B.
    std::function<void (int)> onSlot;

    void setPreset (const juce::String& name, const juce::String& bank);
    void setSlot (int slot, const juce::String& copyKeyLabel);
    // Empty for no badge.
    void setBadge (const juce::String& text);
    void setUndoRedoEnabled (bool canUndo, bool canRedo);
    // Either may be null: the bar then draws its own mark or the product name.
    void setLogos (std::unique_ptr<juce::Drawable> newMonogram, std::unique_ptr<juce::Drawable> newWordmark);
    // Flashes "COPIED" on the copy key for 900 ms; the owner calls it after a copy.
    void showCopied();

    juce::Component& menuKey() noexcept { return mainMenuKey; }

    const juce::String& getPresetName() const noexcept { return presetName; }
    const juce::String& getBankTag() const noexcept { return bankTag; }
    const juce::String& getBadge() const noexcept { return badge; }
    int getActiveSlot() const noexcept { return activeSlot; }

    static juce::Rectangle<float> presetNameArea() noexcept { return { 141.9f, 6.5f, 276.0f, 26.0f }; }
    juce::Rectangle<float> badgeBounds() const;

    // The cached background and the physical scale it was drawn for.
    const juce::Image& getCachedBackground() const noexcept { return background; }
    float getCachedBackgroundScale() const noexcept { return backgroundScale; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    juce::String getTooltip() override;

    static juce::String makeTip (const juce::String& title, const juce::String& text);

private:
    void addKey (parts::ToolKey& key, const juce::String& title, const juce::String& text);
    void updateHover (juce::Point<float> position);
    void rebuildBackgroundIfNeeded (float scale);

    juce::String productName;
    juce::String presetName { "Default" };
    juce::String bankTag { "FACTORY" };
    juce::String badge;
    juce::String copyLabel;
    int activeSlot = 0;
    bool hoverName = false;
    std::unique_ptr<juce::Drawable> monogram, wordmark;
    juce::Image background;
    float backgroundScale = 0.0f;

    parts::ToolKey prevKey { "prev", false };
    parts::ToolKey nextKey { "next", false };
    parts::ToolKey defaultKey { "default", false };
    parts::ToolKey saveKey { "SAVE", false };
    parts::ToolKey saveAsKey { "SAVE AS", false };
    parts::ToolKey undoKey { "undo", false };
    parts::ToolKey redoKey { "redo", false };
    parts::ToolKey slotAKey { "A", true };
    parts::ToolKey slotBKey { "B", true };
    parts::ToolKey copyKey { "A > B", false };
    parts::ToolKey mainMenuKey { "menu", false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBar)
};

// Lightens and darkens the first rows of the bar's background into a soft sheen: two light
// bands toward the right, darker on the left. rowCount is limited to the image; negative means
// every row.
void applyBarSheen (juce::Image& image, int rowCount);

// The bar's own mark when the owner sets no monogram: two closed polygons in a 256 x 256 square.
juce::Path makeFallbackMonogram();
} // namespace ivra
