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

// At least the size of the file JUCE's store writes for these values: its XML writer spends up to
// ten bytes on a character (a numeric reference), and a line break, indentation and the element
// around every value.
size_t settingsFileBytesBound (const juce::StringPairArray& values);

// The keys and values of a settings file's content, as JUCE's store loads them (root
// "PROPERTIES", one "VALUE" element per key with "name" and "val", tags matched ignoring case, a
// later key replacing an earlier one), when the store may be given that content. Empty when the
// hardened XML reader refuses it, when it is no properties document, or when it holds what the
// store never writes: a VALUE with content of its own (JUCE keeps that as XML text) or a value one
// of whose lines begins with "<", which JUCE's store would hand to JUCE's XML parser at its next
// save.
std::optional<juce::StringPairArray> readSettingsDocument (const void* data, size_t size);
} // namespace ivra::settings
