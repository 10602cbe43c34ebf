#pragma once

#include "readers/SafeXml.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// Changes to a document that must keep the rest of it as it was: a preset file renamed or
// described by this version may hold what a later version put there (child elements and their
// text, values that are no plain numbers, attributes of its own), and none of it may be lost.
namespace ivra::readers
{
struct XmlAttributeValue
{
    juce::String name; // an XML name
    juce::String value;
};

enum class XmlEditProblem
{
    none,
    refused, // the document is none readXml takes within the limits
    tooLarge // the edited document would be larger than the limits take (its bytes, or its attributes)
};

struct XmlEdit
{
    XmlEditProblem problem = XmlEditProblem::none;
    std::string document; // the edited bytes, in the document's own encoding
};

// The document with these values for attributes of its root element: an attribute it has keeps its
// place and quotes and gets the new value, one it lacks is added after the last one; a value that
// is the same as the one there stays as written, and every other byte of the document stays as it
// was. New values are escaped as JUCE's XML writer escapes them. The edited document is read back
// with the same limits before it is given out, so that it is always one the reader takes.
XmlEdit withRootAttributes (const void* data, size_t size, const XmlLimits& limits, const std::vector<XmlAttributeValue>& values);
} // namespace ivra::readers
