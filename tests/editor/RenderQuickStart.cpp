// Renders the quick-start panel into PNG files for a person to look at: the factory's own tiles
// with their summaries, a tile selected by hovering and a key under the pointer, on the glass
// overlay over the real top bar and panel, at 1x and 2x, under the build's renders/cards folder.
#include "about/KrobAbout.h"
#include "browser/PresetCatalogue.h"
#include "editor/PanelTestSupport.h"
#include "editor/QuickStartPanel.h"
#include "look/GlassOverlay.h"
#include "look/LookTestSupport.h"
#include "look/Palette.h"
#include "look/TopBar.h"
#include "presets/FactoryPresets.h"
#include "support/RenderSupport.h"

#include <gtest/gtest.h>

namespace
{
void writePng (const juce::Image& image, const juce::String& name)
{
    krobtest::writePng (image, juce::File (KROB_CARDS_RENDER_DIR), name);
}

// The tiles as the editor makes them: the factory's quick-start list, each with the summary of
// its catalogue entry.
std::vector<solbrak::ui::QuickStartPanel::Tile> factoryTiles (KrobProcessor& processor)
{
    const auto catalogue = solbrak::ui::presetCatalogue (processor.getParameterTree());
    std::vector<solbrak::ui::QuickStartPanel::Tile> tiles;
    for (const auto& entry : solbrak::quickStartTiles())
    {
        juce::String summary;
        for (const auto& preset : catalogue)
            if (! preset.user && preset.name == entry.presetName)
                summary = solbrak::ui::presetSummary (preset);
        tiles.push_back ({ entry.title, entry.description, summary, entry.presetName });
    }
    return tiles;
}

// What lies behind the overlay in the editor: the top bar over the main panel, 1000 x 360.
struct EditorView : juce::Component
{
    explicit EditorView (krobtest::PanelFixture& fixture) : panel (*fixture.panel)
    {
        bar.setLogos (solbrak::ui::loadEmbeddedDrawable ("monogram-cream.svg"), solbrak::ui::loadEmbeddedDrawable ("wordmark-cream.svg"));
        bar.setPreset ("Init", "FACTORY");
        addAndMakeVisible (bar);
        addAndMakeVisible (panel);
        setSize (1000, 360);
    }
    ~EditorView() override { removeChildComponent (&panel); }

    void resized() override
    {
        bar.setBounds (0, 0, 1000, 40);
        panel.setBounds (0, 40, 1000, 320);
    }

    ivra::TopBar bar { "KROB" };
    juce::Component& panel;
};
} // namespace

TEST (RenderQuickStart, SelectedTileAndHover)
{
    ivra::setAccent (ivra::palette::blue);
    ivra::setGlassOpacity (0.86f);

    krobtest::PanelFixture fixture;
    fixture.settle();
    EditorView view (fixture);

    const struct
    {
        const char* name;
        bool showAtStartup;
        const char* hoveredKey; // null: none
    } variants[] = { { "quickstart_hover_tile", true, nullptr }, { "quickstart_hover_browse", false, "BROWSE ALL" } };

    for (const auto& v : variants)
    {
        solbrak::ui::QuickStartPanel::Callbacks callbacks;
        callbacks.getShowAtStartup = [&v] { return v.showAtStartup; };
        auto content = std::make_unique<solbrak::ui::QuickStartPanel> (factoryTiles (fixture.processor), 0, std::move (callbacks),
                                                                       solbrak::ui::loadEmbeddedDrawable ("wordmark-cream.svg"));
        auto* panel = content.get();

        // The pointer rests on the second tile of the lower row.
        panel->mouseMove (looktest::mouseAt (*panel, { 560.0f, 320.0f }, {}));
        ASSERT_EQ (panel->getSelected(), 4);
        if (v.hoveredKey != nullptr)
            for (auto* c : panel->getChildren())
                if (auto* b = dynamic_cast<juce::Button*> (c); b != nullptr && b->getButtonText() == v.hoveredKey)
                    b->setState (juce::Button::buttonOver);

        // On its own at its content size, with the margins of the glass card around it.
        {
            // The editor's view behind, stretched to the stage as the overlay's own backdrop is.
            struct Stage : juce::Component
            {
                void paint (juce::Graphics& g) override { g.drawImage (behind, getLocalBounds().toFloat()); }
                juce::Image behind;
            } stage;
            stage.behind = view.createComponentSnapshot (view.getLocalBounds(), true, 2.0f);
            stage.setSize (1200, 570);
            auto overlay = std::make_unique<ivra::GlassOverlay> (view, std::move (content), juce::Point<int> (1100, 470), [] {});
            overlay->setBounds (stage.getLocalBounds());
            stage.addAndMakeVisible (*overlay);
            ASSERT_EQ (panel->getBounds(), juce::Rectangle<int> (50, 50, 1100, 470));
            for (const auto scale : { 1.0f, 2.0f })
                writePng (stage.createComponentSnapshot (stage.getLocalBounds(), true, scale),
                          juce::String (v.name) + (scale == 1.0f ? "_1x" : "_2x"));

            // As the editor shows it with the drawer closed: the overlay covers the view and
            // scales its content by min(976 / 1100, 348 / 470, 0.8228571).
            if (v.hoveredKey == nullptr)
            {
                const auto f = juce::jmin (976.0f / 1100.0f, 348.0f / 470.0f, 0.8228571f);
                auto inEditor = std::make_unique<ivra::GlassOverlay> (view, std::make_unique<solbrak::ui::QuickStartPanel> (
                                                                                    factoryTiles (fixture.processor), 4,
                                                                                    solbrak::ui::QuickStartPanel::Callbacks {},
                                                                                    solbrak::ui::loadEmbeddedDrawable ("wordmark-cream.svg")),
                                                                      juce::Point<int> (1100, 470), [] {});
                view.addAndMakeVisible (*inEditor);
                inEditor->setBounds (0, 0, juce::roundToInt (1000.0f / f), juce::roundToInt (360.0f / f));
                inEditor->setTransform (juce::AffineTransform::scale (f));
                for (const auto scale : { 1.0f, 2.0f })
                    writePng (view.createComponentSnapshot (view.getLocalBounds(), true, scale),
                              juce::String ("quickstart_in_editor") + (scale == 1.0f ? "_1x" : "_2x"));
                view.removeChildComponent (inEditor.get());
            }
        }
    }
}
