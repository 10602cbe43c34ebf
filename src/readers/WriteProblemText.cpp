/*
 * Turns a WriteProblem into the closing words of a message, naming the file as the caller gives
 * it.
 */
#include "readers/WriteProblemText.h"

namespace ivra::readers
{
juce::String writeProblemReason (WriteProblem problem, const juce::String& file, const juce::String& toMakeRoom)
{
    switch (problem)
    {
        case WriteProblem::none: return {};
        case WriteProblem::diskFull: return "the disk is full";
        case WriteProblem::readOnly: return file + " is read-only";
        case WriteProblem::busy: return "another instance of KROB kept " + file + " busy; try again";
        // With toMakeRoom the remedy follows a semicolon: file "the favourites file" with "remove
        // some favourites" gives "the favourites file is full; remove some favourites".
        case WriteProblem::tooLarge: return toMakeRoom.isEmpty() ? file + " would grow too large" : file + " is full; " + toMakeRoom;
        case WriteProblem::gone: return "the folder of " + file + " is gone";
        case WriteProblem::nameTooLong: return "the name is too long for a file name";
        case WriteProblem::nameRefused: return "the disk takes no file of that name";
        case WriteProblem::failed: break;
    }
    // Reached by failed and by any value no case names.
    return file + " could not be written";
}
} // namespace ivra::readers
