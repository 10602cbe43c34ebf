#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

namespace ivra::settings
{
// What this store writes stays within maxWrittenSettingsBytes and maxWrittenSettingsKeys: a change
// that would take the file past them is refused, so that every file it writes is read back. The
// reader takes four times as much, for files that earlier versions wrote without a bound (a list
// of a thousand favourites with long non-Latin names is over a megabyte) and for what a user adds
// by hand; anything beyond is no settings file.
constexpr size_t maxWrittenSettingsBytes = 4 * 1024 * 1024;
constexpr size_t maxSettingsFileBytes = 4 * maxWrittenSettingsBytes;
constexpr int maxWrittenSettingsKeys = 2048;
constexpr int maxSettingsKeys = 4 * maxWrittenSettingsKeys;

// The file for these values, in JUCE's properties form (root "PROPERTIES", one "VALUE" element per
// key with "name" and "val", written by JUCE's XML writer), which every version of the plug-in
// reads.
juce::MemoryBlock writeSettingsDocument (const juce::StringPairArray& values);

// The keys and values of a settings file's content, as JUCE's store loads them (root
// "PROPERTIES", one "VALUE" element per key with "name" and "val", tags matched ignoring case, a
// later key replacing an earlier one). Empty when the hardened XML reader refuses it, when it is no
// properties document, or when it holds what the store never writes: a VALUE with content of its
// own (JUCE keeps that as XML text) or a value one of whose lines begins with "<", which JUCE's
// store in earlier versions would hand to JUCE's XML parser at its next save. The store reads its
// file only through here: JUCE's own parser takes time that grows with the square of a value's
// character references (40 s for a list of 1,400 favourites with long non-Latin names).
std::optional<juce::StringPairArray> readSettingsDocument (const void* data, size_t size);
} // namespace ivra::settings
