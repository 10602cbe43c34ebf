// What opens over the panel and what talks to the user about presets: the one overlay at a time
// (preset browser, About card, quick-start panel), the metadata plates, saving with its questions,
// the preset file dialogs, the update link and the start-up greeting.

#include "editor/KrobEditor.h"

#include "about/AboutCard.h"
#include "about/KrobAbout.h"
#include "browser/PresetBrowser.h"
#include "browser/PresetCatalogue.h"
#include "editor/PresetFileDialog.h"
#include "editor/QuickStartPanel.h"
#include "editor/WindowScale.h"
#include "online/UpdateChecker.h"
#include "online/UpdateDialogs.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetFiles.h"
#include "presets/PresetMessages.h"
#include "settings/Settings.h"

#include <algorithm>

using namespace solbrak::ui;

namespace
{
// Content sizes in content units; the overlay scales them to the view.
const juce::Point<int> browserSize { 1560, 560 };
const juce::Point<int> aboutSize { 960, 420 };
const juce::Point<int> quickStartSize { 1100, 470 };

// The largest scale an overlay's content is shown at, and the room it leaves around the content.
constexpr float overlayScaleCap = 0.8228571f;
// Subtracted once from the layout width in openOverlay, so this is the total room across both
// sides, not a per-side margin.
constexpr float overlayMarginX = 24.0f;
// Subtracted once from the editor height in openOverlay, the same way as the horizontal margin.
constexpr float overlayMarginY = 12.0f;
// Passed as the scale argument to both metadata plates, the save-as plate and the edit plate
// (10/9, about 1.111).
constexpr float plateScale = 10.0f / 9.0f;

// Every settings read in this file goes through this view; writes go through storeSetting instead.
const ivra::settings::SettingsView& settings() { return *ivra::settings::getSettings(); }

// The folder the preset file dialogs start in.
juce::File presetDialogFolder()
{
    // isDirectory is false both when the presets folder does not exist and when the path is a
    // file, and either case falls back to the user's documents folder.
    const auto folder = solbrak::presetsFolder();
    return folder.isDirectory() ? folder : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

// The one shared update checker; its latest info is what the badge click shows.
ivra::online::UpdateChecker& checker() { return ivra::online::UpdateChecker::instance(); }
} // namespace

namespace solbrak::ui
{
// Wraps fn so that it captures only a weak reference to the editor; if the editor has been deleted
// by the time the call runs (async call, dialog answer), nothing happens.
std::function<void()> act (KrobEditor& editor, std::function<void (KrobEditor&)> fn)
{
    return [weak = juce::WeakReference<KrobEditor> (&editor), fn = std::move (fn)]
    {
        if (auto* e = weak.get())
            fn (*e);
    };
}

// Built afresh each time a plate opens: "User" comes first, then the factory categories, and the
// known tags are gathered from every factory preset, with case-sensitive duplicate skipping and a
// case-sensitive sort.
ivra::PresetMetaPlate::Options plateOptions()
{
    ivra::PresetMetaPlate::Options options;
    options.categories.add ("User");
    options.categories.addArray (factoryCategories());
    options.parseTags = [] (const juce::String& text) { return parsePresetTags (text); };
    for (const auto& preset : factoryPresetList())
        for (const auto& tag : preset.tags)
            options.knownTags.addIfNotAlreadyThere (tag, false);
    options.knownTags.sort (false);
    return options;
}

// Three cases: no "quickStartSeen" key means a first run, which records seen=true and
// atStartup=false and shows once; seen=true follows the user's atStartup choice; seen present but
// false records seen=true and shows once.
bool shouldShowQuickStartAtStartup()
{
    // Nobody asked for these records: a file that cannot take them gets them with its next write.
    using ivra::settings::IfNotWritten;
    auto& s = settings();
    if (! s.containsKey ("quickStartSeen"))
    {
        // The first editor ever opened with these settings.
        ivra::settings::storeSetting ("quickStartSeen", true, IfNotWritten::keepForNextWrite);
        ivra::settings::storeSetting ("quickStartAtStartup", false, IfNotWritten::keepForNextWrite);
        return true;
    }
    if (s.getBoolValue ("quickStartSeen", false))
        return s.getBoolValue ("quickStartAtStartup", false);

    ivra::settings::storeSetting ("quickStartSeen", true, IfNotWritten::keepForNextWrite);
    return true;
}
} // namespace solbrak::ui

void KrobEditor::fillOverlayHooks()
{
    // Save goes straight to the current preset's file; saveCurrent falls back to Save As when that
    // cannot work.
    topBar.onSave = [this] { saveCurrent(); };
    topBar.onSaveAs = [this] { showSaveAs(); };
    // Passing browser == nullptr makes the preset name a toggle: a click opens the browser when it
    // is closed and closes it when it is the open overlay.
    topBar.onPresetClick = [this] { showPresetBrowser (browser == nullptr); };
    topBar.onBadgeClick = [this] { handleBadgeClick(); };
    panel.onLogoClick = [this] { showQuickStart (true); };
}

void KrobEditor::fillLinkHooks()
{
    // Called when the update link's state changes; the About card's rows are refreshed only while
    // the card is open.
    link.updateState = [this]
    {
        refreshTopBar();
        if (aboutCard != nullptr)
            aboutCard->refreshRows();
    };
    link.showAlert = [this] (const ivra::online::UpdateInfo& info) { reportUpdateInfo (info); };
    // std::exchange clears pendingCheckReply before the reply runs, so one reply answers exactly
    // one check and may safely set a new one; with no pending reply the text goes to a message
    // box.
    link.checkMessage = [this] (const juce::String& text)
    {
        if (pendingCheckReply != nullptr)
            std::exchange (pendingCheckReply, nullptr) (text);
        else
            showMessage (text);
    };
}

void KrobEditor::postStartUpQuickStart()
{
    // Called once the editor first has a window. Hosts probe for an editor by building one and
    // dropping it, sometimes after letting messages run; that editor never gets a window and must
    // not use up the first-run greeting. The rule is asked when the call runs, so an editor closed
    // before then leaves the greeting to the next one; by then the user may have opened something.
    juce::MessageManager::callAsync (act (*this, [] (KrobEditor& e)
    {
        // shouldShowQuickStartAtStartup runs first, so the first run is recorded even when an
        // overlay the user opened meanwhile blocks the greeting.
        if (shouldShowQuickStartAtStartup() && e.overlay == nullptr)
            e.showQuickStart (true);
    }));
}

// Only one overlay exists at a time: closeOverlay first clears every typed overlay pointer, so
// each caller must set its own pointer after this returns.
void KrobEditor::openOverlay (std::unique_ptr<juce::Component> content, juce::Point<int> contentSize)
{
    closeOverlay();

    overlay = std::make_unique<ivra::GlassOverlay> (view, std::move (content), contentSize, [this]
    {
        // Deferred, so the overlay is not destroyed while its own close callback is still running.
        closeLater ([] (KrobEditor& e)
        {
            e.closeOverlay();
            if (e.isShowing())
                e.grabKeyboardFocus();
        });
    });
    view.addAndMakeVisible (*overlay);

    // The content is scaled to fit the view with a margin, never larger than the cap; the overlay
    // is laid out that much larger, so that scaled it covers the whole view.
    const float h = (float) (isDrawerOpen() ? editorHeightOpen : editorHeightClosed);
    // Example: layoutWidth 1000, height 500, browser 1560x560 gives min(976/1560 = 0.626, 488/560
    // = 0.871, 0.823) = 0.626; bounds become 1598x799, which scale back to 1000x500.
    const float f = std::min ({ ((float) layoutWidth - overlayMarginX) / (float) contentSize.x,
                                (h - overlayMarginY) / (float) contentSize.y, overlayScaleCap });
    overlay->setBounds (0, 0, juce::roundToInt ((float) layoutWidth / f), juce::roundToInt (h / f));
    overlay->setTransform (juce::AffineTransform::scale (f));
    // Keyboard focus is taken only when the overlay is already on screen.
    overlay->toFront (overlay->isShowing());
}

// All four pointers are cleared even when no overlay is open; dropping pendingCheckReply sends a
// late check result to a message box instead of a closed About card.
void KrobEditor::closeOverlay()
{
    if (overlay != nullptr)
    {
        view.removeChildComponent (overlay.get());
        overlay.reset();
    }
    browser = nullptr;
    aboutCard = nullptr;
    quickStartPanel = nullptr;
    pendingCheckReply = nullptr;
}

// Used for closing from inside overlay callbacks, so the component that raised the callback
// outlives it.
void KrobEditor::closeLater (std::function<void (KrobEditor&)> fn)
{
    juce::MessageManager::callAsync (act (*this, std::move (fn)));
}

void KrobEditor::showPresetBrowser (bool show)
{
    // Hiding closes only when the browser is the open overlay, so another overlay is left alone.
    if (! show)
    {
        if (browser != nullptr)
            closeOverlay();
        return;
    }
    if (browser != nullptr)
        return;

    using Item = ivra::PresetBrowser::Item;
    // Captures the editor weakly, so messages the browser sends after the editor is gone are
    // dropped.
    const auto tell = [weak = juce::WeakReference<KrobEditor> (this)] (const juce::String& text)
    {
        if (auto* e = weak.get())
            e->showMessage (text);
    };
    auto callbacks = presetCallbacks (processor, tell);
    auto& platform = processor.getPlatform();
    // For user presets a failed load reports why it failed; factory presets load by name.
    callbacks.load = [&platform, tell] (const Item& item)
    {
        if (toldPresetIsGone (item, tell))
            return;
        auto why = solbrak::PresetReadProblem::none;
        if (item.user && ! platform.loadUserPreset (item.name, &why))
            tell (solbrak::presetNotReadMessage (item.name, why));
        else if (! item.user)
            platform.loadFactoryByName (item.name);
    };
    callbacks.editMeta = [this, tell] (const Item& item)
    {
        if (! toldPresetIsGone (item, tell))
            showEditMeta (item.name);
    };
    callbacks.saveAs = [this] { showSaveAs(); };
    // The check runs when the deferred call does, so an overlay that replaced the browser in the
    // meantime is not closed.
    callbacks.close = [this]
    {
        closeLater ([] (KrobEditor& e)
        {
            if (e.browser != nullptr)
                e.closeOverlay();
        });
    };
    callbacks.keepOpen = [] { return getPresetKeepOpen(); };
    callbacks.setKeepOpen = [this] (bool on) { setPresetKeepOpen (on); };

    auto content = std::make_unique<ivra::PresetBrowser> (std::move (callbacks));
    auto* made = content.get();
    openOverlay (std::move (content), browserSize);
    // Set only after openOverlay, because its closeOverlay call resets browser.
    browser = made;
    if (made->isShowing())
        made->grabKeyboardFocus();
}

void KrobEditor::showAbout()
{
    if (aboutCard != nullptr)
        return;

    auto info = aboutInfo();
    // Parks the card's reply so the result arrives through checkMessage or reportUpdateInfo back
    // to the card rather than only as a message box.
    info.checkNow = [weak = juce::WeakReference<KrobEditor> (this)] (std::function<void (const juce::String&)> reply)
    {
        if (auto* e = weak.get())
        {
            e->pendingCheckReply = std::move (reply);
            e->link.checkNowFromEditor();
        }
    };

    auto content = std::make_unique<ivra::AboutCard> (std::move (info));
    auto* made = content.get();
    openOverlay (std::move (content), aboutSize);
    aboutCard = made;
}

void KrobEditor::showQuickStart (bool show)
{
    if (! show)
    {
        if (quickStartPanel != nullptr)
            closeOverlay();
        return;
    }
    if (quickStartPanel != nullptr)
        return;

    // The load callback keeps a reference to the processor's platform.
    auto& platform = processor.getPlatform();
    // The tiles are factory presets: the user presets are not read for them.
    const auto catalogue = factoryCatalogue (processor.getParameterTree());
    const auto current = platform.getCurrentPresetName();

    std::vector<QuickStartPanel::Tile> tiles;
    // The first tile whose preset is the current one is selected; with no match it stays -1, and
    // std::max turns that into 0. Example: the current preset on the third tile gives 2.
    int selected = -1;
    for (const auto& entry : solbrak::quickStartTiles())
    {
        const auto listed = std::find_if (catalogue.begin(), catalogue.end(),
                                          [&] (const PresetListEntry& e) { return ! e.user && e.name == entry.presetName; });
        if (selected < 0 && entry.presetName == current)
            selected = (int) tiles.size();
        // A tile whose preset is not among the factory entries gets an empty summary.
        tiles.push_back ({ entry.title, entry.description, listed != catalogue.end() ? presetSummary (*listed) : juce::String(),
                           entry.presetName });
    }

    QuickStartPanel::Callbacks callbacks;
    callbacks.onLoad = [&platform] (const juce::String& name) { platform.loadFactoryByName (name); };
    callbacks.onBrowseAll = [this]
    {
        // Deferred so the quick-start panel is not deleted inside its own button callback; the
        // browser opens in the same call.
        closeLater ([] (KrobEditor& e)
        {
            e.closeOverlay();
            e.showPresetBrowser (true);
        });
    };
    callbacks.onStart = [this]
    {
        closeLater ([] (KrobEditor& e)
        {
            if (e.quickStartPanel != nullptr)
                e.closeOverlay();
        });
    };
    callbacks.getShowAtStartup = [] { return settings().getBoolValue ("quickStartAtStartup", false); };
    // Returns whether the setting was stored; on failure tellIfNotKept reports it to the user.
    callbacks.setShowAtStartup = [this] (bool on)
    {
        const auto problem = ivra::settings::storeSetting ("quickStartAtStartup", on);
        tellIfNotKept (problem, "The quick-start setting");
        return problem == ivra::readers::WriteProblem::none;
    };

    auto content = std::make_unique<QuickStartPanel> (std::move (tiles), std::max (0, selected), std::move (callbacks),
                                                      loadEmbeddedDrawable ("wordmark-cream.svg"));
    auto* made = content.get();
    openOverlay (std::move (content), quickStartSize);
    quickStartPanel = made;
    if (made->isShowing())
        made->grabKeyboardFocus();
}

void KrobEditor::refreshBrowser()
{
    if (browser != nullptr)
        browser->refresh();
}

// replaceChanged is true only on the retry after the user confirms replacing a file changed
// elsewhere.
void KrobEditor::saveCurrent (bool replaceChanged)
{
    // Starts as failed, so a write failure whose cause is not filled in is still reported.
    auto why = ivra::readers::WriteProblem::failed;
    auto& platform = processor.getPlatform();
    // Read before saving, so the messages name the preset that was meant to be saved.
    const auto name = platform.getCurrentPresetName();
    switch (platform.saveCurrentUserPreset (&why, replaceChanged))
    {
        case solbrak::presetSaved: refreshBrowser(); break;
        case solbrak::presetNameUnusable: showSaveAs(); break;
        // The Save As plate opens first and the message follows, so both are shown.
        case solbrak::presetGoneElsewhere:
            showSaveAs();
            showMessage ("The preset \"" + name + "\" is no longer in the presets folder.");
            break;
        case solbrak::presetChangedElsewhere:
            ivra::askYesNo (this, &menuLook, "Save preset",
                            "The preset \"" + name + "\" was changed in the presets folder since it was loaded. Replace it?",
                            "REPLACE", "CANCEL", act (*this, [] (KrobEditor& e) { e.saveCurrent (true); }));
            keepDialogWithEditor();
            break;
        case solbrak::presetWriteFailed: showMessage (solbrak::presetNotSavedMessage (why)); break;
        default: break;
    }
}

void KrobEditor::showSaveAs()
{
    // The plate is prefilled from the current state; a confirmed plate saves with overwrite false
    // first.
    const auto captured = processor.getPlatform().capturePreset();
    const ivra::PresetMetaPlate::Values values { captured.name, captured.meta.category, captured.meta.tags, captured.meta.description };
    ivra::openMetaPlate (view, "Save preset", true, values, plateOptions(),
                         [weak = juce::WeakReference<KrobEditor> (this)] (const ivra::PresetMetaPlate::Values& v)
                         {
                             if (auto* e = weak.get())
                                 e->saveAsWith (v.name, v.category, v.tags, v.description, false);
                         },
                         plateScale);
}

void KrobEditor::saveAsWith (const juce::String& name, const juce::String& category, const juce::StringArray& tags,
                             const juce::String& description, bool overwrite)
{
    solbrak::PresetMeta meta;
    meta.category = category;
    meta.tags = tags;
    meta.description = description;

    auto why = ivra::readers::WriteProblem::failed;
    switch (processor.getPlatform().saveUserPreset (name, meta, overwrite, &why))
    {
        case solbrak::presetSaved: refreshBrowser(); break;
        case solbrak::presetExists:
        {
            // The question shows the sanitised name, the one the file would take, not the raw
            // text.
            const auto message = "A preset named \"" + solbrak::sanitisePresetName (name) + "\" exists. Replace it?";
            ivra::askYesNo (this, &menuLook, "Save preset", message, "REPLACE", "CANCEL",
                            act (*this, [name, category, tags, description] (KrobEditor& e)
                            {
                                e.saveAsWith (name, category, tags, description, true);
                            }));
            keepDialogWithEditor();
            break;
        }
        case solbrak::presetNameUnusable: showMessage ("Please give the preset a name a file can have."); break;
        case solbrak::presetWriteFailed: showMessage (solbrak::presetNotSavedMessage (why)); break;
        default: break;
    }
}

void KrobEditor::showEditMeta (const juce::String& presetName)
{
    // Returns silently when the user preset cannot be found or read, so no plate opens.
    const auto found = solbrak::findUserPreset (presetName);
    const auto file = found.has_value() ? solbrak::readPresetFile (*found) : std::nullopt;
    if (! file.has_value())
        return;

    const ivra::PresetMetaPlate::Values values { presetName, file->meta.category, file->meta.tags, file->meta.description };
    ivra::openMetaPlate (view, "Edit preset", false, values, plateOptions(),
                         [weak = juce::WeakReference<KrobEditor> (this), presetName] (const ivra::PresetMetaPlate::Values& v)
                         {
                             if (auto* e = weak.get())
                                 e->applyEditedMeta (presetName, v);
                         },
                         plateScale);
}

void KrobEditor::applyEditedMeta (const juce::String& presetName, const ivra::PresetMetaPlate::Values& values)
{
    solbrak::PresetMeta meta;
    meta.category = values.category;
    meta.tags = values.tags;
    meta.description = values.description;
    if (const auto change = processor.getPlatform().updatePresetMeta (presetName, meta); ! change.done())
        showMessage (solbrak::presetMetaNotSavedMessage (change));
    // The browser is refreshed even when the change could not be saved.
    refreshBrowser();
}

void KrobEditor::savePresetFile()
{
    // The current preset name made legal for a file name, and then given the .krob extension.
    const auto name = juce::File::createLegalFileName (processor.getPlatform().getCurrentPresetName());
    const PresetFileDialog dialog { "Save preset file", presetDialogFolder().getChildFile (name + ".krob"), true };
    launchPresetFileDialog (fileChooser, dialog, [weak = juce::WeakReference<KrobEditor> (this)] (const juce::File& file)
    {
        auto* e = weak.get();
        if (e == nullptr)
            return;
        if (! e->processor.getPlatform().savePresetToFile (file))
            e->showMessage ("The preset file could not be written.");
        // The browser is refreshed even after a failed write.
        e->refreshBrowser();
    });
}

void KrobEditor::loadPresetFile()
{
    const PresetFileDialog dialog { "Load preset file", presetDialogFolder(), false };
    launchPresetFileDialog (fileChooser, dialog, [weak = juce::WeakReference<KrobEditor> (this)] (const juce::File& file)
    {
        auto* e = weak.get();
        if (e == nullptr)
            return;
        // Any failure to load is reported as the file not being a preset file of this plug-in.
        if (! e->processor.getPlatform().loadPresetFromFile (file))
            e->showMessage (juce::String ("This is not a ") + JucePlugin_Name + " preset file.");
    });
}

void KrobEditor::handleBadgeClick()
{
    // Only a badge whose text starts with "UPDATE" reacts to a click.
    if (! topBar.getBadge().startsWith ("UPDATE"))
        return;
    ivra::showUpdateAlert (this, &menuLook, checker().getInfo());
    keepDialogWithEditor();
}

void KrobEditor::reportUpdateInfo (const ivra::online::UpdateInfo& info)
{
    // A check started from the About card gets its reply there, and the update alert is still
    // shown.
    if (pendingCheckReply != nullptr)
        std::exchange (pendingCheckReply, nullptr) ("Version " + info.latest + " is available.");
    ivra::showUpdateAlert (this, &menuLook, info);
    keepDialogWithEditor();
}

// Must be called right after a dialog function returns, while its window is the current modal
// component.
void KrobEditor::keepDialogWithEditor()
{
    // The dialog functions enter the modal state before they return, so the newest modal component
    // is the window they made.
    if (auto* window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()))
    {
        // Entries whose windows are already gone are dropped before the new window is added once.
        messageBoxes.removeIf ([] (const auto& b) { return b == nullptr; });
        messageBoxes.addIfNotAlreadyThere (window);
    }
}
