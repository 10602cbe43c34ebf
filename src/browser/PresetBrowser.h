#pragma once

#include "browser/PresetBrowserModel.h"
#include "look/GlassButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <optional>

namespace ivra
{
// The preset list of the editor: a filter column, a search box, the rows with their favourite
// stars, a row menu and six keys. It holds no pointer to the processor or the preset library;
// everything it reads or triggers goes through its callbacks. Message thread only.
class PresetBrowser : public juce::Component,
                      public juce::TooltipClient,
                      public juce::TextEditor::Listener
{
public:
    using Item = PresetBrowserItem;
    using ChipLook = PresetBrowserChipLook;
    using Callbacks = PresetBrowserCallbacks;

    explicit PresetBrowser (Callbacks callbacks);
    ~PresetBrowser() override;

    // Re-reads the presets and the favourites; the owner calls it whenever presets change.
    void refresh();

    // The menu of one row; each entry acts on its own copy of the item and does nothing once the
    // browser is gone.
    juce::PopupMenu rowMenu (const Item& item);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    juce::String getTooltip() override;

    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;

    // The tags as "#a #b": trimmed, lower case, empty ones skipped.
    static juce::String tagsText (const Item& item);

private:
    friend struct PresetBrowserInspector; // lets the tests read the selection, filter and scroll state

    std::vector<int> visibleRows() const; // positions in items of the rows now listed
    std::vector<Item> visibleItems() const;
    int filterCount (const juce::String& name) const;
    juce::StringArray recentKeys() const;
    const Item* selectedItem() const;
    int selectedRow (const std::vector<int>& rows) const;
    void select (const Item& item);
    void setSelectedKey (const juce::String& key);
    void updateKeys();
    void loadSelected();
    void activate (const Item& item);
    void toggleFavourite (const Item& item);
    void setShowFactory (bool on);
    void setShowUser (bool on);
    void setFilter (const juce::String& name);
    int rowAt (juce::Point<float> p) const;
    bool inStarCell (juce::Point<float> p, int row) const;
    void clampScroll();
    bool keepingOpen() const;
    void closeBrowser();
    void remove (const Item& item);
    void askToRemove (const Item& item, const juce::String& question, bool forGood);
    void rename (const Item& item);
    bool hasRangeColumn() const { return callbacks.rangeColumn.isNotEmpty(); }

    struct Columns;
    Columns columns() const;
    void paintRow (juce::Graphics&, const Item& item, int onScreenRow, const Columns& c);
    void paintFooter (juce::Graphics&);

    void setFavourites (juce::StringArray keys);
    bool stillReading() const { return callbacks.stillReading && callbacks.stillReading(); }

    Callbacks callbacks;
    std::vector<Item> items;
    browser::ItemIndex index;         // made from items
    juce::String itemsVersion;        // what itemsVersion said when items were taken
    bool itemsTaken = false;
    juce::StringArray filters;
    juce::StringArray favourites;
    browser::KeySet favouriteSet;     // the same keys
    // The filter column's counts, for the presets, favourites and recent keys they were counted
    // with: every paint shows them, and counting runs over every preset.
    mutable std::map<juce::String, int> counts;
    mutable juce::StringArray countedRecent;
    // The recent list as read once for the paint under way: every filter count and the rows use it.
    mutable std::optional<juce::StringArray> paintedRecent;
    juce::String filter;
    juce::String selectedKey;
    juce::TextEditor searchBox;
    GlassButton factoryKey { "FACTORY", false };
    GlassButton userKey { "USER", false };
    GlassButton deleteKey { "DELETE", false };
    GlassButton saveAsKey { "SAVE AS...", false };
    GlassButton loadKey { "LOAD", true };
    GlassButton keepOpenKey { "KEEP OPEN", false };
    bool showFactory = true;
    bool showUser = true;
    bool scrolledOnce = false;
    int firstRow = 0;
    int hoveredFilter = -1;
    int hoveredRow = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
} // namespace ivra
