/*
 * Builds the logos as SVG text made only of path and rect elements. Lettering is set with the
 * loaded fonts, turned into a juce::Path, moved into place, and written out as SVG path data.
 * Numbers are printed with at most two decimals and no trailing zeros. renderLogos returns each
 * finished document keyed by its output name.
 */
#include "ArtCommon.h"

// The five logos as plain SVG: outlines of our own lettering in the Barlow faces, turned into
// path data, and rectangles. No text elements, so every renderer draws them alike.

namespace artgen
{
namespace
{
juce::String number (float v)
{
    // Two decimals, then trailing zeros and a bare point are trimmed: 12.50 becomes "12.5" and
    // 4.00 becomes "4".
    auto s = juce::String (v, 2);
    while (s.contains (".") && (s.endsWithChar ('0') || s.endsWithChar ('.')))
        s = s.dropLastCharacters (1);
    // A value that trims to "-0" is written as "0".
    return s == "-0" ? juce::String ("0") : s;
}

juce::String toSvgPathData (const juce::Path& path)
{
    juce::StringArray out;
    juce::Path::Iterator it (path);
    auto pt = [] (float x, float y) { return number (x) + " " + number (y); };
    while (it.next())
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath: out.add ("M" + pt (it.x1, it.y1)); break;
            case juce::Path::Iterator::lineTo: out.add ("L" + pt (it.x1, it.y1)); break;
            case juce::Path::Iterator::quadraticTo: out.add ("Q" + pt (it.x1, it.y1) + " " + pt (it.x2, it.y2)); break;
            case juce::Path::Iterator::cubicTo:
                out.add ("C" + pt (it.x1, it.y1) + " " + pt (it.x2, it.y2) + " " + pt (it.x3, it.y3));
                break;
            case juce::Path::Iterator::closePath: out.add ("Z"); break;
            default: break;
        }
    }
    // Commands are joined with no separator, giving strings like "M4 4L10 4Z"; a number's minus
    // sign or the next command letter keeps the values apart.
    return out.joinIntoString ("");
}

juce::Path lettering (const juce::String& text, Face face, float height, float tracking)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font (face, height, tracking), text, 0.0f, 0.0f);
    juce::Path p;
    glyphs.createPath (p);
    return p;
}

juce::String document (juce::Rectangle<float> view, const juce::String& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" + number (view.getX())
           + " " + number (view.getY()) + " " + number (view.getWidth()) + " " + number (view.getHeight()) + "\" width=\""
           + number (view.getWidth()) + "\" height=\"" + number (view.getHeight()) + "\">\n" + body + "</svg>\n";
}

juce::String pathElement (const juce::Path& p, const juce::String& colour, bool evenOdd = false)
{
    return "  <path fill=\"" + colour + "\"" + (evenOdd ? " fill-rule=\"evenodd\"" : "") + " d=\"" + toSvgPathData (p) + "\"/>\n";
}

// A square plate with a K cut through it.
juce::String monogram (const juce::String& colour)
{
    auto k = lettering ("K", Face::condensedBlack, 46.0f, 0.0f);
    const auto kb = k.getBounds();
    // The K is moved so the centre of its bounds sits at the centre of the 64-unit view.
    k.applyTransform (juce::AffineTransform::translation (32.0f - kb.getCentreX(), 32.0f - kb.getCentreY()));
    juce::Path plate;
    plate.addRoundedRectangle (4.0f, 4.0f, 56.0f, 56.0f, 9.0f);
    plate.addPath (k);
    // Even-odd filling turns the K's outline into a hole through the plate.
    return document ({ 0.0f, 0.0f, 64.0f, 64.0f }, pathElement (plate, colour, true));
}

juce::String wordmark (const juce::String& colour)
{
    auto word = lettering ("KROB", Face::condensedBlack, 48.0f, 0.12f);
    const auto b = word.getBounds();
    word.applyTransform (juce::AffineTransform::translation (4.0f - b.getX(), 4.0f - b.getY()));
    // The word's bounds start at (4, 4), and the view is rounded up to leave four units on every
    // side: a word 100.3 wide gives a view 109 wide.
    return document ({ 0.0f, 0.0f, std::ceil (b.getWidth() + 8.0f), std::ceil (b.getHeight() + 8.0f) }, pathElement (word, colour));
}

// The maker's mark beside its name, light on dark: three rising bars and "IVRA DSP".
juce::String makerHorizontalReversed()
{
    const juce::String cream = "#EFE5D0";
    juce::String body;
    // Each pair is an x offset and a height; the rects sit at x 4, 11 and 18, are 5 wide, and all
    // end at y = 34.
    const float bars[3][2] = { { 0.0f, 14.0f }, { 7.0f, 22.0f }, { 14.0f, 30.0f } };
    for (auto& bar : bars)
        body << "  <rect x=\"" << number (4.0f + bar[0]) << "\" y=\"" << number (34.0f - bar[1]) << "\" width=\"5\" height=\""
             << number (bar[1]) << "\" fill=\"" << cream << "\"/>\n";
    auto name = lettering ("IVRA DSP", Face::semiBold, 30.0f, 0.16f);
    const auto b = name.getBounds();
    // The name's left edge is put at x = 34 and its bottom at y = 34, in line with the bottoms of
    // the bars.
    name.applyTransform (juce::AffineTransform::translation (34.0f - b.getX(), 34.0f - b.getBottom()));
    body << pathElement (name, cream);
    return document ({ 0.0f, 0.0f, std::ceil (34.0f + b.getWidth() + 4.0f), 38.0f }, body);
}
} // namespace

std::map<juce::String, juce::String> renderLogos()
{
    return {
        { "monogram-cream", monogram ("#EFE5D0") },
        { "monogram-dark", monogram ("#141210") },
        { "ivra-horizontal-reversed", makerHorizontalReversed() },
        { "wordmark-cream", wordmark ("#EFE5D0") },
        { "wordmark-dark", wordmark ("#141210") },
    };
}
} // namespace artgen
