/*
 * Checks that controlHelp looks a control id up and returns its title and text joined by the
 * separator that joinTitleAndText puts between them, and an empty string for a twin id, a
 * differently cased id or an empty id.
 */
#include "editor/ControlHelp.h"

#include <gtest/gtest.h>

using namespace solbrak::ui;

TEST (ControlHelp, RowsJoinTitleAndTextWithAMiddleDot)
{
    const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    struct Case { const char* id; juce::String expected; };
    const Case cases[] = {
        { "smash", "SMASH" + dot + "drives the drums into the FET cell: more crush, more pumping" },
        { "bypass", "ON" + dot + "lit: KROB is working. Click to bypass" },
        { "stereoSplit", "Stereo split" + dot + "the two sides have their own settings" },
        { "clip", "PEAK" + dot + "lights when the output reaches 0 dBFS" },
        { "sideSmash", {} }, // twins share their main's help through the panel, not the table
        { "Smash", {} },
        { "", {} },
    };
    for (auto& c : cases)
        EXPECT_EQ (controlHelp (c.id), c.expected) << c.id;

    // A null side adds nothing, but the separator stays, so the result still starts or ends with
    // dot.
    EXPECT_EQ (joinTitleAndText (nullptr, "text"), dot + "text");
    EXPECT_EQ (joinTitleAndText ("TITLE", nullptr), "TITLE" + dot);
}
