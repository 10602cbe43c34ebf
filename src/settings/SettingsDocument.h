#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

namespace ivra::settings
{
// The settings file holds a dozen short values; anything far larger is not one.
constexpr size_t maxSettingsFileBytes = 1024 * 1024;

// The keys and values of a settings file's content, as JUCE's store loads them (root
// "PROPERTIES", one "VALUE" element per key with "name" and "val", tags matched ignoring case, a
// later key replacing an earlier one), when the store may be given that content. Empty when the
// hardened XML reader refuses it, when it is no properties document, or when it holds what the
// store never writes: a VALUE with content of its own (JUCE keeps that as XML text) or a value one
// of whose lines begins with "<", which JUCE's store would hand to JUCE's XML parser at its next
// save.
std::optional<juce::StringPairArray> readSettingsDocument (const void* data, size_t size);
} // namespace ivra::settings
