#include "browser/PresetCatalogue.h"

#include "look/Palette.h"

#include "presets/FactoryPresets.h"
#include "presets/PresetFiles.h"
#include "presets/PresetLists.h"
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
    auto told = [tell] (bool kept, const char* text)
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

    c.rename = [owner, told] (const Item& item, const juce::String& newName)
    {
        bool listsKept = true;
        if (! owner->getPlatform().renameUserPreset (item.name, newName, &listsKept))
            return juce::String();
        told (listsKept, "The preset was renamed, but your favourites and recent presets could not follow the new name: "
                         "the settings file could not be written.");
        return sanitisePresetName (newName);
    };

    // The platform commits any queued load first, and a deleted preset that is still loaded
    // stays loaded as a plain file preset.
    c.remove = [owner] (const Item& item) { return owner->getPlatform().removeUserPreset (item.name); };

    c.reveal = [] (const Item& item)
    {
        // A name that cannot be a file in the presets folder has no file to show.
        const auto file = presetFileFor (item.name);
        if (file != juce::File())
            file.revealToUser();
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
