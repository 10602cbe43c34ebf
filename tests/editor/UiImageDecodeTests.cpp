/*
 * Checks UiImageDecode against JUCE's own image loader. It runs on every embedded PNG and JPG, on
 * PNGs rebuilt with edited chunks, on damaged data, and on PNGs written by JUCE. The decoder is
 * driven in two ways. One constructs it on the bytes, calls decodePiece for each of pieces() in
 * any order, then takes the image from finish(). The other is the one-call static decode. The
 * chunk helpers split a PNG after its signature and rebuild it with fresh checksums, so a case can
 * drop, reorder or edit chunks and still hand over a well-formed file.
 */
#include "editor/UiImageDecode.h"
#include "resources/UiResources.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>

using solbrak::ui::UiImageDecode;

namespace
{
juce::Image juceDecode (const void* data, size_t size) { return juce::ImageFileFormat::loadFrom (data, size); }

// Same size, same pixel format and the same bytes in every row.
::testing::AssertionResult samePixels (const juce::Image& a, const juce::Image& b)
{
    // Two null images count as equal, so a case expecting no image can compare against
    // juce::Image().
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "one of them is null";
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return ::testing::AssertionFailure() << "size or format differs";
    // Only width x pixelStride bytes per row are compared, so any padding a line may carry beyond
    // its pixels is ignored.
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    return ::testing::AssertionSuccess();
}

juce::MemoryBlock resource (const char* name)
{
    int size = 0;
    const char* data = uiResources::getResourceForFileName (name, size);
    // An unknown name yields an empty block rather than a null pointer.
    return data != nullptr ? juce::MemoryBlock (data, (size_t) size) : juce::MemoryBlock();
}

// PNG stores lengths and checksums most significant byte first: bytes 00 00 00 0D give 13.
juce::uint32 bigEndian (const juce::uint8* p) { return (juce::uint32) p[0] << 24 | (juce::uint32) p[1] << 16 | (juce::uint32) p[2] << 8 | p[3]; }

struct Chunk
{
    std::string type;
    juce::MemoryBlock body;
};

std::vector<Chunk> chunksOf (const juce::MemoryBlock& png)
{
    std::vector<Chunk> chunks;
    // This skips the 8-byte PNG signature; the first chunk starts right after it.
    const auto* p = static_cast<const juce::uint8*> (png.getData()) + 8;
    const auto* end = static_cast<const juce::uint8*> (png.getData()) + png.getSize();
    // Every chunk needs at least 12 bytes: a 4-byte length, a 4-byte type and a 4-byte checksum.
    while (end - p >= 12)
    {
        const auto length = bigEndian (p);
        // The body follows the length and type fields. The checksum is not kept, because pngOf
        // computes a new one.
        chunks.push_back ({ std::string ((const char*) p + 4, 4), juce::MemoryBlock (p + 8, length) });
        // The pointer advances past all four parts: a 13-byte IHDR body moves it 25 bytes.
        p += 12 + length;
    }
    return chunks;
}

juce::MemoryBlock pngOf (const std::vector<Chunk>& chunks)
{
    juce::MemoryOutputStream out;
    // These are the 8 signature bytes every PNG starts with, borrowed from an embedded file.
    out.write (static_cast<const char*> (resource ("smash_1x.png").getData()), 8);
    for (auto& c : chunks)
    {
        out.writeIntBigEndian ((int) c.body.getSize());
        juce::MemoryBlock typed (c.type.data(), 4);
        typed.append (c.body.getData(), c.body.getSize());
        out.write (typed.getData(), typed.getSize());
        // The checksum covers type and body but not the length, as PNG requires; zlib's crc32
        // starts from 0.
        out.writeIntBigEndian ((int) crc32 (0, static_cast<const Bytef*> (typed.getData()), (uInt) typed.getSize()));
    }
    return out.getMemoryBlock();
}

// Shifts the row count held in the first four bytes of every stRp chunk by delta. The body becomes
// just those four bytes.
void setRowsPerRun (std::vector<Chunk>& chunks, int delta)
{
    for (auto& c : chunks)
        if (c.type == "stRp")
        {
            juce::MemoryOutputStream rows;
            rows.writeIntBigEndian ((int) bigEndian (static_cast<const juce::uint8*> (c.body.getData())) + delta);
            c.body = rows.getMemoryBlock();
        }
}
} // namespace

// Our reader stands in for JUCE's only if the panel gets the very pixels JUCE would give it.
TEST (UiImageDecode, EveryImageGivesJucesPixels)
{
    // Counts the files the decoder cut into more than one piece.
    int split = 0;
    for (int i = 0; i < uiResources::resourceCount; ++i)
    {
        const juce::String name (uiResources::sourceFileNames[i]);
        // Resources other than images, such as the layout JSON, are skipped.
        if (! name.endsWith (".png") && ! name.endsWith (".jpg"))
            continue;
        SCOPED_TRACE (name);
        int size = 0;
        const char* data = uiResources::getResourceForFileName (uiResources::sourceFileNames[i], size);
        UiImageDecode decode (data, (size_t) size);
        split += decode.pieces() > 1 ? 1 : 0;
        // Pieces out of order, as threads may finish them.
        for (int p = decode.pieces(); --p >= 0;)
            decode.decodePiece (p);
        const auto ours = decode.finish();
        ASSERT_TRUE (ours.isValid());
        EXPECT_TRUE (samePixels (ours, juceDecode (data, (size_t) size)));
        // PNGs must carry originalImageHadAlpha as true. JPGs must have it false or absent, since
        // absent reads as false here.
        EXPECT_EQ ((bool) ours.getProperties()->getWithDefault ("originalImageHadAlpha", false), name.endsWith (".png"));
    }
    // The tall strips are split, or the threads have nothing to share.
    EXPECT_GE (split, 4);
}

// Where the runs are not as marked, the stream is read whole (by JUCE's decoder) and gives the same
// pixels; runs that decode but are not the stream written give no image at all.
TEST (UiImageDecode, AlteredStripsGiveTheirPixelsOrNone)
{
    // This tall 2x strip is split as written, so every alteration starts from a multi-piece file.
    const auto original = resource ("smash_2x.png");
    const auto expected = juceDecode (original.getData(), original.getSize());
    ASSERT_TRUE (expected.isValid());

    struct Case
    {
        const char* what;
        std::function<void (std::vector<Chunk>&)> alter;
        bool stillSplit;
        // Damaged cases expect a null image instead of JUCE's pixels.
        bool damaged = false;
    };
    const Case cases[] = {
        { "as written", [] (std::vector<Chunk>&) {}, true },
        { "no run marker: one stream over many IDAT chunks",
          [] (std::vector<Chunk>& c) { c.erase (std::remove_if (c.begin(), c.end(), [] (const Chunk& k) { return k.type == "stRp"; }), c.end()); },
          false },
        { "runs one row longer than written", [] (std::vector<Chunk>& c) { setRowsPerRun (c, 1); }, true },
        { "runs one row shorter than written", [] (std::vector<Chunk>& c) { setRowsPerRun (c, -1); }, true },
        { "two runs swapped",
          [] (std::vector<Chunk>& c) {
              auto first = std::find_if (c.begin(), c.end(), [] (const Chunk& k) { return k.type == "IDAT"; });
              // Swaps the second and third IDAT chunks. Each run still decodes on its own, so the
              // file stays split, but the joined stream no longer matches the one written.
              std::swap (*(first + 1), *(first + 2));
          },
          true, true },
        { "an unknown ancillary chunk", [] (std::vector<Chunk>& c) { c.insert (c.begin() + 1, { "teXt", juce::MemoryBlock ("k\0v", 3) }); }, true },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto chunks = chunksOf (original);
        c.alter (chunks);
        const auto png = pngOf (chunks);
        UiImageDecode decode (static_cast<const char*> (png.getData()), png.getSize());
        // Only removing stRp should leave the file unsplit; row counts that are off still report
        // several pieces.
        EXPECT_EQ (decode.pieces() > 1, c.stillSplit);
        // Pieces are decoded in order here, unlike the reverse order of the first test.
        for (int p = 0; p < decode.pieces(); ++p)
            decode.decodePiece (p);
        EXPECT_TRUE (samePixels (decode.finish(), c.damaged ? juce::Image() : expected));
    }
}

// JUCE's decoder crashes on some damaged PNGs (a chunk type out of range, a failed stream
// checksum), so these are never handed to it.
TEST (UiImageDecode, WhatIsNoImageOrDamagedGivesANullOne)
{
    const auto png = resource ("mix_1x.png");
    auto badCrc = png;
    // Byte 40 is the last type byte of the chunk after IHDR: 8 signature bytes, 25 IHDR bytes,
    // then 4 length bytes. Flipping it changes that chunk's type and breaks its checksum.
    static_cast<char*> (badCrc.getData())[40] ^= 0x10;
    auto noEnd = chunksOf (png);
    // In a well-formed PNG the last chunk is IEND, so its removal leaves the file without an end.
    noEnd.pop_back();

    struct Case
    {
        const char* what;
        juce::MemoryBlock data;
    };
    const Case cases[] = {
        { "nothing", {} },
        { "text", juce::MemoryBlock ("not an image", 12) },
        { "the signature alone", juce::MemoryBlock (png.getData(), 8) },
        { "cut in half", juce::MemoryBlock (png.getData(), png.getSize() / 2) },
        { "a damaged chunk", badCrc },
        { "no end chunk", pngOf (noEnd) },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_TRUE (UiImageDecode::decode (static_cast<const char*> (c.data.getData()), c.data.getSize()).isNull());
    }
}

// PNGs from elsewhere (here JUCE's own writer: RGBA in many IDAT chunks, and RGB, which we leave
// to JUCE) give JUCE's pixels too.
TEST (UiImageDecode, OtherPngsGiveJucesPixels)
{
    for (auto format : { juce::Image::ARGB, juce::Image::RGB })
    {
        SCOPED_TRACE (format == juce::Image::ARGB ? "ARGB" : "RGB");
        // A cleared 300 x 200 image gets a gradient ellipse from translucent red to cyan, so ARGB
        // pixels carry varying alpha.
        juce::Image source (format, 300, 200, true);
        {
            juce::Graphics g (source);
            g.setGradientFill (juce::ColourGradient (juce::Colours::red.withAlpha (0.3f), 0, 0, juce::Colours::cyan, 300, 200, false));
            g.fillEllipse (10, 10, 280, 180);
        }
        juce::MemoryOutputStream out;
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (source, out));
        const auto ours = UiImageDecode::decode (static_cast<const char*> (out.getData()), out.getDataSize());
        ASSERT_TRUE (ours.isValid());
        EXPECT_TRUE (samePixels (ours, juceDecode (out.getData(), out.getDataSize())));
    }
}
