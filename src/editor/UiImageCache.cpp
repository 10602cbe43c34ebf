/*
 * Keeps one process-wide map from resource file name to decoded image; loadUiImage builds the
 * name, returns a cached entry, or looks the resource up and decodes it once, caching even a null
 * result.
 */
#include "editor/UiImageCache.h"

#include "editor/UiImageDecode.h"
#include "resources/UiResources.h"

namespace solbrak::ui
{
std::map<juce::String, juce::Image>& uiImageCache()
{
    static std::map<juce::String, juce::Image> cache;
    return cache;
}

void clearUiImageCache() { uiImageCache().clear(); }

juce::Image loadUiImage (const juce::String& base, const juce::String& ext, bool hiDpi)
{
    const auto name = base + (hiDpi ? "_2x." : "_1x.") + ext;
    auto& cache = uiImageCache();
    if (auto it = cache.find (name); it != cache.end())
        return it->second;

    juce::Image image;
    int size = 0;
    const char* data = uiResources::getResourceForFileName (name.toRawUTF8(), size);
    // Resources of four bytes or fewer are not decoded and stay a null image.
    if (data != nullptr && size > 4)
        image = UiImageDecode::decode (data, (size_t) size);
    cache.emplace (name, image);
    return image;
}
} // namespace solbrak::ui
