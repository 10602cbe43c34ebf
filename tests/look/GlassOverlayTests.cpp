/*
 * Checks the overlay backdrop pipeline byte for byte against hand-written references, then checks
 * GlassOverlay's layout, close requests and painting. patterned builds images whose raw bytes vary
 * with position and channel; halvedByHand is the reference 2 × 2 average with rounding; sameBytes
 * and byteAt compare raw bytes. OverlayFixture builds a red source and a green content panel,
 * hands the content to a GlassOverlay, and counts onClose calls in closes.
 */
#include "look/GlassOverlay.h"
#include "look/Palette.h"
#include "look/LookTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace ivra;

namespace
{
// A fixture whose bytes are all different, so averages and blurs can be checked exactly.
juce::Image patterned (int width, int height)
{
    // The bytes are written straight through BitmapData, not through Colour, so they reach the
    // functions under test unchanged. For example, channel 0 of pixel (1, 0) is 37, and 251 keeps
    // every value inside a byte.
    juce::Image image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                data.getPixelPointer (x, y)[c] = (juce::uint8) ((x * 37 + y * 91 + c * 53) % 251);
    return image;
}

// Opens a fresh read-only BitmapData for each byte, so it can be called on any image without
// setup.
juce::uint8 byteAt (const juce::Image& image, int x, int y, int c)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    return data.getPixelPointer (x, y)[c];
}

// The 2x2 average the backdrop's halving step is defined by, written out on its own.
juce::Image halvedByHand (const juce::Image& source)
{
    // Integer halving drops an odd last row or column: 7 × 5 becomes 3 × 2.
    juce::Image result (juce::Image::ARGB, source.getWidth() / 2, source.getHeight() / 2, false, juce::SoftwareImageType());
    juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);
    // Adding 2 before dividing by 4 rounds to the nearest value, with halves going up. A sum of 10
    // gives 12 / 4 = 3, and a sum of 9 gives 11 / 4 = 2.
    for (int y = 0; y < result.getHeight(); ++y)
        for (int x = 0; x < result.getWidth(); ++x)
            for (int c = 0; c < 4; ++c)
                out.getPixelPointer (x, y)[c] = (juce::uint8) ((byteAt (source, 2 * x, 2 * y, c) + byteAt (source, 2 * x + 1, 2 * y, c)
                                                                 + byteAt (source, 2 * x, 2 * y + 1, c) + byteAt (source, 2 * x + 1, 2 * y + 1, c) + 2)
                                                                / 4);
    return result;
}

bool sameBytes (const juce::Image& a, const juce::Image& b)
{
    // Images of different sizes never match.
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            for (int c = 0; c < 4; ++c)
                if (byteAt (a, x, y, c) != byteAt (b, x, y, c))
                    return false;
    return true;
}
} // namespace

TEST (Backdrop, QuarterSizeByExactHalvings)
{
    struct Case
    {
        int w, h, targetW, targetH, halvings;
    };
    // Each case halves twice, with floors at each step. 1000 × 362 becomes 500 × 181 and then 250
    // × 90, which is exactly the target, so the result must equal two reference halvings.
    const Case cases[] = {
        { 1000, 362, 250, 90, 2 },  // 500 x 181, 250 x 90
        { 1000, 400, 250, 100, 2 }, // 500 x 200, 250 x 100
        { 1000, 462, 250, 115, 2 }, // the editor: 500 x 231, 250 x 115
        { 7, 5, 1, 1, 2 },          // 3 x 2, 1 x 1
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        const auto source = patterned (c.w, c.h);
        auto expected = source;
        for (int i = 0; i < c.halvings; ++i)
            expected = halvedByHand (expected);

        // When the target equals an exact halving result, the output must carry the same bytes, so
        // no resampling step may run.
        const auto scaled = downscaleImage (source, c.targetW, c.targetH);
        EXPECT_EQ (scaled.getFormat(), juce::Image::ARGB);
        EXPECT_TRUE (sameBytes (scaled, expected)) << "no resampling after the halvings";
        // makeBackdrop on its own picks the same target size as the case.
        EXPECT_EQ (makeBackdrop (source).getBounds(), juce::Rectangle<int> (c.targetW, c.targetH));
    }
}

TEST (Backdrop, ResamplesTheLastStepAndHandlesOtherFormats)
{
    // 10 x 10 halves once to 5 x 5, which is less than twice 4 x 4: resampled to fit.
    const auto resampled = downscaleImage (patterned (10, 10), 4, 4);
    // A further halving to 2 × 2 would go below the target, so the last step resamples to 4 × 4
    // instead.
    EXPECT_EQ (resampled.getBounds(), juce::Rectangle<int> (4, 4));

    // An RGB source filled with one colour must come back as ARGB with that colour intact, so the
    // format is converted.
    juce::Image rgb (juce::Image::RGB, 40, 20, true);
    rgb.clear (rgb.getBounds(), juce::Colour (0xFF336699));
    const auto fromRgb = downscaleImage (rgb, 10, 5);
    EXPECT_EQ (fromRgb.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (fromRgb.getPixelAt (3, 3), juce::Colour (0xFF336699));

    // An invalid image in gives an invalid image out, from both functions.
    EXPECT_FALSE (makeBackdrop ({}).isValid());
    EXPECT_FALSE (downscaleImage ({}, 4, 4).isValid());
}

TEST (Backdrop, BoxBlurWindowEdgesAndTruncation)
{
    // One line: a pixel at the edge repeats into the window, so position i sees it 5 - i times.
    juce::Image line (juce::Image::ARGB, 12, 1, true, juce::SoftwareImageType());
    // Worked for channel 0: position 0 sees 5 copies, giving 5 × 180 / 9 = 100; position 1 gives 4
    // × 180 / 9 = 80; positions 5 and beyond get 0. All other pixels are zero.
    const juce::uint8 edge[4] = { 180, 90, 45, 9 };
    {
        juce::Image::BitmapData data (line, juce::Image::BitmapData::readWrite);
        for (int c = 0; c < 4; ++c)
            data.getPixelPointer (0, 0)[c] = edge[c];
        // The scratch buffer is sized by blurBufferSize for a 12-pixel row and handed to
        // boxBlurRow along with row 0.
        std::vector<int> buffer (blurBufferSize (12));
        boxBlurRow (data, 0, buffer.data());
    }
    // The expected value comes from 9 × 1 windows, with the edge pixel counted once for each
    // padded slot.
    for (int i = 0; i < 12; ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ (byteAt (line, i, 0, c), juce::jmax (0, 5 - i) * edge[c] / 9) << i << "/" << c;

    // One bright pixel in the middle becomes a 9 x 9 box after one pass each way: 243 / 9 / 9.
    juce::Image dot (juce::Image::ARGB, 21, 21, true, juce::SoftwareImageType());
    {
        // The dot sits at (10, 10) with a radius of four, so its 9 × 9 spread (columns and rows 6
        // to 14) never reaches the image edge.
        juce::Image::BitmapData data (dot, juce::Image::BitmapData::readWrite);
        for (int c = 0; c < 4; ++c)
            data.getPixelPointer (10, 10)[c] = 243;
    }
    blurImage (dot);
    // Only channel 0 is checked; every pixel outside the 9 × 9 box must stay 0.
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x)
            ASSERT_EQ (byteAt (dot, x, y, 0), std::abs (x - 10) <= 4 && std::abs (y - 10) <= 4 ? 3 : 0) << x << "," << y;

    // A uniform image stays as it is.
    juce::Image flat (juce::Image::ARGB, 13, 7, false, juce::SoftwareImageType());
    // Averaging a constant gives the same constant, edges included, because the edge value is what
    // repeats into the window.
    flat.clear (flat.getBounds(), juce::Colour (0xCC224466));
    const auto before = flat.createCopy();
    blurImage (flat);
    EXPECT_TRUE (sameBytes (flat, before));
}

namespace
{
// Paints its whole bounds in one colour, so the source and content regions are easy to tell apart
// in an image.
struct Filled : juce::Component
{
    explicit Filled (juce::Colour c) : colour (c) {}
    void paint (juce::Graphics& g) override { g.fillAll (colour); }
    juce::Colour colour;
};

// Members are destroyed in reverse order, so the overlay, which was given the source, goes before
// the source.
struct OverlayFixture
{
    explicit OverlayFixture (juce::Point<int> size = { 1000, 462 }, juce::Point<int> card = { 600, 320 })
    {
        source.setSize (size.x, size.y);
        // Ownership of the content moves into the overlay. content keeps a raw pointer only so
        // bounds and child order can be checked.
        auto panel = std::make_unique<Filled> (juce::Colours::green);
        content = panel.get();
        // The callback counts close requests, so each test can tell whether a close happened and
        // how many times.
        overlay = std::make_unique<GlassOverlay> (source, std::move (panel), card, [this] { ++closes; });
        overlay->setSize (size.x, size.y);
    }
    Filled source { juce::Colours::red };
    juce::Component* content = nullptr;
    std::unique_ptr<GlassOverlay> overlay;
    int closes = 0;
};
} // namespace

TEST (GlassOverlay, CardIsCentredInIntegerStepsWithTheCloseKeyInItsCorner)
{
    OverlayFixture f ({ 1001, 463 }, { 600, 321 });
    // Centring a 600 × 321 card in 1001 × 463 gives half-steps of 200.5 and 71, which land on
    // whole pixels at 200 and 71.
    const juce::Rectangle<int> card (200, 231 - 160, 600, 321);
    EXPECT_EQ (f.overlay->getContentBounds(), card);
    EXPECT_EQ (f.content->getBounds(), card);
    // The close key is 28 × 28, placed 42 from the card's right edge and 14 below its top.
    EXPECT_EQ (f.overlay->getCloseButton().getBounds(), juce::Rectangle<int> (card.getRight() - 42, card.getY() + 14, 28, 28));
    EXPECT_EQ (f.overlay->getCloseButton().getTooltip(), "Close");
    EXPECT_EQ (f.overlay->getCloseButton().getName(), "close");
    // The close key lies above the content.
    EXPECT_GT (f.overlay->getIndexOfChildComponent (&f.overlay->getCloseButton()), f.overlay->getIndexOfChildComponent (f.content));
    // The overlay takes keyboard focus, so it receives the key presses tested next.
    EXPECT_TRUE (f.overlay->getWantsKeyboardFocus());
}

TEST (GlassOverlay, CloseRequests)
{
    using juce::KeyPress;
    using juce::ModifierKeys;
    struct KeyCase
    {
        const char* name;
        KeyPress key;
        int closes;
    };
    // Only Escape with no modifiers closes. Escape with Shift, Ctrl or Alt, and Return, all pass
    // through.
    const KeyCase keys[] = {
        { "Escape", KeyPress (KeyPress::escapeKey), 1 },
        { "Shift+Escape", KeyPress (KeyPress::escapeKey, ModifierKeys::shiftModifier, 0), 0 },
        { "Ctrl+Escape", KeyPress (KeyPress::escapeKey, ModifierKeys::ctrlModifier, 0), 0 },
        { "Alt+Escape", KeyPress (KeyPress::escapeKey, ModifierKeys::altModifier, 0), 0 },
        { "Return", KeyPress (KeyPress::returnKey), 0 },
    };
    for (const auto& k : keys)
    {
        SCOPED_TRACE (k.name);
        OverlayFixture f;
        // keyPressed returns true exactly when it called onClose, so keys that did not close stay
        // free for other handlers.
        EXPECT_EQ (f.overlay->keyPressed (k.key), k.closes == 1) << "consumed only when it closes";
        EXPECT_EQ (f.closes, k.closes);
    }

    OverlayFixture unset;
    unset.overlay->onClose = nullptr;
    // With onClose null, Escape is not consumed.
    EXPECT_FALSE (unset.overlay->keyPressed (KeyPress (KeyPress::escapeKey))) << "nothing to call: the key goes on";

    struct ClickCase
    {
        juce::Point<float> at;
        int closes;
    };
    // The card is (200, 71, 600, 320).
    const ClickCase clicks[] = {
        { { 50.0f, 50.0f }, 1 },   // on the dim
        { { 199.0f, 200.0f }, 1 }, // just left of the card
        { { 800.0f, 200.0f }, 1 }, // its right edge is outside
        { { 400.0f, 391.0f }, 1 }, // and so is its bottom edge
        { { 200.0f, 71.0f }, 0 },  // its top-left corner is inside
        { { 500.0f, 200.0f }, 0 }, // a click on the card that reaches the overlay
    };
    // The default card spans x 200 to 799 and y 71 to 390, because Rectangle excludes its right
    // and bottom edges. Clicks at x 800 or y 391 therefore count as outside the card.
    for (const auto& c : clicks)
    {
        SCOPED_TRACE (c.at.toString());
        OverlayFixture f;
        // Calls the handler directly with a synthetic event in overlay coordinates; no real mouse
        // input is involved.
        f.overlay->mouseDown (looktest::mouseAt (*f.overlay, c.at));
        EXPECT_EQ (f.closes, c.closes);
    }

    OverlayFixture f;
    // triggerClick delivers the click asynchronously, so the message loop is pumped until the
    // callback runs or the limit passes.
    f.overlay->getCloseButton().triggerClick();
    krobtest::pumpUntil ([&] { return f.closes > 0; }, 1000);
    EXPECT_EQ (f.closes, 1);
}

TEST (GlassOverlay, BackdropShowsThroughTheCardOnly)
{
    // Glass opacity is a global setting, so it is saved here and restored at the end of the test.
    const auto savedOpacity = glassOpacity();
    setGlassOpacity (0.55f);
    auto paint = [] (GlassOverlay& overlay) {
        return looktest::paintImage (overlay.getWidth(), overlay.getHeight(), juce::Colours::black,
                                     [&] (juce::Graphics& g) { overlay.paint (g); });
    };

    OverlayFixture f;
    // The backdrop of the 1000 × 462 source is 250 × 115, the same size as in the backdrop cases.
    ASSERT_EQ (f.overlay->getBackdrop().getBounds(), juce::Rectangle<int> (250, 115));
    const auto image = paint (*f.overlay);
    // (300, 200) is inside the card; (20, 440) lies well outside it, in the dimmed area.
    const auto inCard = image.getPixelAt (300, 200);
    EXPECT_GT (inCard.getRed(), 100) << "the red source, blurred, under a 0.55 tint";
    EXPECT_GT (inCard.getRed(), inCard.getBlue() * 2);
    EXPECT_LT (image.getPixelAt (20, 440).getRed(), 10) << "outside the card only the dim (and the shadow)";

    // A source of zero size gives no backdrop; the card is tint, sheen and outline alone.
    juce::Component empty;
    // A zero-size source and an empty close callback; the overlay must still build and paint.
    GlassOverlay bare (empty, std::make_unique<juce::Component>(), { 600, 320 }, {});
    bare.setSize (1000, 462);
    EXPECT_FALSE (bare.getBackdrop().isValid());
    const auto plain = paint (bare).getPixelAt (300, 200);
    // With no backdrop, the card pixel has low red and more blue than red, coming from the tint,
    // sheen and outline alone.
    EXPECT_LT (plain.getRed(), 30);
    EXPECT_GT (plain.getBlue(), plain.getRed());
    setGlassOpacity (savedOpacity);
}
