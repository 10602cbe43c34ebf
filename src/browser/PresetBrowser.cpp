/*
 * A preset list: a search field with FACTORY and USER toggles on top, filter tabs, scrolling rows
 * with a star cell, and DELETE, SAVE AS, LOAD and KEEP OPEN keys at the bottom. It owns none of
 * the library: every fact and every action goes through the Callbacks record, and refresh takes
 * the items, favourites and filter names from it. The selection is held as a preset key rather
 * than a row, so it survives filtering, scrolling and a new item list. visibleRows recomputes the
 * shown rows on every call from the filter, the search text, the favourites, the recent list and
 * the two toggles. Any callback may replace the items or delete the browser, so items are copied
 * and SafePointers checked before the browser is touched again.
 */
#include "browser/PresetBrowser.h"

#include "look/Fonts.h"
#include "look/GlassKit.h"
#include "look/Palette.h"

namespace ivra
{
namespace
{
const juce::String searchHint { "Search presets, tags, descriptions..." };

// Escape, the arrow keys and Return act only without modifiers, so a shortcut that uses them
// passes through.
bool isPlain (const juce::ModifierKeys& m)
{
    return ! (m.isShiftDown() || m.isCtrlDown() || m.isCommandDown() || m.isAltDown());
}

juce::String keyTooltip (const juce::String& name, const juce::String& text)
{
    return name + juce::String::fromUTF8 (" \xc2\xb7 ") + text;
}

// JUCE hands a new alert window's keyboard focus to its first key, and a key with the focus clicks
// on Return whatever shortcut it was given. A question's keys here never take the focus: it goes
// to the text field when there is one, else to the window itself, so Return presses only the key
// whose shortcut it is, and none in a question that has no such key.
void keepFocusOffTheKeys (juce::AlertWindow& window)
{
    bool field = false;
    for (auto* child : window.getChildren())
    {
        if (auto* key = dynamic_cast<juce::Button*> (child))
            key->setWantsKeyboardFocus (false);
        // Only a text field that itself accepts focus counts. In a plain question the window takes
        // the focus.
        field = field || (dynamic_cast<juce::TextEditor*> (child) != nullptr && child->getWantsKeyboardFocus());
    }
    window.setWantsKeyboardFocus (! field);
}
} // namespace

PresetBrowser::PresetBrowser (Callbacks c)
    : callbacks (std::move (c))
{
    // The filter starts at "all"; refresh resets it there again whenever the current filter
    // disappears from the list of names.
    filter = browser::allFilter;

    styleGlassField (searchBox, searchHint, true);
    searchBox.applyFontToAllText (getFont (FontFace::condensedSemiBold, 17.0f, 0.02f));
    searchBox.setTextToShowWhenEmpty (searchHint, palette::mistTinted.withAlpha (0.75f));
    searchBox.addListener (this);
    addAndMakeVisible (searchBox);

    // The two source keys flip their own flag. The setters refuse to turn the last one off.
    factoryKey.onClick = [this] { setShowFactory (! showFactory); };
    userKey.onClick = [this] { setShowUser (! showUser); };
    deleteKey.onClick = [this]
    {
        if (const auto* item = selectedItem(); item != nullptr && item->user)
            remove (*item);
    };
    saveAsKey.onClick = [this]
    {
        if (callbacks.saveAs)
            callbacks.saveAs();
    };
    // LOAD always closes the list, whether or not keep-open is on; a click on a row honours
    // keep-open.
    loadKey.onClick = [this]
    {
        loadSelected();
        closeBrowser();
    };
    // The key's lit state is read back from keepOpen after the change instead of assumed, so it
    // shows what the owner actually stored.
    keepOpenKey.onClick = [this]
    {
        if (callbacks.setKeepOpen)
            callbacks.setKeepOpen (! keepingOpen());
        keepOpenKey.active = keepingOpen();
        keepOpenKey.repaint();
    };
    keepOpenKey.active = keepingOpen();

    factoryKey.setTooltip (keyTooltip ("FACTORY", "Show the factory presets."));
    userKey.setTooltip (keyTooltip ("USER", "Show your own presets."));
    deleteKey.setTooltip (keyTooltip ("DELETE", "Move the selected user preset to the recycle bin."));
    saveAsKey.setTooltip (keyTooltip ("SAVE AS", "Save the current settings as a new user preset."));
    loadKey.setTooltip (keyTooltip ("LOAD", "Load the selected preset and close the list."));
    keepOpenKey.setTooltip (keyTooltip ("KEEP OPEN", "On: a click loads the preset and the list stays open, the arrow keys "
                                                     "load as you go. Off: a click loads it and closes the list."));

    for (auto* key : { &factoryKey, &userKey, &deleteKey, &saveAsKey, &loadKey })
        addAndMakeVisible (key);
    addChildComponent (keepOpenKey);
    // KEEP OPEN appears only when the owner can store the choice.
    keepOpenKey.setVisible (static_cast<bool> (callbacks.setKeepOpen));

    setWantsKeyboardFocus (true);
    // The preset loaded now is selected, so the first layout can scroll it into view.
    selectedKey = callbacks.currentKey ? callbacks.currentKey() : juce::String();
    refresh();
}

PresetBrowser::~PresetBrowser()
{
    searchBox.removeListener (this);
}

// --- model ----------------------------------------------------------------------------------

void PresetBrowser::refresh()
{
    // A library of thousands is taken again only when it is another one; the owner refreshes at
    // every change any instance makes, most of which leave the presets as they were.
    const auto version = callbacks.itemsVersion ? callbacks.itemsVersion() : juce::String();
    // The items are taken again when they were never taken, when the owner gives no version to
    // compare, or when the version changed. The new index is built from the new items together
    // with the old items and old index, and every cached count is dropped.
    if (! itemsTaken || ! callbacks.itemsVersion || version != itemsVersion)
    {
        auto taken = callbacks.items ? callbacks.items() : std::vector<Item>();
        index = browser::ItemIndex (taken, items, index);
        items = std::move (taken);
        itemsVersion = version;
        itemsTaken = true;
        counts.clear();
        filters = browser::filterNames (items, callbacks.categories, callbacks.hasQuickStart);
    }
    setFavourites (callbacks.favourites ? callbacks.favourites() : juce::StringArray());
    // A filter that no longer exists, such as a category whose last preset went, falls back to
    // "all".
    if (! filters.contains (filter))
        filter = browser::allFilter;
    clampScroll();
    updateKeys();
}

// An unchanged list costs nothing. A changed one rebuilds the lookup set and drops only the
// favourites count, which is the only count that depends on it.
void PresetBrowser::setFavourites (juce::StringArray keys)
{
    if (keys == favourites)
        return;
    favourites = std::move (keys);
    favouriteSet = browser::keySet (favourites);
    counts.erase (browser::favouritesFilter);
}

// While paintedRecent holds a list, that list is used instead of asking the owner.
juce::StringArray PresetBrowser::recentKeys() const
{
    if (paintedRecent.has_value())
        return *paintedRecent;
    return callbacks.recent ? callbacks.recent() : juce::StringArray();
}

// Indices into items, in the order filterIndices returns them; the source toggles are applied
// afterwards. The result is not cached, so each call filters and searches again.
std::vector<int> PresetBrowser::visibleRows() const
{
    auto rows = browser::filterIndices (items, index, filter, browser::searchTokens (searchBox.getText()), favouriteSet, recentKeys());
    rows.erase (std::remove_if (rows.begin(), rows.end(),
                                [this] (int i)
                                {
                                    const auto& item = items[(size_t) i];
                                    return item.user ? ! showUser : ! showFactory;
                                }),
                rows.end());
    return rows;
}

std::vector<PresetBrowser::Item> PresetBrowser::visibleItems() const
{
    std::vector<Item> result;
    for (auto i : visibleRows())
        result.push_back (items[(size_t) i]);
    return result;
}

// Counts are cached per filter name. A changed recent list drops only the recent count; everything
// else stays until refresh or setFavourites clears it.
int PresetBrowser::filterCount (const juce::String& name) const
{
    // Only the recent list is read anew for every count; the favourites are dropped from the
    // counts when they change.
    const auto recent = recentKeys();
    if (recent != countedRecent)
    {
        counts.erase (browser::recentFilter);
        countedRecent = recent;
    }
    if (const auto it = counts.find (name); it != counts.end())
        return it->second;
    const int n = browser::filterCount (items, index, name, favouriteSet, recent);
    counts.emplace (name, n);
    return n;
}

// The pointer refers into items and becomes invalid when refresh replaces them, which is why
// loadSelected copies the item before loading.
const PresetBrowser::Item* PresetBrowser::selectedItem() const
{
    const auto i = index.find (selectedKey);
    return i >= 0 ? &items[(size_t) i] : nullptr;
}

// Returns rows.size() when the selected preset is not among the rows. Callers compare against the
// size instead of -1.
int PresetBrowser::selectedRow (const std::vector<int>& rows) const
{
    for (size_t r = 0; r < rows.size(); ++r)
        if (index.key (rows[r]) == selectedKey)
            return (int) r;
    return (int) rows.size();
}

void PresetBrowser::select (const Item& item)
{
    setSelectedKey (item.key());
}

void PresetBrowser::setSelectedKey (const juce::String& key)
{
    selectedKey = key;
    updateKeys();
}

void PresetBrowser::updateKeys()
{
    const auto* item = selectedItem();
    factoryKey.active = showFactory;
    userKey.active = showUser;
    deleteKey.setEnabled (item != nullptr && item->user);
    loadKey.setEnabled (item != nullptr);
    factoryKey.repaint();
    userKey.repaint();
    repaint();
}

void PresetBrowser::loadSelected()
{
    if (const auto* item = selectedItem(); item != nullptr && callbacks.load)
    {
        // Loading can make the owner refresh the list, which replaces the item being read.
        const Item copy = *item;
        juce::Component::SafePointer<PresetBrowser> safe (this);
        callbacks.load (copy);
        if (safe != nullptr)
            repaint();
    }
}

bool PresetBrowser::keepingOpen() const
{
    // Without a keepOpen callback the list never stays open.
    return callbacks.keepOpen && callbacks.keepOpen();
}

void PresetBrowser::closeBrowser()
{
    if (callbacks.close)
        callbacks.close();
}

void PresetBrowser::activate (const Item& item)
{
    // The copy guards against the case where item refers into items, which the load may replace.
    const Item copy = item;
    select (copy);
    juce::Component::SafePointer<PresetBrowser> safe (this);
    loadSelected();
    // The list closes after a load unless keep-open is on, and never when the load removed the
    // browser.
    if (safe != nullptr && ! keepingOpen())
        closeBrowser();
}

void PresetBrowser::toggleFavourite (const Item& item)
{
    // The star the user sees says what they ask for; the stored list is changed by that one key
    // and read back, so a change another instance made meanwhile shows too, and one that could not
    // be kept does not.
    const auto key = item.key();
    // The request is the opposite of the current star: not in the set means "make it a favourite".
    const bool favourite = favouriteSet.count (key) == 0;
    bool kept = true;
    if (callbacks.setFavourite)
    {
        juce::Component::SafePointer<PresetBrowser> still (this);
        kept = callbacks.setFavourite (key, favourite);
        if (still == nullptr)
            return;
    }

    // With both callbacks the stored list is read back whatever the result. Without setFavourite,
    // kept stays true and the change is made locally. With setFavourite but no getter, the local
    // change happens only when the owner reports it kept.
    auto keys = favourites;
    if (callbacks.setFavourite && callbacks.favourites)
        keys = callbacks.favourites();
    else if (kept && favourite)
        keys.add (key);
    else if (kept)
        keys.removeString (key);
    setFavourites (std::move (keys));
    repaint();
}

void PresetBrowser::setShowFactory (bool on)
{
    // The factory source can be turned off only while user presets are shown: with USER off, a
    // click on FACTORY leaves it on. The list scrolls back to the top either way.
    showFactory = on || ! showUser;
    firstRow = 0;
    updateKeys();
}

void PresetBrowser::setShowUser (bool on)
{
    showUser = on || ! showFactory;
    firstRow = 0;
    updateKeys();
}

void PresetBrowser::setFilter (const juce::String& name)
{
    // Names not offered as filters are ignored, so a stale click cannot select a filter that is
    // gone.
    if (! filters.contains (name))
        return;
    filter = name;
    firstRow = 0;
    repaint();
}

void PresetBrowser::clampScroll()
{
    // Uses the current height, so it also runs on resize and after a new item list shrinks the
    // rows.
    firstRow = browser::clampFirstRow (firstRow, (int) visibleRows().size(), browser::visibleRowCount ((float) getHeight()));
}

// --- hit testing and input ------------------------------------------------------------------

int PresetBrowser::rowAt (juce::Point<float> p) const
{
    // Returns an index into visibleRows, not into items. Only rows inside the shown window are
    // tested, and -1 means no row.
    const auto count = (int) visibleRows().size();
    const auto shown = browser::visibleRowCount ((float) getHeight());
    for (int i = 0; firstRow + i < count && i < shown; ++i)
        if (browser::holds (browser::rowBounds (i, (float) getWidth()), p))
            return firstRow + i;
    return -1;
}

bool PresetBrowser::inStarCell (juce::Point<float> p, int row) const
{
    // row is a position in visibleRows; subtracting firstRow gives the on-screen slot that
    // starBounds expects.
    return browser::holds (browser::starBounds (row - firstRow, (float) getWidth()), p);
}

void PresetBrowser::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.position;
    int newFilter = -1;
    for (int i = 0; i < filters.size(); ++i)
        if (browser::holds (browser::filterBounds (i), p))
        {
            newFilter = i;
            break;
        }

    // The hover is kept as an on-screen slot. When no row is hit, -1 - firstRow is negative and
    // std::max turns it into -1.
    const auto row = std::max (-1, rowAt (p) - firstRow);
    if (newFilter != hoveredFilter || row != hoveredRow)
    {
        hoveredFilter = newFilter;
        hoveredRow = row;
        repaint();
    }
}

void PresetBrowser::mouseExit (const juce::MouseEvent&)
{
    hoveredFilter = -1;
    hoveredRow = -1;
    repaint();
}

void PresetBrowser::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;
    // The filter tabs are tested before the rows, so a tab wins where the two overlap.
    for (int i = 0; i < filters.size(); ++i)
        if (browser::holds (browser::filterBounds (i), p))
        {
            setFilter (filters[i]);
            return;
        }

    const auto r = rowAt (p);
    if (r < 0)
        return;
    // A copy of the item, not a reference, because loading or toggling can replace items.
    const auto item = items[(size_t) visibleRows()[(size_t) r]];

    // A right click only selects the row and opens its menu; it never loads. The deletion check
    // drops the menu if the browser goes away while it is open.
    if (e.mods.isRightButtonDown())
    {
        select (item);
        auto menu = rowMenu (item);
        menu.setLookAndFeel (&getLookAndFeel());
        menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition().withDeletionCheck (*this));
        return;
    }

    // A click in the star cell changes the favourite without selecting or loading.
    if (inStarCell (p, r))
    {
        toggleFavourite (item);
        return;
    }

    activate (item);
}

void PresetBrowser::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The first click has already selected and loaded the row (and closed the list unless it
    // stays open); the second one closes a list that stays open.
    const auto r = rowAt (e.position);
    if (r >= 0 && ! e.mods.isRightButtonDown() && ! inStarCell (e.position, r) && keepingOpen())
        closeBrowser();
}

void PresetBrowser::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // A wheel that only moves sideways scrolls up, as it always has.
    firstRow += wheel.deltaY < 0.0f ? 1 : -1;
    // Clamped so the last shown row is the last visible row: 30 rows with 10 shown allow firstRow
    // 0 to 20.
    firstRow = std::clamp (firstRow, 0, std::max (0, (int) visibleRows().size() - browser::visibleRowCount ((float) getHeight())));
    repaint();
}

bool PresetBrowser::keyPressed (const juce::KeyPress& key)
{
    const bool plain = isPlain (key.getModifiers());

    // Escape is taken only when the owner supplied close; otherwise it is passed on.
    if (key.isKeyCode (juce::KeyPress::escapeKey) && plain && callbacks.close)
    {
        callbacks.close();
        return true;
    }

    const auto rows = visibleRows();
    // With no rows even Return is not handled and is passed on.
    if (rows.empty())
        return false;

    const auto size = (int) rows.size();
    const auto i = selectedRow (rows);
    const bool up = key.isKeyCode (juce::KeyPress::upKey);

    if ((up || key.isKeyCode (juce::KeyPress::downKey)) && plain)
    {
        // A selection outside the shown rows moves to the first row. Otherwise the move is clamped
        // at both ends: down from the last of 5 rows stays at row 4.
        const auto m = i < size ? std::clamp (up ? i - 1 : i + 1, 0, size - 1) : 0;
        select (items[(size_t) rows[(size_t) m]]);
        juce::Component::SafePointer<PresetBrowser> safe (this);
        // With keep-open the arrows load each row they reach, and the load may delete the browser.
        if (keepingOpen())
            loadSelected();
        if (safe == nullptr)
            return true;

        const auto shown = browser::visibleRowCount ((float) getHeight());
        const auto lowest = std::max (0, m - shown + 1);
        // Scrolls just enough to show row m. With 10 shown and m = 14, firstRow below 5 becomes 5;
        // with m = 6 and firstRow 8 it becomes 6.
        firstRow = firstRow < lowest ? lowest : std::min (m, firstRow);
        repaint();
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::returnKey) && plain)
    {
        juce::Component::SafePointer<PresetBrowser> safe (this);
        loadSelected();
        // Return loads and closes even with keep-open on, unless the load removed the browser.
        if (safe != nullptr)
            closeBrowser();
        return true;
    }

    return false;
}

void PresetBrowser::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // Laid out from the right edge inwards. For w = 960 USER sits at 840 and FACTORY at 740, and
    // the search field runs from 28 to 724, 16 short of FACTORY.
    userKey.setBounds (w - 120, 58, 92, 34);
    factoryKey.setBounds (userKey.getX() - 100, 58, 92, 34);
    searchBox.setBounds (28, 58, factoryKey.getX() - 44, 34);

    const auto y = h - 50;
    // The bottom keys are also placed from the right: for w = 960, LOAD at 822, SAVE AS at 688,
    // DELETE at 578, KEEP OPEN at 444.
    loadKey.setBounds (w - 138, y, 110, 36);
    saveAsKey.setBounds (loadKey.getX() - 134, y, 124, 36);
    deleteKey.setBounds (saveAsKey.getX() - 110, y, 100, 36);
    keepOpenKey.setBounds (deleteKey.getX() - 134, y, 124, 36);

    // Done once, at the first layout with a real height, so later resizes keep the user's scroll.
    if (! scrolledOnce && h > 0)
    {
        // The loaded preset shows as the third row when the list first opens.
        scrolledOnce = true;
        const auto rows = visibleRows();
        if (const auto r = selectedRow (rows); r < (int) rows.size())
            firstRow = r - 2;
    }
    clampScroll();
}

juce::String PresetBrowser::getTooltip()
{
    if (hoveredRow < 0)
        return {};
    const auto rows = visibleRows();
    // hoveredRow is an on-screen slot, so firstRow is added back. A slot past the end shows no
    // tooltip.
    const auto r = firstRow + hoveredRow;
    return r < (int) rows.size() ? items[(size_t) rows[(size_t) r]].description : juce::String();
}

void PresetBrowser::textEditorTextChanged (juce::TextEditor&)
{
    // New search text can shrink the list, so the scroll returns to the top.
    firstRow = 0;
    repaint();
}

void PresetBrowser::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    closeBrowser();
}

// --- row menu and dialogs -------------------------------------------------------------------

juce::PopupMenu PresetBrowser::rowMenu (const Item& item)
{
    juce::Component::SafePointer<PresetBrowser> safe (this);

    // Every entry holds its own copy of the item and reaches the browser only while it exists:
    // the answer can come after the editor closed the list.
    const auto action = [safe, item] (void (*run) (PresetBrowser&, const Item&))
    {
        return [safe, item, run]
        {
            if (auto* b = safe.getComponent())
                run (*b, item);
        };
    };

    juce::PopupMenu m;
    m.addSectionHeader (item.name);
    // Load from the menu does not close the list.
    m.addItem ("Load", action ([] (PresetBrowser& b, const Item& i)
                               {
                                   juce::Component::SafePointer<PresetBrowser> still (&b);
                                   if (b.callbacks.load)
                                       b.callbacks.load (i);
                                   if (still != nullptr)
                                       b.repaint();
                               }));
    m.addItem (favouriteSet.count (item.key()) > 0 ? "Remove from favourites" : "Add to favourites",
               action ([] (PresetBrowser& b, const Item& i) { b.toggleFavourite (i); }));

    if (item.user)
    {
        m.addSeparator();
        if (callbacks.editMeta)
            m.addItem ("Edit category / tags...", action ([] (PresetBrowser& b, const Item& i) { b.callbacks.editMeta (i); }));
        m.addItem ("Rename...", action ([] (PresetBrowser& b, const Item& i) { b.rename (i); }));
        m.addItem ("Delete...", action ([] (PresetBrowser& b, const Item& i) { b.remove (i); }));
        if (callbacks.reveal)
            m.addItem ("Show in folder", action ([] (PresetBrowser& b, const Item& i) { b.callbacks.reveal (i); }));
    }
    else if (callbacks.setHidden && item.category != "Init")
    {
        m.addSeparator();
        m.addItem (item.hidden ? "Unhide" : "Hide", action ([] (PresetBrowser& b, const Item& i)
                                                            {
                                                                juce::Component::SafePointer<PresetBrowser> still (&b);
                                                                // The item's hidden flag decides the direction. The
                                                                // list is refreshed only while the browser still
                                                                // exists.
                                                                b.callbacks.setHidden (i, ! i.hidden);
                                                                if (still != nullptr)
                                                                    b.refresh();
                                                            }));
    }
    return m;
}

void PresetBrowser::remove (const Item& item)
{
    askToRemove (item, "Move \"" + item.name + "\" to the recycle bin?", false);
}

void PresetBrowser::askToRemove (const Item& item, const juce::String& question, bool forGood)
{
    // The window is handed to the modal system with delete-on-dismiss set, so it frees itself when
    // answered.
    auto* window = new juce::AlertWindow ("Delete preset", question, juce::MessageBoxIconType::NoIcon, this);
    window->setLookAndFeel (&getLookAndFeel());
    // No Return shortcut: a stray Return must not delete. Where the delete is for good, Return is
    // Cancel's.
    window->addButton ("Delete", 1);
    if (forGood)
        window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
    else
        window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    keepFocusOffTheKeys (*window);

    juce::Component::SafePointer<PresetBrowser> safe (this);
    window->enterModalState (true, juce::ModalCallbackFunction::create ([safe, item, forGood] (int result)
                                                                        {
                                                                            auto* b = safe.getComponent();
                                                                            if (result != 1 || b == nullptr || ! b->callbacks.remove)
                                                                                return;
                                                                            const auto removal = b->callbacks.remove (item, forGood);
                                                                            auto* still = safe.getComponent();
                                                                            if (still == nullptr)
                                                                                return;
                                                                            // Nothing was deleted: the preset stays until the user says so.
                                                                            if (! removal.removed && removal.forGoodQuestion.isNotEmpty() && ! forGood)
                                                                                still->askToRemove (item, removal.forGoodQuestion, true);
                                                                            // A delete that did not happen changed nothing to show
                                                                            // (the callbacks told why).
                                                                            else if (removal.removed)
                                                                                still->refresh();
                                                                        }),
                             true);
}

void PresetBrowser::rename (const Item& item)
{
    // Renaming is offered only for user presets, through the row menu.
    auto* window = new juce::AlertWindow ("Rename preset", "New name:", juce::MessageBoxIconType::NoIcon, this);
    window->setLookAndFeel (&getLookAndFeel());
    window->addTextEditor ("name", item.name, {}, false);
    window->addButton ("Rename", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // The caret goes into the field with the name selected (the field selects all when focused),
    // so typing replaces the name. The selected name keeps the field's own ink: the scheme's dark
    // selection ink all but vanishes on the dark window.
    keepFocusOffTheKeys (*window);
    if (auto* field = window->getTextEditor ("name"))
        field->setColour (juce::TextEditor::highlightedTextColourId, field->findColour (juce::TextEditor::textColourId));

    juce::Component::SafePointer<PresetBrowser> safe (this);
    juce::Component::SafePointer<juce::AlertWindow> dialog (window);
    window->enterModalState (true, juce::ModalCallbackFunction::create ([safe, dialog, item] (int result)
                                                                        {
                                                                            // The window still exists here: it is deleted after its callbacks.
                                                                            const auto text = dialog != nullptr ? dialog->getTextEditorContents ("name").trim()
                                                                                                                : juce::String();
                                                                            auto* b = safe.getComponent();
                                                                            // A cancel, an empty name or an unchanged name ends
                                                                            // here without asking the owner.
                                                                            if (b == nullptr || result != 1 || text.isEmpty() || text == item.name
                                                                                || ! b->callbacks.rename)
                                                                                return;

                                                                            const auto newName = b->callbacks.rename (item, text);
                                                                            // The rename callback may have deleted the browser,
                                                                            // so the pointer is fetched again.
                                                                            b = safe.getComponent();
                                                                            if (b == nullptr)
                                                                                return;
                                                                            // A rename that did not happen changed nothing to show
                                                                            // (the callbacks told why).
                                                                            if (newName.isEmpty())
                                                                                return;
                                                                            // The selection follows the renamed preset by its
                                                                            // new user key, so it stays selected after refresh.
                                                                            if (b->selectedKey == item.key())
                                                                                b->selectedKey = browser::presetKey (true, newName);
                                                                            b->refresh();
                                                                        }),
                             true);
}

// Each tag is trimmed, blank ones are dropped, and the rest are lower-cased with a leading "#":
// tags " Warm ", "" and "Big Room" give "#warm #big room".
juce::String PresetBrowser::tagsText (const Item& item)
{
    juce::StringArray parts;
    for (const auto& tag : item.tags)
        if (const auto t = tag.trim(); t.isNotEmpty())
            parts.add ("#" + t.toLowerCase());
    return parts.joinIntoString (" ");
}
} // namespace ivra
