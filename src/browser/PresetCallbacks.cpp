#include "browser/PresetCatalogue.h"
#include "browser/UserPresetRows.h"

#include "look/Palette.h"

#include "presets/FactoryPresets.h"
#include "presets/PresetChanges.h"
#include "presets/PresetFiles.h"
#include "presets/PresetLists.h"
#include "presets/PresetMessages.h"
#include "presets/UserPresetCache.h"
#include "presets/UserPresetKeys.h"
#include "processor/KrobProcessor.h"
#include "processor/Platform.h"
#include "settings/Settings.h"

namespace solbrak::ui
{
ivra::PresetBrowserChipLook rangeChipLook (const juce::String& range)
{
    namespace palette = ivra::palette;
    if (range == "NEAR")
        return { palette::chipGold, palette::chipNight };
    if (range == "FAR")
        return { palette::chipBlue, palette::chipIce };
    return { palette::chipSky, palette::chipNavy };
}

namespace
{
const char* const userPrefix = "U:";
// A small library is read in this time; a large one fills in after, without holding the host's
// window longer than a moment.
constexpr int firstReadingWaitMs = 25;
// Rows for the presets just read are made for this long at a time; the browser comes back for more.
constexpr double rowMakingMs = 15.0;

juce::String goneText (const juce::String& name)
{
    return "The preset \"" + name + "\" is no longer in the presets folder: it was renamed or deleted.";
}

// The browser's rows: the factory presets, each made once per browser, with the hidden ones left
// out or marked as the lists say now; then the user presets as the cache has read them, shared by
// every open browser.
struct BrowserRows
{
    std::vector<ivra::PresetBrowserItem> factory;
    std::shared_ptr<UserPresetRows> user = UserPresetRows::shared();
};
} // namespace

bool toldPresetIsGone (const ivra::PresetBrowserItem& item, const std::function<void (const juce::String&)>& tell)
{
    if (! item.user || userPresetIsThere (item.name))
        return false;
    if (tell)
        tell (goneText (item.name));
    // The lists of every instance forget it.
    for (const auto& record : cachedUserPresets()->presets)
        if (record->name == item.name)
            userPresetFileChanged ({ record->name, record->path });
    return true;
}

ivra::PresetBrowserCallbacks presetCallbacks (KrobProcessor& processor, std::function<void (const juce::String&)> tell)
{
    using Item = ivra::PresetBrowserItem;
    auto* owner = &processor;

    // What another process changed in the folder since it was last read comes in as the browser
    // opens. The first time, a small library is waited for, so that it shows whole at once; a large
    // one fills in.
    rereadUserPresets();
    awaitUserPresets (firstReadingWaitMs);

    ivra::PresetBrowserCallbacks c;
    auto rows = std::make_shared<BrowserRows>();
    for (const auto& entry : factoryCatalogue (processor.getParameterTree(), {}, true))
        rows->factory.push_back (toBrowserItem (entry));

    c.items = [owner, rows]
    {
        const auto hidden = hiddenPresetNames();
        const auto showHidden = hiddenPresetsShown();
        const auto& user = rows->user->rowsFor (cachedUserPresets(), owner->getParameterTree(), rowMakingMs);
        // The rest are made in the messages that follow, each a moment long.
        if (! rows->user->whole())
            announcePresetChange (presetFilesChanged);

        std::vector<Item> items;
        items.reserve (rows->factory.size() + user.size());
        for (const auto& item : rows->factory)
        {
            const bool isHidden = hidden.contains (item.name);
            if (isHidden && ! showHidden)
                continue;
            items.push_back (item);
            items.back().hidden = isHidden;
        }
        items.insert (items.end(), user.begin(), user.end());
        return items;
    };
    c.itemsVersion = [rows]
    {
        return juce::String (cachedUserPresets()->version) + (rows->user->whole() ? "" : "/" + juce::String ((int) rows->user->rowCount()))
               + (hiddenPresetsShown() ? "+" : "-") + hiddenPresetNames().joinIntoString ("\n");
    };
    c.stillReading = [rows] { return ! cachedUserPresets()->complete || ! rows->user->whole(); };
    c.categories = factoryCategories();
    c.hasQuickStart = ! quickStartTiles().empty();
    c.rangeColumn = "RANGE";
    c.chipLook = [] (const Item& item) { return rangeChipLook (item.range); };
    const auto say = [tell = std::move (tell)] (const juce::String& text)
    {
        if (tell)
            tell (text);
    };
    auto told = [say] (bool kept, const juce::String& text)
    {
        if (! kept)
            say (text);
        return kept;
    };
    // A change of a settings list that is not on disk is told with why.
    auto notKept = [say] (ivra::readers::WriteProblem problem, const juce::String& what)
    {
        const bool kept = problem == ivra::readers::WriteProblem::none;
        if (! kept)
            say (ivra::settings::notKeptMessage (problem, what));
        return kept;
    };

    c.favourites = [] { return favouritePresets(); };
    c.setFavourite = [notKept, say] (const juce::String& key, bool favourite)
    {
        // A star for a preset that is gone would name nothing; taking one away is always right.
        if (favourite && key.startsWith (userPrefix))
        {
            Item item;
            item.user = true;
            const auto file = userPresetOfKey (key);
            item.name = file.has_value() ? file->name : key.substring (juce::String (userPrefix).length());
            if (toldPresetIsGone (item, say))
                return false;
        }
        return notKept (setFavourite (key, favourite), "The change to your favourites");
    };

    // A rename or delete that did not happen says why; one that happened while the lists could
    // not follow says so.
    auto tellOf = [say] (const juce::String& message)
    {
        if (message.isNotEmpty())
            say (message);
    };

    c.rename = [owner, tellOf, say] (const Item& item, const juce::String& newName)
    {
        if (toldPresetIsGone (item, say))
            return juce::String();
        const auto change = owner->getPlatform().renameUserPreset (item.name, newName);
        tellOf (presetRenameMessage (change, newName));
        return change.done() ? change.name : juce::String();
    };

    // The platform commits any queued load first, and a deleted preset that is still loaded
    // stays loaded as a plain file preset.
    c.remove = [owner, tellOf, say] (const Item& item, bool forGood)
    {
        ivra::PresetBrowserCallbacks::Removal removal;
        if (toldPresetIsGone (item, say))
            return removal;
        const auto change = owner->getPlatform().removeUserPreset (item.name, forGood);
        removal.removed = change.done();
        removal.forGoodQuestion = presetDeleteForGoodQuestion (change);
        if (removal.forGoodQuestion.isEmpty())
            tellOf (presetDeleteMessage (change));
        return removal;
    };

    c.reveal = [say] (const Item& item)
    {
        if (toldPresetIsGone (item, say))
            return;
        // The file manager shows the folder of the file.
        if (const auto found = findUserPreset (item.name))
            presetsFolder().revealToUser();
    };

    c.currentKey = [owner]
    {
        // One copy of the identity, so bank and name belong to the same preset.
        const auto id = owner->getPlatform().getCurrentPreset();
        if (id.bank == PresetBank::file)
            return juce::String();
        if (id.bank == PresetBank::user)
            if (const auto path = owner->getPlatform().loadedPresetPath(); ! path.empty())
                return userPresetKey ({ id.name, path });
        return presetListKey (id.bank == PresetBank::user, id.name);
    };

    c.setHidden = [notKept] (const Item& item, bool hidden)
    {
        return notKept (setPresetHidden (item.name, hidden), "The change to the hidden presets");
    };
    c.recent = [] { return recentPresetKeys(); };
    return c;
}
} // namespace solbrak::ui
