#include "editor/UiImagePrefetch.h"

#include "editor/UiImageCache.h"
#include "editor/UiResources.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace solbrak::ui
{
namespace
{
struct Pending
{
    juce::String name;
    const char* data = nullptr;
    int size = 0;
    juce::Image image;
};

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
    // Largest first, so the long decodes (the big knobs' strips) start at once on threads of their
    // own and the small ones fill in around them.
    std::sort (pending.begin(), pending.end(), [] (const Pending& a, const Pending& b) { return a.size > b.size; });

    // Each decoder takes the next image until none is left; images are independent of each other.
    std::atomic<size_t> next { 0 };
    auto decode = [&] {
        for (size_t i = next++; i < pending.size(); i = next++)
            if (pending[i].data != nullptr && pending[i].size > 4)
                pending[i].image = juce::ImageFileFormat::loadFrom (pending[i].data, (size_t) pending[i].size);
    };
    const auto helpers = std::min<size_t> (std::clamp (std::thread::hardware_concurrency(), 1u, maxDecoders) - 1, pending.size());
    std::vector<std::thread> threads;
    threads.reserve (helpers);
    for (size_t t = 0; t < helpers; ++t)
        threads.emplace_back (decode);
    decode();
    for (auto& t : threads)
        t.join();

    for (auto& p : pending)
        cache.emplace (p.name, std::move (p.image));
}
} // namespace solbrak::ui
