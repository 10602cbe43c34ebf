#include "editor/EditorTestSupport.h"
#include "editor/KrobEditor.h"

#include "browser/PresetBrowser.h"
#include "presets/PresetFiles.h"

#include "support/FolderMount.h"
#include "support/GuiTestSupport.h"
#include "support/ScreenGrab.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>

#include <functional>

using namespace krobtest;

namespace
{
// The editor in a window of its own on the test's screen, used the way a person uses it: the
// pointer and the keyboard come through the X server.
struct EditorWindow : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (input.isAvailable());
        openEditorsQuietly();
        editor.reset (dynamic_cast<KrobEditor*> (processor.createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        editor->setTopLeftPosition (40, 40);
        ASSERT_TRUE (openActiveWindow (*editor));
        pumpMessages (200);
    }

    void TearDown() override
    {
        if (editor != nullptr)
        {
            processor.editorBeingDeleted (editor.get());
            editor.reset();
        }
        pumpMessages (50);
    }

    juce::Image screenshot() { return grabScreen (editor->getScreenBounds()); }

    void click (juce::Component& c)
    {
        const auto centre = c.getScreenBounds().getCentre();
        input.click (centre.x, centre.y);
        pumpMessages (60);
    }

    juce::Button& barKey (int index) { return *dynamic_cast<juce::Button*> (editor->getTopBar().getChildComponent (index)); }

    solbrak::ui::KrobPanel::Control& controlOfKind (solbrak::ui::KrobPanel::Control::Kind kind)
    {
        for (auto& c : editor->getPanel().controls)
            if (c->kind == kind)
                return *c;
        throw std::logic_error ("no such control");
    }

    // Mean difference per channel between two images of the same size, 0..255.
    static double meanDifference (const juce::Image& a, const juce::Image& b)
    {
        double sum = 0.0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue());
            }
        return sum / (3.0 * a.getWidth() * a.getHeight());
    }

    KrobProcessor processor;
    std::unique_ptr<KrobEditor> editor;
    XTestInput input;
};

enum BarKey { nextKey = 1, copyKey = 9 };

juce::Button* buttonNamed (juce::Component& c, const juce::String& text)
{
    if (auto* b = dynamic_cast<juce::Button*> (&c); b != nullptr && b->getButtonText() == text)
        return b;
    for (auto* child : c.getChildren())
        if (auto* b = buttonNamed (*child, text))
            return b;
    return nullptr;
}

// The browser open over the editor on a user preset of its own, loaded, with the trash where the
// test can look into it.
struct PresetQuestions : EditorWindow
{
    void SetUp() override
    {
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        ::setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
        trash = home.getChildFile (".local/share/Trash/files");
        trash.deleteRecursively();
        solbrak::presetsFolder().deleteRecursively();

        EditorWindow::SetUp();
        auto& platform = processor.getPlatform();
        ASSERT_EQ (platform.saveUserPreset (presetName, {}, false), 0);
        ASSERT_TRUE (platform.loadUserPreset (presetName));
        editor->showPresetBrowser (true);
        ASSERT_NE (editor->getBrowser(), nullptr);
        pumpMessages (200);
    }

    void TearDown() override
    {
        if (auto* d = question())
            d->exitModalState (0);
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages (50);
        EditorWindow::TearDown();
        solbrak::presetsFolder().deleteRecursively();
    }

    static juce::AlertWindow* question() { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()); }

    // The open question as the screen shows it, and painted at twice the size.
    static void saveQuestionRenders (const juce::String& name)
    {
        auto* q = question();
        ASSERT_NE (q, nullptr);
        saveRender (grabScreen (q->getScreenBounds()), name + "-1x.png");
        saveRender (q->createComponentSnapshot (q->getLocalBounds(), true, 2.0f), name + "-2x.png");
    }

    void clickBrowserKey (const juce::String& text)
    {
        auto* key = buttonNamed (*editor->getBrowser(), text);
        ASSERT_NE (key, nullptr) << text;
        click (*key);
    }

    // The open menu's row with this text, found through what the menu tells screen readers.
    static juce::Component* menuRow (juce::Component& c, const juce::String& text)
    {
        if (auto* h = c.getAccessibilityHandler(); h != nullptr && h->getRole() == juce::AccessibilityRole::menuItem && h->getTitle() == text)
            return &c;
        for (auto* child : c.getChildren())
            if (auto* row = menuRow (*child, text))
                return row;
        return nullptr;
    }

    static juce::Component* openMenuRow (const juce::String& text)
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* row = menuRow (*desktop.getComponent (i), text))
                return row;
        return nullptr;
    }

    int filesInTrash() const { return trash.getNumberOfChildFiles (juce::File::findFilesAndDirectories); }

    // The user preset's row menu, then its "Rename...", as a person opens them.
    void openRenameQuestion()
    {
        clickBrowserKey ("FACTORY"); // only the user's own preset is listed, as the first row
        const auto row = editor->getBrowser()->localPointToGlobal (juce::Point<int> (700, 159));
        input.click (row.x, row.y, 3);
        ASSERT_TRUE (pumpUntil ([] { return openMenuRow ("Rename...") != nullptr; }, 2000)) << "no row menu";
        // A menu takes no click in the first quarter second after it opens, as a person's never is.
        pumpMessages (400);
        click (*openMenuRow ("Rename..."));
        ASSERT_TRUE (pumpUntil ([] { return question() != nullptr; }, 2000)) << "no question";
        ASSERT_EQ (question()->getName(), "Rename preset");
        pumpMessages (200);
    }

    // The editor's message box says this, as the screen shows it; Return dismisses it.
    void expectToldAndDismiss (const juce::String& message, const juce::String& render)
    {
        ASSERT_TRUE (pumpUntil ([] { return question() != nullptr && question()->getName() == "KROB"; }, 2000)) << "nothing was said";
        pumpMessages (200);
        EXPECT_EQ (question()->getDescription(), "KROB. " + message);
        saveQuestionRenders (render);
        input.tapKey ("Return");
        EXPECT_TRUE (pumpUntil ([] { return question() == nullptr; }, 2000));
    }

    const juce::String presetName { "Keep me" };
    juce::File trash;
};
} // namespace

TEST_F (EditorWindow, ShowsTheTopBarOverThePanel)
{
    const auto shot = screenshot();
    ASSERT_EQ (shot.getBounds(), juce::Rectangle<int> (1000, 360));
    saveRender (shot, "editor-window-1x.png");

    // What the screen shows across the top is the top bar as it paints itself.
    auto& bar = editor->getTopBar();
    const auto barAlone = bar.createComponentSnapshot (bar.getLocalBounds(), true, 1.0f);
    EXPECT_LT (meanDifference (shot.getClippedImage ({ 0, 0, 1000, 40 }), barAlone), 4.0);

    // Below it the panel's artwork, not the window's plain background.
    const auto background = editor->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    EXPECT_LT (shareOfColour (shot, { 0, 40, 1000, 320 }, background, 3), 0.01);
}

TEST_F (EditorWindow, KeysOnTheBarAndPanelAnswerThePointer)
{
    auto& platform = processor.getPlatform();
    const auto before = platform.getCurrentPresetName();
    click (barKey (nextKey));
    EXPECT_NE (platform.getCurrentPresetName(), before);
    EXPECT_TRUE (pumpUntil ([&] { return editor->getTopBar().getPresetName() == platform.getCurrentPresetName(); }, 1000));

    // The drawer button opens the drawer: the editor grows itself, at the same scale, and does
    // not store its own change.
    click (controlOfKind (solbrak::ui::KrobPanel::Control::Kind::drawer));
    EXPECT_TRUE (editor->isDrawerOpen());
    EXPECT_EQ (editor->getHeight(), 462);
    EXPECT_EQ (platform.getUiScale(), 0.0f);
    pumpMessages (200);
    const auto open = screenshot();
    EXPECT_EQ (open.getHeight(), 462);
    saveRender (open, "editor-window-drawer-open.png");

    click (controlOfKind (solbrak::ui::KrobPanel::Control::Kind::drawer));
    EXPECT_FALSE (editor->isDrawerOpen());
    EXPECT_EQ (editor->getHeight(), 360);
}

TEST_F (EditorWindow, ShortcutsComeFromTheKeyboard)
{
    auto& platform = processor.getPlatform();
    click (barKey (nextKey));
    const auto stepped = platform.getCurrentPresetName();
    // A click on an empty stretch of the bar leaves the keyboard with the editor.
    input.click (editor->getScreenX() + 700, editor->getScreenY() + 20);
    pumpMessages (50);

    input.tapKey ("z", { "Control_L" });
    EXPECT_TRUE (pumpUntil ([&] { return platform.getCurrentPresetName() != stepped; }, 1000));
    input.tapKey ("y", { "Control_L" });
    EXPECT_TRUE (pumpUntil ([&] { return platform.getCurrentPresetName() == stepped; }, 1000));
    input.tapKey ("c", { "Control_L", "Shift_L" });
    EXPECT_TRUE (pumpUntil ([&] { return barKey (copyKey).getButtonText() == "COPIED"; }, 1000));
}

TEST_F (EditorWindow, TheCornerGripScalesTheWholeViewAndIsStored)
{
    const auto area = editor->getScreenBounds();
    input.pressAndMove (area.getRight() - 5, area.getBottom() - 5, area.getRight() + 495, area.getBottom() + 175);
    const bool followed = pumpUntil ([&] { return editor->getWidth() >= 1497; }, 20000);
    input.release();
    ASSERT_TRUE (followed) << editor->getWidth();
    pumpMessages (100);

    EXPECT_NEAR (editor->getWidth(), 1500, 3);
    EXPECT_NEAR (editor->getHeight(), 540, 2);
    EXPECT_NEAR (processor.getPlatform().getUiScale(), editor->getWidth() / 1000.0f, 1e-3f);
    EXPECT_NEAR (editor->getUiScale(), editor->getWidth() / 1000.0f, 1e-3f);
    pumpMessages (200);
    saveRender (screenshot(), "editor-window-grip-1.5x.png");
}

TEST_F (EditorWindow, HoveringAControlShowsItsTooltipAndClosingWhileItShowsIsSafe)
{
    auto& smash = *editor->getPanel().findControl ("smash");
    const auto centre = smash.getScreenBounds().getCentre();
    input.moveTo (centre.x - 3, centre.y);
    input.moveTo (centre.x, centre.y);

    // The tooltip window lives inside the editor, so a host's window never loses it behind others.
    auto tooltipShowing = [this] {
        for (auto* child : editor != nullptr ? editor->getChildren() : juce::Array<juce::Component*>())
            if (auto* tip = dynamic_cast<juce::TooltipWindow*> (child); tip != nullptr && tip->isVisible())
                return tip;
        return static_cast<juce::TooltipWindow*> (nullptr);
    };
    ASSERT_TRUE (pumpUntil ([&] { return tooltipShowing() != nullptr; }, 3000)) << "no tooltip after hovering";
    pumpMessages (100);
    auto* tip = tooltipShowing();
    ASSERT_NE (tip, nullptr);
    EXPECT_TRUE (tip->getTipFor (smash).startsWith ("SMASH")) << tip->getTipFor (smash);
    saveRender (screenshot(), "editor-window-tooltip.png");

    // The host closes the window while the tooltip shows and the value bubble waits to repaint;
    // nothing the editor started may run after it.
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    pumpMessages (300);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
}

// A key that was clicked on an overlay leaves the keyboard with the overlay, so Return does what
// the overlay says (the browser loads and closes, the quick-start panel starts) instead of clicking
// that key once more.
TEST_F (EditorWindow, AClickedKeyLeavesReturnToItsOverlay)
{
    struct Case
    {
        const char* overlay;
        std::function<void()> open;
        const char* key;
        std::function<bool()> isOpen;
    };
    const Case cases[] = {
        { "preset browser", [this] { editor->showPresetBrowser (true); }, "USER", [this] { return editor->getBrowser() != nullptr; } },
        { "quick start", [this] { editor->showQuickStart (true); }, "Show at start-up", [this] { return editor->getQuickStartPanel() != nullptr; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.overlay);
        c.open();
        pumpMessages (200);
        ASSERT_TRUE (c.isOpen());
        auto* key = buttonNamed (*editor->getOverlay(), c.key);
        ASSERT_NE (key, nullptr);
        click (*key);
        ASSERT_TRUE (c.isOpen());

        input.tapKey ("Return");
        EXPECT_TRUE (pumpUntil ([&] { return ! c.isOpen(); }, 2000)) << "Return went to the key";
        editor->closeOverlay();
    }
}

// The delete question has no key for Return, and a person who presses Return out of habit must
// not lose the preset: JUCE gives a new alert window's first key the focus, and a key with the
// focus clicks on Return.
TEST_F (PresetQuestions, ReturnInTheDeleteQuestionKeepsThePresetAndEscapeCancels)
{
    const auto file = solbrak::presetFileFor (presetName);
    ASSERT_TRUE (file.existsAsFile());
    clickBrowserKey ("DELETE");
    ASSERT_TRUE (pumpUntil ([] { return question() != nullptr; }, 2000)) << "no question";
    ASSERT_EQ (question()->getName(), "Delete preset");
    pumpMessages (200);

    input.tapKey ("Return");
    pumpMessages (400);
    saveQuestionRenders ("question-delete-after-return");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (filesInTrash(), 0);
    EXPECT_NE (question(), nullptr) << "Return answered the question";

    input.tapKey ("Escape");
    EXPECT_TRUE (pumpUntil ([] { return question() == nullptr; }, 2000)) << "Escape did not cancel";
    pumpMessages (100);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (filesInTrash(), 0);
}

// Where the trash cannot take the preset, a second question says why and asks to delete it for
// good; Return keeps it, and only Delete deletes it. The delete used to remove the file for good
// and say nothing.
TEST_F (PresetQuestions, ADeleteTheTrashCannotTakeAsksAgainWithTheReason)
{
    const auto file = solbrak::presetFileFor (presetName);
    const auto before = file.loadFileAsString();
    const auto blocker = trash.getParentDirectory();
    blocker.deleteRecursively();
    ASSERT_TRUE (blocker.getParentDirectory().createDirectory());
    ASSERT_TRUE (blocker.replaceWithText ("in the way"));

    // The delete question, its Delete, then the second question: false when it did not come.
    const auto askAgain = [this]
    {
        clickBrowserKey ("DELETE");
        if (! pumpUntil ([] { return question() != nullptr && question()->getName() == "Delete preset"; }, 2000))
            return false;
        pumpMessages (200);
        auto* first = question();
        click (*buttonNamed (*first, "Delete"));
        if (! pumpUntil ([first] { return question() != nullptr && question() != first; }, 2000))
            return false;
        pumpMessages (200);
        EXPECT_EQ (question()->getDescription(),
                   "Delete preset. \"" + presetName
                       + "\" cannot be moved to the trash: something that is no folder stands where a folder of the trash belongs. Delete "
                         "it for good?");
        return true;
    };

    ASSERT_TRUE (askAgain()) << "no second question";
    saveQuestionRenders ("question-delete-for-good");
    input.tapKey ("Return");
    EXPECT_TRUE (pumpUntil ([] { return question() == nullptr; }, 2000)) << "Return did not cancel";
    pumpMessages (100);
    EXPECT_EQ (file.loadFileAsString(), before);

    ASSERT_TRUE (askAgain()) << "no second question";
    click (*buttonNamed (*question(), "Delete"));
    EXPECT_TRUE (pumpUntil ([] { return question() == nullptr; }, 2000));
    pumpMessages (200);
    EXPECT_EQ (question(), nullptr) << "nothing more to say";
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (blocker.loadFileAsString(), "in the way");
    blocker.deleteFile();
}

// The rename question opens with the name selected in its field: typing replaces it and Return
// renames, as in every rename box.
TEST_F (PresetQuestions, TypingANewNameAndReturnRenames)
{
    openRenameQuestion();
    ASSERT_NE (question(), nullptr);
    saveQuestionRenders ("question-rename-opened");
    input.typeText ("fresh take");
    pumpMessages (200);
    saveQuestionRenders ("question-rename-typed");
    input.tapKey ("Return");
    EXPECT_TRUE (pumpUntil ([] { return question() == nullptr; }, 2000)) << "Return did not answer";
    pumpMessages (100);
    EXPECT_TRUE (solbrak::presetFileFor ("fresh take").existsAsFile());
    EXPECT_FALSE (solbrak::presetFileFor (presetName).existsAsFile());
}

// With the presets folder read-only (which stops root as well), Rename with Return and Delete with
// Delete used to change nothing and say nothing. Each now says why in the editor's message box,
// and the preset stays as it was.
TEST_F (PresetQuestions, ARenameOrDeleteTheFolderRefusesIsTold)
{
    const auto file = solbrak::presetFileFor (presetName);
    const auto before = file.loadFileAsString();
    const auto readOnly = FolderMount::readOnly (solbrak::presetsFolder());
    if (! readOnly.isMounted())
        GTEST_SKIP() << readOnly.why();

    openRenameQuestion();
    ASSERT_NE (question(), nullptr);
    input.typeText ("fresh take");
    pumpMessages (200);
    input.tapKey ("Return");
    expectToldAndDismiss ("The preset could not be renamed: the presets folder is not writable.", "message-rename-refused");
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_FALSE (solbrak::presetFileFor ("fresh take").exists());

    clickBrowserKey ("DELETE");
    ASSERT_TRUE (pumpUntil ([] { return question() != nullptr && question()->getName() == "Delete preset"; }, 2000)) << "no question";
    pumpMessages (200);
    click (*buttonNamed (*question(), "Delete"));
    expectToldAndDismiss ("The preset could not be deleted: the presets folder is not writable.", "message-delete-refused");
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (filesInTrash(), 0);
}
