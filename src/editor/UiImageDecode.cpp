#include "editor/UiImageDecode.h"

#include <array>
#include <cstring>

namespace solbrak::ui
{
namespace
{
constexpr juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };

juce::uint32 bigEndian (const juce::uint8* p) noexcept
{
    return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | p[3];
}

// Premultiplied channel for every (alpha, value), made with JUCE's own premultiply so the pixels
// are the ones its decoder gives, bit for bit.
const std::array<juce::uint8, 65536>& premultiplied()
{
    static const auto table = [] {
        std::array<juce::uint8, 65536> t {};
        for (int a = 0; a < 256; ++a)
            for (int v = 0; v < 256; ++v)
            {
                juce::PixelARGB p;
                p.setARGB ((juce::uint8) a, (juce::uint8) v, 0, 0);
                p.premultiply();
                t[(size_t) (a << 8 | v)] = p.getRed();
            }
        return t;
    }();
    return table;
}

juce::uint8 paeth (int a, int b, int c) noexcept
{
    const int p = a + b - c, pa = std::abs (p - a), pb = std::abs (p - b), pc = std::abs (p - c);
    return (juce::uint8) (pa <= pb && pa <= pc ? a : (pb <= pc ? b : c));
}

// Undoes one row's filter in place; prior is the row above, unfiltered (zeros above the first).
bool unfilter (int filter, juce::uint8* row, const juce::uint8* prior, size_t bytes, size_t bpp) noexcept
{
    switch (filter)
    {
        case 0:
            return true;
        case 1:
            for (size_t i = bpp; i < bytes; ++i)
                row[i] = (juce::uint8) (row[i] + row[i - bpp]);
            return true;
        case 2:
            for (size_t i = 0; i < bytes; ++i)
                row[i] = (juce::uint8) (row[i] + prior[i]);
            return true;
        case 3:
            for (size_t i = 0; i < bpp; ++i)
                row[i] = (juce::uint8) (row[i] + (prior[i] >> 1));
            for (size_t i = bpp; i < bytes; ++i)
                row[i] = (juce::uint8) (row[i] + ((row[i - bpp] + prior[i]) >> 1));
            return true;
        case 4:
            for (size_t i = 0; i < bpp; ++i)
                row[i] = (juce::uint8) (row[i] + prior[i]);
            for (size_t i = bpp; i < bytes; ++i)
                row[i] = (juce::uint8) (row[i] + paeth (row[i - bpp], prior[i], prior[i - bpp]));
            return true;
        default:
            return false;
    }
}
} // namespace

UiImageDecode::UiImageDecode (const char* d, size_t s) : data (d), size (s)
{
    form = parse();
    if (form != Form::ours)
    {
        runs.assign (1, Run {});
        return;
    }
    // Every pixel is written by the runs: no need to clear the image first.
    image = juce::Image (juce::Image::ARGB, width, height, false);
    image.getProperties()->set ("originalImageHadAlpha", true);
    const juce::Image::BitmapData bits (image, juce::Image::BitmapData::writeOnly);
    pixels = bits.data;
    lineStride = bits.lineStride;
}

UiImageDecode::Form UiImageDecode::parse()
{
    if (data == nullptr || size < sizeof (signature) || std::memcmp (data, signature, sizeof (signature)) != 0)
        return Form::other;

    const auto* p = reinterpret_cast<const juce::uint8*> (data) + sizeof (signature);
    const auto* end = reinterpret_cast<const juce::uint8*> (data) + size;
    int rowsPerRun = 0;
    bool header = false, ended = false;
    while (! ended && end - p >= 12)
    {
        const auto length = bigEndian (p);
        if (length > (size_t) (end - p) - 12)
            return Form::damaged;
        const auto* type = p + 4;
        const auto* body = p + 8;
        if (crc32 (0, type, (uInt) length + 4) != bigEndian (body + length))
            return Form::damaged;

        const auto is = [type] (const char* t) { return std::memcmp (type, t, 4) == 0; };
        if (is ("IHDR"))
        {
            if (header || length != 13)
                return Form::damaged;
            width = (int) bigEndian (body);
            height = (int) bigEndian (body + 4);
            const int depth = body[8], colourType = body[9];
            channels = colourType == 4 ? 2 : colourType == 6 ? 4 : 0;
            // Compression, filter method and interlace: only the plain forms.
            if (depth != 8 || channels == 0 || body[10] != 0 || body[11] != 0 || body[12] != 0
                || width <= 0 || height <= 0 || width > 32768 || height > 65536)
                return Form::other;
            header = true;
        }
        else if (is ("stRp"))
        {
            if (length != 4)
                return Form::other;
            rowsPerRun = (int) bigEndian (body);
        }
        else if (is ("IDAT"))
            idat.emplace_back (body, length);
        else if (is ("IEND"))
            ended = true;
        else if ((type[0] & 0x20) == 0)
            return Form::other; // a critical chunk we do not know, such as a palette
        p = body + length + 4;
    }
    if (! header || ! ended || idat.empty())
        return Form::damaged;

    // The zlib header: deflate, no preset dictionary. The runs inflate without it.
    if (idat[0].second < 2)
        return Form::damaged;
    const auto cmf = idat[0].first[0], flg = idat[0].first[1];
    if ((cmf & 0x0f) != 8 || (cmf << 8 | flg) % 31 != 0 || (flg & 0x20) != 0)
        return Form::damaged;

    if (rowsPerRun > 0 && (size_t) ((height + rowsPerRun - 1) / rowsPerRun) == idat.size())
    {
        for (size_t i = 0; i < idat.size(); ++i)
        {
            Run r;
            r.firstRow = (int) i * rowsPerRun;
            r.rows = std::min (rowsPerRun, height - r.firstRow);
            r.input = idat[i].first;
            r.inputSize = idat[i].second;
            runs.push_back (r);
        }
    }
    else
    {
        // One stream over all the IDAT chunks: a single run that feeds them in turn.
        Run r;
        r.rows = height;
        runs.push_back (r);
    }
    return Form::ours;
}

void UiImageDecode::decodePiece (int piece)
{
    auto& run = runs[(size_t) piece];
    if (form == Form::ours)
        run.ok = decodeRun (run);
    else if (form == Form::other && data != nullptr && size > 4)
        image = juce::ImageFileFormat::loadFrom (data, size);
}

bool UiImageDecode::decodeRun (Run& run)
{
    z_stream z {};
    if (inflateInit2 (&z, -MAX_WBITS) != Z_OK)
        return false;

    const size_t bpp = (size_t) channels;
    const size_t rowBytes = (size_t) width * bpp;
    std::vector<juce::uint8> buffer (2 * (rowBytes + 1), 0);
    // Swapped before each row, so the first row sees the zeros a PNG puts above the image (and a
    // run starts with a filter that never reads them).
    auto* prior = buffer.data();
    auto* cur = prior + rowBytes + 1;
    const auto& lut = premultiplied();

    // A run of its own is one chunk; otherwise the chunks follow one another.
    size_t nextChunk = 0;
    const auto feed = [&]() -> bool {
        if (run.input != nullptr)
        {
            if (nextChunk++ > 0)
                return false;
            z.next_in = const_cast<Bytef*> (run.input);
            z.avail_in = (uInt) run.inputSize;
        }
        else
        {
            if (nextChunk >= idat.size())
                return false;
            z.next_in = const_cast<Bytef*> (idat[nextChunk].first);
            z.avail_in = (uInt) idat[nextChunk].second;
            ++nextChunk;
        }
        if (run.firstRow == 0 && nextChunk == 1)
            z.next_in += 2, z.avail_in -= 2; // the zlib header
        return true;
    };

    bool ok = feed();
    bool streamEnded = false;
    run.adler = adler32 (0, nullptr, 0);
    for (int r = 0; ok && r < run.rows; ++r)
    {
        std::swap (cur, prior);
        z.next_out = cur;
        z.avail_out = (uInt) rowBytes + 1;
        while (ok && z.avail_out > 0)
        {
            if (z.avail_in == 0 && ! feed())
                ok = false;
            else if (streamEnded)
                ok = false;
            else
            {
                const int result = inflate (&z, Z_NO_FLUSH);
                streamEnded = result == Z_STREAM_END;
                ok = result == Z_OK || result == Z_STREAM_END || (result == Z_BUF_ERROR && z.avail_in == 0);
            }
        }
        run.adler = adler32 (run.adler, cur, (uInt) rowBytes + 1);
        const int y = run.firstRow + r;
        // Above a run's first row lies another run: only filters that do not look up may start one.
        if (r == 0 && y > 0 && cur[0] > 1)
            ok = false;
        if (! ok || ! unfilter (cur[0], cur + 1, prior + 1, rowBytes, bpp))
        {
            ok = false;
            break;
        }

        auto* out = reinterpret_cast<juce::PixelARGB*> (pixels + (size_t) y * (size_t) lineStride);
        const auto* in = cur + 1;
        if (channels == 2)
            for (int x = 0; x < width; ++x, in += 2)
            {
                const auto v = lut[(size_t) (in[1] << 8 | in[0])];
                out[x].setARGB (in[1], v, v, v);
            }
        else
            for (int x = 0; x < width; ++x, in += 4)
            {
                const size_t a = (size_t) in[3] << 8;
                out[x].setARGB (in[3], lut[a | in[0]], lut[a | in[1]], lut[a | in[2]]);
            }
    }
    inflateEnd (&z);
    return ok;
}

juce::Image UiImageDecode::finish()
{
    if (form != Form::ours)
        return image;
    for (auto& r : runs)
        if (! r.ok)
            return juce::ImageFileFormat::loadFrom (data, size);

    // Runs that each decode but are not the stream that was written (chunks out of order, say)
    // show in the stream's checksum. Such data is damaged, and JUCE's decoder is not given it:
    // a failed checksum brings it down.
    const auto rowBytes = (z_off_t) width * channels + 1;
    uLong adler = runs[0].adler;
    for (size_t i = 1; i < runs.size(); ++i)
        adler = adler32_combine (adler, runs[i].adler, rowBytes * runs[i].rows);
    const auto& last = idat.back();
    if (last.second < 4 || adler != bigEndian (last.first + last.second - 4))
        return {};
    return image;
}

juce::Image UiImageDecode::decode (const char* data, size_t size)
{
    UiImageDecode d (data, size);
    for (int i = 0; i < d.pieces(); ++i)
        d.decodePiece (i);
    return d.finish();
}
} // namespace solbrak::ui
