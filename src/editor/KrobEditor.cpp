#include "editor/KrobEditor.h"

#include "browser/PresetBrowser.h"
#include "editor/ControlHelp.h"
#include "editor/UiImagePrefetch.h"
#include "editor/WindowScale.h"
#include "look/Palette.h"
#include "online/UpdateChecker.h"
#include "presets/PresetLists.h"
#include "presets/UserPresetCache.h"
#include "resources/UiResources.h"
#include "settings/Settings.h"

using namespace solbrak::ui;

namespace
{
// The learn marking is repainted about 30 times a second.
constexpr double learnRepaintSeconds = 0.033;
// The top bar also follows changes that send no message (a host's preset load, say) at this pace.
constexpr double topBarCatchUpSeconds = 8 * learnRepaintSeconds;
constexpr int tooltipDelayMs = 700;

// A logo from the UI resources, or null when it is missing or does not parse (the top bar then
// draws its own mark or the product name).
std::unique_ptr<juce::Drawable> logo (const char* fileName)
{
    int size = 0;
    const char* data = uiResources::getResourceForFileName (fileName, size);
    if (data == nullptr || size <= 0)
        return nullptr;
    return juce::Drawable::createFromImageData (data, (size_t) size);
}
} // namespace

KrobEditor::View::View() { setOpaque (true); }

void KrobEditor::View::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

KrobEditor::KrobEditor (KrobProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      topBar ("KROB"),
      panel (p, [] (const juce::String& id) { return controlHelp (id); }),
      learnRepaints (learnRepaintSeconds),
      topBarCatchUps (topBarCatchUpSeconds)
{
    ivra::setAccent (ivra::palette::blue);
    ivra::setGlassOpacity (0.86f);

    if (&getLookAndFeel() != &menuLook)
        setLookAndFeel (&menuLook);
    juce::LookAndFeel::setDefaultLookAndFeel (&menuLook);

    setTooltipsEnabled (getTooltipsOn());

    topBar.setLogos (logo ("monogram-cream.svg"), logo ("wordmark-cream.svg"));

    auto& platform = processor.getPlatform();
    topBar.onPrev = [&platform] { platform.step (-1); };
    topBar.onNext = [&platform] { platform.step (+1); };
    topBar.onDefault = [&platform] { platform.loadDefault(); };
    topBar.onUndo = [&platform] { platform.undo(); };
    topBar.onRedo = [&platform] { platform.redo(); };
    topBar.onSlot = [&platform] (int slot) { platform.selectSlot (juce::jlimit (0, 1, slot)); };
    topBar.onCopy = [this] { copySlot(); };
    panel.onDrawerToggled = [this] {
        updateLayout();
        applyUiScale (uiScale, false);
    };
    fillOverlayHooks();
    topBar.onMenu = [this] { showMainMenu(); };
    panel.onControlMenu = [this] (const juce::String& id) { showControlMenu (id); };

    viewport.setViewedComponent (&panel, false);
    viewport.setScrollBarsShown (true, false);
    view.addAndMakeVisible (topBar);
    view.addAndMakeVisible (viewport);
    addAndMakeVisible (view);

    platform.changes.addChangeListener (this);
    processor.getUndoManager().addChangeListener (this);
    platform.getMidiLearn().changes.addChangeListener (this);
    fillLinkHooks();
    ivra::settings::addLateNotKeptListener (this);

    setWantsKeyboardFocus (true);
    setResizable (true, true);

    updateLayout();
    applyUiScale (platform.getUiScale(), true);
    refreshTopBar();
    syncMidiLearn();
    link.opened();

    displayFrames = juce::VBlankAttachment (this, [this] { onFrame (juce::Time::getMillisecondCounterHiRes() / 1000.0); });
}

KrobEditor::~KrobEditor()
{
    ivra::settings::removeLateNotKeptListener (this);
    displayFrames = {};
    processor.clearListenModes();

    auto& platform = processor.getPlatform();
    platform.changes.removeChangeListener (this);
    processor.getUndoManager().removeChangeListener (this);
    platform.getMidiLearn().changes.removeChangeListener (this);

    closeOverlay();
    fileChooser.reset();

    menuTips.reset();

    if (tooltipWindow != nullptr)
    {
        tooltipWindow->setLookAndFeel (nullptr);
        tooltipWindow.reset();
    }
    for (auto& box : messageBoxes)
        if (auto* open = box.getComponent())
            delete open;
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &menuLook)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void KrobEditor::applyUiScale (float scale, bool clampToScreen)
{
    float s = normaliseUiScale (scale);
    if (clampToScreen && s > 1.0f)
    {
        const auto area = screenAreaForFit (this);
        s = fitUiScaleToScreen (s, area.getWidth(), area.getHeight());
    }

    uiScale = s;
    view.setTransform (juce::AffineTransform::scale (s));

    const juce::ScopedValueSetter<bool> ownChange (inSizeChange, true);
    const int height = isDrawerOpen() ? editorHeightOpen : editorHeightClosed;
    setSize (juce::roundToInt ((float) layoutWidth * s), juce::roundToInt ((float) height * s));
    view.repaint();
}

void KrobEditor::setUiScale (float scale)
{
    const float before = uiScale;
    applyUiScale (scale, false);
    processor.getPlatform().setUiScale (uiScale);
    if (std::abs (uiScale - before) > 0.0001f)
        processor.getPlatform().userChanged();
}

void KrobEditor::updateLayout()
{
    const bool open = isDrawerOpen();
    const int height = open ? editorHeightOpen : editorHeightClosed;
    const int panelHeight = open ? panelHeightOpen : panelHeightClosed;

    view.setBounds (0, 0, layoutWidth, height);
    topBar.setBounds (0, 0, layoutWidth, topBarHeight);
    viewport.setBounds (0, topBarHeight, layoutWidth, panelHeight);
    panel.setSize (layoutWidth, panelHeight);

    const juce::ScopedValueSetter<bool> ownChange (inSizeChange, true);
    setResizeLimits (juce::roundToInt (layoutWidth * minUiScale), juce::roundToInt ((float) height * minUiScale),
                     juce::roundToInt (layoutWidth * maxUiScale), juce::roundToInt ((float) height * maxUiScale));
    if (auto* sizeRules = getConstrainer())
        sizeRules->setFixedAspectRatio ((double) layoutWidth / (double) height);
}

void KrobEditor::refreshTopBar()
{
    auto& platform = processor.getPlatform();
    const int bank = platform.getCurrentBank();
    topBar.setPreset (platform.getCurrentPresetName(), bank == 1 ? "USER" : bank == 2 ? "FILE" : "FACTORY");

    auto& undo = processor.getUndoManager();
    topBar.setUndoRedoEnabled (undo.canUndo(), undo.canRedo());

    const int slot = platform.getCurrentSlot();
    topBar.setSlot (slot, slot == 1 ? juce::String (juce::CharPointer_UTF8 ("B \xe2\x86\x92 A"))
                                    : juce::String (juce::CharPointer_UTF8 ("A \xe2\x86\x92 B")));

    const auto& checker = ivra::online::UpdateChecker::instance();
    topBar.setBadge (ivra::online::updateBadgeText (checker.isUpdateAvailable(), checker.getInfo().latest));
}

void KrobEditor::copySlot()
{
    processor.getPlatform().copySlotToOther();
    topBar.showCopied();
}

void KrobEditor::syncMidiLearn()
{
    const auto& learn = processor.getPlatform().getMidiLearn();
    std::vector<KrobPanel::LearnMapping> mappings;
    for (const auto& [cc, id] : learn.getMappings())
        mappings.push_back ({ cc, id });
    panel.setMidiState (learn.learnTargetId(), std::move (mappings));
}

void KrobEditor::setTooltipsEnabled (bool enabled)
{
    if (enabled && tooltipWindow == nullptr)
    {
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, tooltipDelayMs);
        tooltipWindow->setLookAndFeel (&tooltipLook);
        tooltipWindow->setAlwaysOnTop (true);
        menuTips.emplace();
    }
    else if (! enabled && tooltipWindow != nullptr)
    {
        menuTips.reset();
        tooltipWindow->setLookAndFeel (nullptr);
        tooltipWindow.reset();
    }
}

void KrobEditor::showMessage (const juce::String& text)
{
    auto* box = new juce::AlertWindow ("KROB", text, juce::MessageBoxIconType::NoIcon, this);
    box->setLookAndFeel (&menuLook);
    box->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
    messageBoxes.removeIf ([] (const auto& b) { return b == nullptr; });
    messageBoxes.add (box);
    box->enterModalState (true, nullptr, true);
}

bool KrobEditor::getTooltipsOn() { return ivra::settings::getSettings()->getBoolValue ("tooltips", true); }

void KrobEditor::tellIfNotKept (ivra::readers::WriteProblem problem, const juce::String& what)
{
    if (problem != ivra::readers::WriteProblem::none)
        showMessage (ivra::settings::notKeptMessage (problem, what));
}

void KrobEditor::settingNotKept (const juce::String& key, ivra::readers::WriteProblem problem)
{
    static const std::pair<const char*, const char*> what[] = {
        { "tooltips", "The tooltip setting" },
        { "presetKeepOpen", "The keep-open setting" },
        { "quickStartAtStartup", "The quick-start setting" },
        { "checkForUpdates", "The update-check setting" },
        { solbrak::showHiddenPresetsKey, "The hidden-presets setting" },
        { solbrak::favouritesKey, "The change to your favourites" },
        { solbrak::hiddenPresetsKey, "The change to the hidden presets" },
    };
    juce::String words = "A change to your settings";
    for (const auto& [k, w] : what)
        if (key == k)
            words = w;
    tellIfNotKept (problem, words);
    // What shows the undone value follows it: the tooltips here, the lists in every browser.
    setTooltipsEnabled (getTooltipsOn());
    solbrak::announcePresetChange (solbrak::presetListsChanged);
}

void KrobEditor::setTooltipsOn (bool on)
{
    tellIfNotKept (ivra::settings::storeSetting ("tooltips", on), "The tooltip setting");
    setTooltipsEnabled (getTooltipsOn());
}

bool KrobEditor::getPresetKeepOpen() { return ivra::settings::getSettings()->getBoolValue ("presetKeepOpen", false); }

void KrobEditor::setPresetKeepOpen (bool on)
{
    tellIfNotKept (ivra::settings::storeSetting ("presetKeepOpen", on), "The keep-open setting");
}

void KrobEditor::paint (juce::Graphics& g)
{
    g.fillAll (menuLook.findColour (juce::ResizableWindow::backgroundColourId));
}

void KrobEditor::setScaleFactor (float newScale)
{
    juce::AudioProcessorEditor::setScaleFactor (newScale);
    prepareImages();
}

// Before the first frame at a pixel scale, the panel's images for it are decoded all at once, on
// several threads, instead of one by one as the panel first draws them. The panel picks its set
// by its own pixel scale: the view's, the host's and the display's together. Only once the window
// exists is that scale known; before, a guess could decode a set that is never drawn.
void KrobEditor::prepareImages()
{
    auto* peer = getPeer();
    if (peer == nullptr)
        return;
    const auto pixelScale = juce::Component::getApproximateScaleFactorForComponent (&panel) * (float) peer->getPlatformScaleFactor();
    const int set = pixelScale > 1.01f ? 1 : 0;
    if (imagesReady[set])
        return;
    prefetchUiImages (set == 1);
    imagesReady[set] = true;
}

bool KrobEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (! mods.isCommandDown())
        return false;

    auto& platform = processor.getPlatform();
    const auto code = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());
    const bool shift = mods.isShiftDown();
    if (code == 'Z')
    {
        shift ? platform.redo() : platform.undo();
        return true;
    }
    if (code == 'Y' && ! shift)
    {
        platform.redo();
        return true;
    }
    if (code == 'C' && shift)
    {
        copySlot();
        return true;
    }
    return false;
}

void KrobEditor::resized()
{
    const int w = getWidth();
    if (w <= 0)
        return;

    const float s = (float) w / (float) layoutWidth;
    view.setTransform (juce::AffineTransform::scale (s));
    if (! inSizeChange && std::abs (s - uiScale) > 0.0001f)
    {
        uiScale = s;
        processor.getPlatform().setUiScale (s);
    }
    prepareImages();
}

void KrobEditor::parentHierarchyChanged()
{
    prepareImages();
    if (! attached && getPeer() != nullptr)
    {
        attached = true;
        juce::MessageManager::callAsync ([weak = juce::WeakReference<KrobEditor> (this)] {
            if (auto* editor = weak.get(); editor != nullptr && editor->isShowing())
                editor->applyUiScale (editor->uiScale, true);
        });
        postStartUpQuickStart();
        // The library is read in the background while the window is up, so that the preset list
        // and the preset keys find it read.
        if (! solbrak::cachedUserPresets()->complete)
            solbrak::rereadUserPresets();
    }

    if (processor.wrapperType == juce::AudioProcessor::wrapperType_Undefined)
        applyHostPeerScale();
}

// Under the CLAP wrapper a host window whose peer has no scale factor of its own would get 1.0 and
// its bounds again, so the peer lays itself out at that factor instead of guessing from the
// display. JUCE 7 gives a peer no scale factor of its own (the display's applies to every window),
// so on this framework there is nothing to set.
void KrobEditor::applyHostPeerScale() {}

void KrobEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &processor.getPlatform().getMidiLearn().changes)
    {
        syncMidiLearn();
        return;
    }
    refreshTopBar();
    if (source == &processor.getPlatform().changes && browser != nullptr)
        browser->repaint();
}

void KrobEditor::onFrame (double nowSeconds)
{
    // The learn marking pulses while a control waits for its controller.
    if (learnRepaints.due (nowSeconds) && processor.getPlatform().getMidiLearn().learnTargetId().isNotEmpty())
        panel.repaint();
    if (topBarCatchUps.due (nowSeconds))
        refreshTopBar();
}

// The processor's editor lives here, above the processor's own layer.
juce::AudioProcessorEditor* KrobProcessor::createEditor() { return new KrobEditor (*this); }

bool KrobProcessor::hasEditor() const { return true; }
