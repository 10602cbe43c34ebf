#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

namespace ivra::settings
{
// What every version's reader takes back: the earliest readers with a bound stop at 1 MiB and at
// 1,024 elements (the root and 1,023 values). This store never grows a file past that: lists stop
// growing roomForOtherValues short of it, which leaves the switches, flags and records (a few dozen
// bytes each) their room. A file that is already larger (earlier versions wrote without a bound: a
// thousand favourites with long non-Latin names are over a megabyte) still takes a switch, flag or
// record, which grows it by at most maxSmallValueBytes, and may always shrink.
constexpr size_t maxWrittenSettingsBytes = 1024 * 1024;
constexpr int maxWrittenSettingsKeys = 1023;
constexpr size_t roomForOtherValues = 64 * 1024;
constexpr size_t maxListGrowthBytes = maxWrittenSettingsBytes - roomForOtherValues;
constexpr size_t maxSmallValueBytes = 4096;

// What this version's reader takes: files earlier versions wrote without a bound, and what a user
// adds by hand; anything beyond is no settings file. Nothing is ever written beyond it.
constexpr size_t maxSettingsFileBytes = 16 * 1024 * 1024;
constexpr int maxSettingsKeys = 8192;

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
