// The product's side of the About card: the record it is built from, the update state read from
// a real checker, the manual opener's three places and the embedded logos.
#include "about/AboutTestSupport.h"
#include "about/KrobAbout.h"
#include "online/OnlineTestSupport.h"
#include "online/OpenExternally.h"
#include "online/UpdateChecker.h"

#include <gtest/gtest.h>

using namespace solbrak::ui;

// Checks the fixed fields that aboutInfo fills in. The update-state reader and the manual opener
// must be set, and checkNow must stay empty for the editor to fill.
TEST (AboutInfo, TheProductsRecord)
{
    const auto info = aboutInfo();
    EXPECT_EQ (info.productName, "KROB");
    EXPECT_EQ (info.version, "1.1.4");
    EXPECT_EQ (info.build, 34);
    EXPECT_EQ (info.websiteUrl, "https://ivradsp.com");
    EXPECT_EQ (info.manualUrl, "https://ivradsp.com/krob/manual");
    EXPECT_EQ (info.accent, juce::Colour (0xFF2F6FAE));
    EXPECT_TRUE (info.updateState != nullptr);
    EXPECT_TRUE (info.openManual != nullptr);
    EXPECT_TRUE (info.checkNow == nullptr) << "the editor fills it";

    // Each of the three logos must load and have a non-zero width and height. ASSERT_NE ends the
    // test on a null logo, so the aspect check below never dereferences a null makerLogo.
    for (const auto& logo : { info.monogram, info.wordmark, info.makerLogo })
    {
        ASSERT_NE (logo, nullptr);
        EXPECT_GT (logo->getDrawableBounds().getWidth(), 0.0f);
        EXPECT_GT (logo->getDrawableBounds().getHeight(), 0.0f);
    }
    // The maker's logo is a wide mark; the footer sizes it by its aspect.
    EXPECT_GT (info.makerLogo->getDrawableBounds().getAspectRatio(), 2.0f);
}

// loadEmbeddedDrawable matches a resource only by its exact file name, and gives a drawable only
// when that resource parses as SVG. Each row pairs a name with whether a drawable is expected.
TEST (AboutInfo, EmbeddedDrawablesByExactFileName)
{
    const struct
    {
        const char* name;
        bool found;
    } cases[] = {
        { "monogram-cream.svg", true },
        { "monogram-dark.svg", true },
        { "wordmark-cream.svg", true },
        { "wordmark-dark.svg", true },
        { "ivra-horizontal-reversed.svg", true },
        { "Wordmark-cream.svg", false },  // case-sensitive
        { "wordmark-cream", false },      // the whole name
        { "wordmark-cream_svg", false },  // a file name, not an identifier
        { "ui_layout.json", false },      // found, but not SVG
        { "smash_1x.png", false },        // found, but not XML at all
        { "", false },
        { nullptr, false },
    };
    // Each failing case is labelled with its name. The null case prints "(null)" because streaming
    // a null char pointer is undefined.
    for (const auto& c : cases)
        EXPECT_EQ (loadEmbeddedDrawable (c.name) != nullptr, c.found) << (c.name != nullptr ? c.name : "(null)");
}

namespace
{
// A checker of the test's own whose feed the test writes; nothing goes over the network.
struct CheckerStates : ::testing::Test
{
    // The test key lets signed feeds verify. The fetch lambda ignores the URL and returns
    // feedText, so each check reads whatever the test wrote last.
    void SetUp() override
    {
        checker.setFeedKey (krobtest::testPublicKey());
        checker.setFetch ([this] (const juce::URL&, const juce::String&, int) { return feedText; });
    }

    // Only the version varies between served feeds, so it alone decides whether an update is
    // reported.
    void serve (const juce::String& latest)
    {
        feedText = krobtest::signFeed ("{\"product\": \"KROB\", \"latest\": \"" + latest + "\", \"released\": \"2026-11-16\", "
                                       "\"critical\": false, \"download\": {\"win\": \"https://example.invalid/k.exe\"}, \"notes\": []}");
    }

    juce::String feedText;
    ivra::online::UpdateChecker checker;
};
} // namespace

// The checker's result as the card reads it, and the row the card then shows.
TEST_F (CheckerStates, EveryCheckerStateOnTheCard)
{
    // The steps share one checker and run in order, so later results depend on earlier ones. For
    // example, the "not a feed" step still reports 1.2.0 only because the step before found it.
    // The row column gives each state number's meaning.
    const struct
    {
        const char* served; // null: no check yet; "": an answer that is no feed
        int state;
        const char* latest;
        const char* row;
    } steps[] = {
        { nullptr, 0, "", "Not checked" },
        { "", 3, "", "Could not check" },
        { "1.1.4", 1, "", "Up to date" },
        { "1.2.0", 2, "1.2.0", "Version 1.2.0 available" },
        { "not a feed", 2, "1.2.0", "Version 1.2.0 available" }, // a failed check keeps the known update
        { "1.0.9", 1, "", "Up to date" },
    };

    abouttest::CardScript script;
    auto info = script.info();
    // The card reads the real checker through aboutUpdateState rather than the script's fixed
    // state.
    info.updateState = [this] { return aboutUpdateState (checker); };
    ivra::AboutCard card (std::move (info));

    for (const auto& s : steps)
    {
        if (s.served != nullptr)
        {
            // Empty and "not a feed" texts are served unsigned, so the check fails. Any other
            // value is wrapped by serve into a valid signed feed.
            if (juce::String (s.served) == "not a feed" || juce::String (s.served).isEmpty())
                feedText = s.served;
            else
                serve (s.served);
            checker.check (true);
        }
        const auto update = aboutUpdateState (checker);
        EXPECT_EQ (update.state, s.state) << (s.served != nullptr ? s.served : "(none)");
        EXPECT_EQ (update.latest, s.latest);

        // refreshRows makes the card read updateState again. Without it, the row would keep the
        // previous step's text.
        card.refreshRows();
        EXPECT_EQ (abouttest::updatesRow (card), s.row);
        // The updates row is highlighted exactly when an update is available.
        EXPECT_EQ (card.getRows()[1].highlight, s.state == 2);
    }
}

namespace
{
struct ManualPlaces : ::testing::Test
{
    void SetUp() override
    {
        // Every open request is recorded in opened, so nothing is launched during the test.
        ivra::online::setOpenRecorder ([this] (const juce::String& target) { opened.add (target); });
        // The unique temporary path becomes a directory holding the documents and applications
        // trees, and TearDown removes it.
        root = juce::File::createTempFile ("krob-manual");
        ASSERT_TRUE (root.createDirectory());
        documents = root.getChildFile ("Documents");
        applications = root.getChildFile ("usr");
    }

    void TearDown() override
    {
        ivra::online::setOpenRecorder ({});
        root.deleteRecursively();
    }

    // Writes a file with a minimal PDF header, creating its folder first. The cases below show
    // that a folder at this path does not count as the manual.
    static void place (const juce::File& manual)
    {
        ASSERT_TRUE (manual.getParentDirectory().createDirectory());
        ASSERT_TRUE (manual.replaceWithText ("%PDF-1.4\n"));
    }

    juce::File root, documents, applications;
    juce::StringArray opened;
};
} // namespace

TEST_F (ManualPlaces, DocumentsThenApplicationsThenTheWebPage)
{
    const auto inDocuments = documents.getChildFile ("Ivra DSP/KROB/KROB-User-Manual.pdf");
    const auto inApplications = applications.getChildFile ("Ivra DSP/KROB/KROB-User-Manual.pdf");
    // userManualIn appends the fixed vendor, product and file path below the folder it is given.
    EXPECT_EQ (userManualIn (documents), inDocuments);

    // Preference order is the documents copy, then the applications copy, then the manual web
    // page. A folder at the manual's path is skipped.
    const struct
    {
        bool documentsHasIt, applicationsHasIt, documentsHasAFolderOfThatName;
        juce::String expected;
    } cases[] = {
        { true, true, false, inDocuments.getFullPathName() },
        { true, false, false, inDocuments.getFullPathName() },
        { false, true, false, inApplications.getFullPathName() },
        { false, false, false, "https://ivradsp.com/krob/manual" },
        { false, true, true, inApplications.getFullPathName() }, // a folder is no manual
        { false, false, true, "https://ivradsp.com/krob/manual" },
    };

    for (const auto& c : cases)
    {
        // Both trees are deleted before each case so files placed earlier cannot affect the next
        // one.
        documents.deleteRecursively();
        applications.deleteRecursively();
        if (c.documentsHasIt)
            place (inDocuments);
        if (c.applicationsHasIt)
            place (inApplications);
        if (c.documentsHasAFolderOfThatName)
        {
            ASSERT_TRUE (inDocuments.createDirectory());
        }

        opened.clear();
        openUserManual (documents, applications);
        // Each call must open exactly one target.
        EXPECT_EQ (opened, juce::StringArray (c.expected)) << c.documentsHasIt << c.applicationsHasIt << c.documentsHasAFolderOfThatName;
    }
}

// The plain form looks in the real documents folder, which follows HOME.
TEST_F (ManualPlaces, ThePlainFormFindsTheManualInTheHomeDocuments)
{
    // HOME is saved so it can be restored, because the plain form finds its documents folder
    // through HOME.
    const auto previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    const auto home = root.getChildFile ("home");
    ASSERT_TRUE (home.createDirectory());
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    // No manual exists yet, so this call opens the web page. After the manual is placed, both the
    // plain form and the record's openManual open the file, which gives the three expected
    // entries.
    openUserManual();
    const auto manual = home.getChildFile ("Documents/Ivra DSP/KROB/KROB-User-Manual.pdf");
    place (manual);
    openUserManual();
    aboutInfo().openManual();

    ::setenv ("HOME", previousHome.toRawUTF8(), 1);
    EXPECT_EQ (opened, juce::StringArray ("https://ivradsp.com/krob/manual", manual.getFullPathName(), manual.getFullPathName()));
}
