// Renders the About card over every update state into PNG files for a person to look at: the
// product's own record and logos, on the glass overlay as the editor shows it, at 1x and 2x,
// under the build's renders/cards folder.
#include "about/KrobAbout.h"
#include "look/Fonts.h"
#include "look/GlassOverlay.h"
#include "look/Palette.h"
#include "online/EditorLink.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
void writePng (const juce::Image& image, const juce::String& name)
{
    krobtest::writePng (image, juce::File (KROB_CARDS_RENDER_DIR), name);
}

// Something panel-like behind the overlay, so the blur and the glass have something to show.
struct Backdrop : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF3A3D44), 0, 0, juce::Colour (0xFF17191D), 0, (float) getHeight(), false));
        g.fillAll();
        for (int i = 0; i < 8; ++i)
        {
            const auto cx = 90.0f + (float) i * 125.0f, cy = (float) getHeight() * 0.45f;
            g.setColour (juce::Colour (0xFF101114));
            g.fillEllipse (cx - 42.0f, cy - 42.0f, 84.0f, 84.0f);
            g.setColour (ivra::palette::amber);
            g.drawEllipse (cx - 46.0f, cy - 46.0f, 92.0f, 92.0f, 3.0f);
        }
    }
};

// The card on the glass overlay at its content size, with the margins the overlay leaves.
struct Stage : juce::Component
{
    explicit Stage (std::unique_ptr<juce::Component> content)
    {
        setSize (1060, 520);
        backdrop.setBounds (getLocalBounds());
        addAndMakeVisible (backdrop);
        overlay = std::make_unique<ivra::GlassOverlay> (backdrop, std::move (content), juce::Point<int> (960, 420), [] {});
        overlay->setBounds (getLocalBounds());
        addAndMakeVisible (*overlay);
    }

    Backdrop backdrop;
    std::unique_ptr<ivra::GlassOverlay> overlay;
};
} // namespace

TEST (RenderAbout, EveryUpdateState)
{
    // The editor installs these when it opens.
    ivra::setAccent (ivra::palette::blue);
    ivra::setGlassOpacity (0.86f);

    const struct
    {
        const char* name;
        ivra::AboutUpdate update;
        bool checking;
        juce::String message; // the answer of a check started from the card, "" for none
    } states[] = {
        { "about_not_checked", { 0, {} }, false, {} },
        { "about_checking", { 0, {} }, true, {} },
        { "about_up_to_date", { 1, {} }, false, {} },
        { "about_update_available", { 2, "1.2.0" }, false, {} },
        { "about_could_not_check", { 3, {} }, false, {} },
        { "about_check_message", { 0, {} }, false, ivra::online::EditorLink::checkFailedText() },
    };

    for (const auto& s : states)
    {
        std::function<void (const juce::String&)> reply;
        auto info = solbrak::ui::aboutInfo();
        info.updateState = [&s] { return s.update; };
        info.checkNow = [&reply] (std::function<void (const juce::String&)> r) { reply = std::move (r); };

        auto card = std::make_unique<ivra::AboutCard> (std::move (info));
        auto* cardView = card.get();
        Stage stage (std::move (card));
        ASSERT_EQ (cardView->getBounds(), juce::Rectangle<int> (50, 50, 960, 420));

        if (s.checking || s.message.isNotEmpty())
        {
            auto* checkKey = dynamic_cast<juce::Button*> (cardView->getChildComponent (0));
            ASSERT_NE (checkKey, nullptr);
            checkKey->triggerClick();
            krobtest::pumpMessages (20);
            ASSERT_TRUE (reply != nullptr);
            if (s.message.isNotEmpty())
                reply (s.message);
        }

        for (const auto scale : { 1.0f, 2.0f })
            writePng (stage.createComponentSnapshot (stage.getLocalBounds(), true, scale), juce::String (s.name) + (scale == 1.0f ? "_1x" : "_2x"));
    }

    // Without the logos: the product name in the wordmark's place, no maker logo.
    auto bare = solbrak::ui::aboutInfo();
    bare.updateState = [] { return ivra::AboutUpdate { 1, {} }; };
    bare.monogram = bare.wordmark = bare.makerLogo = nullptr;
    Stage stage (std::make_unique<ivra::AboutCard> (std::move (bare)));
    for (const auto scale : { 1.0f, 2.0f })
        writePng (stage.createComponentSnapshot (stage.getLocalBounds(), true, scale), juce::String ("about_without_logos") + (scale == 1.0f ? "_1x" : "_2x"));
}
