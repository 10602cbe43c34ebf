/*
 * Paints the panel and decides each animation frame which small areas need repainting. paint
 * clears the pending requests, then draws the background, lamps, the visible controls that meet
 * the clip, the stereo labels, the needle, the learn marks and the value bubbles in that order.
 * onFrame feeds a clamped time step to animate, which smooths lamp brightness, needle and lamp
 * levels and advances the learn pulse, then calls repaintWhatChanged. That method compares each
 * element with the look recorded in `drawn` and requests only the areas whose look moved. Layout
 * values are read once into function-local statics on first use.
 */
#include "editor/KrobPanel.h"

#include "editor/KrobPanelState.h"
#include "editor/UiImageCache.h"
#include "editor/UiLayout.h"
#include "look/Fonts.h"
#include "look/Palette.h"
#include "processor/KrobProcessor.h"

#include <cmath>
#include <map>

namespace solbrak::ui
{
namespace
{
using Kind = KrobPanel::Control::Kind;

const juce::Colour selectedLabel { 0xFF06132A };
const juce::Colour otherLabel { 0xFFEFE5D0 };
const juce::Colour needleShadow { 0x30000000 };
const juce::Colour needleCap { 0xFF0E0E0E };
const juce::Colour bubbleFill { 0xE6061630 };

// Multiplying by this turns degrees into radians.
constexpr float degToRad = 0.017453292f;
// The learn ring pulses 0.15 rad every 16 ms, one cycle about every 0.67 s, whatever the display's
// refresh rate.
constexpr double learnPulseRadiansPerSecond = 0.15 / 0.016;
// Below half a step of 8-bit alpha a lamp looks the same; no repaint for it.
constexpr float alphaStep = 0.5f / 255.0f;

// A key missing from the layout reads as zero.
float number (const juce::var& v) { return v.isVoid() ? 0.0f : (float) (double) v; }

// The layout never changes while the process runs; what each frame needs of it is read once, not
// looked up by name at every frame.
struct Meter
{
    juce::Point<float> pivot;
    float length = 0.0f, cap = 0.0f, width = 0.0f;
    float d0 = 0.0f, d2 = 0.0f, curve = 0.0f;
    juce::Colour colour;
};

const Meter& meter()
{
    // Built on the first call only. The colour drops the layout string's first character and puts
    // "ff" in front, giving an opaque colour from the remaining hex digits.
    static const Meter m = [] {
        const auto& vu = uiLayout()["vu"];
        const auto& deg = vu["deg"];
        Meter r;
        r.pivot = layoutPoint (vu["pivot"]);
        r.length = number (vu["length"]);
        r.cap = number (vu["cap"]);
        r.width = number (vu["width"]);
        // Only a three-element array is accepted, and only its first and last entries are used;
        // otherwise both ends are 0 and the needle never moves.
        r.d0 = deg.isArray() && deg.size() == 3 ? number (deg[0]) : 0.0f;
        r.d2 = deg.isArray() && deg.size() == 3 ? number (deg[2]) : 0.0f;
        r.curve = number (vu["curve"]);
        r.colour = juce::Colour ((juce::uint32) ("ff" + vu["colour"].toString().substring (1)).getHexValue32());
        return r;
    }();
    return m;
}

struct PartGeometry
{
    juce::Rectangle<float> box, shadowBox;
    int frames = 0; // as the layout gives it
};

// Message thread only, like every panel.
const PartGeometry& geometryOf (const juce::String& part)
{
    // Filled on demand per part name; the returned references stay valid because std::map never
    // moves its nodes on insertion.
    static std::map<juce::String, PartGeometry> parts;
    auto it = parts.find (part);
    if (it == parts.end())
    {
        const auto& p = layoutPart (part);
        it = parts.emplace (part, PartGeometry { layoutRect (p["box"]), layoutRect (p["shadowBox"]), (int) p["frames"] }).first;
    }
    return it->second;
}


// Knobs are never lit; a choice is lit when the rounded plain value equals its own index.
bool isLit (const KrobPanel::Control& c, bool drawerOpen)
{
    const float v = c.param->getValue();
    switch (c.kind)
    {
        case Kind::toggle:
        case Kind::listen: return v >= 0.5f;
        case Kind::choice: return juce::roundToInt (c.param->convertFrom0to1 (v)) == c.choiceIndex;
        case Kind::invertedToggle: return v < 0.5f;
        case Kind::drawer: return drawerOpen;
        case Kind::knob: break;
    }
    return false;
}

// These two kinds ignore the bypass dimming and always draw at full strength when lit.
bool fullBrightness (const KrobPanel::Control& c) { return c.kind == Kind::invertedToggle || c.kind == Kind::drawer; }
} // namespace

float KrobPanel::smoothToward (float current, float target, double dt, double timeConstant)
{
    // Frame-rate-independent exponential smoothing: with dt = 1/60 s and a 0.06 s constant each
    // step covers about 24% of the gap. The constant is floored to avoid dividing by zero.
    return current + (float) (1.0 - std::exp (-dt / juce::jmax (timeConstant, 0.0001))) * (target - current);
}

float KrobPanel::needleAngle() const
{
    const auto& m = meter();
    const float g = juce::jlimit (0.0f, 20.0f, needleDb);
    // 23, not 20: at 0 dB the needle rests short of the far end and never reaches it.
    const float t = (20.0f - g) / 23.0f;
    // The angle runs from d0 at 20 dB of reduction (t = 0) to d0 + (d2 - d0) * 0.87^curve at 0 dB,
    // since 20/23 is about 0.87.
    return m.d0 + (m.d2 - m.d0) * std::pow (juce::jmax (t, 0.0f), m.curve);
}

void KrobPanel::paint (juce::Graphics& g)
{
    // Painting covers every area asked for so far, so the list starts over here.
    repaintRequests.clear();
    PaintContext pc;
    // Any physical scale above 1.01 picks the high-resolution image set.
    pc.hiDpi = g.getInternalContext().getPhysicalPixelScaleFactor() > 1.01f;
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto bg = loadUiImage ("bg", "jpg", pc.hiDpi);
    if (bg.isValid())
    {
        const int h = drawerOpen ? openHeight : closedHeight;
        // The source height keeps the background's aspect at 1000 units wide: a 2000-pixel-wide
        // image shows its top 640 rows when closed and 844 when open.
        g.drawImage (bg, 0, 0, width, h, 0, 0, bg.getWidth(), juce::roundToInt ((float) bg.getWidth() / 1000.0f * (float) h));
    }

    const auto clip = g.getClipBounds();
    // Each lamp draws frame 1 at its level times the bypass brightness; drawPart skips those
    // outside the clip.
    for (auto& lamp : lamps)
        drawPart (g, pc, lamp.part, 1, lamp.level * lampBrightness);

    // Hidden controls, and those whose cached area misses the clip, are not drawn.
    for (auto& c : controls)
        if (c->isVisible() && controlArea (*c).intersects (clip))
            drawControl (g, pc, *c);

    drawStereoEditLabels (g);
    drawNeedle (g);
    drawLearnMarks (g);
    drawValueBubbles (g);
}

void KrobPanel::drawPart (juce::Graphics& g, const PaintContext& pc, const juce::String& part, int frame, float alpha) const
{
    // At or below 0.002 a part is not drawn; repaintWhatChanged treats the same threshold as zero.
    if (alpha <= 0.002f)
        return;
    const auto& geometry = geometryOf (part);
    const auto box = geometry.box;
    // Most parts lie outside the little area a frame repaints.
    if (! g.clipRegionIntersects (box.getSmallestIntegerContainer().expanded (2)))
        return;
    const auto img = loadUiImage (part, "png", pc.hiDpi);
    if (img.isNull())
        return;
    // A strip stacks its frames vertically in equal bands, and the frame index is clamped into
    // range; with fewer than two frames the whole image is one frame.
    int n = geometry.frames;
    if (n < 2)
        n = 1;
    const int h = img.getHeight() / n;
    const int x = juce::roundToInt (box.getX()), y = juce::roundToInt (box.getY());
    const int w = juce::roundToInt (box.getWidth()), bh = juce::roundToInt (box.getHeight());
    // The opacity is restored afterwards so later drawing is not faded.
    g.setOpacity (juce::jlimit (0.0f, 1.0f, alpha));
    g.drawImage (img, x, y, w, bh, 0, juce::jlimit (0, n - 1, frame) * h, img.getWidth(), h);
    g.setOpacity (1.0f);
}

void KrobPanel::drawControl (juce::Graphics& g, const PaintContext& pc, const Control& c) const
{
    if (c.kind == Kind::knob)
    {
        const auto& geometry = geometryOf (c.part);
        // The shadow goes under the knob image, stretched into its own box.
        const auto shadow = loadUiImage (c.part + "_shadow", "png", pc.hiDpi);
        if (shadow.isValid())
            g.drawImage (shadow, geometry.shadowBox, juce::RectanglePlacement::stretchToFit);
        // For example a value of 0.5 on a 101-frame strip shows frame 50.
        drawPart (g, pc, c.part, knobFrame (c.param->getValue(), geometry.frames), 1.0f);
        return;
    }
    // Other kinds show only when lit, drawing frame 1, which is clamped to 0 for single-image
    // parts.
    if (isLit (c, drawerOpen))
        drawPart (g, pc, c.part, 1, fullBrightness (c) ? 1.0f : lampBrightness);
}

void KrobPanel::drawStereoEditLabels (juce::Graphics& g) const
{
    // The three labels sit in a row from the first box to the last.
    if (! g.clipRegionIntersects (geometryOf ("edit0").box.getUnion (geometryOf ("edit2").box).getSmallestIntegerContainer().expanded (4)))
        return;
    // A stereo mode of 2 switches the labels to mid and side; the rounded stereo-edit value picks
    // the highlighted one.
    const bool midSide = juce::roundToInt (stmodeRaw->load()) == 2;
    const char* labels[] = { midSide ? "MID" : "LEFT", "=", midSide ? "SIDE" : "RIGHT" };
    const int selected = juce::roundToInt (stereoEditRaw->load());
    g.setFont (ivra::getFont (ivra::FontFace::condensedBold, 8.5f, 0.06f));
    for (int i = 0; i < 3; ++i)
    {
        const auto b = geometryOf ("edit" + juce::String (i)).box;
        g.setColour (i == selected ? selectedLabel : otherLabel);
        // The text is inset 3 units at each side and 5 at top and bottom, never below zero size.
        g.drawText (labels[i], juce::Rectangle<float> (b.getX() + 3.0f, b.getY() + 5.0f, juce::jmax (0.0f, b.getWidth() - 6.0f),
                                                       juce::jmax (0.0f, b.getHeight() - 10.0f)),
                    juce::Justification::centred, true);
    }
}

void KrobPanel::drawNeedle (juce::Graphics& g) const
{
    const auto& m = meter();
    const auto p = m.pivot;
    const float a = needleAngle() * degToRad;
    // An angle of 0 points straight up and positive angles lean right, because screen y grows
    // downward.
    const juce::Point<float> tip (p.x + std::sin (a) * m.length, p.y - std::cos (a) * m.length);

    g.setColour (needleShadow);
    // The shadow sits 1.2 right and 1.5 down; needleArea includes the same offset.
    g.drawLine (p.x + 1.2f, p.y + 1.5f, tip.x + 1.2f, tip.y + 1.5f, 1.4f);
    g.setColour (m.colour);
    g.drawLine (p.x, p.y, tip.x, tip.y, juce::jmax (1.0f, m.width * 1.2f));
    const float cap = m.cap;
    g.setColour (needleCap);
    g.fillEllipse (p.x - cap, p.y - cap, cap * 2.0f, cap * 2.0f);
}

void KrobPanel::drawLearnMarks (juce::Graphics& g) const
{
    // Nothing is armed and nothing is mapped, so there is neither a ring nor a label to draw.
    if (learnArmedId.isEmpty() && learnMappings.empty())
        return;
    const auto ringAlpha = learnRingAlpha();
    const auto ccFont = ivra::getFont (ivra::FontFace::condensedSemiBold, 10.0f, 0.06f);
    for (auto& c : controls)
    {
        const auto id = c->param->getParameterID();
        const auto b = c->getBounds().toFloat();
        // The ring extends 4 units beyond the bounds; repaintWhatChanged repaints 6 beyond to
        // cover it and its stroke.
        if (id == learnArmedId)
        {
            g.setColour (ivra::palette::amber.withAlpha (ringAlpha));
            g.drawEllipse (b.getX() - 4.0f, b.getY() - 4.0f, juce::jmax (0.0f, b.getWidth() + 8.0f),
                           juce::jmax (0.0f, b.getHeight() + 8.0f), 2.0f);
        }
        // Choice controls can show the armed ring but never a CC label.
        if (c->kind == Kind::choice)
            continue;
        // Every mapping to this parameter draws in the same place, so several overlap.
        for (auto& m : learnMappings)
            if (m.paramId == id)
            {
                g.setColour (ivra::palette::amber);
                g.setFont (ccFont);
                g.drawText ("CC " + juce::String (m.cc), juce::Rectangle<float> (b.getX(), b.getBottom() - 2.0f, b.getWidth(), 12.0f),
                            juce::Justification::centred, true);
            }
    }
}

void KrobPanel::drawValueBubbles (juce::Graphics& g) const
{
    const auto f = ivra::getFont (ivra::FontFace::condensedSemiBold, 11.0f, 0.04f);
    for (auto& c : controls)
    {
        // Bubbles appear only on visible knobs being hovered or dragged.
        if (c->kind != Kind::knob || ! c->isVisible() || ! (c->dragged || c->hover))
            continue;
        const auto t = c->param->getCurrentValueAsText();
        const auto b = c->getBounds().toFloat();
        // The bubble is the text width plus 12; controlArea reserves 120 units for it.
        const float w = f.getStringWidthFloat (t) + 12.0f;
        const juce::Rectangle<float> r (b.getX() + b.getWidth() * 0.5f - w * 0.5f, b.getY() - 17.0f, w, 15.0f);
        g.setColour (bubbleFill);
        g.fillRoundedRectangle (r, 3.0f);
        g.setColour (ivra::palette::paper);
        g.setFont (f);
        g.drawText (t, r, juce::Justification::centred, true);
    }
}

float KrobPanel::learnRingAlpha() const
{
    return juce::jlimit (0.0f, 1.0f, (float) std::sin (learnPhase) * 0.35f + 0.45f);
}

void KrobPanel::onFrame()
{
    const double now = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    // The first frame assumes 1/60 s, and a stall counts as at most 0.1 s.
    const double dt = lastTick > 0.0 ? juce::jlimit (0.0, 0.1, now - lastTick) : 1.0 / 60.0;
    lastTick = now;
    animate (dt);
}

void KrobPanel::animate (double dt)
{
    const bool bypassed = bypassRaw->load() >= 0.5f;
    // While bypassed, lamps and lit controls dim toward 0.15.
    lampBrightness = smoothToward (lampBrightness, bypassed ? 0.15f : 1.0f, dt, 0.06);

    const float target = bypassed ? 0.0f : juce::jlimit (0.0f, 20.0f, processor.gainReductionDb.load());
    // The needle rises with a 0.05 s constant and falls back with 0.3 s; bypass sends it to 0 dB.
    needleDb = smoothToward (needleDb, target, dt, target > needleDb ? 0.05 : 0.3);

    syncStereoTargets();

    // The peak lamp stays lit while the processor's clip deadline lies in the future.
    const bool peakLit = processor.clipLampUntilMs.load() > juce::Time::getMillisecondCounterHiRes();
    for (auto& lamp : lamps)
    {
        bool lit = peakLit;
        if (lamp.paramId.isNotEmpty())
        {
            // A lamp with a parameter follows the side twin while the side is being edited. It
            // lights when the value is above zero and reaches its position u, so with u = 0.5 a
            // value of 0.5 lights it.
            if (auto* p = editingSide ? lamp.shownSide : lamp.shown)
            {
                const float v = p->getValue();
                lit = v > 0.001f && v >= lamp.u - 0.0001f;
            }
        }
        // Lamps light quickly (0.01 s) and fade more slowly (0.08 s).
        lamp.level = smoothToward (lamp.level, lit ? 1.0f : 0.0f, dt, lit ? 0.01 : 0.08);
    }
    learnPhase = std::fmod (learnPhase + dt * learnPulseRadiansPerSecond, juce::MathConstants<double>::twoPi);
    repaintWhatChanged();
}

juce::Rectangle<int> KrobPanel::controlArea (const Control& c) const
{
    // The cached area is reused while the bounds are unchanged; an empty cache means it has not
    // been worked out yet.
    if (! c.paintedArea.isEmpty() && c.paintedAreaBounds == c.getBounds())
        return c.paintedArea;
    const auto b = c.getBounds().toFloat();
    const auto& geometry = geometryOf (c.part);
    // The area covers everything that drawControl, drawLearnMarks and drawValueBubbles can paint
    // for this control; the 5-unit margin also takes in the 4-unit learn ring.
    auto area = geometry.box.getUnion (b.expanded (5.0f));
    // The "CC" label under the control.
    area = area.getUnion ({ b.getX(), b.getBottom() - 2.0f, b.getWidth(), 12.0f });
    if (c.kind == Kind::knob)
    {
        area = area.getUnion (geometry.shadowBox);
        // The value bubble above, as wide as any value text can be.
        area = area.getUnion ({ b.getCentreX() - 60.0f, b.getY() - 17.0f, 120.0f, 15.0f });
    }
    c.paintedAreaBounds = c.getBounds();
    c.paintedArea = area.getSmallestIntegerContainer().expanded (1);
    return c.paintedArea;
}

juce::Rectangle<int> KrobPanel::needleArea (float angle) const
{
    const auto& m = meter();
    const auto p = m.pivot;
    const float a = angle * degToRad;
    const juce::Point<float> tip (p.x + std::sin (a) * m.length, p.y - std::cos (a) * m.length);
    // The padding covers the cap radius or line width plus 2, and the union adds the offset
    // shadow.
    const float pad = juce::jmax (m.cap, m.width * 1.2f) + 2.0f;
    return juce::Rectangle<float> (p, tip).expanded (pad).getUnion (juce::Rectangle<float> (p, tip).translated (1.2f, 1.5f).expanded (pad))
        .getSmallestIntegerContainer();
}

void KrobPanel::repaintControl (const Control& c) { requestRepaint (controlArea (c)); }

void KrobPanel::repaintWhatChanged()
{
    auto& d = *drawn;
    // New entries start with a value of -1, so each new control repaints on its first pass.
    if (d.controls.size() != controls.size())
        d.controls.resize (controls.size());

    // The needle: where it was drawn and where it is now, nothing else of the meter.
    const float angle = needleAngle();
    // The needle repaints once it moves more than 0.005 degrees. The old position is added too,
    // except on the first pass, while the 1000 sentinel stands.
    if (std::abs (angle - d.needleAngle) > 0.005f)
    {
        auto area = needleArea (angle);
        if (d.needleAngle < 1000.0f)
            area = area.getUnion (needleArea (d.needleAngle));
        requestRepaint (area);
        d.needleAngle = angle;
    }

    for (size_t i = 0; i < lamps.size(); ++i)
    {
        const float alpha = lamps[i].level * lampBrightness;
        // Snapping to zero below drawPart's threshold stops a fading lamp from requesting repaints
        // once it can no longer be seen.
        const float shown = alpha <= 0.002f ? 0.0f : alpha;
        if (std::abs (shown - d.lamps[i]) > alphaStep)
        {
            requestRepaint (geometryOf (lamps[i].part).box.getSmallestIntegerContainer());
            d.lamps[i] = shown;
        }
    }

    for (size_t i = 0; i < controls.size(); ++i)
    {
        const auto& c = *controls[i];
        auto& look = d.controls[i];
        const float value = c.param->getValue();
        // This mirrors the alpha that drawControl uses.
        const float alpha = c.kind == Kind::knob ? 1.0f
                            : isLit (c, drawerOpen)  ? (fullBrightness (c) ? 1.0f : lampBrightness)
                                                     : 0.0f;
        const bool bubble = c.kind == Kind::knob && (c.dragged || c.hover);
        // The parameter pointer is compared too, so switching a control to another parameter
        // repaints it even when the values match.
        if (look.param != c.param || std::abs (look.value - value) > 1.0e-7f || std::abs (look.alpha - alpha) > alphaStep
            || look.bubble != bubble)
        {
            // The record is updated even for hidden controls.
            if (c.isVisible())
                repaintControl (c);
            look = { c.param, value, alpha, bubble };
        }
    }

    // Both settings are packed into one number, stereo mode times 3 plus the edited side: mode 2
    // with side 1 gives 7.
    const int labels = juce::roundToInt (stmodeRaw->load()) * 3 + juce::roundToInt (stereoEditRaw->load());
    if (labels != d.stereoLabels)
    {
        requestRepaint (geometryOf ("edit0").box.getUnion (geometryOf ("edit2").box).getSmallestIntegerContainer());
        d.stereoLabels = labels;
    }

    // The armed ring pulses at every frame; when the armed id moves, the old ring goes too.
    if (learnArmedId.isEmpty() && d.armedId.isEmpty())
        return;
    // Both the newly armed and the previously armed controls repaint, so a moved ring leaves
    // nothing behind.
    for (auto& c : controls)
        if (c->param->getParameterID() == learnArmedId || c->param->getParameterID() == d.armedId)
            requestRepaint (c->getBounds().expanded (6));
    // Remembered so the ring can be erased on the next frame after the target changes or is
    // cleared.
    d.armedId = learnArmedId;
}
} // namespace solbrak::ui
