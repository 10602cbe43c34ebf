#pragma once

#include <juce_graphics/juce_graphics.h>
#include <zlib.h>

#include <vector>

namespace solbrak::ui
{
// One compiled-in image turned into pixels, split into pieces that separate threads may decode
// at the same time. The panel's PNGs come from our own art generator: 8-bit grey+alpha or RGBA,
// not interlaced, the tall film strips cut into runs of rows that each start a fresh deflate
// block with no reference to the rows before (marked in an "stRp" chunk). Those are read here
// straight into the image, each run on its own; anything else (the JPEG background, a PNG of
// another shape, a run that does not hold up) goes to JUCE's decoder, which gives the same
// pixels, only slower.
class UiImageDecode
{
public:
    UiImageDecode (const char* data, size_t size);

    // Units of work; decodePiece may run for different pieces on different threads at once.
    int pieces() const noexcept { return (int) runs.size(); }
    void decodePiece (int piece);

    // Once every piece is done (on any thread, but not during them): the image, or a null one
    // when the data is not an image or is damaged.
    juce::Image finish();

    // The whole decode on the calling thread.
    static juce::Image decode (const char* data, size_t size);

private:
    struct Run
    {
        const juce::uint8* input = nullptr;
        size_t inputSize = 0;
        int firstRow = 0, rows = 0;
        bool ok = false;
        // zlib's checksum of the run's inflated bytes, to check the runs against the stream's own.
        uLong adler = 0;
    };

    enum class Form
    {
        ours,
        other, // not a PNG, or an intact one of another shape: JUCE's decoder reads it
        damaged // a PNG whose chunks do not hold up: no image (JUCE's decoder crashes on some)
    };
    Form parse();
    bool decodeRun (Run& run);

    const char* data;
    size_t size;
    int width = 0, height = 0, channels = 0;
    // The rows' compressed bytes, in file order, and the runs that decode on their own.
    std::vector<std::pair<const juce::uint8*, size_t>> idat;
    std::vector<Run> runs;
    Form form = Form::other;
    juce::Image image;
    juce::uint8* pixels = nullptr;
    int lineStride = 0;
};
} // namespace solbrak::ui
