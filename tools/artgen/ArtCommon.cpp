/*
 * Reads the layout JSON into a Layout and loads the seven typefaces that font() hands out. It also
 * supplies the noise, engraved-text and strip helpers the renderers draw with, and the PNG and
 * JPEG writers that save their images. font() indexes the file-scope typeface array that loadFonts
 * fills, so loadFonts must succeed before any text is drawn. writePng packs an image as
 * grey-and-alpha or RGBA and picks a filter for each row. It then deflates the rows in runs that
 * can be decoded independently and writes the PNG chunks with their CRCs.
 */
#include "ArtCommon.h"

#include <array>
#include <cmath>
#include <iostream>

#include <zlib.h>

namespace artgen
{
namespace
{
// Layout boxes are stored as two corners, [x1, y1, x2, y2]; for example [10, 20, 50, 60] becomes a
// rectangle at 10, 20 that is 40 by 40. Callers check the array with isNumberArray first.
juce::Rectangle<float> rectFrom (const juce::var& v)
{
    return { (float) v[0], (float) v[1], (float) v[2] - (float) v[0], (float) v[3] - (float) v[1] };
}

juce::Point<float> pointFrom (const juce::var& v) { return { (float) v[0], (float) v[1] }; }

// True only for an array of exactly size elements where each is an int, a 64-bit int or a double;
// the float casts in rectFrom and pointFrom are used only after this check passes.
bool isNumberArray (const juce::var& v, int size)
{
    if (! v.isArray() || v.size() != size)
        return false;
    for (auto& e : *v.getArray())
        if (! (e.isDouble() || e.isInt() || e.isInt64()))
            return false;
    return true;
}

// Holds one typeface per Face value, in the enum's order, filled by loadFonts from its file list
// in the same order.
juce::Typeface::Ptr faces[7];
} // namespace

float Meter::angleFor (float db) const
{
    // Gain reduction is clamped to 0..20 dB; 20 dB gives t = 0, which puts the needle at deg0, and
    // 0 dB gives t = 20/23, short of deg2. With curve 1, deg0 -50 and deg2 50, 10 dB gives t =
    // 10/23 ≈ 0.435 and an angle of about -6.5 degrees.
    const float g = juce::jlimit (0.0f, 20.0f, db);
    const float t = (20.0f - g) / 23.0f;
    return deg0 + (deg2 - deg0) * std::pow (juce::jmax (t, 0.0f), curve);
}

// Returns the first part with that name, or nullptr when there is none, so every caller must test
// the result.
const Part* Layout::find (const juce::String& name) const
{
    for (auto& p : parts)
        if (p.name == name)
            return &p;
    return nullptr;
}

// Returns pointers into parts in file order; they stay valid only while parts is not resized.
std::vector<const Part*> Layout::ofKind (const juce::String& kind) const
{
    std::vector<const Part*> out;
    for (auto& p : parts)
        if (p.kind == kind)
            out.push_back (&p);
    return out;
}

bool readLayout (const juce::File& file, Layout& out)
{
    // A file that is missing, unreadable or not valid JSON fails the object test below.
    const auto doc = juce::JSON::parse (file.loadFileAsString());
    // Each failure prints the file's path and the reason to stderr and returns false; out may
    // already hold the fields read before that point.
    auto fail = [&] (const juce::String& what) {
        std::cerr << "artgen: " << file.getFullPathName() << ": " << what << std::endl;
        return false;
    };
    if (! doc.isObject())
        return fail ("not a JSON object");

    const auto vu = doc["vu"];
    if (! isNumberArray (vu["pivot"], 2) || ! isNumberArray (vu["deg"], 3))
        return fail ("vu block incomplete");
    out.meter.pivot = pointFrom (vu["pivot"]);
    out.meter.length = (float) vu["length"];
    // The deg array has three elements, but only the first and last are kept.
    out.meter.deg0 = (float) vu["deg"][0];
    out.meter.deg2 = (float) vu["deg"][2];
    out.meter.curve = (float) vu["curve"];
    if (! isNumberArray (doc["door"], 4))
        return fail ("door missing");
    out.door = rectFrom (doc["door"]);
    out.closedHeight = (float) doc["closedHeight"];

    // parts is a JSON object keyed by part name; each member becomes one Part, appended in the
    // object's property order.
    auto* parts = doc["parts"].getDynamicObject();
    if (parts == nullptr)
        return fail ("parts missing");
    for (auto& member : parts->getProperties())
    {
        const auto& v = member.value;
        Part p;
        p.name = member.name.toString();
        p.kind = v["kind"].toString();
        p.frames = (int) v["frames"];
        // A part needs a four-number box, a two-number centre and at least one frame; kind, radius
        // and u are read without a check.
        if (! isNumberArray (v["box"], 4) || ! isNumberArray (v["centre"], 2) || p.frames < 1)
            return fail ("part " + p.name + " incomplete");
        p.box = rectFrom (v["box"]);
        p.centre = pointFrom (v["centre"]);
        p.radius = (float) v["radius"];
        // Only knobs need a shadow box; parts of other kinds keep the default empty rectangle.
        if (p.kind == "knob")
        {
            if (! isNumberArray (v["shadowBox"], 4))
                return fail ("knob " + p.name + " has no shadow box");
            p.shadowBox = rectFrom (v["shadowBox"]);
        }
        p.u = (float) v["u"];
        // Strips are whole pixels at 1x: a fractional box would stretch every frame.
        if (p.box != p.box.withPosition (std::round (p.box.getX()), std::round (p.box.getY()))
                          .withSize (std::round (p.box.getWidth()), std::round (p.box.getHeight())))
            return fail ("part " + p.name + " has a box off the unit grid");
        // Reached only when x, y, width and height are all whole numbers; a box at x 10.5 rounds
        // to a different rectangle and fails the check above.
        out.parts.push_back (p);
    }
    // Returns true once every part has been read; an empty parts object also succeeds, with no
    // parts.
    return true;
}

bool loadFonts (const juce::File& fontFolder)
{
    // The files are listed in the order of the Face enum, so faces[i] matches Face value i.
    static const char* files[] = { "Barlow-Regular.ttf",           "Barlow-SemiBold.ttf",       "Barlow-Bold.ttf",
                                   "BarlowCondensed-Regular.ttf",  "BarlowCondensed-SemiBold.ttf",
                                   "BarlowCondensed-Bold.ttf",     "BarlowCondensed-Black.ttf" };
    // Stops at the first file that cannot be read or turned into a typeface, leaving the later
    // entries of faces unset.
    for (int i = 0; i < 7; ++i)
    {
        juce::MemoryBlock data;
        if (! fontFolder.getChildFile (files[i]).loadFileAsData (data))
        {
            std::cerr << "artgen: cannot read " << files[i] << std::endl;
            return false;
        }
        // The typeface is built from the file's bytes in memory, so the fonts do not have to be
        // installed on the system.
        faces[i] = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
        if (faces[i] == nullptr)
            return false;
    }
    return true;
}

// tracking is passed to setExtraKerningFactor as a multiple of the font height added between
// characters; 0.14 at height 10 adds about 1.4 units.
juce::Font font (Face face, float height, float tracking)
{
    juce::Font f (faces[(int) face]);
    f.setHeight (height);
    f.setExtraKerningFactor (tracking);
    return f;
}

// Mixes the coordinates and the seed by multiplying in wrapping 32-bit unsigned arithmetic, then
// stirs the bits with shifts and xors, so the same inputs always give the same value. The low 24
// bits are divided by 0xffffff, so the result covers 0 to 1 inclusive.
float hashNoise (int x, int y, int seed)
{
    auto h = (juce::uint32) x * 374761393u + (juce::uint32) y * 668265263u + (juce::uint32) seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (float) (h & 0xffffffu) / (float) 0xffffff;
}

void drawEngravedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& f,
                       juce::Justification just, juce::Colour fill)
{
    // Draws the dark copy first, then the light lip, then the fill on top, so only the offset
    // edges of the first two show around the glyphs. The offsets are in the caller's units, so at
    // 2x they span about one pixel.
    g.setFont (f);
    g.setColour (juce::Colours::black.withAlpha (0.75f));
    g.drawText (text, area.translated (-0.35f, -0.45f), just, false);
    g.setColour (juce::Colours::white.withAlpha (0.10f));
    g.drawText (text, area.translated (0.3f, 0.5f), just, false);
    g.setColour (fill);
    g.drawText (text, area, just, false);
}

juce::Image makeStrip (const Part& part, int scale)
{
    // The image is cleared to transparent. A 40 by 40 box with 64 frames at scale 2 gives an 80 by
    // 5120 image; the int casts lose nothing because readLayout accepts only whole-unit boxes.
    return juce::Image (juce::Image::ARGB, (int) part.box.getWidth() * scale,
                        (int) part.box.getHeight() * part.frames * scale, true, juce::SoftwareImageType());
}

namespace
{
// Computes the CRC-32 that PNG chunks carry, from a 256-entry table built once on first use.
// Passing an earlier result as crc continues the checksum over more data, because the value is
// inverted on entry and on exit.
juce::uint32 crc32 (const juce::uint8* data, size_t size, juce::uint32 crc = 0)
{
    static const auto table = [] {
        std::array<juce::uint32, 256> t {};
        for (juce::uint32 n = 0; n < 256; ++n)
        {
            juce::uint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

// Writes a PNG chunk: the body length as four big-endian bytes, the four-letter type, the body,
// then a CRC over the type and body but not the length.
void writeChunk (juce::OutputStream& out, const char* type, const juce::MemoryBlock& body)
{
    juce::MemoryBlock chunk (type, 4);
    chunk.append (body.getData(), body.getSize());
    out.writeIntBigEndian ((int) body.getSize());
    out.write (chunk.getData(), chunk.getSize());
    out.writeIntBigEndian ((int) crc32 (static_cast<const juce::uint8*> (chunk.getData()), chunk.getSize()));
}

// Implements the PNG Paeth predictor, which picks whichever of left (a), above (b) and upper-left
// (c) is closest to a + b - c, with ties going to a and then to b. For a 10, b 20 and c 12, p is
// 18 and the distances are 8, 2 and 6, so it returns b.
int paeth (int a, int b, int c)
{
    const int p = a + b - c, pa = std::abs (p - a), pb = std::abs (p - b), pc = std::abs (p - c);
    return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}
} // namespace

// Our own PNG writer: strips are mostly transparent and mostly grey, so they are stored as grey
// and alpha when no pixel has colour, each row with the filter that suits it best, at zlib's
// strongest setting. The framework's writer always stores RGBA at its default level.
bool writePng (const juce::Image& image, const juce::File& file, size_t runBytes)
{
    const int w = image.getWidth(), h = image.getHeight();
    std::vector<juce::uint8> rgba ((size_t) w * (size_t) h * 4);
    bool grey = true;
    {
        // The bitmap is read inside its own scope, so the BitmapData is released before encoding
        // starts.
        const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                auto c = bits.getPixelColour (x, y);
                auto* d = &rgba[((size_t) y * (size_t) w + (size_t) x) * 4];
                // Fully transparent pixels are stored as zero in every channel, so hidden colour
                // neither fails the grey test nor adds noise to the compressed data.
                if (c.getAlpha() == 0)
                    c = juce::Colour (0u);
                d[0] = c.getRed(), d[1] = c.getGreen(), d[2] = c.getBlue(), d[3] = c.getAlpha();
                // A single pixel with unequal red, green and blue switches the whole image to
                // RGBA.
                grey = grey && d[0] == d[1] && d[1] == d[2];
            }
    }
    // In grey mode each pixel keeps its red byte as the grey value plus its alpha, two bytes;
    // otherwise it keeps all four channels.
    const int channels = grey ? 2 : 4;
    const size_t rowBytes = (size_t) w * (size_t) channels;
    std::vector<juce::uint8> raw ((size_t) h * rowBytes);
    for (size_t i = 0, n = (size_t) w * (size_t) h; i < n; ++i)
    {
        if (grey)
            raw[i * 2] = rgba[i * 4], raw[i * 2 + 1] = rgba[i * 4 + 3];
        else
            std::copy (&rgba[i * 4], &rgba[i * 4] + 4, &raw[i * 4]);
    }

    // Tall strips are cut into runs of rows that decode on their own: each run ends the deflate
    // block with a full flush and starts with a row filter that does not look at the row above, so
    // the editor can decode the runs of one strip on several threads. Each run is one IDAT chunk and
    // "stRp" gives their height; any other reader sees one ordinary stream.
    const int rowsPerRun = juce::jmax (1, (int) (runBytes / (rowBytes + 1)));
    // rowsPerRun counts the filter byte each row carries. An 80-pixel grey strip has 160 bytes a
    // row, 161 with the filter byte, so 262144 bytes hold 1628 rows a run and 5120 rows need 4
    // runs. A row longer than runBytes still gets a run of its own.
    const int runCount = (h + rowsPerRun - 1) / rowsPerRun;
    std::vector<juce::MemoryBlock> idat;
    {
        z_stream z {};
        // Deflates at level 9 with the default window and memory level. There is one stream for
        // the whole image, so the zlib header lands in the first run's chunk and the Adler-32
        // trailer in the last.
        if (deflateInit2 (&z, 9, Z_DEFLATED, MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return false;
        std::vector<juce::uint8> filtered (rowBytes + 1), trial (rowBytes);
        // The buffer is sized by deflateBound for one whole run plus slack, so a run usually
        // drains in one call; the loop below also handles output that does not fit.
        std::vector<juce::uint8> out (deflateBound (&z, (uLong) ((size_t) rowsPerRun * (rowBytes + 1))) + 64);
        // Serves as the row above row 0, which PNG filters treat as all zero.
        const std::vector<juce::uint8> zeros (rowBytes, 0);
        bool ok = true;
        for (int run = 0; run < runCount && ok; ++run)
        {
            const int first = run * rowsPerRun, last = juce::jmin (h, first + rowsPerRun);
            juce::MemoryBlock chunk;
            for (int y = first; y < last && ok; ++y)
            {
                const auto* row = &raw[(size_t) y * rowBytes];
                const auto* up = y > 0 ? &raw[(size_t) (y - 1) * rowBytes] : zeros.data();
                // The first row of each run after the first tries only None (0) and Sub (1), which
                // read no earlier row, so decoding can start at that run. Every other row tries
                // all five filters, including row 0, whose row above is zero anyway.
                const int filters = y == first && y > 0 ? 2 : 5;
                long bestCost = -1;
                for (int filter = 0; filter < filters; ++filter)
                {
                    long cost = 0;
                    for (size_t i = 0; i < rowBytes; ++i)
                    {
                        // a is the same channel one pixel to the left, b is the byte above and c
                        // is the byte above-left; bytes before the first pixel count as zero.
                        const int a = i >= (size_t) channels ? row[i - (size_t) channels] : 0;
                        const int b = up[i];
                        const int c = i >= (size_t) channels ? up[i - (size_t) channels] : 0;
                        const int predictor = filter == 0 ? 0 : filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : paeth (a, b, c);
                        trial[i] = (juce::uint8) (row[i] - predictor);
                        // The cost is the sum of the filtered bytes read as signed values, so both
                        // 1 and 255 count as small. The cheapest filter wins, and a tie keeps the
                        // lower filter number.
                        cost += std::abs ((int) (signed char) trial[i]);
                    }
                    if (bestCost < 0 || cost < bestCost)
                    {
                        bestCost = cost;
                        filtered[0] = (juce::uint8) filter;
                        std::copy (trial.begin(), trial.end(), filtered.begin() + 1);
                    }
                }
                const bool end = y == last - 1;
                z.next_in = filtered.data();
                z.avail_in = (uInt) filtered.size();
                do
                {
                    z.next_out = out.data();
                    z.avail_out = (uInt) out.size();
                    // Rows inside a run use no flush, the last row of each run uses a full flush,
                    // and the last row of the final run finishes the stream.
                    const int result = deflate (&z, ! end ? Z_NO_FLUSH : run == runCount - 1 ? Z_FINISH : Z_FULL_FLUSH);
                    // Z_BUF_ERROR only means no progress was possible on this call, so it is not
                    // treated as a failure.
                    ok = result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR;
                    chunk.append (out.data(), out.size() - z.avail_out);
                } while (ok && (z.avail_in > 0 || z.avail_out == 0));
            }
            idat.push_back (std::move (chunk));
        }
        // deflateEnd also runs after a failure, freeing zlib's state before the function returns.
        deflateEnd (&z);
        if (! ok)
            return false;
    }

    // The IHDR body holds the width, the height, bit depth 8 and colour type 4 (grey and alpha) or
    // 6 (RGBA), followed by compression, filter and interlace methods, all 0.
    juce::MemoryOutputStream header;
    header.writeIntBigEndian (w);
    header.writeIntBigEndian (h);
    header.writeByte (8);
    header.writeByte ((char) (grey ? 4 : 6));
    header.writeByte (0);
    header.writeByte (0);
    header.writeByte (0);

    // JUCE's FileOutputStream appends to a file that already exists, so the old file is deleted
    // first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    const juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    out.write (signature, sizeof (signature));
    writeChunk (out, "IHDR", header.getMemoryBlock());
    // A chunk type that starts with a lower-case letter is ancillary, so readers that do not know
    // it skip it. The chunk is written only when there is more than one run; it holds the rows per
    // run, and the last run may be shorter.
    if (runCount > 1)
    {
        juce::MemoryOutputStream runs;
        runs.writeIntBigEndian (rowsPerRun);
        writeChunk (out, "stRp", runs.getMemoryBlock());
    }
    for (auto& chunk : idat)
        writeChunk (out, "IDAT", chunk);
    // IEND has an empty body.
    writeChunk (out, "IEND", {});
    out.flush();
    // Returns false if any write or the flush failed.
    return out.getStatus().wasOk();
}

bool writeJpeg (const juce::Image& image, const juce::File& file, float quality)
{
    // The old file is deleted first for the same append reason as in writePng; quality goes to
    // JUCE's JPEG writer, where values from 0 to 1 run from smallest file to best image.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (quality);
    return out.openedOk() && jpeg.writeImageToStream (image, out);
}
} // namespace artgen
