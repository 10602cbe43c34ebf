/*
 * Paints the whole preset browser from its members on every call: the panel and title, the search
 * field's backing, the filter column with a count per filter, the column headers, the rows that
 * fit from firstRow down, a message when no row is listed, a scroll thumb, and the footer.
 * columns() turns the current width into column positions that the headers and paintRow share, so
 * header and row text line up. paintRow and paintFooter are only called from paint, and both read
 * the same selection and favourite state that the header part reads.
 */
#include "browser/PresetBrowser.h"

#include "look/FontCompat.h"
#include "look/Fonts.h"
#include "look/GlassKit.h"
#include "look/Palette.h"
#include "look/SymbolFace.h"

// The drawing of the preset browser. Nothing is cached between paints: the rows, the filter
// counts and the footer come from the browser's members each time.
namespace ivra
{
namespace
{
using juce::Justification;
using R = juce::Rectangle<float>;

// Rows are spaced 40 units apart (y = 140 + 40 r), so a 38-unit row leaves a 2-unit gap between
// highlights.
constexpr float rowHeight = 38.0f;
// The star cell at the left of each row; columns() subtracts it from the width the text columns
// share.
constexpr float starWidth = 34.0f;

const juce::String starOn = juce::String::fromUTF8 ("\xe2\x98\x85");  // black star
const juce::String starOff = juce::String::fromUTF8 ("\xe2\x98\x86"); // white star
const juce::String middleDot = juce::String::fromUTF8 (" \xc2\xb7 ");
// Shared by the title's note and the empty-list message, so both say the same thing while presets
// are read.
const char* const readingText = "Reading your presets...";
} // namespace

// Column x and widths of the list; the first 34 units of a row are the star cell and the rest is
// shared by fixed fractions.
struct PresetBrowser::Columns
{
    // The width the text columns share: the component width less the 300 units left of the text
    // and the star cell. A narrow window makes it negative, which is why each width is clamped at
    // zero.
    float inner = 0.0f;
    // Names start 4 units past the star cell, which ends at 262 + 34 = 296; nameW gives those 4
    // units back so the category column still starts at 296 plus the name fraction.
    float nameX = 300.0f, nameW = 0.0f;
    float categoryX = 0.0f, categoryW = 0.0f;
    float rangeX = 0.0f, rangeW = 0.0f;
    float settingsX = 0.0f, settingsW = 0.0f;
};

PresetBrowser::Columns PresetBrowser::columns() const
{
    // Both sets of fractions add up to 1, so the settings column always ends at the row's right
    // edge. Example at width 1000 with a range column: inner = 666, nameW = 222.44, categoryX =
    // 522.44, rangeX = 642.32, settingsX = 735.56, settingsW = 226.44, ending at 962 = 262 + (1000
    // - 300).
    const bool range = hasRangeColumn();
    const auto nameF = range ? 0.34f : 0.40f;
    const auto categoryF = range ? 0.18f : 0.20f;
    const auto rangeF = range ? 0.14f : 0.0f;
    const auto settingsF = range ? 0.34f : 0.40f;

    Columns c;
    c.inner = (float) getWidth() - 300.0f - starWidth;
    c.nameW = std::max (0.0f, c.inner * nameF - 4.0f);
    c.categoryX = 296.0f + c.inner * nameF;
    c.categoryW = std::max (0.0f, c.inner * categoryF);
    c.rangeX = 296.0f + c.inner * (nameF + categoryF);
    c.rangeW = std::max (0.0f, c.inner * rangeF);
    c.settingsX = 296.0f + c.inner * (nameF + categoryF + rangeF);
    c.settingsW = std::max (0.0f, c.inner * settingsF);
    return c;
}

void PresetBrowser::paint (juce::Graphics& g)
{
    // Holds the recent list only for the length of this paint; the guard clears it on every way
    // out, so nothing after the paint sees this paint's list.
    paintedRecent.reset();
    paintedRecent = recentKeys();
    const juce::ScopeGuard readAgainNextTime { [this] { paintedRecent.reset(); } };
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    const auto rowWidth = W - 300.0f;

    // Panel around filters and list.
    const R panel { 18.0f, 98.0f, W - 36.0f, H - 168.0f };
    g.setColour (palette::navyDeepTinted.withAlpha (0.76f));
    g.fillRoundedRectangle (panel, 8.0f);
    {
        // The sheen is fully transparent below y = 218; filling only the band above it draws the
        // same pixels at a fraction of the cost of a gradient over the whole panel.
        juce::Graphics::ScopedSaveState band (g);
        // The clip band runs from y 98 to 218, exactly where the gradient goes from its top colour
        // to fully transparent.
        g.reduceClipRegion (juce::Rectangle<int> (0, 98, getWidth(), 120));
        g.setGradientFill (juce::ColourGradient::vertical (frostAlpha (0.04f), 98.0f, frostAlpha (0.0f), 218.0f));
        g.fillRoundedRectangle (panel, 8.0f);
    }
    g.setColour (frostAlpha (0.08f));
    g.drawRoundedRectangle ({ 18.5f, 98.5f, std::max (0.0f, W - 37.0f), std::max (0.0f, H - 169.0f) }, 8.0f, 1.0f);
    g.setColour (frostAlpha (0.1f));
    g.fillRect (R { 26.0f, 98.5f, W - 52.0f, 1.0f });

    g.setColour (palette::mistTinted);
    const auto titleFont = getFont (FontFace::condensedBold, 16.0f, 0.3f);
    g.setFont (titleFont);
    g.drawText ("PRESETS", R { 28.0f, 22.0f, 300.0f, 22.0f }, Justification::centredLeft, false);
    if (stillReading())
    {
        // A large library fills in while it is read; the title says so until it is all there.
        g.setFont (getFont (FontFace::condensedSemiBold, 16.0f, 0.03f));
        g.setColour (palette::mistTinted.withAlpha (0.8f));
        // The note starts 16 units after the end of the title text, measured with the title's own
        // font.
        g.drawText (readingText, R { 44.0f + fontcompat::stringWidth (titleFont, "PRESETS"), 22.0f, 400.0f, 22.0f },
                    Justification::centredLeft, false);
    }

    // Search field backing and its magnifier.
    const auto search = searchBox.getBounds().toFloat();
    drawGlassPanel (g, search);
    {
        const auto x0 = search.getX() + 17.0f;
        // Lens centre is 17 units into the field and 1 unit above its middle; the handle runs
        // diagonally from the lens edge down to the right.
        const auto cy = search.getY() + search.getHeight() / 2.0f - 1.0f;
        g.setColour (palette::hazeTinted);
        g.drawEllipse (x0 - 6.0f, cy - 6.0f, 12.0f, 12.0f, 1.6f);
        g.drawLine (x0 + 4.3f, cy + 4.3f, x0 + 8.5f, cy + 8.5f, 1.8f);
    }

    // Filter column with counts.
    const auto nameFont = getFont (FontFace::condensedSemiBold, 18.0f, 0.03f);
    const auto countFont = getFont (FontFace::condensedSemiBold, 16.0f, 0.0f);
    // Filters sit 31 units apart from y 108. The highlight uses browser::filterBounds (i) so that
    // what is lit is what hit-testing finds; the current filter is lit more strongly than a
    // hovered one and wins if both apply.
    for (int i = 0; i < filters.size(); ++i)
    {
        const auto y = 108.0f + 31.0f * (float) i;
        const bool current = filters[i] == filter;
        if (current || i == hoveredFilter)
        {
            g.setColour (frostAlpha (current ? 0.14f : 0.08f));
            g.fillRoundedRectangle (browser::filterBounds (i), 6.0f);
        }
        g.setFont (nameFont);
        g.setColour (current ? palette::paperTinted : palette::paperTinted.withAlpha (0.92f));
        g.drawText (filters[i], R { 40.0f, y, 198.0f, 29.0f }, Justification::centredLeft, false);
        g.setFont (countFont);
        g.setColour (palette::mistTinted.withAlpha (0.8f));
        g.drawText (juce::String (filterCount (filters[i])), R { 28.0f, y, 198.0f, 29.0f }, Justification::centredRight, false);
    }

    g.setColour (frostAlpha (0.08f));
    // Divider between the filter column and the list.
    g.fillRect (R { 250.0f, 108.0f, 1.0f, H - 180.0f });

    // Column headers.
    const auto cols = columns();
    g.setFont (getFont (FontFace::condensedBold, 14.0f, 0.2f));
    g.setColour (palette::mistTinted.withAlpha (0.85f));
    g.drawText ("NAME", R { cols.nameX, 108.0f, cols.nameW, 26.0f }, Justification::centredLeft, false);
    g.drawText ("CATEGORY", R { cols.categoryX, 108.0f, cols.categoryW, 26.0f }, Justification::centredLeft, false);
    if (hasRangeColumn())
        g.drawText (callbacks.rangeColumn, R { cols.rangeX, 108.0f, cols.rangeW, 26.0f }, Justification::centredLeft, false);
    g.drawText ("SETTINGS", R { cols.settingsX, 108.0f, cols.settingsW, 26.0f }, Justification::centredLeft, false);
    g.setColour (frostAlpha (0.08f));
    // Header underline at 136; the first row starts at 140.
    g.fillRect (R { 262.0f, 136.0f, rowWidth, 1.0f });

    // Rows.
    const auto rows = visibleRows();
    const auto n = (int) rows.size();
    const auto v = browser::visibleRowCount (H);
    // Stops at whichever comes first: the rows that fit the height or the end of the listed rows.
    for (int r = 0; r < v && firstRow + r < n; ++r)
        paintRow (g, items[(size_t) rows[(size_t) (firstRow + r)]], r, cols);

    if (rows.empty())
    {
        // Reading is checked first, so a list that is empty only because presets are still being
        // read does not say that nothing matches.
        const auto text = stillReading()                       ? readingText
                        : filter == browser::favouritesFilter ? "Click a star to add favourites"
                        : filter == browser::userFilter       ? "Save a preset to see it here"
                        : filter == browser::recentFilter     ? "Presets you load show up here"
                                                              : "No presets match";
        g.setFont (getFont (FontFace::condensedSemiBold, 17.0f, 0.0f));
        g.setColour (palette::mistTinted);
        g.drawText (text, R { 262.0f, 140.0f, rowWidth, 80.0f }, Justification::centred, false);
    }

    // Scroll thumb; no track.
    if (n > v)
    {
        // Example: 40 rows with 10 shown gives a 400-unit track and a 100-unit thumb; at firstRow
        // 30 the thumb's top is at 140 + 300 = 440 and its bottom at the track's end. With 1000
        // rows the computed 4 units is raised to 24 so the thumb stays visible.
        const auto track = 40.0f * (float) v;
        const auto thumb = std::max (24.0f, track * (float) v / (float) n);
        const auto y = 140.0f + (track - thumb) * (float) firstRow / (float) std::max (1, n - v);
        g.setColour (frostAlpha (0.18f));
        g.fillRoundedRectangle (R { W - 32.0f, y, 3.0f, thumb }, 1.5f);
    }

    g.setColour (frostAlpha (0.08f));
    g.fillRect (R { 28.0f, H - 68.0f, W - 56.0f, 1.0f });
    paintFooter (g);
}

void PresetBrowser::paintRow (juce::Graphics& g, const Item& item, int r, const Columns& c)
{
    const auto rowWidth = (float) getWidth() - 300.0f;
    const auto y = 140.0f + 40.0f * (float) r;
    const R row { 262.0f, y, rowWidth, rowHeight };

    // Selection is matched by key, not by row position, so it follows the preset through scrolling
    // and filter changes; selected beats hovered.
    if (item.key() == selectedKey)
    {
        g.setColour (accent().withAlpha (0.3f));
        g.fillRoundedRectangle (row, 6.0f);
        g.setColour (accent().withAlpha (0.85f));
        g.drawRoundedRectangle ({ 262.5f, y + 0.5f, std::max (0.0f, rowWidth - 1.0f), 37.0f }, 6.0f, 1.0f);
    }
    else if (r == hoveredRow)
    {
        g.setColour (frostAlpha (0.09f));
        g.fillRoundedRectangle (row, 6.0f);
    }

    // Barlow has no stars; the kit draws them with the symbol face on the same baseline.
    const bool favourite = favouriteSet.count (item.key()) > 0;
    g.setColour (favourite ? palette::amber : palette::hazeTinted.withAlpha (0.8f));
    g.setFont (getFont (FontFace::condensedBold, 19.0f, 0.0f));
    // The cell is capped at the row width so a very narrow window keeps the star inside its row.
    drawTextWithSymbols (g, favourite ? starOn : starOff, { 262.0f, y, std::min (starWidth, rowWidth), rowHeight },
                         Justification::centred, false);

    g.setFont (getFont (FontFace::condensedSemiBold, 19.0f, 0.02f));
    // A hidden factory preset is listed only while hidden presets are shown, and is drawn at half
    // strength.
    g.setColour (item.hidden ? palette::paperTinted.withAlpha (0.5f) : palette::paperTinted);
    g.drawText (item.name, R { c.nameX, y, c.nameW, rowHeight }, Justification::centredLeft, true);

    const auto textFont = getFont (FontFace::condensedSemiBold, 17.0f, 0.03f);
    g.setFont (textFont);
    g.setColour (palette::silverTinted);
    g.drawText (item.category, R { c.categoryX, y, c.categoryW, rowHeight }, Justification::centredLeft, true);

    if (hasRangeColumn() && item.range.isNotEmpty())
    {
        // Without a chipLook callback every chip gets the same neutral look.
        const auto look = callbacks.chipLook ? callbacks.chipLook (item) : ChipLook { frostAlpha (0.12f), palette::paperTinted };
        const auto chipFont = getFont (FontFace::condensedBold, 12.5f, 0.12f);
        // The chip is as wide as its text plus 14 units of padding, but no wider than the column
        // less 4.
        const R chip { c.rangeX, y + 9.0f, std::min (c.rangeW - 4.0f, fontcompat::stringWidth (chipFont, item.range) + 14.0f), 20.0f };
        g.setColour (look.fill);
        g.fillRoundedRectangle (chip, 4.0f);
        g.setColour (look.text);
        g.setFont (chipFont);
        g.drawText (item.range, chip, Justification::centred, false);
    }

    g.setFont (textFont);
    g.setColour (palette::silverTinted.withAlpha (0.9f));
    g.drawText (item.summary, R { c.settingsX, y, std::max (0.0f, c.settingsW - 8.0f), rowHeight }, Justification::centredLeft, true);
}

void PresetBrowser::paintFooter (juce::Graphics& g)
{
    const auto H = (float) getHeight();
    // The footer text stops 44 units before the keep-open toggle when that is visible, and is
    // never wider than 520.
    const auto width = keepOpenKey.isVisible() ? std::min (520.0f, (float) keepOpenKey.getX() - 44.0f) : 520.0f;
    g.setFont (getFont (FontFace::condensedSemiBold, 16.0f, 0.03f));

    const auto* item = selectedItem();
    // A selected preset with a description or tags takes over the footer; with tags only, its name
    // stands in for the description. The tag line widens each gap before a '#'.
    if (item != nullptr && (item->description.isNotEmpty() || ! item->tags.isEmpty()))
    {
        g.setColour (palette::paperTinted.withAlpha (0.85f));
        g.drawText (item->description.isNotEmpty() ? item->description : item->name, R { 28.0f, H - 66.0f, width, 34.0f },
                    Justification::bottomLeft, true);
        g.setFont (getFont (FontFace::condensedSemiBold, 14.0f, 0.04f));
        g.setColour (palette::mistTinted);
        g.drawText (tagsText (*item).replace (" #", "  #"), R { 28.0f, H - 34.0f, width, 34.0f }, Justification::topLeft, true);
        return;
    }

    // Otherwise the footer counts the browser's items by source, e.g. 120 items of which 20 are
    // user presets read "100 factory", then "20 user", then the hint, joined by middleDot.
    int factory = 0;
    for (const auto& i : items)
        factory += i.user ? 0 : 1;
    const auto user = (int) items.size() - factory;
    g.setColour (palette::mistTinted);
    g.drawText (juce::String (factory) + " factory" + middleDot + juce::String (user) + " user" + middleDot + "Double-click to load",
                R { 28.0f, H - 68.0f, width, 68.0f }, Justification::centredLeft, false);
}
} // namespace ivra
