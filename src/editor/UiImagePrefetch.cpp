/*
 * Gathers the compiled-in panel images of one resolution that the cache does not hold yet, sorts
 * them largest first, and starts one UiImageDecode for each distinct file, so byte-identical files
 * are decoded only once. The pieces of every decode go into one shared list. The calling thread
 * and up to seven helper threads take pieces from that list through an atomic index. All threads
 * are joined before any finish call, because finish must not overlap decodePiece. After that, the
 * distinct images are cached first, and the duplicates then copy the entry of their original.
 */
#include "editor/UiImagePrefetch.h"

#include "editor/UiImageCache.h"
#include "editor/UiImageDecode.h"
#include "resources/UiResources.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace solbrak::ui
{
namespace
{
// One image waiting to be decoded. The vector of these is not resized once sameAs pointers are
// taken, so those pointers stay valid.
struct Pending
{
    juce::String name;
    const char* data = nullptr;
    int size = 0;
    // Knobs drawn alike have byte-identical files: those decode once and share the pixels.
    const Pending* sameAs = nullptr;
    std::unique_ptr<UiImageDecode> decode;
};

struct Piece
{
    UiImageDecode* decode;
    int index;
};

// Counts the calling thread too, so at most seven helpers are started.
constexpr unsigned maxDecoders = 8;
} // namespace

void prefetchUiImages (bool hiDpi)
{
    const juce::String suffix = hiDpi ? "_2x." : "_1x.";
    auto& cache = uiImageCache();

    std::vector<Pending> pending;
    for (int i = 0; i < uiResources::resourceCount; ++i)
    {
        const juce::String name (uiResources::sourceFileNames[i]);
        if (! name.contains (suffix) || cache.count (name) != 0)
            continue;
        Pending p;
        p.name = name;
        p.data = uiResources::getResourceForFileName (uiResources::sourceFileNames[i], p.size);
        pending.push_back (std::move (p));
    }
    if (pending.empty())
        return;
    // Largest first, so the long decodes (the big knobs' strips) start at once and the small ones
    // fill in around them.
    std::sort (pending.begin(), pending.end(), [] (const Pending& a, const Pending& b) { return a.size > b.size; });

    std::vector<Piece> pieces;
    for (size_t i = 0; i < pending.size(); ++i)
    {
        auto& p = pending[i];
        // The search only looks at earlier entries that are originals themselves. So with three
        // identical files A, B and C, both B and C point at A and never at each other.
        for (size_t j = 0; j < i && p.sameAs == nullptr; ++j)
            if (pending[j].sameAs == nullptr && pending[j].size == p.size && p.data != nullptr
                && std::memcmp (pending[j].data, p.data, (size_t) p.size) == 0)
                p.sameAs = &pending[j];
        if (p.sameAs != nullptr)
            continue;
        // jmax keeps a negative size from turning into a huge size_t.
        p.decode = std::make_unique<UiImageDecode> (p.data, (size_t) juce::jmax (0, p.size));
        for (int k = 0; k < p.decode->pieces(); ++k)
            pieces.push_back ({ p.decode.get(), k });
    }

    // Each decoder takes the next piece until none is left; pieces are independent of each other.
    std::atomic<size_t> next { 0 };
    // next++ on the atomic gives each index to exactly one thread. The first index past the end
    // makes that thread stop.
    auto decode = [&] {
        for (size_t i = next++; i < pieces.size(); i = next++)
            pieces[i].decode->decodePiece (pieces[i].index);
    };
    // Example: 12 hardware threads are clamped to 8, which leaves 7 helpers. With only 3 pieces
    // there are 3 helpers. A report of 0 is clamped to 1, which leaves no helpers.
    const auto helpers = std::min<size_t> (std::clamp (std::thread::hardware_concurrency(), 1u, maxDecoders) - 1, pieces.size());
    std::vector<std::thread> threads;
    threads.reserve (helpers);
    for (size_t t = 0; t < helpers; ++t)
        threads.emplace_back (decode);
    decode();
    for (auto& t : threads)
        t.join();

    // This loop must run before the sameAs loop, so that cache[p.sameAs->name] finds the
    // original's entry.
    for (auto& p : pending)
        if (p.decode != nullptr)
            cache.emplace (p.name, p.decode->finish());
    for (auto& p : pending)
        if (p.sameAs != nullptr)
            cache.emplace (p.name, cache[p.sameAs->name]);
}
} // namespace solbrak::ui
