#include "ArtCommon.h"

#include <cmath>

// Knobs are shaded per pixel: a black anodised cap with concentric brushing, a bevelled lip and
// a knurled skirt, lit from the upper right. The light stays put while the knob turns, so only the
// knurl and the pointer move from frame to frame.

namespace artgen
{
namespace
{
constexpr float pi = 3.14159265358979f;

struct Vec3
{
    float x, y, z;
    Vec3 operator+ (Vec3 o) const { return { x + o.x, y + o.y, z + o.z }; }
    Vec3 operator* (float s) const { return { x * s, y * s, z * s }; }
    float dot (Vec3 o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 normalised() const
    {
        const float l = std::sqrt (dot (*this));
        return { x / l, y / l, z / l };
    }
};

struct Rgba
{
    float r = 0, g = 0, b = 0, a = 0; // premultiplied
};

const Vec3 light = Vec3 { 0.42f, -0.62f, 0.66f }.normalised();
const Vec3 halfway = (light + Vec3 { 0, 0, 1 }).normalised();

float smoothstep (float e0, float e1, float x)
{
    const float t = juce::jlimit (0.0f, 1.0f, (x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

float shade (Vec3 n, float base, float diffuseGain, float specGain, float shininess)
{
    const float diffuse = juce::jmax (0.0f, n.dot (light));
    const float spec = std::pow (juce::jmax (0.0f, n.dot (halfway)), shininess);
    return base * (0.42f + diffuseGain * diffuse) + specGain * spec;
}

// Distance from p to the segment a..b.
float segmentDistance (float px, float py, float ax, float ay, float bx, float by)
{
    const float vx = bx - ax, vy = by - ay;
    const float t = juce::jlimit (0.0f, 1.0f, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy));
    const float dx = px - (ax + t * vx), dy = py - (ay + t * vy);
    return std::sqrt (dx * dx + dy * dy);
}

struct KnobShape
{
    float radius;      // layout units
    int ridges;        // knurl teeth around the skirt
    float capEdge;     // top cap radius / knob radius
    float skirtStart;  // skirt begins here / knob radius
    float pointerWidth; // layout units
};

KnobShape shapeFor (const Part& knob)
{
    KnobShape s;
    s.radius = knob.radius;
    // Keep a tooth at least 3.6 units wide at the rim so the 1x strip does not shimmer.
    s.ridges = juce::jmax (14, (int) std::floor (2.0f * pi * knob.radius / 3.6f));
    s.capEdge = knob.radius >= 30.0f ? 0.74f : 0.70f;
    s.skirtStart = s.capEdge + (knob.radius >= 30.0f ? 0.05f : 0.08f);
    s.pointerWidth = juce::jmax (1.5f, knob.radius * 0.075f);
    return s;
}

// One sample of the knob at (x, y) layout units from its centre, turned to `turn` radians.
Rgba sampleKnob (const KnobShape& k, float x, float y, float turn)
{
    const float d = std::sqrt (x * x + y * y);
    const float r = d / k.radius;
    if (r > 1.0f)
        return {};

    const float phi = std::atan2 (x, -y); // clockwise from straight up
    const float sx = std::sin (phi), sy = -std::cos (phi);
    float grey;

    if (r >= k.skirtStart)
    {
        // Knurled skirt: a cone tilted outwards; each tooth leans the normal sideways.
        const float tilt = 0.95f;
        const float teeth = std::sin ((float) k.ridges * (phi - turn));
        const Vec3 cone { sx * std::sin (tilt), sy * std::sin (tilt), std::cos (tilt) };
        const Vec3 tangent { std::cos (phi), std::sin (phi), 0.0f };
        const Vec3 n = (cone + tangent * (0.85f * teeth)).normalised();
        const float valley = 0.72f + 0.28f * (0.5f + 0.5f * std::cos ((float) k.ridges * (phi - turn) * 2.0f));
        grey = shade (n, 0.16f, 0.95f, 0.55f, 28.0f) * valley;
        // The rim rolls away into shadow.
        grey *= 1.0f - 0.45f * smoothstep (0.93f, 1.0f, r);
    }
    else if (r >= k.capEdge)
    {
        // The polished lip between cap and skirt.
        const float t = (r - k.capEdge) / (k.skirtStart - k.capEdge);
        const float tilt = 0.15f + 0.9f * t;
        const Vec3 n { sx * std::sin (tilt), sy * std::sin (tilt), std::cos (tilt) };
        grey = shade (n, 0.20f, 0.8f, 0.9f, 60.0f);
    }
    else
    {
        // Cap: a very shallow dome with concentric brushing; the brushed sheen lies along the
        // light's direction through the centre, as on turned metal.
        const float tilt = 0.12f * r / k.capEdge;
        const Vec3 n { sx * std::sin (tilt), sy * std::sin (tilt), std::cos (tilt) };
        const float lightAz = std::atan2 (light.x, -light.y);
        const float streak = std::pow (std::abs (std::cos (phi - lightAz)), 10.0f) * (0.25f + 0.75f * r / k.capEdge);
        const float rings = (hashNoise ((int) (d * 9.0f), 17, 3) - 0.5f) * 0.025f;
        grey = shade (n, 0.085f, 0.55f, 0.12f, 20.0f) + 0.19f * streak + rings;
        // A soft inner shadow just inside the lip gives the cap depth.
        grey *= 1.0f - 0.35f * smoothstep (k.capEdge - 0.08f, k.capEdge, r);
    }

    float red = grey, green = grey, blue = grey;

    // The pointer: a white line from near the centre out over the cap, and a short mark on the skirt.
    const float px = std::sin (turn), py = -std::cos (turn);
    const float capLen = k.radius * (k.capEdge - 0.05f);
    const float dCap = segmentDistance (x, y, px * k.radius * 0.2f, py * k.radius * 0.2f, px * capLen, py * capLen);
    const float dSkirt = segmentDistance (x, y, px * k.radius * (k.skirtStart + 0.02f), py * k.radius * (k.skirtStart + 0.02f),
                                         px * k.radius * 0.97f, py * k.radius * 0.97f);
    const float dPointer = juce::jmin (dCap, dSkirt);
    const float half = k.pointerWidth * 0.5f;
    if (dPointer < half + 0.6f)
    {
        // A dark groove around the inlay, then the inlay itself, lighter towards the light.
        const float groove = 1.0f - smoothstep (half, half + 0.6f, dPointer);
        red *= 1.0f - 0.6f * groove;
        green *= 1.0f - 0.6f * groove;
        blue *= 1.0f - 0.6f * groove;
        if (dPointer < half)
        {
            const float lit = 0.9f + 0.1f * (x * light.x - y * -light.y) / k.radius;
            red = green = blue = 0.92f * lit;
        }
    }
    return { juce::jlimit (0.0f, 1.0f, red), juce::jlimit (0.0f, 1.0f, green), juce::jlimit (0.0f, 1.0f, blue), 1.0f };
}

juce::PixelARGB toPixel (Rgba c, float coverage)
{
    auto byte = [] (float v) { return (juce::uint8) juce::jlimit (0, 255, (int) std::lround (v * 255.0f)); };
    return juce::PixelARGB (byte (coverage), byte (c.r * coverage), byte (c.g * coverage), byte (c.b * coverage));
}
} // namespace

juce::Image renderKnobStrip (const Part& knob, int scale)
{
    auto img = makeStrip (knob, scale);
    const auto shape = shapeFor (knob);
    const int w = (int) knob.box.getWidth() * scale;
    const int h = (int) knob.box.getHeight() * scale;
    const float cx = knob.centre.x - knob.box.getX();
    const float cy = knob.centre.y - knob.box.getY();
    const int ss = scale == 1 ? 4 : 3; // samples per axis: the same density in layout units either way
    const float step = 1.0f / (float) (scale * ss);

    juce::Image::BitmapData bits (img, juce::Image::BitmapData::writeOnly);
    for (int frame = 0; frame < knob.frames; ++frame)
    {
        const float v = (float) frame / (float) (knob.frames - 1);
        const float turn = (-135.0f + 270.0f * v) * pi / 180.0f;
        for (int py = 0; py < h; ++py)
        {
            for (int px = 0; px < w; ++px)
            {
                const float ux = (float) px / (float) scale - cx;
                const float uy = (float) py / (float) scale - cy;
                if (std::sqrt ((ux + 0.5f / (float) scale) * (ux + 0.5f / (float) scale)
                               + (uy + 0.5f / (float) scale) * (uy + 0.5f / (float) scale))
                    > shape.radius + 1.5f)
                    continue;
                Rgba sum;
                for (int sy = 0; sy < ss; ++sy)
                    for (int sx = 0; sx < ss; ++sx)
                    {
                        const auto c = sampleKnob (shape, ux + ((float) sx + 0.5f) * step, uy + ((float) sy + 0.5f) * step, turn);
                        sum.r += c.r * c.a;
                        sum.g += c.g * c.a;
                        sum.b += c.b * c.a;
                        sum.a += c.a;
                    }
                if (sum.a <= 0.0f)
                    continue;
                const float n = (float) (ss * ss);
                const Rgba avg { sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, 1.0f };
                *reinterpret_cast<juce::PixelARGB*> (bits.getPixelPointer (px, frame * h + py)) = toPixel (avg, sum.a / n);
            }
        }
    }
    return img;
}

juce::Image renderKnobShadow (const Part& knob, int scale)
{
    const int w = (int) knob.shadowBox.getWidth() * scale;
    const int h = (int) knob.shadowBox.getHeight() * scale;
    juce::Image img (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Image::BitmapData bits (img, juce::Image::BitmapData::writeOnly);
    const float R = knob.radius;
    const float cx = knob.centre.x - knob.shadowBox.getX();
    const float cy = knob.centre.y - knob.shadowBox.getY();

    // A tight contact shadow and a long soft cast towards the lower left, away from the light.
    auto softDisc = [] (float x, float y, float ox, float oy, float radius, float blur) {
        const float d = std::sqrt ((x - ox) * (x - ox) + (y - oy) * (y - oy));
        return 1.0f - smoothstep (radius - blur, radius + blur, d);
    };
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px)
        {
            const float x = ((float) px + 0.5f) / (float) scale;
            const float y = ((float) py + 0.5f) / (float) scale;
            float a = 0.55f * softDisc (x, y, cx - 0.05f * R, cy + 0.06f * R, R * 1.0f, juce::jmax (1.2f, 0.08f * R))
                      + 0.30f * softDisc (x, y, cx - 0.30f * R, cy + 0.11f * R, R * 1.02f, 0.35f * R)
                      + 0.16f * softDisc (x, y, cx - 0.62f * R, cy + 0.21f * R, R * 1.1f, 0.9f * R);
            a = juce::jlimit (0.0f, 0.82f, a);
            const auto alpha = (juce::uint8) std::lround (a * 255.0f);
            *reinterpret_cast<juce::PixelARGB*> (bits.getPixelPointer (px, py)) = juce::PixelARGB (alpha, 0, 0, 0);
        }
    return img;
}
} // namespace artgen
