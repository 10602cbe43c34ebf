/*
 * Tests for PresetMetaPlate, the panel that opens over a host component to edit a preset's name,
 * category, tags and description, then saves or cancels. The inspector struct reads the plate's
 * private state and calls its private layout and suggestion helpers. The fixture builds a Host
 * window and opens the plate through openMetaPlate at 10/9 scale. It records every save in `saved`
 * before calling an optional onSave. Tests drive the plate with synthetic mouse events and key
 * presses, and call pump so queued messages arrive. A SafePointer shows whether the plate has
 * since deleted itself.
 */
#include "browser/PresetMetaPlate.h"

#include "browser/BrowserTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace ivra
{
// Reads the plate's private state and reaches its private operations for the tests.
struct PresetMetaPlateInspector
{
    using P = PresetMetaPlate;
    // Returns a reference, so a test can replace the plate's tags directly without going through
    // the commit path.
    static juce::StringArray& tags (P& p) { return p.tags; }
    static int hovered (const P& p) { return p.hovered; }
    static bool closed (const P& p) { return p.closed; }
    static bool tagInputOpen (const P& p) { return p.tagInputOpen; }
    static int categoryIndex (const P& p) { return p.categoryIndex; }
    static juce::String category (const P& p) { return p.options.categories[p.categoryIndex]; }
    static juce::TextEditor& nameBox (P& p) { return p.nameBox; }
    static juce::TextEditor& tagBox (P& p) { return p.tagBox; }
    static juce::TextEditor& descriptionBox (P& p) { return p.descriptionBox; }
    static juce::String suggestion (const P& p) { return p.tagSuggestion(); }
    static juce::PopupMenu categoryMenu (P& p) { return p.categoryMenu(); }
    // The layout holds a rectangle per shown chip, an optional overflow badge and the add slot,
    // all in plate coordinates.
    static P::TagLayout layout (const P& p) { return p.tagLayout(); }
    static juce::Rectangle<float> saveBounds (const P& p) { return p.saveBounds(); }
    static juce::Rectangle<float> cancelBounds (const P& p) { return p.cancelBounds(); }
    static juce::Rectangle<float> categoryBounds (const P& p) { return p.categoryBounds(); }
    static juce::Rectangle<float> tagRowBounds (const P& p) { return p.tagRowBounds(); }
    static juce::Rectangle<float> cardBounds (const P& p) { return p.cardBounds(); }
};
} // namespace ivra

using namespace ivra;
using Inspect = ivra::PresetMetaPlateInspector;
using Values = PresetMetaPlate::Values;
using browsertest::mouseAt;
using browsertest::pump;

namespace
{
// Something to cover: an active window, so focus and snapshots behave as in the editor.
struct Host : juce::Component
{
    Host()
    {
        // At the 10/9 scale a 900 x 416 plate covers this size: 900 * 10/9 = 1000 and 416 * 10/9 ≈
        // 462.2.
        setSize (1000, 462);
        // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used inside a
        // constructor.
        EXPECT_TRUE (browsertest::openFocusedWindow (*this));
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff2a3550));
        g.setColour (juce::Colour (0xffe4a43c));
        for (int i = 0; i < 8; ++i)
            g.fillEllipse (60.0f + 115.0f * (float) i, 150.0f, 80.0f, 80.0f);
    }
};

class Plate : public ::testing::Test
{
protected:
    // The defaults give every test the category "Drums" and one tag "room". The title follows
    // nameEditable. The plate is kept in a SafePointer, so it reads null once the plate is
    // deleted.
    PresetMetaPlate& open (Values values = { "Kick Room", "Drums", { "room" }, "" }, bool nameEditable = true,
                           PresetMetaPlate::Options options = {})
    {
        // Options with an empty category list, as in { {}, {}, {} }, get this list, so "User" is
        // always first and "Drums" is at index 2.
        if (options.categories.isEmpty())
            options.categories = { "User", "Room", "Drums", "Bass" };
        if (options.knownTags.isEmpty())
            options.knownTags = { "bass", "bassy", "bright", "room" };
        // The save is recorded before onSave runs, so it is counted even when onSave deletes the
        // plate or its host.
        auto* p = openMetaPlate (*host, nameEditable ? "Save preset" : "Edit preset", nameEditable, values, options,
                                 [this] (const Values& v) { saved.push_back (v); if (onSave) onSave (v); }, 10.0f / 9.0f);
        plate = p;
        return *p;
    }

    // Types into the tag box as the keyboard would, then lets the box's notifications arrive.
    void type (const juce::String& text)
    {
        auto& box = Inspect::tagBox (*plate);
        // Inserting at the caret raises the same change notifications as typing, unlike setText
        // with notification off.
        box.insertTextAtCaret (text);
        pump();
    }

    void press (juce::TextEditor& box, int keyCode)
    {
        // Sends the key to the box itself, as the focused editor would receive it.
        box.keyPressed (juce::KeyPress (keyCode));
        pump();
    }

    void openTagInput()
    {
        // A click on the centre of the add slot is what opens the tag input.
        plate->mouseDown (mouseAt (*plate, Inspect::layout (*plate).addSlot.getCentre()));
        ASSERT_TRUE (Inspect::tagInputOpen (*plate));
        // Whatever the window system still had queued for the window is handled now; none of it
        // may take the focus from the box (it would commit the typing and close the input).
        krobtest::wakeEventHandling ((unsigned long) host->getPeer()->getNativeHandle());
        pump();
        // The box must still hold the focus and the input must still be open once the queued
        // events have been handled.
        ASSERT_TRUE (Inspect::tagBox (*plate).hasKeyboardFocus (false));
        ASSERT_TRUE (Inspect::tagInputOpen (*plate));
    }

    void TearDown() override
    {
        // The host goes first, taking any open plate with it. The pump then delivers messages such
        // as a plate's pending self-deletion before the next test.
        host.reset();
        pump();
    }

    // Tests that need a fresh plate replace the host, which deletes the old plate together with
    // it.
    std::unique_ptr<Host> host = std::make_unique<Host>();
    juce::Component::SafePointer<PresetMetaPlate> plate;
    std::vector<Values> saved;
    std::function<void (const Values&)> onSave;
};
} // namespace

TEST_F (Plate, OpensOverTheWholeHostWithTheFocusInTheRightBox)
{
    auto& p = open();
    // The local bounds are the host's size divided by 10/9: 1000 * 0.9 = 900 and 462 * 0.9 =
    // 415.8, rounded to 416.
    EXPECT_EQ (p.getBounds(), juce::Rectangle<int> (0, 0, 900, 416));
    // Drawn 10/9 larger, it covers the host (up to the rounding of the transformed edges).
    const auto covered = p.getBoundsInParent();
    EXPECT_TRUE (covered.contains (host->getLocalBounds()));
    EXPECT_LE (covered.getWidth(), 1001);
    EXPECT_LE (covered.getHeight(), 463);
    // The card is centred: (900 − 480) / 2 = 210 and (416 − 296) / 2 = 60.
    EXPECT_EQ (Inspect::cardBounds (p), juce::Rectangle<float> (210.0f, 60.0f, 480.0f, 296.0f));
    EXPECT_TRUE (Inspect::nameBox (p).hasKeyboardFocus (false));
    EXPECT_EQ (Inspect::nameBox (p).getHighlightedText(), "Kick Room");
    EXPECT_FALSE (Inspect::nameBox (p).isReadOnly());
    EXPECT_FALSE (Inspect::tagBox (p).isVisible());

    host = std::make_unique<Host>();
    // With a fixed name the focus starts in the description. The stored tags lose case, '#',
    // spaces, duplicates and empty entries, giving "bass" and "dark".
    auto& fixed = open ({ "Kick Room", "Nowhere", { "Bass", " #Dark ", "bass", "" }, "d" }, false, { {}, {}, {} });
    EXPECT_TRUE (Inspect::descriptionBox (fixed).hasKeyboardFocus (false));
    EXPECT_TRUE (Inspect::nameBox (fixed).isReadOnly());
    EXPECT_EQ (Inspect::tags (fixed), (juce::StringArray { "bass", "dark" })); // stored tags pass the typed-tag rule
    EXPECT_EQ (Inspect::category (fixed), "User");                             // an unknown category picks the first

    // The card's position rounds halves away from zero: 901 wide gives 210.5, placed at 211.
    plate->setBounds (0, 0, 901, 416);
    // (901 − 480) / 2 = 210.5, which rounds to 211.
    EXPECT_EQ (Inspect::cardBounds (*plate).getX(), 211.0f);
}

TEST_F (Plate, TypedTags)
{
    struct Step
    {
        const char* what;
        juce::String typed;  // typed into the tag box
        int key;             // then this key, 0 for none
        juce::StringArray tags;
        juce::String left;   // what stays in the tag box
    };
    // The steps run in order on one plate, so each step's expected tags include those committed by
    // earlier steps. In the last step 40 characters are typed but the box keeps 32, and nothing is
    // committed.
    const Step steps[] {
        { "a comma commits in lower case", "Dark,", 0, { "room", "dark" }, "" },
        { "no comma waits", "#Bass", 0, { "room", "dark" }, "#Bass" },
        { "Return commits without the '#'", "", juce::KeyPress::returnKey, { "room", "dark", "bass" }, "" },
        { "a present tag adds nothing", "DARK", juce::KeyPress::returnKey, { "room", "dark", "bass" }, "" },
        { "several at once, empty pieces dropped", " a, ,#b , a,", 0, { "room", "dark", "bass", "a", "b" }, "" },
        { "Escape with text clears the box only", "pending", juce::KeyPress::escapeKey, { "room", "dark", "bass", "a", "b" }, "" },
        { "32 characters at most", juce::String::repeatedString ("x", 40), 0, { "room", "dark", "bass", "a", "b" },
          juce::String::repeatedString ("x", 32) },
    };

    open();
    openTagInput();
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        type (s.typed);
        if (s.key != 0)
            press (Inspect::tagBox (*plate), s.key);
        // A step that wrongly saved or closed the plate has let it delete itself.
        ASSERT_NE (plate, nullptr);
        EXPECT_EQ (Inspect::tags (*plate), s.tags);
        EXPECT_EQ (Inspect::tagBox (*plate).getText(), s.left);
        // Escape with pending text and every commit must leave both the plate and the tag input
        // open.
        EXPECT_FALSE (Inspect::closed (*plate));
        EXPECT_TRUE (Inspect::tagInputOpen (*plate));
    }
    EXPECT_TRUE (saved.empty());

    // Escape clears what is left; a second Escape closes the plate, without saving.
    press (Inspect::tagBox (*plate), juce::KeyPress::escapeKey);
    ASSERT_NE (plate, nullptr);
    EXPECT_FALSE (Inspect::closed (*plate));
    EXPECT_EQ (Inspect::tagBox (*plate).getText(), "");
    press (Inspect::tagBox (*plate), juce::KeyPress::escapeKey);
    // A closed plate may already have deleted itself, so a null pointer also passes.
    EXPECT_TRUE (plate == nullptr || Inspect::closed (*plate));
    EXPECT_TRUE (saved.empty());
}

TEST_F (Plate, Suggestions)
{
    auto& p = open ({ "n", "User", {}, "" });
    openTagInput();

    struct Case
    {
        juce::StringArray tags;
        juce::String typed;
        juce::String expected;
    };
    // Among the cases: a tag already on the plate is never suggested, the exact typed text is
    // never suggested, and both together leave "bas" with no suggestion.
    const Case cases[] {
        { {}, "ba", "bass" },
        { { "bass" }, "ba", "bassy" },
        { {}, "bass", "bassy" }, // never the typed text itself
        { {}, "BA", "bass" },    // typed text is lower-cased first
        { {}, "  br ", "bright" },
        { {}, "Bright", "" },
        { {}, "x", "" },
        { {}, "", "" },
        { { "bass", "bassy" }, "bas", "" },
    };
    for (const auto& c : cases)
    {
        Inspect::tags (p) = c.tags;
        Inspect::tagBox (p).setText (c.typed, false);
        EXPECT_EQ (Inspect::suggestion (p), c.expected) << c.typed;
    }

    // Tab takes the suggestion; with none it changes nothing, and the plate uses the key anyway.
    Inspect::tags (p).clear();
    Inspect::tagBox (p).setText ("br", false);
    // Tab commits the suggestion "bright" and empties the box. The plate reports the key as used
    // whether or not a suggestion exists.
    EXPECT_TRUE (p.keyPressed (juce::KeyPress (juce::KeyPress::tabKey)));
    EXPECT_EQ (Inspect::tags (p), juce::StringArray { "bright" });
    EXPECT_EQ (Inspect::tagBox (p).getText(), "");
    Inspect::tagBox (p).setText ("zz", false);
    EXPECT_TRUE (p.keyPressed (juce::KeyPress (juce::KeyPress::tabKey)));
    EXPECT_EQ (Inspect::tags (p), juce::StringArray { "bright" });
    EXPECT_EQ (Inspect::tagBox (p).getText(), "zz");

    // A click level with the slot, right of it, takes the suggestion too.
    Inspect::tagBox (p).setText ("ba", false);
    const auto slot = Inspect::layout (p).addSlot;
    // The click is 30 px right of the slot at its bottom edge, outside the slot but level with it.
    p.mouseDown (mouseAt (p, { slot.getRight() + 30.0f, slot.getBottom() }));
    EXPECT_EQ (Inspect::tags (p), (juce::StringArray { "bright", "bass" }));

    // Losing the focus commits what was typed and closes the input.
    type ("Late");
    // Moving the focus to the description commits "Late" as "late" and hides the box.
    Inspect::descriptionBox (p).grabKeyboardFocus();
    pump();
    EXPECT_EQ (Inspect::tags (p), (juce::StringArray { "bright", "bass", "late" }));
    EXPECT_FALSE (Inspect::tagInputOpen (p));
    EXPECT_FALSE (Inspect::tagBox (p).isVisible());
}

TEST_F (Plate, SaveTable)
{
    struct Case
    {
        const char* what;
        bool nameEditable;
        juce::String name;
        juce::String pendingTags;
        bool saves;
        Values expected;
    };
    // First case: the pending " Extra, #room, two " yields "extra" and "two" after the present
    // "room". The name and description are trimmed. Second case: a blank editable name blocks the
    // save. Third case: a fixed empty name still saves.
    const Case cases[] {
        { "uncommitted tag text is saved, trimmed values", true, "  Big Kick  ", " Extra, #room, two ", true,
          { "Big Kick", "Drums", { "room", "extra", "two" }, "Thumps." } },
        { "an empty editable name keeps the plate open", true, "   ", "", false, {} },
        { "a fixed name saves even when empty", false, "", "", true, { "", "Drums", { "room" }, "Thumps." } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        saved.clear();
        host = std::make_unique<Host>();
        auto& p = open ({ c.name, "Drums", { "room" }, "  Thumps. " }, c.nameEditable);
        // The focus is moved away first, so the later check that the name box has it shows the
        // failed save moved it there.
        Inspect::descriptionBox (p).grabKeyboardFocus();
        Inspect::tagBox (p).setText (c.pendingTags, false);

        p.mouseDown (mouseAt (p, Inspect::saveBounds (p).getCentre()));
        ASSERT_EQ (saved.size(), c.saves ? 1u : 0u);
        if (c.saves)
        {
            EXPECT_EQ (saved[0].name, c.expected.name);
            EXPECT_EQ (saved[0].category, c.expected.category);
            EXPECT_EQ (saved[0].tags, c.expected.tags);
            EXPECT_EQ (saved[0].description, c.expected.description);
            // Pending tag text is added only to the saved values, not to the plate's own tags.
            EXPECT_EQ (Inspect::tags (p), juce::StringArray { "room" }); // not committed on the plate
            EXPECT_TRUE (Inspect::closed (p));
            // A save hides the plate at once. The deletion follows only when its message is
            // pumped.
            EXPECT_FALSE (p.isVisible());
        }
        else
        {
            EXPECT_FALSE (Inspect::closed (p));
            EXPECT_TRUE (Inspect::nameBox (p).hasKeyboardFocus (false));
        }
        pump();
        EXPECT_EQ (plate == nullptr, c.saves); // deleted by its own message
    }
}

TEST_F (Plate, ClosesOnceAndSavesNothingAfterwards)
{
    auto& p = open();
    juce::Component::SafePointer<PresetMetaPlate> safe (&p);
    // After cancel, further Escape and Return keys are still reported as used but save nothing.
    // The plate stays alive until the pump.
    p.mouseDown (mouseAt (p, Inspect::cancelBounds (p).getCentre()));
    EXPECT_TRUE (Inspect::closed (p));
    EXPECT_TRUE (p.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (p.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (saved.empty());
    EXPECT_NE (safe, nullptr);
    pump();
    EXPECT_EQ (safe, nullptr);
}

TEST_F (Plate, OwnerDeletingThePlateInsideSave)
{
    // The owner's reaction may delete the plate, directly or with the component it covers.
    for (const bool viaHost : { false, true })
    {
        SCOPED_TRACE (viaHost ? "host deleted" : "plate deleted");
        saved.clear();
        host = std::make_unique<Host>();
        auto& p = open();
        onSave = [this, viaHost] (const Values&)
        {
            if (viaHost)
                host.reset();
            else
                delete plate.getComponent();
        };
        // Return saves from the plate itself. keyPressed must still return true after onSave has
        // deleted the plate or its host.
        EXPECT_TRUE (p.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        EXPECT_EQ (saved.size(), 1u);
        EXPECT_EQ (plate, nullptr);
        onSave = nullptr;
        pump();
    }
}

TEST_F (Plate, HostDeletedWhileOpen)
{
    open();
    Inspect::nameBox (*plate).setText ("Unsaved");
    // Deleting the host deletes the open plate with it, and that triggers no save even though the
    // name was edited.
    host.reset();
    EXPECT_EQ (plate, nullptr);
    pump();
    EXPECT_TRUE (saved.empty());
}

TEST_F (Plate, MouseOverAndOnTheCard)
{
    auto& p = open ({ "n", "Bass", { "one", "two" }, "" });
    const auto layout = Inspect::layout (p);
    ASSERT_EQ (layout.chips.size(), 2u);

    struct Case
    {
        juce::Point<float> at;
        int hovered;
    };
    // Hover codes: 1 save, 2 cancel, 3 add slot, 4 category, 10 plus the index for a chip, 0
    // elsewhere. A chip's top-left corner counts as on the chip.
    for (auto c : { Case { Inspect::saveBounds (p).getCentre(), 1 }, Case { Inspect::cancelBounds (p).getCentre(), 2 },
                    Case { Inspect::categoryBounds (p).getCentre(), 4 }, Case { layout.addSlot.getCentre(), 3 },
                    Case { layout.chips[1].getCentre(), 11 }, Case { layout.chips[0].getTopLeft(), 10 }, Case { { 5.0f, 5.0f }, 0 } })
    {
        p.mouseMove (mouseAt (p, c.at));
        EXPECT_EQ (Inspect::hovered (p), c.hovered) << c.at.toString();
    }

    // A click anywhere on a chip removes its tag at once.
    p.mouseDown (mouseAt (p, layout.chips[0].getBottomRight() - juce::Point<float> (1.0f, 1.0f)));
    // Removing a chip also clears the hover state.
    EXPECT_EQ (Inspect::tags (p), juce::StringArray { "two" });
    EXPECT_EQ (Inspect::hovered (p), 0);

    // Clicks outside the card do nothing.
    p.mouseDown (mouseAt (p, { 5.0f, 5.0f }));
    EXPECT_FALSE (Inspect::closed (p));
    EXPECT_FALSE (Inspect::tagInputOpen (p));

    // Anywhere else in the tag row opens the tag input.
    const auto row = Inspect::tagRowBounds (p);
    // A point 3 px inside the row's right end, away from every chip and the add slot.
    p.mouseDown (mouseAt (p, { row.getRight() - 3.0f, row.getCentreY() }));
    EXPECT_TRUE (Inspect::tagInputOpen (p));
    EXPECT_TRUE (Inspect::tagBox (p).isVisible());

    // The category menu ticks the current category and sets the one chosen.
    EXPECT_EQ (Inspect::categoryIndex (p), 3);
    // Builds the menu anew on each call and collects the text of its ticked items.
    const auto ticked = [&]
    {
        juce::StringArray out;
        auto menu = Inspect::categoryMenu (p);
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().isTicked)
                out.add (it.getItem().text);
        return out;
    };
    EXPECT_EQ (ticked(), juce::StringArray { "Bass" });
    auto menu = Inspect::categoryMenu (p);
    juce::PopupMenu::MenuItemIterator it (menu);
    // The second item is "Room", index 1 in User, Room, Drums, Bass. Running its action changes
    // the category.
    ASSERT_TRUE (it.next() && it.next());
    it.getItem().action();
    EXPECT_EQ (Inspect::category (p), "Room");
    EXPECT_EQ (ticked(), juce::StringArray { "Room" });
}

TEST_F (Plate, TagRowOverflow)
{
    // Layout only: a plain component, not a window, will do as the host of these plates.
    juce::Component bareHost;
    bareHost.setSize (1000, 462);
    const auto showing = [&] (const juce::StringArray& tags)
    {
        // Deleting a null pointer does nothing, so the first call needs no check.
        delete plate.getComponent();
        plate = openMetaPlate (bareHost, "Save preset", true, { "n", "User", tags, "" }, {}, [this] (const Values& v) { saved.push_back (v); },
                               10.0f / 9.0f);
        return Inspect::layout (*plate);
    };

    juce::StringArray many;
    for (int i = 0; i < 20; ++i)
        many.add ("tag" + juce::String (i));
    auto layout = showing (many);
    const auto shown = (int) layout.chips.size();
    ASSERT_GT (shown, 0);
    ASSERT_LT (shown, 20);
    ASSERT_TRUE (layout.badge.has_value());
    // The badge starts 6 px after the last shown chip, and the add slot starts 40 px after the
    // badge. Both must end within 441 px of the card's left edge.
    EXPECT_EQ (layout.badge->getX(), layout.chips.back().getRight() + 6.0f);
    EXPECT_EQ (layout.addSlot.getX(), layout.badge->getX() + 40.0f);
    const auto right = Inspect::cardBounds (*plate).getX() + 441.0f;
    EXPECT_LE (layout.addSlot.getRight(), right);
    EXPECT_EQ (Inspect::tags (*plate).size(), 20); // hidden tags stay and are saved
    // Return saves every tag, including those left out of the row.
    plate->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_EQ (saved.size(), 1u);
    EXPECT_EQ (saved[0].tags.size(), 20);

    // The last tag needs no room for a badge: some tag fits as the last one but not when
    // another follows it.
    const juce::StringArray base (many.begin(), shown - 1);
    // Each round fills the row with shown − 1 tags plus one tag of "m"s that grows by one
    // character. It succeeds when that tag shows as last but is dropped for the badge once "z"
    // follows it.
    bool found = false;
    for (int length = 1; length < 40 && ! found; ++length)
    {
        auto last = base;
        last.add (juce::String::repeatedString ("m", length));
        // Once the "m" tag no longer fits even as the last tag, longer ones will not fit either,
        // so the search stops.
        if (showing (last).chips.size() != (size_t) last.size())
            break;
        auto followed = last;
        followed.add ("z");
        const auto after = showing (followed);
        found = after.chips.size() == (size_t) base.size() && after.badge.has_value();
    }
    EXPECT_TRUE (found);
}

TEST_F (Plate, SuggestionIsDrawnOnlyInsideTheTagRow)
{
    // Light pixels in an area of the plate as painted (the suggestion is light text on the card).
    const auto lightPixels = [] (PresetMetaPlate& p, juce::Rectangle<int> area)
    {
        // A transparent image holding only the plate and its children, without the host's painting
        // beneath.
        juce::Image image (juce::Image::ARGB, p.getWidth(), p.getHeight(), true);
        {
            juce::Graphics g (image);
            p.paintEntireComponent (g, false);
        }
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += image.getPixelAt (x, y).getBrightness() > 0.45f ? 1 : 0;
        return count;
    };

    for (const bool full : { false, true })
    {
        SCOPED_TRACE (full ? "full row" : "short row");
        host = std::make_unique<Host>();
        // The third Options member supplies "parallel" as the only known tag, so "par" suggests
        // it. The full row of four tags leaves the add slot near the row's end.
        auto& p = open ({ "n", "User", full ? juce::StringArray { "glue", "dark", "kit", "late night" } : juce::StringArray { "glue" }, "" }, true,
                         { {}, {}, { "parallel" } });
        openTagInput();
        Inspect::tagBox (p).setText ("par", false);
        ASSERT_EQ (Inspect::suggestion (p), "parallel");

        const auto slot = Inspect::layout (p).addSlot.toNearestInt();
        const auto row = Inspect::tagRowBounds (p).toNearestInt();
        const auto card = Inspect::cardBounds (p).toNearestInt();
        // One strip runs from 4 px past the slot to 4 px short of the row's end. The other runs
        // from just past the row's end to 40 px beyond the card's right edge.
        const juce::Rectangle<int> rightOfSlot (slot.getRight() + 4, slot.getY(), row.getRight() - slot.getRight() - 8, slot.getHeight());
        const juce::Rectangle<int> rightOfRow (row.getRight() + 1, slot.getY(), card.getRight() + 40 - row.getRight(), slot.getHeight());
        EXPECT_EQ (lightPixels (p, rightOfRow), 0);
        // With a full row nothing light may appear after the slot. With a short row the suggestion
        // must paint more than 20 light pixels there.
        if (full)
            EXPECT_EQ (lightPixels (p, rightOfSlot), 0);
        else
            EXPECT_GT (lightPixels (p, rightOfSlot), 20);
    }
}
