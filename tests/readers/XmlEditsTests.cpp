#include "readers/XmlEdits.h"

#include <gtest/gtest.h>

using namespace ivra::readers;

// What is rewritten stays within what the reader takes, and the reader takes all of it.
TEST (XmlEdits, RefusedAndTooLargeDocumentsAreNeverGivenOut)
{
    const XmlLimits limits { 200, 4, 16, 16 };
    const std::string fits = "<A b=\"1\"/>";
    const auto grown = withRootAttributes (fits.data(), fits.size(), limits, { { "c", juce::String::repeatedString ("x", 190) } });
    EXPECT_EQ (grown.problem, XmlEditProblem::tooLarge);
    EXPECT_TRUE (grown.document.empty());

    const std::string broken = "<A b=\"1\">";
    EXPECT_EQ (withRootAttributes (broken.data(), broken.size(), limits, { { "b", "2" } }).problem,
               XmlEditProblem::refused);

    // A value of every kind of character reads back as given, also between apostrophes.
    const auto every = juce::String::fromUTF8 ("'\"<>&\t\r\n\x01 \xc3\xa9\xf0\x9f\x98\x80");
    const std::string quoted = "<A b='1' c=\"2\"/>";
    const auto edit = withRootAttributes (quoted.data(), quoted.size(), { 1000, 4, 16, 16 }, { { "b", every }, { "c", every } });
    ASSERT_EQ (edit.problem, XmlEditProblem::none);
    const auto read = readXml (edit.document.data(), edit.document.size(), { 1000, 4, 16, 16 });
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (*read->findAttribute ("b"), every);
    EXPECT_EQ (*read->findAttribute ("c"), every);
}

// An element at the most attributes the limits take cannot be given another one.
TEST (XmlEdits, AnAttributePastTheLimitIsTooLarge)
{
    const XmlLimits limits { 1000, 4, 3, 16 };
    const std::string full = "<A a=\"1\" b=\"2\" c=\"3\"/>";
    EXPECT_EQ (withRootAttributes (full.data(), full.size(), limits, { { "c", "4" } }).problem, XmlEditProblem::none);
    EXPECT_EQ (withRootAttributes (full.data(), full.size(), limits, { { "d", "4" } }).problem, XmlEditProblem::tooLarge);
}
