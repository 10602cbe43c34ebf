/*
 * Checks the generated resource table: its size and order, that each entry is found by both
 * identifier and file name as the same data and size, that unknown names give null with size 0,
 * and that the layout JSON keeps CRLF lines. identifierFor and hashOf recompute each identifier
 * and its hash independently, so names can be compared and distinct hashes counted.
 */
#include "resources/UiResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
// The table ends with these logos, in this order, after its sorted entries.
const std::vector<std::string> logoFiles { "monogram-cream.svg", "monogram-dark.svg", "ivra-horizontal-reversed.svg",
                                           "wordmark-cream.svg", "wordmark-dark.svg" };

// Dots become underscores and dashes are dropped: "monogram-cream.svg" gives "monogramcream_svg".
std::string identifierFor (const std::string& fileName)
{
    std::string id;
    for (char c : fileName)
        if (c == '.')
            id += '_';
        else if (c != '-')
            id += c;
    return id;
}

std::uint32_t hashOf (const char* id)
{
    std::uint32_t h = 0;
    for (; *id != 0; ++id)
        h = 31u * h + (std::uint32_t) (signed char) *id;
    return h;
}
} // namespace

TEST (UiResources, TableHoldsImagesAndLayoutSortedThenTheFiveLogos)
{
    // 226 is 110 images at 1x, 110 at 2x, the layout file and five logos.
    ASSERT_EQ (uiResources::resourceCount, 226);
    std::vector<std::string> files;
    for (int i = 0; i < uiResources::resourceCount; ++i)
        files.emplace_back (uiResources::sourceFileNames[i]);

    const std::vector<std::string> head (files.begin(), files.end() - 5);
    EXPECT_TRUE (std::is_sorted (head.begin(), head.end()));
    EXPECT_EQ (std::vector<std::string> (files.end() - 5, files.end()), logoFiles);
    EXPECT_EQ (files.front(), "adv_1x.png");
    EXPECT_EQ (head.back(), "zerolat_2x.png");

    int at1x = 0, at2x = 0;
    for (auto& f : head)
    {
        at1x += f.find ("_1x.") != std::string::npos;
        at2x += f.find ("_2x.") != std::string::npos;
    }
    EXPECT_EQ (at1x, 110);
    EXPECT_EQ (at2x, 110);
    EXPECT_EQ (std::count (head.begin(), head.end(), "ui_layout.json"), 1);
}

TEST (UiResources, EveryResourceRoundTripsByIdentifierAndByFileName)
{
    std::set<std::uint32_t> hashes;
    for (int i = 0; i < uiResources::resourceCount; ++i)
    {
        const std::string file = uiResources::sourceFileNames[i];
        const char* id = uiResources::resourceNames[i];
        SCOPED_TRACE (file);
        EXPECT_EQ (identifierFor (file), id);
        hashes.insert (hashOf (id));

        // The sizes start at -1, so the checks show that each lookup wrote its size.
        int byId = -1, byFile = -1;
        const char* dataById = uiResources::getNamedResource (id, byId);
        const char* dataByFile = uiResources::getResourceForFileName (file.c_str(), byFile);
        ASSERT_NE (dataById, nullptr);
        EXPECT_GT (byId, 4);
        EXPECT_EQ (dataById, dataByFile);
        EXPECT_EQ (byId, byFile);
    }
    // The generated lookup switches on the hash alone: two identifiers sharing one would shadow each other.
    EXPECT_EQ ((int) hashes.size(), uiResources::resourceCount);
}

TEST (UiResources, UnknownNullEmptyAndFileStyleNamesGiveNothing)
{
    struct Case { const char* id; };
    // File names, a wrong case, a wrong scale and a wrong separator must all miss, and a null must
    // be taken without failing.
    for (const char* id : { (const char*) nullptr, "", "ui_layout.json", "smash_3x_png", "SMASH_1X_PNG", "wordmark-cream_svg" })
    {
        SCOPED_TRACE (id == nullptr ? "null" : id);
        int size = -1;
        EXPECT_EQ (uiResources::getNamedResource (id, size), nullptr);
        // Even on a miss, the size must be set to 0.
        EXPECT_EQ (size, 0);
    }
    for (const char* file : { (const char*) nullptr, "", "ui_layout_json", "Smash_1x.png", "smash_1x.png ", "bg_1x.png" })
    {
        SCOPED_TRACE (file == nullptr ? "null" : file);
        int size = -1;
        EXPECT_EQ (uiResources::getResourceForFileName (file, size), nullptr);
        EXPECT_EQ (size, 0);
    }
}

TEST (UiResources, LayoutFileIsCompiledInAsJsonWithCrLfLines)
{
    int size = 0;
    const char* data = uiResources::getNamedResource ("ui_layout_json", size);
    ASSERT_NE (data, nullptr);
    const std::string text (data, (size_t) size);
    EXPECT_EQ (text.front(), '{');
    EXPECT_EQ (text.back(), '}');
    EXPECT_NE (text.find ("\r\n"), std::string::npos);
    // Every line feed must follow a carriage return. The text starts with '{', so i - 1 is always
    // within it.
    for (size_t i = text.find ('\n'); i != std::string::npos; i = text.find ('\n', i + 1))
        ASSERT_EQ (text[i - 1], '\r') << "bare line feed at byte " << i;
}
