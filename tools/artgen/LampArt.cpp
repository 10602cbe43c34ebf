/*
 * Draws the lamps, LEDs and lit keys as vector art, one image strip per part with each state in
 * its own slot. The part's name picks a style, and the style picks one drawing routine: a round
 * LED, a power button, a drawer key with a direction arrow, a bare segment cap, or a key cap with
 * a legend taken from a fixed table. drawLamp draws one state in layout units. renderLampStrip
 * calls it once per frame through a transform that puts each frame into its own slot of the strip
 * and clips it there, so states never bleed into each other.
 */
#include "ArtCommon.h"

// Lamps and LEDs: frame 0 is what the background shows, frame 1 the lit state that the panel
// fades in over it. Keys are backlit caps whose legend is part of the picture.

namespace artgen
{
namespace
{
enum class Style { led, peak, power, drawer, segment, key };

// The order of the tests matters: a name containing "_led" is an LED even if it also starts with
// "edit", and any name that matches no test becomes a key.
Style styleOf (const juce::String& name)
{
    if (name.contains ("_led"))
        return Style::led;
    if (name == "peak")
        return Style::peak;
    if (name == "power")
        return Style::power;
    if (name == "adv")
        return Style::drawer;
    if (name.startsWith ("edit"))
        return Style::segment;
    return Style::key;
}

// Names missing from the table give an empty string, so such a key is drawn as a bare cap with no
// text.
juce::String legendOf (const juce::String& name)
{
    static const std::map<juce::String, juce::String> legends {
        { "range0", "NEAR" }, { "range1", "MID" },   { "range2", "FAR" },    { "autogain", "AUTO GAIN" },
        { "listen", "LISTEN" }, { "sync", "SYNC" },  { "div0", "1/4" },      { "div1", "1/8" },
        { "div2", "1/16" },   { "div3", "1/32" },    { "divmode0", "STR" },  { "divmode1", "DOT" },
        { "divmode2", "TRI" }, { "delta", "DELTA" }, { "corepos0", "PRE" },  { "corepos1", "POST" },
        { "stmode0", "LINK" }, { "stmode1", "L/R" }, { "stmode2", "M/S" },   { "os0", "1x" },
        { "os1", "2x" },      { "os2", "4x" },       { "os3", "8x" },        { "render0", "SAME" },
        { "render1", "4x" },  { "render2", "8x" },   { "zerolat", "ZERO" },
    };
    auto it = legends.find (name);
    return it == legends.end() ? juce::String() : it->second;
}

void fillCap (juce::Graphics& g, juce::Rectangle<float> r, float corner, bool lit)
{
    // The cut in the plate the cap sits in.
    g.setColour (juce::Colour (0xff090807));
    // The cut is half a unit rounder than the face and one unit larger on every side, so it shows
    // as a thin dark ring around the cap.
    g.fillRoundedRectangle (r, corner + 0.5f);
    const auto face = r.reduced (1.0f);
    if (lit)
    {
        juce::ColourGradient grad (colours::amberHot, face.getX(), face.getY(), colours::amberDeep, face.getX(),
                                   face.getBottom(), false);
        // The stop at 0.45 sits between the hot top and the deep bottom, so the middle band of the
        // cap is the plain amber.
        grad.addColour (0.45, colours::amber);
        g.setGradientFill (grad);
        g.fillRoundedRectangle (face, corner);
        // The bulb behind the cap shows as a hot centre.
        juce::ColourGradient bulb (juce::Colour (0xccfff1c9), face.getCentreX(), face.getCentreY(), juce::Colours::transparentWhite,
                                   face.getCentreX() + face.getWidth() * 0.55f, face.getCentreY(), true);
        // The bulb glow fades to transparent at 0.55 of the face width from the centre, and is
        // filled through the same rounded shape, so it never spills past the cap's corners.
        g.setGradientFill (bulb);
        g.fillRoundedRectangle (face, corner);
    }
    else
    {
        juce::ColourGradient grad (juce::Colour (0xff3a3530), face.getX(), face.getY(), juce::Colour (0xff1f1c19),
                                   face.getX(), face.getBottom(), false);
        g.setGradientFill (grad);
        g.fillRoundedRectangle (face, corner);
    }
    g.setColour (juce::Colours::white.withAlpha (lit ? 0.45f : 0.09f));
    // A highlight half a unit below the top edge, inset by the corner radius at both ends so it
    // stays on the flat part of the edge; it is brighter on the lit cap.
    g.drawLine (face.getX() + corner, face.getY() + 0.5f, face.getRight() - corner, face.getY() + 0.5f, 0.7f);
}

void drawLegend (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> face, float height, bool lit)
{
    g.setFont (font (Face::condensedBold, height, 0.07f));
    g.setColour (lit ? juce::Colour (0xff2b1404) : colours::creamDim);
    // Lit caps get dark text over the amber, unlit caps a dim cream; the text is centred and is
    // never shortened with an ellipsis if it is too wide.
    g.drawText (text, face, juce::Justification::centred, false);
}

void drawRoundLed (juce::Graphics& g, juce::Point<float> c, float radius, float glowRadius, juce::Colour hot,
                   juce::Colour mid, juce::Colour off, bool lit)
{
    g.setColour (juce::Colour (0xff070606));
    // The dark bezel is 2.2 units wider than the dome, leaving a 1.1-unit ring around it.
    g.fillEllipse (juce::Rectangle<float> (radius * 2.0f + 2.2f, radius * 2.0f + 2.2f).withCentre (c));
    if (lit)
    {
        // The glow reaches out to glowRadius, with a stop at half that distance so it falls off
        // quickly past the middle.
        juce::ColourGradient glow (mid.withAlpha (0.55f), c.x, c.y, mid.withAlpha (0.0f), c.x + glowRadius, c.y, true);
        glow.addColour (0.5, mid.withAlpha (0.16f));
        g.setGradientFill (glow);
        g.fillEllipse (juce::Rectangle<float> (glowRadius * 2.0f, glowRadius * 2.0f).withCentre (c));
        // The dome gradient starts above and left of the centre, towards the light, and runs
        // through `hot` at 0.35 to `mid` at the lower right rim.
        juce::ColourGradient dome (juce::Colour (0xfffff6e0), c.x - radius * 0.25f, c.y - radius * 0.3f, mid, c.x + radius,
                                   c.y + radius, true);
        dome.addColour (0.35, hot);
        g.setGradientFill (dome);
    }
    else
    {
        juce::ColourGradient dome (off.brighter (0.5f), c.x - radius * 0.3f, c.y - radius * 0.35f, off.darker (0.5f),
                                   c.x + radius, c.y + radius, true);
        g.setGradientFill (dome);
    }
    g.fillEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (c));
    g.setColour (juce::Colours::white.withAlpha (lit ? 0.7f : 0.28f));
    // A small specular spot above and left of the centre; it stays faintly visible when the LED is
    // off.
    g.fillEllipse (juce::Rectangle<float> (radius * 0.7f, radius * 0.55f).withCentre (c.translated (-radius * 0.3f, -radius * 0.42f)));
}

void drawPowerButton (juce::Graphics& g, juce::Rectangle<float> box, bool lit)
{
    const auto c = box.getCentre();
    // The button fills the smaller side of the box less half a unit; a 20 x 18 box gives r = 8.5.
    const float r = juce::jmin (box.getWidth(), box.getHeight()) * 0.5f - 0.5f;
    g.setColour (juce::Colour (0xff080707));
    g.fillEllipse (juce::Rectangle<float> (r * 2.0f, r * 2.0f).withCentre (c));
    juce::ColourGradient dome (juce::Colour (0xff46413b), c.x - r * 0.3f, c.y - r * 0.5f, juce::Colour (0xff191715), c.x + r * 0.6f,
                               c.y + r, true);
    g.setGradientFill (dome);
    g.fillEllipse (juce::Rectangle<float> (r * 2.0f - 2.0f, r * 2.0f - 2.0f).withCentre (c));

    // The power symbol: an open ring and a bar through its gap.
    juce::Path symbol;
    const float sr = r * 0.45f;
    // The arc runs from 0.65 rad to 2π − 0.65 rad, measured clockwise from straight up, so the gap
    // in the ring sits at the top.
    symbol.addCentredArc (c.x, c.y, sr, sr, 0.0f, 0.65f, 2.0f * juce::MathConstants<float>::pi - 0.65f, true);
    // The bar runs from 1.25 sr above the centre down to 0.15 sr above it, passing through the
    // gap.
    symbol.startNewSubPath (c.x, c.y - sr * 1.25f);
    symbol.lineTo (c.x, c.y - sr * 0.15f);
    const juce::PathStrokeType stroke (juce::jmax (1.3f, r * 0.14f), juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    if (lit)
    {
        juce::ColourGradient halo (colours::amber.withAlpha (0.5f), c.x, c.y, colours::amber.withAlpha (0.0f), c.x + r * 0.95f, c.y, true);
        g.setGradientFill (halo);
        g.fillEllipse (juce::Rectangle<float> (r * 2.0f - 2.0f, r * 2.0f - 2.0f).withCentre (c));
        g.setColour (colours::amber.withAlpha (0.45f));
        // A translucent stroke 2.2 times wider goes down first as a glow; the solid stroke is
        // drawn over it below.
        g.strokePath (symbol, juce::PathStrokeType (stroke.getStrokeThickness() * 2.2f, juce::PathStrokeType::curved,
                                                    juce::PathStrokeType::rounded));
        g.setColour (colours::amberHot);
    }
    else
    {
        g.setColour (colours::creamDim.withAlpha (0.75f));
    }
    g.strokePath (symbol, stroke);
}

void drawDrawerKey (juce::Graphics& g, juce::Rectangle<float> box, bool lit)
{
    fillCap (g, box, 3.0f, lit);
    const auto face = box.reduced (1.0f);
    // Sixteen units on the right are kept for the arrow and six on the left, so the legend centres
    // in what is left.
    const auto textArea = face.withTrimmedRight (16.0f).withTrimmedLeft (6.0f);
    drawLegend (g, "ADVANCED", textArea, 11.0f, lit);
    juce::Path arrow;
    const float ax = face.getRight() - 14.0f, ay = face.getCentreY();
    // The arrow points up when lit and down when unlit.
    if (lit)
        arrow.addTriangle (ax, ay + 2.2f, ax + 7.0f, ay + 2.2f, ax + 3.5f, ay - 2.3f);
    else
        arrow.addTriangle (ax, ay - 2.2f, ax + 7.0f, ay - 2.2f, ax + 3.5f, ay + 2.3f);
    g.setColour (lit ? juce::Colour (0xff2b1404) : colours::creamDim);
    g.fillPath (arrow);
}
} // namespace

void drawLamp (juce::Graphics& g, const Part& lamp, bool lit)
{
    const auto box = lamp.box;
    switch (styleOf (lamp.name))
    {
        case Style::led:
            // The LED sits on its exact arc position; the box is only its whole-unit frame.
            drawRoundLed (g, lamp.centre, 2.4f, juce::jmin (box.getWidth(), box.getHeight()) * 0.5f, colours::amberHot,
                          colours::amber, colours::amberOff, lit);
            break;
        case Style::peak:
            drawRoundLed (g, box.getCentre(), 4.2f, box.getWidth() * 0.5f, juce::Colour (0xffffb0a0), colours::red, colours::redOff,
                          lit);
            break;
        case Style::power: drawPowerButton (g, box, lit); break;
        case Style::drawer: drawDrawerKey (g, box, lit); break;
        // A segment cap is narrowed by 3.5 units on the left and right but keeps its full height,
        // and has no legend.
        case Style::segment: fillCap (g, box.reduced (3.5f, 0.0f), 2.0f, lit); break;
        case Style::key:
        {
            fillCap (g, box, 2.5f, lit);
            // Legend size is half the box height, held between 8 and 12: an 18-unit box gives 9, a
            // 30-unit box gives 12.
            const float height = juce::jlimit (8.0f, 12.0f, box.getHeight() * 0.5f);
            drawLegend (g, legendOf (lamp.name), box.reduced (2.0f, 1.0f), height, lit);
            break;
        }
    }
}

juce::Image renderLampStrip (const Part& lamp, int scale)
{
    auto img = makeStrip (lamp, scale);
    juce::Graphics g (img);
    for (int frame = 0; frame < lamp.frames; ++frame)
    {
        // Each frame restores the state on exit, so transforms and clips do not pile up from one
        // frame to the next.
        juce::Graphics::ScopedSaveState state (g);
        // A layout point (x, y) lands at ((x − boxX) * scale, (y − boxY + boxHeight * frame) *
        // scale), which stacks the frames vertically in slots one box height apart.
        g.addTransform (juce::AffineTransform::translation (-lamp.box.getX(), -lamp.box.getY() + lamp.box.getHeight() * (float) frame)
                            .scaled ((float) scale));
        g.reduceClipRegion (lamp.box.toNearestInt());
        // Only frame 1 is drawn lit; frame 0, and any further frames, are drawn unlit.
        drawLamp (g, lamp, frame == 1);
    }
    return img;
}
} // namespace artgen
