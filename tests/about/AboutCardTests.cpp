// The About card on its own: its rows over every update state, the check started from the card,
// its keys, their places and their paint, and where the logos or their fallbacks are drawn.
#include "about/AboutCard.h"
#include "about/AboutTestSupport.h"
#include "look/Fonts.h"
#include "look/GlassKit.h"
#include "look/GlyphCoverage.h"
#include "look/LookTestSupport.h"
#include "look/Palette.h"
#include "look/SymbolFace.h"
#include "online/EditorLink.h"
#include "online/OpenExternally.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace abouttest;
using ivra::AboutCard;

namespace
{
void click (juce::Button& button)
{
    button.triggerClick();
    krobtest::pumpMessages (20);
}

const juce::String dot = juce::String::fromUTF8 ("\xc2\xb7");

// The checker's answers, as the editor hands them to the card.
const juce::String upToDateText = ivra::online::EditorLink::upToDateText();
const juce::String failedText = ivra::online::EditorLink::checkFailedText();
} // namespace

TEST (AboutRows, VersionRowWithAndWithoutBuild)
{
    const struct
    {
        int build;
        const char* expected; // with "*" where the middle dot stands
    } cases[] = {
        { 34, "1.1.4 (build 34) * 64-bit" },
        { 1, "1.1.4 (build 1) * 64-bit" },
        { 0, "1.1.4 * 64-bit" },
        { -5, "1.1.4 * 64-bit" },
    };
    for (const auto& c : cases)
    {
        CardScript script;
        AboutCard card (script.info (true, c.build));
        ASSERT_EQ (card.getRows().size(), 2u);
        EXPECT_EQ (card.getRows()[0].label, "Version");
        EXPECT_EQ (card.getRows()[0].value, juce::String (c.expected).replace ("*", dot)) << c.build;
        EXPECT_FALSE (card.getRows()[0].highlight);
    }
}

// The Updates row for each state the card can be in. "message" is the answer of a check the
// card started; it shows only while the checker still says "not checked".
TEST (AboutRows, UpdatesRowForEveryState)
{
    const struct
    {
        int state;
        const char* latest;
        bool checked; // a check started from the card answered with message
        juce::String message;
        juce::String expected;
        bool highlight;
    } cases[] = {
        { 0, "", false, {}, "Not checked", false },
        { 1, "", false, {}, "Up to date", false },
        { 2, "1.2.0", false, {}, "Version 1.2.0 available", true },
        { 3, "", false, {}, "Could not check", false },
        { 7, "", false, {}, "Not checked", false },
        { -1, "", false, {}, "Not checked", false },
        { 0, "", true, failedText, failedText, false },
        { 0, "", true, "", "Not checked", false },
        { 1, "", true, failedText, "Up to date", false },
        { 2, "1.2.0", true, "Version 1.2.0 is available.", "Version 1.2.0 available", true },
        { 3, "", true, failedText, "Could not check", false },
    };
    for (const auto& c : cases)
    {
        CardScript script;
        script.state = { c.state, c.latest };
        AboutCard card (script.info());
        if (c.checked)
        {
            click (checkKey (card));
            ASSERT_EQ (script.replies.size(), 1u);
            script.replies[0] (c.message);
        }
        ASSERT_EQ (card.getRows().size(), 2u);
        EXPECT_EQ (card.getRows()[1].label, "Updates");
        EXPECT_EQ (updatesRow (card), c.expected) << "state " << c.state;
        EXPECT_EQ (card.getRows()[1].highlight, c.highlight) << "state " << c.state;
        EXPECT_TRUE (checkKey (card).isEnabled());
    }
}

TEST (AboutRows, RefreshReadsTheStateAgain)
{
    CardScript script;
    AboutCard card (script.info());
    EXPECT_EQ (script.stateReads, 1);
    EXPECT_EQ (updatesRow (card), "Not checked");

    script.state = { 2, "1.3.0" };
    EXPECT_EQ (updatesRow (card), "Not checked"); // the card reads the state only when told to
    card.refreshRows();
    EXPECT_EQ (script.stateReads, 2);
    EXPECT_EQ (updatesRow (card), "Version 1.3.0 available");

    ivra::AboutInfo noState = script.info();
    noState.updateState = nullptr;
    AboutCard blind (std::move (noState));
    EXPECT_EQ (updatesRow (blind), "Not checked");
}

TEST (AboutCheck, ClickShowsCheckingAndDisablesTheKeyUntilTheReply)
{
    CardScript script;
    AboutCard card (script.info());

    click (checkKey (card));
    ASSERT_EQ (script.replies.size(), 1u);
    EXPECT_EQ (updatesRow (card), "Checking...");
    EXPECT_FALSE (checkKey (card).isEnabled());

    // A second click meanwhile starts nothing: neither through the disabled key nor when the
    // key's action runs anyway.
    click (checkKey (card));
    checkKey (card).onClick();
    EXPECT_EQ (script.replies.size(), 1u);
    EXPECT_EQ (updatesRow (card), "Checking...");

    // The editor refreshes the card when the checker reports; the check is still running.
    script.state = { 1, {} };
    card.refreshRows();
    EXPECT_EQ (updatesRow (card), "Checking...");
    EXPECT_FALSE (checkKey (card).isEnabled());

    script.replies[0] (upToDateText);
    EXPECT_EQ (updatesRow (card), "Up to date");
    EXPECT_TRUE (checkKey (card).isEnabled());

    // The next check starts afresh and forgets the last answer.
    script.state = {};
    click (checkKey (card));
    ASSERT_EQ (script.replies.size(), 2u);
    EXPECT_EQ (updatesRow (card), "Checking...");
    script.replies[1] (failedText);
    EXPECT_EQ (updatesRow (card), failedText);
}

TEST (AboutCheck, WithoutACheckFunctionTheKeyDoesNothing)
{
    CardScript script;
    AboutCard card (script.info (false));
    click (checkKey (card));
    checkKey (card).onClick();
    EXPECT_EQ (updatesRow (card), "Not checked");
    EXPECT_TRUE (checkKey (card).isEnabled());
    EXPECT_EQ (script.stateReads, 1);
}

// The reply of a check can come after the overlay closed and took the card with it.
TEST (AboutCheck, ReplyAfterTheCardIsClosedIsDropped)
{
    CardScript script;
    auto card = std::make_unique<AboutCard> (script.info());
    click (checkKey (*card));
    ASSERT_EQ (script.replies.size(), 1u);
    const auto readsWhileOpen = script.stateReads;

    card.reset();
    script.replies[0] (upToDateText);
    script.replies[0] (upToDateText);

    // A card still touched would have read the state again while rebuilding its rows.
    EXPECT_EQ (script.stateReads, readsWhileOpen);
}

TEST (AboutKeys, ManualAndWebsiteOpenWhatTheRecordSays)
{
    juce::StringArray opened;
    ivra::online::setOpenRecorder ([&] (const juce::String& target) { opened.add (target); });

    CardScript script;
    AboutCard card (script.info());
    click (manualKey (card));
    EXPECT_EQ (script.manualOpens, 1);
    EXPECT_TRUE (opened.isEmpty());

    click (websiteKey (card));
    EXPECT_EQ (opened, juce::StringArray ("https://example.invalid"));

    // Without a manual opener the key falls back to the manual's address, and without that to nothing.
    auto noOpener = script.info();
    noOpener.openManual = nullptr;
    AboutCard fallback (noOpener);
    click (manualKey (fallback));
    EXPECT_EQ (opened, juce::StringArray ("https://example.invalid", "https://example.invalid/krob/manual"));

    noOpener.manualUrl.clear();
    noOpener.websiteUrl.clear();
    AboutCard bare (std::move (noOpener));
    click (manualKey (bare));
    click (websiteKey (bare));
    EXPECT_EQ (opened.size(), 2);

    ivra::online::setOpenRecorder ({});
}

TEST (AboutKeys, LabelsAndTooltips)
{
    CardScript script;
    auto info = script.info();
    info.websiteUrl = "https://www.ivradsp.com/";
    AboutCard card (std::move (info));
    EXPECT_EQ (checkKey (card).getButtonText(), "CHECK FOR UPDATES");
    EXPECT_EQ (manualKey (card).getButtonText(), "MANUAL");
    EXPECT_EQ (websiteKey (card).getButtonText(), "IVRADSP.COM");
    EXPECT_EQ (checkKey (card).getTooltip(), "Look for a newer version now");
    EXPECT_EQ (manualKey (card).getTooltip(), "Open the user manual");
    EXPECT_EQ (websiteKey (card).getTooltip(), "Open ivradsp.com in your web browser");
    ASSERT_NE (checkKey (card).accent, nullptr);
    EXPECT_EQ (*checkKey (card).accent, ivra::palette::blue);
    EXPECT_EQ (manualKey (card).accent, nullptr);
    EXPECT_EQ (websiteKey (card).accent, nullptr);

    const struct
    {
        const char* url;
        const char* label;
    } labels[] = { { "https://ivradsp.com", "IVRADSP.COM" },
                   { "http://www.example.org//", "EXAMPLE.ORG" },
                   { "  https://example.org/krob  ", "EXAMPLE.ORG/KROB" },
                   { "", "" } };
    for (const auto& l : labels)
        EXPECT_EQ (AboutCard::websiteLabel (l.url), l.label) << l.url;
}

// Rows follow from the card's height; the keys sit 28 below the rows, each 40 wider than its
// label, 10 apart, from the right column's start.
TEST (AboutLayout, RowsAndKeysByCardHeight)
{
    const struct
    {
        int height;
        int rowsTop;
    } cases[] = { { 420, 117 }, { 300, 57 }, { 292, 53 }, { 291, 52 }, { 250, 52 }, { 0, 52 } };

    const auto font = ivra::getFont (ivra::FontFace::condensedBold, 14.0f, 0.08f);
    for (const auto& c : cases)
    {
        EXPECT_EQ (AboutCard::rowsTop (c.height, 2), c.rowsTop) << c.height;

        CardScript script;
        AboutCard card (script.info());
        card.setSize (960, c.height);
        auto x = 380;
        for (int i = 0; i < 3; ++i)
        {
            auto& k = key (card, i);
            const auto width = (int) std::ceil (ivra::textWidthWithSymbols (font, k.getButtonText())) + 40;
            EXPECT_EQ (k.getBounds(), juce::Rectangle<int> (x, c.rowsTop + 100, width, 36)) << c.height << " key " << i;
            x += width + 10;
        }
    }

    // The editor's 960 x 420 card: keys at y 217 from x 380.
    CardScript script;
    AboutCard card (script.info());
    card.setSize (960, 420);
    EXPECT_EQ (checkKey (card).getPosition(), juce::Point<int> (380, 217));
    EXPECT_GT (checkKey (card).getWidth(), 40);
    EXPECT_EQ (manualKey (card).getX(), checkKey (card).getRight() + 10);
    EXPECT_EQ (websiteKey (card).getX(), manualKey (card).getRight() + 10);
}

TEST (AboutLayout, HiddenKeysLeaveNoGap)
{
    CardScript script;
    AboutCard card (script.info());
    card.setSize (960, 420);
    manualKey (card).setVisible (false);
    card.resized();
    EXPECT_EQ (websiteKey (card).getX(), checkKey (card).getRight() + 10);
}

// The accent key: its fill, its ink on light and dark accents, and its dimming when disabled.
TEST (AboutPaint, AccentKeyFillAndInk)
{
    const struct
    {
        juce::Colour accent;
        bool enabled, highlighted, down;
        juce::Colour fill;
        juce::Colour ink;
    } cases[] = {
        { ivra::palette::blue, true, false, false, ivra::palette::blue, juce::Colours::white },
        { ivra::palette::blue, true, true, false, ivra::palette::blue.brighter (0.12f), juce::Colours::white },
        { ivra::palette::blue, true, true, true, ivra::palette::blue.brighter (0.12f).darker (0.15f), juce::Colours::white },
        { ivra::palette::blue, false, false, false, ivra::palette::blue.withAlpha ((juce::uint8) 102), juce::Colours::white.withAlpha (0.4f) },
        { ivra::palette::amber, true, false, false, ivra::palette::amber, ivra::palette::navyDeepTinted },
        { ivra::palette::blue.withAlpha ((juce::uint8) 128), true, false, false, ivra::palette::blue.withAlpha ((juce::uint8) 128),
          juce::Colours::white },
    };

    for (const auto& c : cases)
    {
        auto accent = c.accent;
        struct Probe : AboutCard::Key
        {
            using Key::Key;
            using Key::paintButton;
        } keyUnderTest ("CHECK FOR UPDATES", &accent);
        keyUnderTest.setSize (180, 36);
        keyUnderTest.setEnabled (c.enabled);

        const auto image = looktest::paintImage (180, 36, juce::Colours::transparentBlack,
                                                 [&] (juce::Graphics& g) { keyUnderTest.paintButton (g, c.highlighted, c.down); });
        // Left of the text, clear of the rounded corners and the outline.
        EXPECT_TRUE (looktest::sameColour (image.getPixelAt (8, 18), c.fill, 3))
            << looktest::hex (image.getPixelAt (8, 18)) << " vs " << looktest::hex (c.fill);

        // The ink: the pixel of the label that differs most from the fill.
        juce::Colour inkSeen = c.fill;
        int farthest = -1;
        for (int y = 10; y < 26; ++y)
            for (int x = 30; x < 150; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                const auto d = std::abs (p.getRed() - c.fill.getRed()) + std::abs (p.getGreen() - c.fill.getGreen())
                               + std::abs (p.getBlue() - c.fill.getBlue());
                if (d > farthest)
                    farthest = d, inkSeen = p;
            }
        if (c.enabled && c.fill.getAlpha() == 255)
            EXPECT_TRUE (looktest::sameColour (inkSeen, c.ink, 12)) << looktest::hex (inkSeen) << " vs " << looktest::hex (c.ink);
        else
            EXPECT_GT (farthest, 60) << "the label must still show";
    }
}

TEST (AboutPaint, PlainKeysAreGlassKeys)
{
    struct Probe : AboutCard::Key
    {
        using Key::Key;
        using Key::paintButton;
    } plain ("MANUAL", nullptr);
    plain.setSize (100, 36);

    const auto viaKey = looktest::paintImage (100, 36, juce::Colours::black, [&] (juce::Graphics& g) { plain.paintButton (g, true, false); });
    const auto viaKit = looktest::paintImage (100, 36, juce::Colours::black, [&] (juce::Graphics& g)
    { ivra::drawGlassKey (g, { 1.0f, 1.0f, 98.0f, 34.0f }, "MANUAL", true, false, true, false, false, 14.0f); });
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ (viaKey.getPixelAt (x, y).getARGB(), viaKit.getPixelAt (x, y).getARGB()) << x << "," << y;
}

// Where the left column's marks go: the wordmark (or the product name in its place) under the
// monogram, or, without a monogram, on its own at h / 2 - 38.
TEST (AboutPaint, LogosOrTheirFallbackInTheLeftColumn)
{
    // A plain square drawable stands in for each logo, so its ink is easy to find.
    const auto square = [] (juce::Colour colour)
    {
        auto d = std::make_shared<juce::DrawablePath>();
        juce::Path p;
        p.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
        d->setPath (p);
        d->setFill (colour);
        return d;
    };

    const struct
    {
        bool monogram, wordmark;
        const char* productName;
        juce::Rectangle<int> expectedBox; // where the difference to a card without the mark lies
    } cases[] = {
        { false, false, "KROB", { 36, 172, 268, 40 } },   // name alone, at h / 2 - 38
        { false, true, "", { 36, 172, 268, 40 } },        // wordmark alone, same place
        { true, false, "KROB", { 36, 249, 268, 40 } },    // name under the monogram
        { true, true, "", { 36, 249, 268, 40 } },         // wordmark under the monogram
    };

    for (const auto& c : cases)
    {
        CardScript script;
        auto with = script.info();
        with.productName = c.productName;
        with.monogram = c.monogram ? square (juce::Colours::red) : nullptr;
        with.wordmark = c.wordmark ? square (juce::Colours::lime) : nullptr;
        auto without = with;
        without.productName.clear();
        without.wordmark = nullptr;

        AboutCard a (with), b (without);
        a.setSize (960, 420);
        b.setSize (960, 420);
        const auto ia = a.createComponentSnapshot (a.getLocalBounds(), true, 1.0f);
        const auto ib = b.createComponentSnapshot (b.getLocalBounds(), true, 1.0f);

        const auto diff = krobtest::boundsWhere (ia, { 0, 0, 340, 420 }, [&ib] (int x, int y, juce::Colour p)
                                                 { return ! looktest::sameColour (p, ib.getPixelAt (x, y), 8); });

        ASSERT_FALSE (diff.isEmpty()) << c.monogram << c.wordmark;
        EXPECT_TRUE (c.expectedBox.contains (diff)) << diff.toString() << " outside " << c.expectedBox.toString();
        EXPECT_NEAR (diff.getCentreX(), c.expectedBox.getCentreX(), 2) << "centred in the column";

        if (c.monogram)
        {
            // The square monogram fills the height of its box, centred: (106, 95) to (234, 223).
            const auto red = krobtest::boundsWhere (ia, { 0, 0, 340, 420 },
                                                    [] (int, int, juce::Colour p) { return p.getRed() > 200 && p.getGreen() < 60; });
            EXPECT_EQ (red, juce::Rectangle<int> (106, 95, 128, 128));
        }
    }
}

TEST (AboutPaint, MakerLogoSitsAtTheFooterRightEnd)
{
    CardScript script;
    auto info = script.info();
    auto logo = std::make_shared<juce::DrawablePath>();
    juce::Path p;
    p.addRectangle (0.0f, 0.0f, 40.0f, 10.0f); // 4:1, so 88 x 22 on the card
    logo->setPath (p);
    logo->setFill (juce::Colours::white);
    info.makerLogo = logo;
    AboutCard card (std::move (info));
    card.setSize (960, 420);

    const auto image = looktest::paintImage (960, 420, juce::Colours::black, [&] (juce::Graphics& g) { card.paintEntireComponent (g, false); });
    // u = 544, so the logo ends at x 924; b = 336, so it spans y 352 to 374.
    EXPECT_EQ (looktest::inkBounds (image, juce::Colours::black, 100, { 380, 340, 580, 80 }), juce::Rectangle<int> (836, 352, 88, 22));
    // Drawn at 0.85 opacity.
    EXPECT_NEAR (image.getPixelAt (880, 363).getRed(), 217, 2);
}

TEST (AboutPaint, HighlightedValueIsAmberPale)
{
    for (const auto state : { 1, 2 })
    {
        CardScript script;
        script.state = { state, state == 2 ? "1.2.0" : "" };
        AboutCard card (script.info());
        card.setSize (960, 420);
        const auto image = looktest::paintImage (960, 420, juce::Colours::black, [&] (juce::Graphics& g) { card.paintEntireComponent (g, false); });

        // The Updates value's rectangle.
        const auto brightest = krobtest::brightestPixel (image, { 565, 153, 359, 36 });
        const auto expected = state == 2 ? ivra::palette::amberPale : ivra::palette::paperTinted;
        EXPECT_TRUE (looktest::sameColour (brightest, expected, 3)) << looktest::hex (brightest) << " state " << state;
    }
}

TEST (AboutPaint, EveryStringDrawsWithItsFace)
{
    CardScript script;
    script.state = { 2, "1.2.0" };
    AboutCard card (script.info());
    for (const auto& row : card.getRows())
    {
        EXPECT_TRUE (ivra::undrawableGlyphs (row.label, ivra::FontFace::condensedSemiBold).isEmpty()) << row.label;
        // Values go through drawFittedText, which has no symbol fallback: the face itself must cover them.
        EXPECT_TRUE (ivra::missingGlyphs (row.value, ivra::getTypeface (ivra::FontFace::condensedSemiBold).get()).isEmpty()) << row.value;
    }
    for (const auto* text : { "Checking...", "Not checked", "Up to date", "Could not check" })
        EXPECT_TRUE (ivra::missingGlyphs (text, ivra::getTypeface (ivra::FontFace::condensedSemiBold).get()).isEmpty()) << text;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (ivra::undrawableGlyphs (key (card, i).getButtonText(), ivra::FontFace::condensedBold).isEmpty());
}
