// Renders the kit into PNG files for a person to look at: the top bar, a popup menu, the keys in
// every state and an overlay, each at 1x and 2x, under the build's renders/look folder.
#include "look/Fonts.h"
#include "look/GlassButton.h"
#include "look/GlassKit.h"
#include "look/GlassOverlay.h"
#include "look/LookAndFeels.h"
#include "look/Palette.h"
#include "look/ToolKey.h"
#include "look/TopBar.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

using namespace ivra;

namespace
{
// Returns the folder named by the build's render-directory macro. It creates the folder first so
// that the first write does not fail on a missing directory.
juce::File renderFolder()
{
    juce::File folder (KROB_RENDER_DIR);
    folder.createDirectory();
    return folder;
}

void writePng (const juce::Image& image, const juce::String& name)
{
    auto file = renderFolder().getChildFile (name + ".png");
    // Deletes any older file first, because FileOutputStream appends to an existing file instead
    // of replacing it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    // An ASSERT inside this void helper returns only from the helper, so a failed write loses this
    // image but the caller goes on.
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

// Snapshots at 1x and 2x; returns the 2x one.
void renderBoth (juce::Component& c, const juce::String& name)
{
    for (const auto scale : { 1.0f, 2.0f })
    {
        // Takes a snapshot clipped to the component, at the given pixel scale. The width check
        // confirms that the scale took effect: a 1000-wide component gives 1000 pixels at 1x and
        // 2000 at 2x.
        const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, scale);
        ASSERT_EQ (image.getWidth(), juce::roundToInt ((float) c.getWidth() * scale));
        // The _1x and _2x suffixes keep both images of one component side by side in the folder.
        writePng (image, name + (scale == 1.0f ? "_1x" : "_2x"));
    }
}

// A stand-in for the editor's panel behind overlays and menus: a few shapes, text and colour, so
// the blur and the glass have something to show.
struct FakePanel : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        // A vertical gradient from a lighter top to a darker bottom gives the blur an uneven
        // background to show.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF3A3D44), 0, 0, juce::Colour (0xFF17191D), 0, (float) getHeight(), false));
        g.fillAll();
        for (int i = 0; i < 8; ++i)
        {
            // Draws eight dials 120 apart, starting at x 70 and centred at 45% of the height. The
            // last centre is at 70 + 7 × 120 = 910.
            const auto cx = 70.0f + (float) i * 120.0f, cy = (float) getHeight() * 0.45f;
            g.setColour (juce::Colour (0xFF101114));
            g.fillEllipse (cx - 40.0f, cy - 40.0f, 80.0f, 80.0f);
            g.setColour (palette::amber);
            g.drawEllipse (cx - 44.0f, cy - 44.0f, 88.0f, 88.0f, 3.0f);
            g.setColour (palette::paper);
            g.fillRect (cx - 2.0f, cy - 38.0f, 4.0f, 22.0f);
            g.setFont (getFont (FontFace::condensedBold, 14.0f, 0.1f));
            // Builds a fresh eight-label array on each pass and picks the label for dial i.
            g.drawText ((juce::StringArray { "SMASH", "GRIT", "TONE", "FLOOR", "RANGE", "BLOOM", "CORE", "MIX" })[i],
                        juce::Rectangle<float> (cx - 50.0f, cy + 50.0f, 100.0f, 20.0f), juce::Justification::centred);
        }
        g.setColour (palette::amber.withAlpha (0.8f));
        // A six-unit amber strip, 60 units above the bottom edge, spanning the full width.
        g.fillRect (0.0f, (float) getHeight() - 60.0f, (float) getWidth(), 6.0f);
    }
};

// Content of the overlay card in the render: a title, a line of text, a field and keys.
struct CardContent : juce::Component
{
    CardContent()
    {
        for (auto* key : { &cancel, &open })
            addAndMakeVisible (*key);
        // Styles the field with its placeholder text before it joins the card.
        styleGlassField (search, "Search presets", false);
        addAndMakeVisible (search);
    }
    void paint (juce::Graphics& g) override
    {
        drawTextAt (g, "QUICK START", 32.0f, 24.0f, 30.0f, TextAnchor::left, getFont (FontFace::condensedBlack, 24.0f, 0.06f), palette::paperTinted);
        drawTextAt (g, "Pick a starting point; every knob stays yours.", 32.0f, 58.0f, 20.0f, TextAnchor::left,
                    getFont (FontFace::regular, 13.0f, 0.0f), palette::silverTinted);
        // Glass is painted under the field's bounds here. The field is a child, so it draws on top
        // of this panel.
        drawGlassPanel (g, search.getBounds().toFloat());
        drawGlassPanel (g, { 32.0f, 140.0f, (float) getWidth() - 64.0f, 110.0f });
        drawTextAt (g, juce::String (juce::CharPointer_UTF8 ("Room Crush \xc2\xb7 Drums")), 48.0f, 156.0f, 22.0f, TextAnchor::left, getFont (FontFace::condensedSemiBold, 15.0f, 0.02f),
                    palette::paperTinted);
    }
    void resized() override
    {
        search.setBounds (32, 90, getWidth() - 64, 34);
        open.setBounds (getWidth() - 32 - 110, getHeight() - 56, 110, 32);
        // Keys are laid out from the right edge inward: OPEN sits 32 in from the right, CANCEL 10
        // to its left, both 110 wide and 56 above the bottom. For a 600-wide card, OPEN starts at
        // 458 and CANCEL at 338.
        cancel.setBounds (open.getX() - 10 - 110, getHeight() - 56, 110, 32);
    }
    // The two keys differ only in the second constructor argument, so the render shows one of
    // each. As members, they live exactly as long as the card.
    GlassButton cancel { "CANCEL", false }, open { "OPEN", true };
    juce::TextEditor search;
};
} // namespace

// Stacks three bars on a black sheet. The first is a fresh bar at the origin. The second has a
// long name, a badge, slot 1, undo only and the copy flash, and sits at y 45. The third has a name
// that starts with a symbol and sits at y 90.
TEST (Render, TopBarStates)
{
    struct Sheet : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    } sheet;
    sheet.setSize (1000, 130);
    TopBar first ("KROB"), second ("KROB");
    second.setPreset ("Parallel Crush With A Rather Long Name For The Plate", "USER");
    second.setBadge ("UPDATE");
    second.setSlot (1, juce::String (juce::CharPointer_UTF8 ("B \xe2\x86\x92 A")));
    second.setUndoRedoEnabled (true, false);
    // The snapshot is taken before any messages are pumped, so the render shows the flash label.
    second.showCopied();
    TopBar narrow ("KROB");
    narrow.setPreset (juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x85 Snare Room \xe2\x86\x92 Tape")), "FACTORY");
    sheet.addAndMakeVisible (first);
    sheet.addAndMakeVisible (second);
    second.setTopLeftPosition (0, 45);
    sheet.addAndMakeVisible (narrow);
    // setBounds here keeps the same 1000 by 40 size that the other bars start with.
    narrow.setBounds (0, 90, 1000, 40);
    renderBoth (sheet, "topbar");
}

// Draws a grid of glass keys, three rows by six states, above a strip of real ToolKeys in the
// states that the top bar uses.
TEST (Render, KeysInEveryState)
{
    struct Sheet : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (palette::navyTinted);
            drawGlassPanel (g, getLocalBounds().toFloat().reduced (8.0f));
            const char* titles[] = { "plain", "hover", "active", "active+hover", "pressed", "disabled" };
            for (int i = 0; i < 6; ++i)
                drawTextAt (g, titles[i], 24.0f + (float) i * 120.0f + 50.0f, 18.0f, 14.0f, TextAnchor::centre,
                            getFont (FontFace::condensedSemiBold, 10.0f, 0.1f), palette::mistTinted);
            const char* rows[] = { "glass", "primary amber", "primary blue" };
            for (int i = 0; i < 3; ++i)
                drawTextAt (g, rows[i], 740.0f, 40.0f + (float) i * 44.0f, 30.0f, TextAnchor::left,
                            getFont (FontFace::condensedSemiBold, 11.0f, 0.1f), palette::mistTinted);
            for (int row = 0; row < 3; ++row)
            {
                // Each row sets the accent it needs and restores it afterwards, because
                // drawGlassKey reads the global accent and later tests assert its value.
                const auto saved = getAccent();
                setAccent (row == 2 ? palette::blue : palette::amber);
                for (int i = 0; i < 6; ++i)
                {
                    // Flags per column: 0 plain, 1 highlighted, 2 active, 3 active and
                    // highlighted, 4 highlighted and down, 5 disabled. These match the titles
                    // array above.
                    const bool highlighted = i == 1 || i == 3 || i == 4, down = i == 4, enabled = i != 5, active = i == 2 || i == 3;
                    // The flag after enabled is set only on rows 1 and 2, and the active flag only
                    // ever on row 0.
                    drawGlassKey (g, { 24.0f + (float) i * 120.0f, 40.0f + (float) row * 44.0f, 100.0f, 30.0f },
                                  row == 0 ? "BROWSE" : "OPEN", highlighted, down, enabled, row > 0, row == 0 && active, 14.0f);
                }
                setAccent (saved);
            }
        }
    } sheet;
    sheet.setSize (860, 260);

    // Tool keys on a strip of the top bar's colour: glyphs, labels, lit slot, hover, disabled.
    juce::Component strip;
    // The strip at y 180, 60 tall, fits inside the 260-tall sheet.
    strip.setBounds (24, 180, 812, 60);
    sheet.addAndMakeVisible (strip);
    // Owns the keys, while the strip only holds pointers to them as children.
    std::vector<std::unique_ptr<parts::ToolKey>> keys;
    struct KeySetup
    {
        const char* name;
        const char* glyph;
        float glyphSize;
        bool slot, toggled, enabled;
        juce::Button::ButtonState state;
        int width;
    };
    // Each entry has the same width as the matching top-bar key, so the strip matches the bar's
    // spacing.
    const KeySetup setups[] = {
        { "prev", "\xe2\x80\xb9", 17, false, false, true, juce::Button::buttonNormal, 22 },
        { "next", "\xe2\x80\xba", 17, false, false, true, juce::Button::buttonOver, 22 },
        { "default", "\xe2\x9f\xb2", 14, false, false, true, juce::Button::buttonNormal, 24 },
        { "SAVE", nullptr, 0, false, false, true, juce::Button::buttonNormal, 40 },
        { "SAVE AS", nullptr, 0, false, false, true, juce::Button::buttonOver, 54 },
        { "undo", "\xe2\x86\xb6", 15, false, false, true, juce::Button::buttonDown, 28 },
        { "redo", "\xe2\x86\xb7", 15, false, false, false, juce::Button::buttonNormal, 28 },
        { "A", nullptr, 0, true, true, true, juce::Button::buttonOver, 24 },
        { "B", nullptr, 0, true, false, true, juce::Button::buttonNormal, 24 },
        { "A \xe2\x86\x92 B", nullptr, 0, false, false, true, juce::Button::buttonNormal, 52 },
        { "menu", "\xe2\x98\xb0", 15, false, false, true, juce::Button::buttonOver, 29 },
        { "COPIED", nullptr, 0, false, false, false, juce::Button::buttonNormal, 52 },
    };
    // Keys run left to right from x 10 with a gap of 14: prev at 10, next at 46, default at 82.
    int x = 10;
    for (const auto& setup : setups)
    {
        auto key = std::make_unique<parts::ToolKey> (juce::String (juce::CharPointer_UTF8 (setup.name)), setup.slot);
        key->glyph = setup.glyph;
        // Keys without a glyph keep the glyphSize they were built with.
        if (setup.glyph != nullptr)
            key->glyphSize = setup.glyphSize;
        // dontSendNotification sets the toggle without running any click callback.
        key->setToggleState (setup.toggled, juce::dontSendNotification);
        key->setEnabled (setup.enabled);
        key->setBounds (x, 18, setup.width, 23);
        x += setup.width + 14;
        strip.addAndMakeVisible (*key);
        // After joining the hierarchy, which resets a button's state from the real mouse.
        key->setState (setup.state);
        keys.push_back (std::move (key));
    }
    struct StripBackground : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.setGradientFill (juce::ColourGradient (palette::navyTinted, 0, 0, palette::navyDeepTinted, 0, (float) getHeight(), false));
            g.fillAll();
        }
    } stripBackground;
    // Inserting at index 0 makes it the strip's first child, so it paints beneath the keys added
    // before it.
    strip.addAndMakeVisible (stripBackground, 0);
    stripBackground.setBounds (strip.getLocalBounds());

    renderBoth (sheet, "keys");
}

TEST (Render, PopupMenu)
{
    // Declared first so that it outlives the menu and its window, which draw with it.
    MenuLook look;
    juce::Component window;
    window.setSize (420, 360);
    // A real, active desktop window is needed, because showMenuAsync opens the menu as a top-level
    // component of its own.
    ASSERT_TRUE (krobtest::openActiveWindow (window));

    juce::PopupMenu sizes;
    for (auto* size : { "75%", "100%", "125%", "150%", "200%" })
        sizes.addItem (size, true, juce::String (size) == "100%", [] {});

    juce::PopupMenu menu;
    menu.setLookAndFeel (&look);
    menu.addSectionHeader ("Presets");
    menu.addItem ("Browse presets", [] {});
    menu.addItem ("Save preset as", [] {});
    juce::PopupMenu::Item disabled ("Delete user preset");
    disabled.setEnabled (false);
    menu.addItem (disabled);
    menu.addSeparator();
    menu.addSectionHeader ("View");
    menu.addSubMenu ("Window size", sizes);
    juce::PopupMenu::Item tooltips ("Tooltips");
    // The shortcut text is drawn at the right side of the item, which is how ON and OFF are shown.
    tooltips.shortcutKeyDescription = "ON";
    tooltips.setAction ([] {});
    menu.addItem (tooltips);
    juce::PopupMenu::Item learn ("MIDI learn");
    learn.shortcutKeyDescription = "OFF";
    learn.setAction ([] {});
    menu.addItem (learn);
    menu.addItem ("Quick start at startup", true, true, [] {});
    menu.addSeparator();
    menu.addItem ("About KROB", [] {});

    // Counts desktop components before opening, so that the menu window can be told apart from the
    // existing ones.
    const auto before = juce::Desktop::getInstance().getNumComponents();
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&window).withMinimumWidth (220));
    // The menu opens asynchronously. Messages are pumped for 200 ms before checking that exactly
    // one new desktop component appeared.
    krobtest::pumpMessages (200);
    ASSERT_EQ (juce::Desktop::getInstance().getNumComponents(), before + 1);
    // The newest desktop component is taken to be the menu, and the next check makes sure it is
    // not the test window.
    auto* menuWindow = juce::Desktop::getInstance().getComponent (juce::Desktop::getInstance().getNumComponents() - 1);
    ASSERT_NE (menuWindow, &window);
    renderBoth (*menuWindow, "menu");
    // Closes the menu and pumps messages so that it is torn down before the window and the look go
    // out of scope.
    juce::PopupMenu::dismissAllActiveMenus();
    krobtest::pumpMessages (50);
}

// Renders a bar and a panel under a full-size glass overlay that holds a CardContent card, at a
// raised glass opacity.
TEST (Render, OverlayOverAPanel)
{
    juce::Component editor;
    editor.setSize (1000, 462);
    TopBar bar ("KROB");
    FakePanel panel;
    editor.addAndMakeVisible (bar);
    editor.addAndMakeVisible (panel);
    panel.setBounds (0, 40, 1000, 422);

    const auto savedOpacity = glassOpacity();
    // The opacity is global, so it is raised only for this render and restored at the end.
    setGlassOpacity (0.86f);
    // Gives the overlay the editor, ownership of a new CardContent, a 600 by 320 size and an empty
    // callback.
    GlassOverlay overlay (editor, std::make_unique<CardContent>(), { 600, 320 }, [] {});
    editor.addAndMakeVisible (overlay);
    // Covering the whole editor puts the overlay over both the bar and the panel.
    overlay.setBounds (editor.getLocalBounds());
    renderBoth (editor, "overlay");
    setGlassOpacity (savedOpacity);
}
