#pragma once

#include "readers/FileWrites.h"

#include <juce_core/juce_core.h>

namespace ivra::readers
{
// Why a file was not written, in words a person can act on, for the end of a message that first
// says what was not kept ("The tooltip setting could not be kept: " + reason + "."). file names
// the file as the person knows it ("the settings file"); toMakeRoom, when given, says what frees
// room in a file that would grow too large ("remove some favourites"). Empty for none.
juce::String writeProblemReason (WriteProblem problem, const juce::String& file, const juce::String& toMakeRoom = {});
} // namespace ivra::readers
