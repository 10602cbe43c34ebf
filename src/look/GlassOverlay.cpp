/*
 * Shows a card of content over a blurred picture of another component, and calls onClose on a
 * press outside the card, on Escape or on the close button. The constructor takes one snapshot of
 * the source, shrinks it to a quarter by repeated 2-by-2 averaging and a final resample, and blurs
 * it with three passes of a separable box blur. paintCard lays that backdrop behind a tinted card
 * with a cached shadow, and paint keeps the whole result as one image until its size, pixel scale,
 * card place or glass opacity changes.
 */
#include "look/GlassOverlay.h"

#include "look/Palette.h"

#include <cmath>
#include <vector>

namespace ivra
{
namespace
{
constexpr float cardCorner = 16.0f;
constexpr int shadowRadius = 30;
const juce::Point<int> shadowOffset { 0, 8 };
constexpr size_t blurRadius = 4;
// Nine pixels: the centre and four either side.
constexpr size_t blurWindow = 2 * blurRadius + 1;
// The edge values repeated before and after a line inside the blur buffer.
constexpr size_t linePadding = blurWindow;

// Blurs one line of count pixels starting at first, stride bytes apart, the four channels side
// by side, each with a running sum over the window. The line is read into the buffer with its
// edge pixels repeated four times before and five times after, so the sums need no clamping and
// the results can go straight back into the line.
void boxBlurLine (juce::uint8* first, int count, int stride, int* buffer)
{
    if (count <= 0)
        return;

    const auto n = (size_t) count;
    const auto step = (size_t) stride;
    // v is the line's first pixel in the buffer, leaving room for four padded pixels of four
    // channels before it.
    auto* v = buffer + 4 * blurRadius;
    const auto* in = first;
    for (size_t i = 0; i < n; ++i, in += step)
        for (size_t c = 0; c < 4; ++c)
            v[4 * i + c] = in[c];
    for (size_t k = 1; k <= blurRadius; ++k)
        for (size_t c = 0; c < 4; ++c)
            buffer[4 * (blurRadius - k) + c] = v[c];
    // k runs to blurRadius inclusive, giving five copies after the line; the fifth is read only by
    // the sum update after the last output, whose result is not used.
    for (size_t k = 0; k <= blurRadius; ++k)
        for (size_t c = 0; c < 4; ++c)
            v[4 * (n + k) + c] = v[4 * (n - 1) + c];

    // The sum starts as the window of pixel 0: four copies of it, itself, and pixels 1 to 4.
    int sum[4] = {};
    for (size_t k = 0; k < blurWindow; ++k)
        for (size_t c = 0; c < 4; ++c)
            sum[c] += buffer[4 * k + c];

    auto* out = first;
    for (size_t i = 0; i < n; ++i, out += step)
    {
        for (size_t c = 0; c < 4; ++c)
        {
            // Each output is the window's integer mean; the sum then slides one pixel, adding the
            // one entering on the right and dropping the one leaving on the left. All reads come
            // from the buffer, so writing into the line does not disturb later windows.
            out[c] = (juce::uint8) (sum[c] / (int) blurWindow);
            sum[c] += buffer[4 * (i + blurWindow) + c] - buffer[4 * i + c];
        }
    }
}

juce::Image halved (const juce::Image& source)
{
    // An odd width or height drops its last column or row.
    const auto w = source.getWidth() / 2, h = source.getHeight() / 2;
    juce::Image result (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);
    jassert (in.pixelStride == 4 && out.pixelStride == 4);

    for (int y = 0; y < h; ++y)
    {
        const auto* top = in.getLinePointer (2 * y);
        const auto* bottom = in.getLinePointer (2 * y + 1);
        auto* dest = out.getLinePointer (y);
        for (int x = 0; x < w; ++x, top += 8, bottom += 8, dest += 4)
            for (int c = 0; c < 4; ++c)
                dest[c] = (juce::uint8) ((top[c] + top[c + 4] + bottom[c] + bottom[c + 4] + 2) >> 2);
    }
    return result;
}
} // namespace

juce::Image downscaleImage (const juce::Image& image, int width, int height)
{
    if (! image.isValid())
        return {};
    width = juce::jmax (1, width);
    height = juce::jmax (1, height);

    // A software ARGB copy gives halved the four-byte pixels it reads directly.
    auto current = juce::SoftwareImageType().convert (image).convertedToFormat (juce::Image::ARGB);
    // Halves while both sides are at least twice the target: 1000 by 600 toward 250 by 150 halves
    // twice and is returned with no resample.
    while (current.getWidth() >= 2 * width && current.getHeight() >= 2 * height)
        current = halved (current);

    if (current.getWidth() == width && current.getHeight() == height)
        return current;

    // What remains is under twice the target on at least one side, or already smaller, and is
    // stretched to fit with high-quality resampling.
    juce::Image result (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (result);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (current, result.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    return result;
}

// Four ints per pixel for the line plus nine pixels of padding: a line of 100 needs 436.
size_t blurBufferSize (int lineLength) { return 4 * ((size_t) juce::jmax (0, lineLength) + linePadding); }

void boxBlurRow (juce::Image::BitmapData& pixels, int row, int* buffer)
{
    boxBlurLine (pixels.getLinePointer (row), pixels.width, pixels.pixelStride, buffer);
}

void boxBlurColumn (juce::Image::BitmapData& pixels, int column, int* buffer)
{
    boxBlurLine (pixels.getPixelPointer (column, 0), pixels.height, pixels.lineStride, buffer);
}

void blurImage (juce::Image& image)
{
    if (! image.isValid())
        return;

    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    // Only four-byte pixels are blurred; other layouts are left untouched.
    if (pixels.pixelStride != 4)
        return;

    // One buffer sized for the longer of width and height serves every row and column.
    std::vector<int> buffer (blurBufferSize (juce::jmax (pixels.width, pixels.height)));
    for (int y = 0; y < pixels.height; ++y)
        boxBlurRow (pixels, y, buffer.data());
    for (int x = 0; x < pixels.width; ++x)
        boxBlurColumn (pixels, x, buffer.data());
}

juce::Image makeBackdrop (const juce::Image& snapshot)
{
    if (! snapshot.isValid())
        return {};

    // A quarter of the size: a sixteenth of the pixels to blur, and the blur looks wider.
    auto result = downscaleImage (snapshot, juce::jmax (1, snapshot.getWidth() / 4), juce::jmax (1, snapshot.getHeight() / 4));
    // Each pass reaches four pixels to a side, so three passes spread up to twelve pixels of the
    // quarter-size image, about forty-eight of the snapshot's.
    for (int pass = 0; pass < 3; ++pass)
        blurImage (result);
    return result;
}

GlassOverlay::GlassOverlay (juce::Component& source, std::unique_ptr<juce::Component> contentToShow, juce::Point<int> cardSize,
                            std::function<void()> closeFunction)
    : content (std::move (contentToShow)), contentSize (cardSize), onClose (std::move (closeFunction))
{
    // The snapshot is taken once, at scale 1, so the backdrop shows the source as it looked when
    // the overlay opened.
    const auto snapshot = source.createComponentSnapshot (source.getLocalBounds(), true, 1.0f);
    if (snapshot.isValid())
        backdrop = makeBackdrop (snapshot);

    if (content != nullptr)
        addAndMakeVisible (*content);
    addAndMakeVisible (closeButton);

    closeButton.onClick = [this] {
        if (onClose)
            onClose();
    };
    closeButton.setTooltip ("Close");
    setWantsKeyboardFocus (true);
}

GlassOverlay::~GlassOverlay() = default;

void GlassOverlay::resized()
{
    // The card is centred at its fixed size; the 28-square close button sits 14 in from the card's
    // top and right edges.
    contentBounds = { getWidth() / 2 - contentSize.x / 2, getHeight() / 2 - contentSize.y / 2, contentSize.x, contentSize.y };
    if (content != nullptr)
        content->setBounds (contentBounds);
    closeButton.setBounds (contentBounds.getRight() - 42, contentBounds.getY() + 14, 28, 28);
}

void GlassOverlay::paint (juce::Graphics& g)
{
    // Nothing the overlay draws changes while it is open; what changes is the content in front of
    // it, whose every repaint used to draw the whole card again. It is drawn once for the pixels it
    // lands on and copied from then on.
    const auto scale = juce::jmax (0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // The picture is sized in physical pixels: an overlay of 800 by 600 at scale 1.5 needs 1200 by
    // 900.
    const auto width = (int) std::ceil ((float) getWidth() * scale);
    const auto height = (int) std::ceil ((float) getHeight() * scale);
    if (width <= 0 || height <= 0)
        return;

    if (pictureScale != scale || picture.getWidth() != width || picture.getHeight() != height || pictureFor != contentBounds
        || pictureOpacity != glassOpacity())
    {
        picture = juce::Image (juce::Image::ARGB, width, height, true);
        pictureScale = scale;
        pictureFor = contentBounds;
        pictureOpacity = glassOpacity();
        juce::Graphics drawn (picture);
        // Drawing at the physical scale and copying back at its inverse keeps one picture pixel
        // per device pixel, so the copy is not resampled.
        drawn.addTransform (juce::AffineTransform::scale (scale));
        paintCard (drawn);
    }
    g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / scale));
}

void GlassOverlay::paintCard (juce::Graphics& g)
{
    const auto card = contentBounds.toFloat();

    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 89));

    juce::Path cardPath;
    cardPath.addRoundedRectangle (card, cardCorner);
    // The shadow image is keyed on the card's place alone, so a change of scale or opacity that
    // redraws the picture reuses it.
    if (cardShadowFor != contentBounds || ! cardShadow.isValid())
    {
        // The shadow as JUCE's drop shadow draws it, into an image of its whole area, blurred once
        // for the card's place.
        cardShadowFor = contentBounds;
        // The image covers the card's bounds moved by the shadow offset and grown by the radius
        // plus one.
        const auto area = (cardPath.getBounds().getSmallestIntegerContainer() + shadowOffset).expanded (shadowRadius + 1);
        cardShadow = juce::Image (juce::Image::SingleChannel, juce::jmax (1, area.getWidth()), juce::jmax (1, area.getHeight()), true);
        cardShadowAt = area.getPosition();
        juce::Graphics shadow (cardShadow);
        shadow.setOrigin (-cardShadowAt);
        juce::DropShadow (juce::Colours::white, shadowRadius, shadowOffset).drawForPath (shadow, cardPath);
    }
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 115));
    // A single-channel image drawn with true fills its alpha with the current colour, so the white
    // mask becomes black at 115 of 255.
    g.drawImageAt (cardShadow, cardShadowAt.x, cardShadowAt.y, true);

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    if (backdrop.isValid())
    {
        // The image spans the whole overlay and shows through the card only.
        const auto transform = juce::AffineTransform::scale ((float) getWidth() / (float) backdrop.getWidth(),
                                                             (float) getHeight() / (float) backdrop.getHeight());
        // The quarter-size backdrop is stretched over the overlay's full width and height as a
        // fill, and only the card path is filled with it.
        g.setFillType (juce::FillType (backdrop, transform));
        g.fillPath (cardPath);
    }

    g.setColour (palette::navyTinted.withAlpha (glassOpacity()));
    g.fillPath (cardPath);

    g.setGradientFill (juce::ColourGradient (palette::frost.withAlpha ((juce::uint8) 15), 0.0f, card.getY(),
                                             palette::frost.withAlpha ((juce::uint8) 0), 0.0f, card.getBottom(), false));
    g.fillPath (cardPath);

    g.setColour (palette::frost.withAlpha ((juce::uint8) 36));
    g.drawRoundedRectangle (card.getX() + 0.5f, card.getY() + 0.5f, juce::jmax (0.0f, card.getWidth() - 1.0f),
                            juce::jmax (0.0f, card.getHeight() - 1.0f), cardCorner, 1.0f);
}

void GlassOverlay::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // Right and bottom edges are exclusive; a press inside the card does nothing here.
    const auto outside = p.x < contentBounds.getX() || p.y < contentBounds.getY() || p.x >= contentBounds.getRight()
                         || p.y >= contentBounds.getBottom();
    if (outside && onClose)
        onClose();
}

bool GlassOverlay::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Only a bare Escape closes; with shift, ctrl or alt held, or for any other key, false passes
    // the key on.
    if (key.getKeyCode() != juce::KeyPress::escapeKey || mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;
    // Without a close handler the key is passed on rather than swallowed.
    if (! onClose)
        return false;
    onClose();
    return true;
}

GlassOverlay::CloseButton::CloseButton() : juce::Button ("close") {}

void GlassOverlay::CloseButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The disc is inset half a pixel so its one-pixel outline stays inside the button.
    const juce::Rectangle<float> disc (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));
    g.setColour (palette::frost.withAlpha (highlighted ? 0.16f : 0.10f));
    g.fillEllipse (disc);
    g.setColour (palette::frost.withAlpha ((juce::uint8) 51));
    g.drawEllipse (disc, 1.0f);

    const auto p = down ? 0.5f : 0.0f;
    // The cross runs from 10 in on each side: on the 28-square button, lines span 10 to 18, and a
    // press moves both down half a unit.
    const auto a = juce::jmax (0.0f, w - 20.0f), b = juce::jmax (0.0f, h - 20.0f);
    g.setColour (palette::paperTinted);
    g.drawLine (10.0f, 10.0f + p, 10.0f + a, 10.0f + p + b, 1.6f);
    g.drawLine (10.0f + a, 10.0f + p, 10.0f, 10.0f + p + b, 1.6f);
}
} // namespace ivra
