#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace solbrak
{
// The document inside a host state block, as a tree: a root of rootType with the attributes
// "stateVersion", "presetName", "presetBank" and "uiSize"; its "PARAM" children with "id" and
// "value"; its "MIDI" child with "CC" entries holding "cc" and "param". Whatever else the block
// holds is left out, so no name from outside is ever made an identifier. Empty when the block is
// not the framework's binary XML block, is refused by the hardened XML reader, or has another
// root (compared ignoring case, as the framework does). Needs no processor, so that it can be
// tested and fuzzed on its own.
std::optional<juce::ValueTree> readHostStateDocument (const void* data, int sizeInBytes, const juce::Identifier& rootType);
} // namespace solbrak
