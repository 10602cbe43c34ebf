#include "browser/PresetCatalogue.h"

#include "look/Palette.h"

#include "presets/FactoryPresets.h"
#include "presets/PresetFiles.h"
#include "presets/PresetLists.h"
#include "presets/PresetMessages.h"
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

ivra::PresetBrowserCallbacks presetCallbacks (KrobProcessor& processor, std::function<void (const juce::String&)> tell)
{
    using Item = ivra::PresetBrowserItem;
    auto* owner = &processor;

    ivra::PresetBrowserCallbacks c;
    c.items = [owner] { return toBrowserItems (presetCatalogue (owner->getParameterTree())); };
    c.categories = factoryCategories();
    c.hasQuickStart = ! quickStartTiles().empty();
    c.rangeColumn = "RANGE";
    c.chipLook = [] (const Item& item) { return rangeChipLook (item.range); };
    auto told = [tell] (bool kept, const juce::String& text)
    {
        if (! kept && tell)
            tell (text);
        return kept;
    };
    // A change of a settings list that is not on disk is told with why.
    auto notKept = [tell] (ivra::readers::WriteProblem problem, const juce::String& what)
    {
        const bool kept = problem == ivra::readers::WriteProblem::none;
        if (! kept && tell)
            tell (ivra::settings::notKeptMessage (problem, what));
        return kept;
    };

    c.favourites = [] { return favouritePresets(); };
    c.setFavourite = [notKept] (const juce::String& key, bool favourite)
    {
        return notKept (setFavourite (key, favourite), "The change to your favourites");
    };

    // A rename or delete that did not happen says why; one that happened while the lists could
    // not follow says so.
    auto tellOf = [told] (const juce::String& message)
    {
        if (message.isNotEmpty())
            told (false, message);
    };

    c.rename = [owner, tellOf] (const Item& item, const juce::String& newName)
    {
        const auto change = owner->getPlatform().renameUserPreset (item.name, newName);
        tellOf (presetRenameMessage (change, newName));
        return change.done() ? change.name : juce::String();
    };

    // The platform commits any queued load first, and a deleted preset that is still loaded
    // stays loaded as a plain file preset.
    c.remove = [owner, tellOf] (const Item& item)
    {
        const auto change = owner->getPlatform().removeUserPreset (item.name);
        tellOf (presetDeleteMessage (change));
        return change.done();
    };

    c.reveal = [] (const Item& item)
    {
        // The file manager shows the folder of the file; a preset that is gone has nothing to show.
        if (const auto found = findUserPreset (item.name))
            presetsFolder().revealToUser();
    };

    c.currentKey = [owner]
    {
        // One copy of the identity, so bank and name belong to the same preset.
        const auto id = owner->getPlatform().getCurrentPreset();
        if (id.bank == PresetBank::file)
            return juce::String();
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
