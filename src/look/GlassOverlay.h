#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace ivra
{
// Shows a panel on a rounded glass card over a dimmed, blurred picture of what lay behind it.
// Every request to close (Escape, a click outside the card, the close key) goes to onClose; the
// overlay never removes itself.
class GlassOverlay : public juce::Component
{
public:
    class CloseButton : public juce::Button
    {
    public:
        CloseButton();

    protected:
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    };

    // The backdrop is taken from source now, once; later changes behind the overlay do not show.
    GlassOverlay (juce::Component& source, std::unique_ptr<juce::Component> contentToShow, juce::Point<int> cardSize,
                  std::function<void()> closeFunction);
    ~GlassOverlay() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    // What paint shows, drawn anew: the dim, the card's shadow, the backdrop through the card,
    // its tint, sheen and outline.
    void paintCard (juce::Graphics& g);
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    const juce::Image& getBackdrop() const noexcept { return backdrop; }
    juce::Component* getContent() const noexcept { return content.get(); }
    juce::Rectangle<int> getContentBounds() const noexcept { return contentBounds; }
    CloseButton& getCloseButton() noexcept { return closeButton; }

private:
    juce::Image backdrop;
    std::unique_ptr<juce::Component> content;
    juce::Point<int> contentSize;
    juce::Rectangle<int> contentBounds;
    // What the overlay draws, for the pixels it was last drawn on, and the card's shadow, blurred
    // once for the card's place: drawing them anew at every paint of the content in front of the
    // card took several frames.
    juce::Image picture;
    float pictureScale = 0.0f, pictureOpacity = 0.0f;
    juce::Rectangle<int> pictureFor;
    juce::Image cardShadow;
    juce::Rectangle<int> cardShadowFor;
    juce::Point<int> cardShadowAt;
    CloseButton closeButton;

public:
    std::function<void()> onClose;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlassOverlay)
};

// The blurred quarter-size copy of a snapshot; null for a null image.
juce::Image makeBackdrop (const juce::Image& snapshot);

// An ARGB image of exactly width x height: halved by 2x2 averages while it is at least twice
// the target, then resampled the rest of the way if needed.
juce::Image downscaleImage (const juce::Image& image, int width, int height);

// One horizontal and one vertical box pass of radius 4, in place.
void blurImage (juce::Image& image);

// One line of 4-byte pixels, blurred in place; buffer holds blurBufferSize of the line's length.
size_t blurBufferSize (int lineLength);
void boxBlurRow (juce::Image::BitmapData& pixels, int row, int* buffer);
void boxBlurColumn (juce::Image::BitmapData& pixels, int column, int* buffer);
} // namespace ivra
