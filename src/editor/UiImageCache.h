#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>

namespace solbrak::ui
{
// Decoded panel images by file name, shared by every editor in the process. A null image records
// a name that is not compiled in or does not decode, so it is not searched for again.
std::map<juce::String, juce::Image>& uiImageCache();

// Empties the cache; the processor calls this when the last instance of the process goes.
void clearUiImageCache();

// base + "_1x." or "_2x." + ext from the cache, decoding it on first use ("smash", "png", true
// gives "smash_2x.png"). Message thread only.
juce::Image loadUiImage (const juce::String& base, const juce::String& ext, bool hiDpi);
} // namespace solbrak::ui
