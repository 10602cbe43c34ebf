#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "browser/PresetMetaPlate.h"
#include "browser/UserPresetRows.h"
#include "editor/ClockSteps.h"
#include "editor/KrobPanel.h"
#include "editor/MenuRows.h"
#include "look/GlassOverlay.h"
#include "look/LookAndFeels.h"
#include "look/TopBar.h"
#include "online/EditorLink.h"
#include "presets/PresetChanges.h"
#include "processor/KrobProcessor.h"
#include "readers/FileWrites.h"
#include "settings/Settings.h"

#include <functional>
#include <memory>
#include <optional>

namespace ivra
{
class AboutCard;
class PresetBrowser;
} // namespace ivra

namespace solbrak::ui
{
class QuickStartPanel;
}

// The plug-in's window: the top bar over the main panel, scaled as one view between 0.75x and 2x.
// It wires both to the state platform, keeps the window's size rules and owns the tooltip window;
// it opens the preset browser, the About card and the quick-start panel over the panel, one at a
// time, runs the preset dialogs and the two menus, and links to the update checker.
// Message thread only.
class KrobEditor : public juce::AudioProcessorEditor,
                   private juce::ChangeListener,
                   private ivra::settings::LateNotKeptListener
{
public:
    explicit KrobEditor (KrobProcessor& processor);
    ~KrobEditor() override;

    // Sets the scale and the window size; the scale is not stored for the host.
    void applyUiScale (float scale, bool clampToScreen);
    // A size the user chose: applied without the screen fit and stored in the host state.
    void setUiScale (float scale);
    float getUiScale() const noexcept { return uiScale; }

    void updateLayout();
    void refreshTopBar();
    void syncMidiLearn();
    void setTooltipsEnabled (bool enabled);
    bool hasTooltipWindow() const noexcept { return tooltipWindow != nullptr; }
    void showMessage (const juce::String& text);
    // Tells the user, in one message, that a setting they just changed is not on disk (and was
    // undone), and why.
    void tellIfNotKept (ivra::readers::WriteProblem problem, const juce::String& what);

    // The tooltip setting (default on) and the preset list's keep-open setting (default off);
    // each writer saves the settings file at once.
    static bool getTooltipsOn();
    void setTooltipsOn (bool on);
    static bool getPresetKeepOpen();
    void setPresetKeepOpen (bool on);

    ivra::TopBar& getTopBar() noexcept { return topBar; }
    solbrak::ui::KrobPanel& getPanel() noexcept { return panel; }
    bool isDrawerOpen() const noexcept { return panel.drawerOpen; }

    // The editor's only direct child: carries the scale transform.
    class View : public juce::Component
    {
    public:
        View();
        void paint (juce::Graphics& g) override;
    };

    const View& getView() const noexcept { return view; }
    View& getView() noexcept { return view; }

    // --- overlays: one at a time, over the whole view
    void openOverlay (std::unique_ptr<juce::Component> content, juce::Point<int> contentSize);
    void closeOverlay();
    // Runs fn with the editor from a later message, or not at all once the editor is gone. Every
    // close that starts inside an overlay's content goes through here, so the content is never
    // deleted inside its own call.
    void closeLater (std::function<void (KrobEditor&)> fn);
    void showPresetBrowser (bool show);
    void showAbout();
    void showQuickStart (bool show);

    ivra::GlassOverlay* getOverlay() const noexcept { return overlay.get(); }
    ivra::PresetBrowser* getBrowser() const noexcept { return browser; }
    ivra::AboutCard* getAboutCard() const noexcept { return aboutCard; }
    solbrak::ui::QuickStartPanel* getQuickStartPanel() const noexcept { return quickStartPanel; }
    bool hasPendingCheckReply() const noexcept { return pendingCheckReply != nullptr; }

    // --- saving and editing user presets
    // SAVE; with replaceChanged, after the user agreed to replace a file changed since it was loaded.
    void saveCurrent (bool replaceChanged = false);
    void showSaveAs();
    void saveAsWith (const juce::String& name, const juce::String& category, const juce::StringArray& tags,
                     const juce::String& description, bool overwrite);
    void showEditMeta (const juce::String& presetName);
    void applyEditedMeta (const juce::String& presetName, const ivra::PresetMetaPlate::Values& values);

    // --- preset files anywhere, through the desktop's file chooser
    void savePresetFile();
    void loadPresetFile();

    // --- updates
    void handleBadgeClick();
    void reportUpdateInfo (const ivra::online::UpdateInfo& info);
    ivra::online::EditorLink& getLink() noexcept { return link; }

    // --- menus: built afresh for every opening and shown asynchronously
    void showMainMenu();
    void showControlMenu (const juce::String& parameterId);
    juce::PopupMenu buildMainMenu();
    juce::PopupMenu buildControlMenu (const juce::String& parameterId);

    // The editor is opaque; its own area outside the view only shows between a host's resize and
    // the next layout.
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    // The host's scale: the panel's images for the new pixel scale are made ready before they
    // are drawn.
    void setScaleFactor (float newScale) override;

    // What a display frame at this time (seconds) refreshes: the pulsing learn marking and the top
    // bar's catch-up with changes that send no message.
    void onFrame (double nowSeconds);

private:
    // A change the user made that the settings file could not take after its call returned.
    void settingNotKept (const juce::String& key, ivra::readers::WriteProblem problem) override;
    void parentHierarchyChanged() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void applyHostPeerScale();
    void copySlot();
    void prepareImages();
    void fillOverlayHooks();
    void fillLinkHooks();
    void postStartUpQuickStart();
    void refreshBrowser();
    // Dialogs made by the online module wear menuLook, so they go with the editor like its own.
    void keepDialogWithEditor();
    void addChoiceSubMenu (juce::PopupMenu& menu, const char* text, int parameterIndex);
    void addSwitchRow (juce::PopupMenu& menu, const char* text, int parameterIndex, bool listenMode);
    juce::PopupMenu midiLearnMenu();

    KrobProcessor& processor;
    ivra::MenuLook menuLook;
    ivra::TooltipLook tooltipLook;
    ivra::online::EditorLink link;
    View view;
    ivra::TopBar topBar;
    solbrak::ui::KrobPanel panel;
    juce::Viewport viewport;
    std::unique_ptr<ivra::GlassOverlay> overlay;
    ivra::PresetBrowser* browser = nullptr;
    ivra::AboutCard* aboutCard = nullptr;
    solbrak::ui::QuickStartPanel* quickStartPanel = nullptr;
    std::function<void (const juce::String&)> pendingCheckReply;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    // The editor's tooltip window shows tips only on the editor's own window; menus are windows of
    // their own, so their rows' tips need one on the desktop, shared by every editor of the process.
    std::optional<juce::SharedResourcePointer<ivra::MenuTipWindow>> menuTips;
    std::unique_ptr<juce::FileChooser> fileChooser;
    // Message boxes still open; they wear menuLook, so they go with the editor.
    juce::Array<juce::Component::SafePointer<juce::AlertWindow>> messageBoxes;
    float uiScale = 1.0f;
    bool inSizeChange = false;
    bool attached = false;
    // The display's frames wake the refreshes, as they pace the panel: no timer of our own. The
    // clock paces them, so they come as often on any display.
    juce::VBlankAttachment displayFrames;
    solbrak::ui::ClockSteps learnRepaints, topBarCatchUps;
    // This editor has made sure the panel's images are decoded, for 1x and for 2x.
    bool imagesReady[2] {};
    // An open browser follows what any instance changes in the presets and their lists.
    // A rename elsewhere is followed here, so that the top bar shows the preset's name as it is.
    solbrak::PresetChangeListener presetChanges { [this] (int changes)
    {
        if ((changes & solbrak::presetFilesChanged) != 0)
            processor.getPlatform().followLoadedPreset();
        refreshBrowser();
    } };
    // The user presets' rows stay made while the window is open, so that the list opens again at
    // once however large the library.
    std::shared_ptr<solbrak::ui::UserPresetRows> userPresetRows { solbrak::ui::UserPresetRows::shared() };

    JUCE_DECLARE_WEAK_REFERENCEABLE (KrobEditor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KrobEditor)
};

namespace solbrak::ui
{
// An action that needs the editor: it holds the editor weakly and does nothing once the editor is
// gone (a host may close the window while a menu, a dialog or a deferred call is still pending).
std::function<void()> act (KrobEditor& editor, std::function<void (KrobEditor&)> fn);

// The categories, tag rule and known tags offered by the "Save preset" and "Edit preset" plates.
ivra::PresetMetaPlate::Options plateOptions();

// Whether an editor opening now greets with the quick-start panel; records that it was seen.
bool shouldShowQuickStartAtStartup();

// What "Copy system info" puts on the clipboard: the system lines, this instance's setup and the
// redacted paths, joined with line feeds.
juce::String systemInfo (KrobProcessor& processor);
} // namespace solbrak::ui
