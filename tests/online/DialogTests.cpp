/*
 * Tests the text and behaviour of the update alert and the yes/no dialog. Helpers find the top
 * modal alert window, list its button texts and save a snapshot image to the render folder. The
 * Dialogs fixture records links given to the open-externally hook instead of opening them, and
 * gives each dialog a visible parent. press sends a key to the top dialog and pumps messages so
 * that its callback runs before the test checks the result. TearDown closes any dialog left open
 * and clears the hook.
 */
#include "look/LookAndFeels.h"
#include "online/OnlineTestSupport.h"
#include "online/OpenExternally.h"
#include "online/UpdateDialogs.h"

#include <gtest/gtest.h>

using ivra::online::UpdateInfo;

namespace
{
// Turns UTF-8 bytes into text, so escaped multibyte literals compare as characters.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

UpdateInfo info (const juce::String& download, const juce::String& released = "2026-11-16",
                 juce::StringArray notes = { "Faster meters", "Fixed the drawer" })
{
    UpdateInfo i;
    i.latest = "1.2.0";
    i.released = released;
    i.download = download;
    i.notes = std::move (notes);
    return i;
}

// The dialog now on top, and what its keys say.
juce::AlertWindow* topDialog()
{
    // Index 0 is the topmost modal component; anything other than an AlertWindow gives null, which
    // also ends TearDown's loop.
    auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    return dynamic_cast<juce::AlertWindow*> (modal);
}

juce::StringArray keyLabels (juce::AlertWindow& window)
{
    juce::StringArray labels;
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            labels.add (button->getButtonText());
    return labels;
}

void saveRender (juce::Component& window, const char* name)
{
    const auto folder = juce::File (KROB_RENDER_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    // Snapshot at scale 2, including child components.
    juce::PNGImageFormat().writeImageToStream (window.createComponentSnapshot (window.getLocalBounds(), true, 2.0f), out);
}

struct Dialogs : ::testing::Test
{
    void SetUp() override
    {
        ivra::online::setOpenRecorder ([this] (const juce::String& t) { opened.add (t); });
        parent.setSize (600, 400);
        parent.addToDesktop (0);
        parent.setVisible (true);
    }

    void TearDown() override
    {
        // Dismisses every remaining dialog so that no modal state leaks into the next test, then
        // pumps messages so their callbacks finish before the hook is cleared.
        while (auto* w = topDialog())
            w->exitModalState (0);
        krobtest::pumpMessages (50);
        ivra::online::setOpenRecorder ({});
    }

    // Dismisses the top dialog with a key and lets its callback run.
    static void press (int keyCode)
    {
        auto* window = topDialog();
        ASSERT_NE (window, nullptr);
        // Called through Component, where keyPressed is public.
        static_cast<juce::Component*> (window)->keyPressed (juce::KeyPress (keyCode));
        krobtest::pumpMessages (50);
    }

    ivra::IvraLookAndFeel look;
    juce::Component parent;
    juce::StringArray opened;
};
} // namespace

TEST (UpdateAlertText, LinesFromTheUpdate)
{
    // Each note becomes its own line after a middle dot; with no release date the bracketed part
    // is left out.
    EXPECT_EQ (ivra::updateAlertText (info ("https://x")),
               utf8 ("KROB 1.2.0 (2026-11-16) is available.\n\xc2\xb7 Faster meters\n\xc2\xb7 Fixed the drawer"));
    EXPECT_EQ (ivra::updateAlertText (info ("", "", {})), "KROB 1.2.0 is available.");
    EXPECT_EQ (ivra::updateAlertText (info ("", "", { "Only one" })), utf8 ("KROB 1.2.0 is available.\n\xc2\xb7 Only one"));
}

TEST (UpdateAlertText, OnlySecureLinksAreOffered)
{
    struct Case { const char* link; bool secure; };
    // Only https with something after the scheme passes, in any case and with no leading space;
    // plain http and other schemes are refused.
    const Case cases[] = {
        { "https://ivra.example/krob-1.2.0.deb", true }, { "HTTPS://ivra.example/k", true }, { "https://x", true },
        { "https://", false }, { "http://ivra.example/k", false }, { "", false }, { " https://ivra.example", false },
        { "file:///etc/passwd", false }, { "javascript:alert(1)", false }, { "ftp://ivra.example/k", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ivra::isSecureLink (c.link), c.secure) << c.link;
}

TEST_F (Dialogs, UpdateAlertDownloadOpensTheLink)
{
    const juce::String link = "https://ivra.example/krob-1.2.0.deb?from=plugin&v=1";
    ivra::showUpdateAlert (&parent, &look, info (link));

    auto* window = topDialog();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Update available");
    EXPECT_EQ (&window->getLookAndFeel(), &look);
    EXPECT_EQ (keyLabels (*window), krobtest::strings ("DOWNLOAD", "LATER"));
    window->setTopLeftPosition (40, 40);
    krobtest::pumpMessages (100);
    saveRender (*window, "update-alert.png");

    // Return presses DOWNLOAD, which hands the link over unchanged, query string included.
    press (juce::KeyPress::returnKey);
    EXPECT_EQ (topDialog(), nullptr) << "the dialog deletes itself when dismissed";
    EXPECT_EQ (opened, krobtest::strings (link));

    ivra::showUpdateAlert (&parent, &look, info (link));
    press (juce::KeyPress::escapeKey);
    EXPECT_EQ (opened.size(), 1) << "LATER opens nothing";
}

TEST_F (Dialogs, InsecureLinkGivesNoDownloadKey)
{
    for (const auto* link : { "http://ivra.example/krob.deb", "https://", "" })
    {
        // Passing null for the look and feel in the insecure cases shows that it is optional.
        ivra::showUpdateAlert (&parent, juce::String (link).isEmpty() ? &look : nullptr, info (link, "", {}));
        auto* window = topDialog();
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (keyLabels (*window), krobtest::strings ("LATER")) << link;
        EXPECT_EQ (window->getNumButtons(), 1);
        if (juce::String (link).isEmpty())
            saveRender (*window, "update-alert-no-link.png");
        // The framework lets return press a dialog's only key: here that is LATER.
        press (juce::KeyPress::returnKey);
        EXPECT_EQ (topDialog(), nullptr);
    }
    EXPECT_TRUE (opened.isEmpty());
}

TEST_F (Dialogs, YesRunsTheActionNoDoesNothing)
{
    int ran = 0;
    // The action runs only on the yes key; escape, or the no key by click, leaves it uncalled.
    const auto ask = [&] { ivra::askYesNo (&parent, &look, "Replace preset", "\"Big Room\" exists. Replace it?", "REPLACE", "CANCEL", [&] { ++ran; }); };

    ask();
    auto* window = topDialog();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Replace preset");
    EXPECT_EQ (keyLabels (*window), krobtest::strings ("REPLACE", "CANCEL"));
    window->setTopLeftPosition (40, 40);
    krobtest::pumpMessages (100);
    saveRender (*window, "yes-no.png");

    press (juce::KeyPress::escapeKey);
    EXPECT_EQ (ran, 0);

    ask();
    press (juce::KeyPress::returnKey);
    EXPECT_EQ (ran, 1);

    ask();
    // A click on the no key by its text must match escape.
    topDialog()->triggerButtonClick ("CANCEL");
    krobtest::pumpMessages (50);
    EXPECT_EQ (ran, 1);

    // An empty action is allowed: yes then simply closes.
    ivra::askYesNo (&parent, nullptr, "T", "M", "YES", "NO", {});
    press (juce::KeyPress::returnKey);
    EXPECT_EQ (topDialog(), nullptr);
}
