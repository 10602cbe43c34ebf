#pragma once

// Shared pieces of the artwork generator: the layout as the generator reads it, the fonts, the
// colours of the faceplate and a few drawing helpers. Everything is drawn in layout units; a
// canvas carries the pixel scale (1 or 2) so the 2x set is drawn afresh, never upscaled.

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <vector>

namespace artgen
{
struct Part
{
    juce::String name;
    juce::String kind;
    int frames = 1;
    juce::Point<float> centre;
    float radius = 0.0f;
    juce::Rectangle<float> box;
    juce::Rectangle<float> shadowBox;
    float u = 0.0f;
};

struct Meter
{
    juce::Point<float> pivot;
    float length = 0.0f;
    float deg0 = 0.0f;
    float deg2 = 0.0f;
    float curve = 1.0f;

    // The needle angle for a gain reduction in dB, the panel's own formula.
    float angleFor (float db) const;
};

struct Layout
{
    std::vector<Part> parts;
    Meter meter;
    juce::Rectangle<float> door;
    float closedHeight = 320.0f;

    const Part* find (const juce::String& name) const;
    std::vector<const Part*> ofKind (const juce::String& kind) const;
};

// Reads the layout file; false (with a message on stderr) when a key the art needs is missing.
bool readLayout (const juce::File& file, Layout& out);

enum class Face { regular, semiBold, bold, condensedRegular, condensedSemiBold, condensedBold, condensedBlack };

// The committed Barlow files, loaded once before anything is drawn.
bool loadFonts (const juce::File& fontFolder);
juce::Font font (Face face, float height, float tracking = 0.0f);

namespace colours
{
const juce::Colour plate { 0xff1f1e1c };
const juce::Colour door { 0xff272522 };
const juce::Colour drawer { 0xff161514 };
const juce::Colour cream { 0xffeae0c8 };
const juce::Colour creamDim { 0xffa99f8b };
const juce::Colour ink { 0xff141210 };
const juce::Colour amberHot { 0xffffd27a };
const juce::Colour amber { 0xffffa229 };
const juce::Colour amberDeep { 0xffe06a08 };
const juce::Colour amberOff { 0xff3b2612 };
const juce::Colour red { 0xffff4a32 };
const juce::Colour redOff { 0xff3a1512 };
} // namespace colours

// A deterministic hash noise in 0..1 for integer coordinates and a seed.
float hashNoise (int x, int y, int seed);

// Caption text as if engraved and filled: a dark cut above-left, a faint light lip below-right.
void drawEngravedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& f,
                       juce::Justification just, juce::Colour fill);

// An image of a part's strip: frames stacked vertically, each the box at the given scale.
juce::Image makeStrip (const Part& part, int scale);

// Uncompressed bytes per independently decodable run of rows in a tall image.
constexpr size_t pngRunBytes = 256 * 1024;
bool writePng (const juce::Image& image, const juce::File& file, size_t runBytes = pngRunBytes);
bool writeJpeg (const juce::Image& image, const juce::File& file, float quality);

// The three kinds of picture, one file each per scale.
juce::Image renderKnobStrip (const Part& knob, int scale);
juce::Image renderKnobShadow (const Part& knob, int scale);
juce::Image renderLampStrip (const Part& lamp, int scale);
juce::Image renderBackground (const Layout& layout, int scale);

// Draws a lamp or LED in its box, lit or not, in layout units (used by the strips and the
// background's unlit set, so both agree to the pixel).
void drawLamp (juce::Graphics& g, const Part& lamp, bool lit);

// The five logos as SVG text: name (without ".svg") to document.
std::map<juce::String, juce::String> renderLogos();
} // namespace artgen
