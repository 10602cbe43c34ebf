/*
 * Renders the faceplate, 1000 by 422 layout units, as an opaque RGB image at scale 1 or 2.
 * renderBackground sets a scale transform and calls drawVectorArt, which uses the small helpers
 * here to paint in layout units: plate, drawer, door, screws, meter face, knob sockets and scales,
 * unlit lamps and captions. addGrain then changes every pixel's brightness. Positions come from
 * Layout parts looked up by name or by kind, and a part missing from the layout only loses its
 * caption or title.
 */
#include "ArtCommon.h"

#include <cmath>

// The faceplate: a powder-coated plate with a raised door, a lower strip and the recessed drawer;
// engraved captions, the knobs' scales and sockets, every lamp and LED unlit, and the meter face.

namespace artgen
{
namespace
{
// Converts the degree angles used here into the radians that std::sin, std::cos and the Path arcs
// take.
constexpr float degToRad = 3.14159265358979f / 180.0f;

juce::Point<float> onArc (juce::Point<float> c, float radius, float degrees)
{
    // Angles run clockwise from straight up, with y pointing down: 0 degrees gives the point
    // radius units above c, and 90 degrees the point radius units to its right.
    return { c.x + std::sin (degrees * degToRad) * radius, c.y - std::cos (degrees * degToRad) * radius };
}

void drawPlateBevel (juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour fill)
{
    // A soft drop shadow, the plate, then a light top edge and a dark lower edge.
    for (int i = 4; i >= 1; --i)
    {
        // Four passes are drawn, largest and furthest first, each at alpha 0.09, so they stack
        // darker close to the plate; pass 4 is moved 1.6 left and 3.6 down and grown by 2.4.
        g.setColour (juce::Colours::black.withAlpha (0.09f));
        g.fillRoundedRectangle (r.translated (-0.4f * (float) i, 0.9f * (float) i).expanded ((float) i * 0.6f), corner + (float) i);
    }
    // The fill runs from lighter at the top edge to darker at the bottom.
    juce::ColourGradient grad (fill.brighter (0.12f), r.getX(), r.getY(), fill.darker (0.18f), r.getX(), r.getBottom(), false);
    g.setGradientFill (grad);
    g.fillRoundedRectangle (r, corner);
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    // The highlight is trimmed at the bottom so the dark line owns the lower edge; that line stops
    // short of each end by the corner radius.
    g.drawRoundedRectangle (r.reduced (0.5f).withTrimmedBottom (1.0f), corner, 0.8f);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawLine (r.getX() + corner, r.getBottom() - 0.4f, r.getRight() - corner, r.getBottom() - 0.4f, 0.8f);
}

void drawScrew (juce::Graphics& g, juce::Point<float> c, float slotDegrees)
{
    const float r = 4.4f;
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    // The shadow disc is 1.6 units wider than the 4.4-radius head and is nudged 0.3 left and 0.5
    // down.
    g.fillEllipse (juce::Rectangle<float> (r * 2.0f + 1.6f, r * 2.0f + 1.6f).withCentre (c.translated (-0.3f, 0.5f)));
    // A radial gradient, light just up-right of the centre and dark toward the lower left.
    juce::ColourGradient head (juce::Colour (0xff8d8880), c.x + r * 0.4f, c.y - r * 0.6f, juce::Colour (0xff2e2b28), c.x - r * 0.6f,
                               c.y + r, true);
    g.setGradientFill (head);
    g.fillEllipse (juce::Rectangle<float> (r * 2.0f, r * 2.0f).withCentre (c));
    // The slot runs through the centre from slotDegrees to the opposite side, reaching 78% of the
    // radius each way; the faint line offset below-right is its lit edge.
    const auto a = onArc (c, r * 0.78f, slotDegrees), b = onArc (c, r * 0.78f, slotDegrees + 180.0f);
    g.setColour (juce::Colour (0xff151311));
    g.drawLine ({ a, b }, 1.3f);
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.drawLine ({ a.translated (0.35f, 0.6f), b.translated (0.35f, 0.6f) }, 0.5f);
}

// A ring of ticks around a knob: `count` marks over the 270-degree travel, the ends and the middle
// longer.
void drawKnobScale (juce::Graphics& g, const Part& knob, int count, float gap, float length)
{
    // Ticks start gap units outside the knob's rim.
    const float inner = knob.radius + gap;
    for (int i = 0; i < count; ++i)
    {
        // count must be at least 2. With 7 ticks the step is 45 degrees, giving -135, -90, -45, 0,
        // 45, 90 and 135, and the middle index 3 lands at 0; it is major along with both ends.
        // With 11 ticks the step is 27 degrees and index 5 is the middle.
        const float deg = -135.0f + 270.0f * (float) i / (float) (count - 1);
        const bool major = i == 0 || i == count - 1 || i == count / 2;
        const float outer = inner + (major ? length : length * 0.6f);
        g.setColour (colours::cream.withAlpha (major ? 0.85f : 0.55f));
        g.drawLine ({ onArc (knob.centre, inner, deg), onArc (knob.centre, outer, deg) }, major ? 1.1f : 0.8f);
    }
}

void drawSocket (juce::Graphics& g, const Part& knob)
{
    // The recess the knob stands in; the knob's own shadow lies over it at paint time.
    const auto c = knob.centre;
    // The recess is slightly larger than the knob, by 5% of the radius but at least 1.2 units:
    // radius 10 gives 11.2 and radius 40 gives 42.
    const float r = knob.radius + juce::jmax (1.2f, knob.radius * 0.05f);
    // A linear gradient from dark at the upper right to lighter at the lower left, so the recess
    // reads as sunk.
    juce::ColourGradient grad (juce::Colour (0xff0a0908), c.x + r * 0.5f, c.y - r * 0.7f, juce::Colour (0xff3a3632), c.x - r * 0.5f,
                               c.y + r * 0.8f, false);
    g.setGradientFill (grad);
    g.fillEllipse (juce::Rectangle<float> (r * 2.0f, r * 2.0f).withCentre (c));
}

void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height,
                  juce::Justification just = juce::Justification::centred, Face face = Face::condensedBold,
                  float tracking = 0.14f, juce::Colour colour = colours::cream)
{
    // Only builds the font from its arguments and passes everything on, so the defaults give
    // centred, condensed bold, cream captions.
    drawEngravedText (g, text, area, font (face, height, tracking), just, colour);
}

// A group title over a row of keys, with rules running out to the group's ends.
void drawGroupTitle (juce::Graphics& g, const juce::String& text, float x1, float x2, float y)
{
    const auto f = font (Face::condensedBold, 8.5f, 0.16f);
    // The measured title is padded by 8 units, 4 on each side, and that padded box is centred
    // between x1 and x2.
    const float textWidth = (float) f.getStringWidthFloat (text) + 8.0f;
    const float mid = (x1 + x2) * 0.5f;
    drawEngravedText (g, text, { mid - textWidth * 0.5f, y, textWidth, 9.0f }, f, juce::Justification::centred, colours::creamDim);
    g.setColour (colours::creamDim.withAlpha (0.45f));
    // Rules run at mid-height of the 9-unit title box. With x1 100, x2 160 and a padded title 40
    // wide, the group would need 64 units but has 60, so the title is drawn alone.
    const float ruleY = y + 4.5f;
    // A group narrower than its title plus a little rule on each side gets the title alone.
    if (x2 - x1 >= textWidth + 24.0f)
    {
        // Each rule stops a unit short of the title box; the end drops are inset half a unit so
        // the 0.6-wide strokes stay inside x1..x2.
        g.drawLine (x1 + 0.5f, ruleY, mid - textWidth * 0.5f - 1.0f, ruleY, 0.6f);
        g.drawLine (x1 + 0.5f, ruleY, x1 + 0.5f, ruleY + 3.0f, 0.6f);
        g.drawLine (mid + textWidth * 0.5f + 1.0f, ruleY, x2 - 0.5f, ruleY, 0.6f);
        g.drawLine (x2 - 0.5f, ruleY, x2 - 0.5f, ruleY + 3.0f, 0.6f);
    }
}

void drawMeter (juce::Graphics& g, const Meter& m)
{
    const auto p = m.pivot;
    // The bezel and face are fixed rectangles in layout units and do not depend on the layout's
    // pivot.
    const juce::Rectangle<float> bezel { 431.0f, 65.0f, 138.0f, 98.0f };
    const juce::Rectangle<float> face { 440.0f, 73.0f, 120.0f, 82.0f };

    drawPlateBevel (g, bezel, 7.0f, juce::Colour (0xff2f2c29));
    g.setColour (juce::Colour (0xff0b0a09));
    // Gives the face a dark rim 1.5 units wide.
    g.fillRoundedRectangle (face.expanded (1.5f), 4.0f);

    // A radial paper gradient, lightest near the top centre of the face.
    juce::ColourGradient paper (juce::Colour (0xfff6eedc), face.getCentreX(), face.getY() + 10.0f, juce::Colour (0xffd9ccad),
                                face.getCentreX(), face.getBottom() + 30.0f, true);
    g.setGradientFill (paper);
    g.fillRoundedRectangle (face, 3.0f);

    const float arcR = 46.0f;
    // angleFor(0) is the 0 dB end of the scale, so the arc runs from deg0, the 20 dB end, to this
    // angle.
    const float restDeg = m.angleFor (0.0f);

    // The deep-reduction band, 10 to 20 dB, in a warm red.
    juce::Path band;
    // addCentredArc measures angles clockwise from 12 o'clock, like onArc, so the same degrees
    // place the band, the arc and the ticks. The band sits 3.5 units outside the 46-unit scale arc
    // and runs from 20 dB to 10 dB.
    band.addCentredArc (p.x, p.y, 49.5f, 49.5f, 0.0f, m.deg0 * degToRad, m.angleFor (10.0f) * degToRad, true);
    g.setColour (juce::Colour (0xffb8321c));
    g.strokePath (band, juce::PathStrokeType (2.6f));

    juce::Path arc;
    arc.addCentredArc (p.x, p.y, arcR, arcR, 0.0f, m.deg0 * degToRad, restDeg * degToRad, true);
    g.setColour (colours::ink);
    g.strokePath (arc, juce::PathStrokeType (0.9f));

    struct Mark { float db; const char* label; };
    // Major ticks reach 6 units out with a label 12 units outside the arc, centred in a 20 by 10
    // box; minor ticks reach 3.2 units and carry no label.
    const Mark majors[] = { { 20.0f, "20" }, { 10.0f, "10" }, { 5.0f, "5" }, { 3.0f, "3" }, { 0.0f, "0" } };
    const float minors[] = { 15.0f, 7.0f, 4.0f, 2.0f, 1.0f };
    for (float db : minors)
    {
        const float deg = m.angleFor (db);
        g.setColour (colours::ink.withAlpha (0.8f));
        g.drawLine ({ onArc (p, arcR, deg), onArc (p, arcR + 3.2f, deg) }, 0.7f);
    }
    const auto labelFont = font (Face::condensedSemiBold, 9.5f, 0.02f);
    g.setFont (labelFont);
    for (auto& mark : majors)
    {
        const float deg = m.angleFor (mark.db);
        g.setColour (colours::ink);
        g.drawLine ({ onArc (p, arcR, deg), onArc (p, arcR + 6.0f, deg) }, 1.1f);
        const auto at = onArc (p, arcR + 12.0f, deg);
        g.drawText (mark.label, juce::Rectangle<float> (20.0f, 10.0f).withCentre (at), juce::Justification::centred, false);
    }

    g.setFont (font (Face::condensedBold, 8.0f, 0.2f));
    g.setColour (colours::ink.withAlpha (0.7f));
    // Both titles are centred on the pivot's x, above the pivot.
    g.drawText ("GAIN REDUCTION", juce::Rectangle<float> (80.0f, 9.0f).withCentre ({ p.x, p.y - 21.0f }), juce::Justification::centred,
                false);
    g.setFont (font (Face::condensedSemiBold, 7.5f, 0.1f));
    g.drawText ("dB", juce::Rectangle<float> (30.0f, 8.0f).withCentre ({ p.x, p.y - 12.5f }), juce::Justification::centred, false);

    // A dark boss under the pivot, the glass's sheen over the top half and its shade at the lip.
    g.setColour (juce::Colour (0xff2a2622));
    g.fillEllipse (juce::Rectangle<float> (11.0f, 11.0f).withCentre (p));
    juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.22f), face.getX(), face.getY(), juce::Colours::white.withAlpha (0.0f),
                                face.getX() + 40.0f, face.getY() + 55.0f, false);
    g.setGradientFill (sheen);
    // The sheen and lip are drawn after the scale, so they lie over the ticks and labels like
    // glass.
    g.fillRoundedRectangle (face, 3.0f);
    juce::ColourGradient lip (juce::Colours::black.withAlpha (0.35f), face.getX(), face.getY(), juce::Colours::black.withAlpha (0.0f),
                              face.getX(), face.getY() + 7.0f, false);
    g.setGradientFill (lip);
    g.fillRoundedRectangle (face, 3.0f);
}

void drawVectorArt (juce::Graphics& g, const Layout& layout)
{
    // Plate, door, lower strip, drawer.
    g.fillAll (colours::plate);
    // The drawer runs from closedHeight down to the bottom edge at 422 across the full 1000-unit
    // width; closedHeight 320 gives a 102-unit drawer.
    const juce::Rectangle<float> drawer { 0.0f, layout.closedHeight, 1000.0f, 422.0f - layout.closedHeight };
    g.setColour (colours::drawer);
    g.fillRect (drawer);
    // Shades the drawer's top 14 units, fading from dark under the plate's edge.
    juce::ColourGradient drawerShade (juce::Colours::black.withAlpha (0.75f), 0.0f, drawer.getY(), juce::Colours::black.withAlpha (0.0f),
                                      0.0f, drawer.getY() + 14.0f, false);
    g.setGradientFill (drawerShade);
    g.fillRect (drawer.withHeight (14.0f));
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.drawLine (0.0f, 421.5f, 1000.0f, 421.5f, 1.0f);
    // An inner panel inset 44 units at each side, 4 from the top and 5 from the bottom.
    drawPlateBevel (g, drawer.reduced (44.0f, 0.0f).withTrimmedTop (4.0f).withTrimmedBottom (5.0f), 5.0f, juce::Colour (0xff1d1b19));

    drawPlateBevel (g, layout.door, 6.0f, colours::door);
    // Each screw's slot angle comes from its position, so the slots differ without randomness: the
    // screw at 56, 17 gets 20 + 7.28 + 6.8 = 34.08 degrees.
    for (auto c : { juce::Point<float> { 56.0f, 17.0f }, { 944.0f, 17.0f }, { 56.0f, 259.0f }, { 944.0f, 259.0f } })
        drawScrew (g, c, 20.0f + c.x * 0.13f + c.y * 0.4f);
    for (auto c : { juce::Point<float> { 22.0f, 295.0f }, { 978.0f, 295.0f } })
        drawScrew (g, c, 62.0f + c.x * 0.07f);

    drawMeter (g, layout.meter);

    // Sockets and scales; the two big knobs wear their LED rings instead of ticks.
    for (auto* knob : layout.ofKind ("knob"))
    {
        drawSocket (g, *knob);
        // Knobs with a radius of 30 or more get no tick ring; those under 12 get 7 short, close
        // ticks, and the rest get 11.
        if (knob->radius < 30.0f)
        {
            const bool small = knob->radius < 12.0f;
            drawKnobScale (g, *knob, small ? 7 : 11, small ? 3.0f : 4.0f, small ? 2.6f : 4.0f);
        }
    }
    // Only parts of kind led and lamp are painted here, all unlit, LEDs first.
    for (auto* lamp : layout.ofKind ("led"))
        drawLamp (g, *lamp, false);
    for (auto* lamp : layout.ofKind ("lamp"))
        drawLamp (g, *lamp, false);

    // Places an 80-unit-wide caption centred under the knob, its top gap units below the rim, in a
    // box 2 units taller than the text.
    auto captionUnder = [&] (const char* partName, const juce::String& text, float gap, float height) {
        if (auto* p = layout.find (partName))
            drawCaption (g, text, { p->centre.x - 40.0f, p->centre.y + p->radius + gap, 80.0f, height + 2.0f }, height);
    };
    // Places a right-aligned caption whose box ends 6 units left of the knob's rim and is
    // vertically centred on the knob's centre.
    auto captionLeft = [&] (const char* partName, const juce::String& text) {
        if (auto* p = layout.find (partName))
            drawCaption (g, text, { p->centre.x - p->radius - 66.0f, p->centre.y - 5.0f, 60.0f, 10.0f }, 9.5f,
                         juce::Justification::centredRight);
    };

    captionUnder ("smash", "SMASH", 20.0f, 15.0f);
    captionUnder ("grit", "GRIT", 20.0f, 15.0f);
    for (auto* name : { "smash", "grit" })
        if (auto* p = layout.find (name))
        {
            const auto f = font (Face::condensedSemiBold, 8.5f, 0.04f);
            // The 0 and 10 marks sit at -138 and 138 degrees, just outside the -135 to 135 span
            // used by the tick rings, at radius 65 and 66.
            drawEngravedText (g, "0", juce::Rectangle<float> (14.0f, 10.0f).withCentre (onArc (p->centre, 65.0f, -138.0f)), f,
                              juce::Justification::centred, colours::creamDim);
            drawEngravedText (g, "10", juce::Rectangle<float> (14.0f, 10.0f).withCentre (onArc (p->centre, 66.0f, 138.0f)), f,
                              juce::Justification::centred, colours::creamDim);
        }
    captionUnder ("tone", "TONE", 10.0f, 10.5f);
    captionUnder ("floor", "FLOOR", 10.0f, 10.5f);
    captionUnder ("bloom", "BLOOM", 10.0f, 10.5f);
    captionUnder ("core", "CORE", 10.0f, 10.5f);
    captionUnder ("mix", "MIX", 9.0f, 10.5f);
    captionUnder ("out", "OUTPUT", 9.0f, 10.5f);
    captionLeft ("schpf", "SC HPF");
    captionLeft ("lowkeep", "LOW KEEP");
    captionLeft ("bite", "BITE");

    // The title spans from range0's left edge to range2's right edge and sits 13 units above
    // range0's top.
    if (auto* range0 = layout.find ("range0"))
        if (auto* range2 = layout.find ("range2"))
            drawGroupTitle (g, "RANGE", range0->box.getX(), range2->box.getRight(), range0->box.getY() - 13.0f);
    // Right-aligned in a 36-unit box that ends 4 units left of the peak box.
    if (auto* peak = layout.find ("peak"))
        drawCaption (g, "PEAK", { peak->box.getX() - 40.0f, peak->box.getCentreY() - 5.0f, 36.0f, 10.0f }, 9.0f,
                     juce::Justification::centredRight);

    // The maker's mark on the lower strip and the product's on the door, in the logo hot spot.
    drawCaption (g, "IVRA DSP", { 60.0f, 289.0f, 110.0f, 12.0f }, 10.0f, juce::Justification::centredLeft, Face::condensedSemiBold,
                 0.42f, colours::creamDim);
    drawCaption (g, "KROB", { 440.0f, 190.0f, 120.0f, 32.0f }, 33.0f, juce::Justification::centred, Face::condensedBlack, 0.2f);
    drawCaption (g, "DRUM  CRUSHER", { 440.0f, 223.0f, 120.0f, 9.0f }, 7.5f, juce::Justification::centred, Face::condensedSemiBold,
                 0.45f, colours::creamDim);

    // Group titles over the drawer's keys.
    auto titleOver = [&] (const char* first, const char* last, const juce::String& text) {
        // Both ends must exist; for a single key the same name is passed twice, so the group is
        // that key's box.
        auto* a = layout.find (first);
        auto* b = layout.find (last);
        if (a != nullptr && b != nullptr)
            drawGroupTitle (g, text, a->box.getX(), b->box.getRight(), a->box.getY() - 12.5f);
    };
    titleOver ("sync", "sync", "TEMPO");
    titleOver ("div0", "div3", "DIVISION");
    titleOver ("divmode0", "divmode2", "MODE");
    titleOver ("delta", "delta", "MONITOR");
    titleOver ("corepos0", "corepos1", "CORE");
    titleOver ("stmode0", "stmode2", "STEREO");
    titleOver ("os0", "os3", "OVERSAMPLING");
    titleOver ("render0", "render2", "RENDER");
    titleOver ("zerolat", "zerolat", "LATENCY");
    // dry and link get a 36-unit span centred on the part, so rules appear only when the padded
    // title is at most 12 units wide; otherwise the title stands alone.
    for (auto* name : { "dry", "link" })
        if (auto* p = layout.find (name))
            drawGroupTitle (g, juce::String (name).toUpperCase(), p->centre.x - 18.0f, p->centre.x + 18.0f, p->box.getY() - 11.5f);
}

// Powder-coat grain and faint horizontal brushing over the whole plate.
void addGrain (juce::Image& img, int scale)
{
    // Pixels are treated as PixelRGB, so the image must be RGB, as renderBackground makes it.
    juce::Image::BitmapData bits (img, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < img.getHeight(); ++y)
    {
        // Streaks are keyed on layout rows and layout x, so their pattern is the same at 1x and
        // 2x, and each pair of rows at 2x shares a streak.
        const int row = y / scale;
        for (int x = 0; x < img.getWidth(); ++x)
        {
            // ux measures x in 18-unit cells; streak blends the hash of this cell and the next
            // linearly, so the brushing changes smoothly along a row.
            const float ux = (float) x / (float) scale / 18.0f;
            const int cell = (int) ux;
            const float t = ux - (float) cell;
            const float streak = hashNoise (cell, row, 7) * (1.0f - t) + hashNoise (cell + 1, row, 7) * t;
            // The grain is per pixel, with a seed that changes with the scale, so the 2x image
            // gets its own fine grain.
            const float grain = hashNoise (x, y, 11 + scale);
            // k stays within 1 ± 0.025 ± 0.0175, about 0.958 to 1.043; a byte of 200 at k 1.04
            // becomes 208, and the results are clamped to 0..255.
            const float k = 1.0f + 0.05f * (grain - 0.5f) + 0.035f * (streak - 0.5f);
            auto* p = reinterpret_cast<juce::PixelRGB*> (bits.getPixelPointer (x, y));
            auto scaleByte = [k] (juce::uint8 v) { return (juce::uint8) juce::jlimit (0, 255, (int) std::lround ((float) v * k)); };
            // Alpha is passed as 255; the pixel format has no alpha channel.
            p->setARGB (255, scaleByte (p->getRed()), scaleByte (p->getGreen()), scaleByte (p->getBlue()));
        }
    }
}
} // namespace

juce::Image renderBackground (const Layout& layout, int scale)
{
    // A cleared RGB image of 1000 by 422 units at the given scale, so 2000 by 844 pixels at 2x.
    juce::Image img (juce::Image::RGB, 1000 * scale, 422 * scale, true, juce::SoftwareImageType());
    {
        // The Graphics lives in its own scope so it is destroyed before addGrain writes the pixels
        // directly.
        juce::Graphics g (img);
        // One transform makes every drawing call below work in layout units.
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        drawVectorArt (g, layout);
    }
    addGrain (img, scale);
    return img;
}
} // namespace artgen
