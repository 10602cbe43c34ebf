#pragma once

// Where things are in the editor at scale 1 with the drawer closed (1000 x 360 pixels), worked
// out from the editor's design numbers, and how the tests tell from a screenshot what is open.

#include "support/ScreenGrab.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

namespace krobtest::screen
{
constexpr int viewWidth = 1000;
constexpr int viewHeight = 360;

// The accent the editor fills primary keys with.
inline const juce::Colour accent { 0xFF2F6FAE };

// Whether a primary key is drawn in this area: its left end, clear of its centred label, is all
// accent (the pointer over it lightens it a little).
inline bool primaryKeyAt (const juce::Image& shot, juce::Rectangle<int> key)
{
    const auto patch = key.withWidth (key.getWidth() / 6).reduced (3, key.getHeight() / 4).translated (3, 0);
    return shareOfColour (shot, patch, accent, 14) + shareOfColour (shot, patch, accent.brighter (0.12f), 14) > 0.9;
}

// Mean brightness of an area, 0..1.
inline double brightness (const juce::Image& shot, juce::Rectangle<int> area)
{
    area = area.getIntersection (shot.getBounds());
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += shot.getPixelAt (x, y).getPerceivedBrightness();
    return area.isEmpty() ? 0.0 : sum / (area.getWidth() * area.getHeight());
}

// Mean brightness of the 5 x 5 pixels around a point.
inline double brightnessAround (const juce::Image& shot, juce::Point<int> centre)
{
    return brightness (shot, juce::Rectangle<int> (5, 5).withCentre (centre));
}

// The top bar's keys and the preset name plate.
inline const juce::Point<int> presetName { 280, 19 };
inline const juce::Point<int> saveKey { 502, 19 };
inline const juce::Point<int> defaultKey { 464, 19 };
inline const juce::Point<int> menuKey { 974, 19 };

// An overlay shows its content centred over the whole view, at the largest scale that leaves
// 24 units beside and 12 below and above it, at most 0.8228571.
struct Overlay
{
    juce::Point<int> contentSize;

    float scale() const
    {
        return std::min ({ 976.0f / (float) contentSize.x, (float) (viewHeight - 12) / (float) contentSize.y, 0.8228571f });
    }

    juce::Point<int> toEditor (juce::Point<float> content) const
    {
        const float f = scale();
        const int width = juce::roundToInt ((float) viewWidth / f), height = juce::roundToInt ((float) viewHeight / f);
        const float x = (float) (width / 2 - contentSize.x / 2) + content.x;
        const float y = (float) (height / 2 - contentSize.y / 2) + content.y;
        return { juce::roundToInt (x * f), juce::roundToInt (y * f) };
    }

    juce::Rectangle<int> toEditor (juce::Rectangle<float> content) const
    {
        const auto a = toEditor (content.getTopLeft()), b = toEditor (content.getBottomRight());
        return { a, b };
    }
};

inline const Overlay quickStart { { 1100, 470 } };
inline const Overlay browser { { 1560, 560 } };
inline const Overlay about { { 960, 420 } };

// The quick-start panel's tile i and its START key, in its own units.
inline juce::Rectangle<float> tile (int i) { return { 30.0f + 352.0f * (float) (i % 3), 112.0f + 146.0f * (float) (i / 3), 334.0f, 128.0f }; }
inline const juce::Rectangle<float> startKey { 960.0f, 412.0f, 110.0f, 38.0f };

// The browser's search field, the title strip above it (a click there only takes the keyboard)
// and its LOAD key.
inline const juce::Rectangle<float> searchBox { 28.0f, 58.0f, 1296.0f, 34.0f };
inline const juce::Point<float> browserTitleStrip { 700.0f, 30.0f };
inline const juce::Rectangle<float> loadKey { 1422.0f, 510.0f, 110.0f, 36.0f };

// The metadata plate covers the view exactly, laid out in 0.9 of its size and drawn 10/9 larger;
// its 480 x 296 card sits in the middle.
struct Plate
{
    static constexpr float scale = 10.0f / 9.0f;
    static int cardX() { return juce::roundToInt ((float) juce::roundToInt ((float) viewWidth / scale) / 2.0f - 240.0f); }
    static int cardY() { return juce::roundToInt ((float) juce::roundToInt ((float) viewHeight / scale) / 2.0f - 148.0f); }

    // A point given relative to the card's top left.
    static juce::Point<int> toEditor (float x, float y)
    {
        return { juce::roundToInt (((float) cardX() + x) * scale), juce::roundToInt (((float) cardY() + y) * scale) };
    }
    static juce::Rectangle<int> toEditor (juce::Rectangle<float> r)
    {
        return { toEditor (r.getX(), r.getY()), toEditor (r.getRight(), r.getBottom()) };
    }
};

inline const juce::Point<int> plateTagRow = Plate::toEditor (300.0f, 154.0f);
inline const juce::Point<int> plateDescription = Plate::toEditor (240.0f, 212.0f);
// The SAVE key ends 34 units inside the card's right edge; whatever its label's width, the key
// reaches 20 units left of that.
inline const juce::Point<int> plateSaveKey = Plate::toEditor (426.0f, 261.0f);

// The plate's four corner screws, bright metal where the editor has dark top bar and panel edges.
inline bool plateScrewsAt (const juce::Image& shot)
{
    for (const auto centre : { Plate::toEditor (17.0f, 17.0f), Plate::toEditor (463.0f, 17.0f), Plate::toEditor (17.0f, 279.0f),
                               Plate::toEditor (463.0f, 279.0f) })
        if (brightnessAround (shot, centre) < 0.45)
            return false;
    return true;
}

// The About card, by its CHECK FOR UPDATES key: filled with the accent, first of the keys that
// start 380 units in, 217 down.
inline bool aboutCardShown (const juce::Image& shot)
{
    return primaryKeyAt (shot, about.toEditor (juce::Rectangle<float> { 380.0f, 217.0f, 100.0f, 36.0f }));
}

// Whether two screenshots of the same place look different: a window opened over it.
inline bool changed (const juce::Image& before, const juce::Image& after)
{
    const auto area = before.getBounds().getIntersection (after.getBounds());
    if (area.isEmpty())
        return false;
    double difference = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            difference += std::abs (before.getPixelAt (x, y).getPerceivedBrightness() - after.getPixelAt (x, y).getPerceivedBrightness());
    return difference / (area.getWidth() * area.getHeight()) > 0.05;
}

// A corner of the top bar that every overlay dims and no overlay's content covers.
inline const juce::Rectangle<int> dimmedCorner { 1, 1, 10, 4 };
} // namespace krobtest::screen
