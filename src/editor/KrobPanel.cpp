/*
 * Builds the plug-in's main panel from a fixed table of parameters: one Control per knob, toggle
 * or button, and one per lamp of each choice group, each placed from the layout data, plus meter
 * lamps read from the layout's parts. Controls lying below the closed height show only while the
 * drawer is open. When the stereo split is on and the side is being edited, every control is
 * pointed at its side twin parameter. Repaints go through requestRepaint, which records the areas
 * for takeRepaintRequests, and a display-frame attachment calls onFrame. A small text editor can
 * be opened over a control to type a value.
 */
#include "editor/KrobPanel.h"

#include "editor/KrobPanelState.h"
#include "editor/UiLayout.h"
#include "look/Fonts.h"
#include "processor/KrobProcessor.h"

namespace solbrak::ui
{
namespace
{
using Kind = KrobPanel::Control::Kind;

struct ControlRow
{
    int index;        // host index in the parameter table
    const char* part; // a choice group's prefix: its lamps are part + 0, 1, ...
    Kind kind;
    int choices;      // lamps in a choice group; 1 otherwise
};

// Creation order: knobs, choice groups, buttons. The drawer button carries "bypass" only because
// every control has a parameter; it never writes it.
constexpr ControlRow controlRows[] = {
    { param::smash, "smash", Kind::knob, 1 },       { param::grit, "grit", Kind::knob, 1 },
    { param::tone, "tone", Kind::knob, 1 },         { param::floor, "floor", Kind::knob, 1 },
    { param::bloom, "bloom", Kind::knob, 1 },       { param::core, "core", Kind::knob, 1 },
    { param::mix, "mix", Kind::knob, 1 },           { param::output, "out", Kind::knob, 1 },
    { param::schpf, "schpf", Kind::knob, 1 },       { param::lowkeep, "lowkeep", Kind::knob, 1 },
    { param::bite, "bite", Kind::knob, 1 },         { param::dry, "dry", Kind::knob, 1 },
    { param::link, "link", Kind::knob, 1 },         { param::range, "range", Kind::choice, 3 },
    { param::div, "div", Kind::choice, 4 },         { param::divmode, "divmode", Kind::choice, 3 },
    { param::corepos, "corepos", Kind::choice, 2 }, { param::stmode, "stmode", Kind::choice, 3 },
    { param::os, "os", Kind::choice, 4 },           { param::render, "render", Kind::choice, 3 },
    { param::stereoEdit, "edit", Kind::choice, 3 }, { param::autogain, "autogain", Kind::toggle, 1 },
    { param::sync, "sync", Kind::toggle, 1 },       { param::zerolat, "zerolat", Kind::toggle, 1 },
    { param::sclisten, "listen", Kind::listen, 1 }, { param::delta, "delta", Kind::listen, 1 },
    { param::bypass, "power", Kind::invertedToggle, 1 }, { param::bypass, "adv", Kind::drawer, 1 },
};

// Set after all controls are made, replacing whatever tooltipFor gave the drawer button.
constexpr const char* drawerTooltip = "ADVANCED: tempo sync, delta, core position, stereo, oversampling";

} // namespace

// In panel coordinates; both a single click and a double click here call onLogoClick.
const juce::Rectangle<float> KrobPanel::logoHotSpot { 440.0f, 192.0f, 120.0f, 44.0f };

KrobPanel::KrobPanel (KrobProcessor& p, std::function<juce::String (const juce::String&)> tooltipFor)
    : processor (p), drawn (std::make_unique<Drawn>())
{
    setOpaque (true);
    auto& tree = processor.getParameterTree();
    // Raw values are cached so syncStereoTargets can read the stereo state without looking up the
    // parameters each time.
    bypassRaw = tree.getRawParameterValue (idOf (param::bypass));
    splitRaw = tree.getRawParameterValue (idOf (param::stereoSplit));
    stereoEditRaw = tree.getRawParameterValue (idOf (param::stereoEdit));
    stmodeRaw = tree.getRawParameterValue (idOf (param::stmode));

    for (auto& row : controlRows)
    {
        const juce::String id = idOf (row.index);
        auto* parameter = tree.getParameter (id);
        jassert (parameter != nullptr);
        // A missing parameter trips the assertion in debug builds and is skipped in release
        // builds.
        if (parameter == nullptr)
            continue;
        for (int i = 0; i < row.choices; ++i)
        {
            const bool choice = row.kind == Kind::choice;
            // Example: "range" with 3 choices makes controls range0, range1 and range2 with choice
            // indices 0 to 2, all bound to the same parameter; other kinds get the plain part name
            // and index -1.
            const juce::String part = choice ? juce::String (row.part) + juce::String (i) : juce::String (row.part);
            auto c = std::make_unique<Control> (*this, *parameter, id, row.kind, part, choice ? i : -1);
            if (tooltipFor)
                c->setTooltip (tooltipFor (id));
            // Knobs take their hit area from the knob bounds and every other kind from its layout
            // box.
            const auto hitArea = row.kind == Kind::knob ? layoutKnobBounds (part) : layoutBox (part);
            c->setBounds (hitArea.getSmallestIntegerContainer());
            addAndMakeVisible (*c);
            controls.push_back (std::move (c));
        }
    }
    for (auto& c : controls)
        if (c->kind == Kind::drawer)
            c->setTooltip (drawerTooltip);

    if (auto* parts = uiLayout()["parts"].getDynamicObject())
        for (auto& member : parts->getProperties())
        {
            const auto name = member.name.toString();
            // "peak" is a lamp with no parameter; every part whose name contains "_led" follows
            // smash when the text before its first "_" is "smash", and grit otherwise, with its
            // "u" value kept.
            if (name == "peak")
                lamps.push_back ({ name, {}, 0.0f, 0.0f });
            else if (name.contains ("_led"))
                lamps.push_back ({ name, idOf (name.upToFirstOccurrenceOf ("_", false, false) == "smash" ? param::smash : param::grit),
                                   (float) (double) member.value["u"], 0.0f });
        }

    for (auto& lamp : lamps)
        if (lamp.paramId.isNotEmpty())
        {
            // Resolved once, for both the base parameter and its side twin.
            lamp.shown = tree.getParameter (lamp.paramId);
            lamp.shownSide = tree.getParameter (sideTwinOf (lamp.paramId));
        }
    // One drawn value per lamp, starting at -1, so the two lists line up index for index.
    drawn->lamps.resize (lamps.size(), -1.0f);
    updateVisibility();
    syncStereoTargets();
    // Attached last, so onFrame never sees a half-built panel.
    displayFrames = juce::VBlankAttachment (this, [this] { onFrame(); });
}

KrobPanel::~KrobPanel()
{
    // Detached first, so onFrame cannot run while the panel is being torn down.
    displayFrames = {};
    valueEditor.reset();
}

// Matches each control's current parameter, which after retarget may be a side twin; for a choice
// group the first lamp is returned.
KrobPanel::Control* KrobPanel::findControl (const juce::String& paramId) const
{
    for (auto& c : controls)
        if (c->param->getParameterID() == paramId)
            return c.get();
    return nullptr;
}

void KrobPanel::setDrawerOpen (bool open)
{
    if (open == drawerOpen)
        return;
    drawerOpen = open;
    updateVisibility();
    if (onDrawerToggled)
        onDrawerToggled();
    requestRepaint (getLocalBounds());
}

void KrobPanel::updateVisibility()
{
    for (auto& c : controls)
    {
        // A control shows with the drawer closed only if its bottom is at or above closedHeight
        // (bottom < closedHeight + 1); visibility is changed only when it differs.
        const bool visible = drawerOpen || c->getBottom() < closedHeight + 1;
        if (c->isVisible() != visible)
            c->setVisible (visible);
    }
}

void KrobPanel::syncStereoTargets()
{
    // Side editing needs both the split on and edit equal to 2. Example: split 1.0 and edit 2
    // gives side; split 0 and edit 2 resets edit to 1 and gives base.
    const bool split = splitRaw->load() >= 0.5f;
    const int edit = juce::roundToInt (stereoEditRaw->load());
    bool side = false;
    if (split)
    {
        side = edit == 2;
    }
    else if (edit != 1)
    {
        // The split is off, so there is nothing to edit on one side: back to "Both", as an
        // automatic correction rather than a user gesture.
        if (auto* p = processor.getParameterTree().getParameter (idOf (param::stereoEdit)))
            p->setValueNotifyingHost (p->convertTo0to1 (p->getNormalisableRange().snapToLegalValue (1.0f)));
    }
    // After the first sync, controls are retargeted only when the side actually changes.
    if (side == editingSide && targetsSynced)
        return;
    editingSide = side;
    targetsSynced = true;
    retarget (side);
}

// A control whose twin cannot be found keeps the parameter it already had.
void KrobPanel::retarget (bool side)
{
    auto& tree = processor.getParameterTree();
    for (auto& c : controls)
        if (auto* p = tree.getParameter (side ? sideTwinOf (c->baseId) : c->baseId))
            c->param = p;
    requestRepaint (getLocalBounds());
}

void KrobPanel::setMidiState (const juce::String& armedId, std::vector<LearnMapping> mappings)
{
    learnArmedId = armedId;
    learnMappings = std::move (mappings);
    requestRepaint (getLocalBounds());
}

void KrobPanel::mouseUp (const juce::MouseEvent& e)
{
    // Popup clicks, drags and later clicks of a multi-click are ignored here; the second click of
    // a double click arrives in mouseDoubleClick.
    if (e.mods.isPopupMenu() || e.mouseWasDraggedSinceMouseDown() || e.getNumberOfClicks() > 1)
        return;
    if (logoHotSpot.contains (e.position) && onLogoClick)
        onLogoClick();
}

void KrobPanel::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (logoHotSpot.contains (e.position) && onLogoClick)
        onLogoClick();
}

void KrobPanel::showValueEditor (const juce::String& paramId)
{
    auto* c = findControl (paramId);
    auto* p = processor.getParameterTree().getParameter (paramId);
    if (c == nullptr || p == nullptr)
        return;

    // Any editor already open is replaced, so only one exists.
    valueEditor.reset();
    valueEditor = std::make_unique<juce::TextEditor>();
    auto* editor = valueEditor.get();
    editor->setFont (ivra::getFont (ivra::FontFace::condensedSemiBold, 14.0f, 0.04f));
    editor->setJustification (juce::Justification::centred);
    editor->setText (p->getCurrentValueAsText(), false);
    editor->selectAll();
    const auto b = c->getBounds();
    // An 80x22 box centred on the control.
    editor->setBounds (b.getX() + b.getWidth() / 2 - 40, b.getY() + b.getHeight() / 2 - 11, 80, 22);
    // Return commits the value; Escape and focus loss only dismiss the editor.
    editor->onReturnKey = [this, editor, p] { commitValueEditor (editor, p); };
    editor->onEscapeKey = [this, editor] { dismissValueEditor (editor); };
    editor->onFocusLost = [this, editor] { dismissValueEditor (editor); };
    addAndMakeVisible (*editor);
    editor->grabKeyboardFocus();
}

void KrobPanel::commitValueEditor (juce::TextEditor* editor, juce::RangedAudioParameter* p)
{
    const auto text = editor->getText();
    // Blank text changes nothing; any other text is parsed by the parameter, clamped to 0..1 and
    // written as one host gesture.
    if (text.trim().isNotEmpty())
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, p->getValueForText (text)));
        p->endChangeGesture();
        requestRepaint (getLocalBounds());
    }
    dismissValueEditor (editor);
}

void KrobPanel::dismissValueEditor (juce::TextEditor* editor)
{
    // Never delete the editor from inside its own callback. The deferred call only removes the
    // editor it was posted for: a newer one opened meanwhile stays.
    juce::Component::SafePointer<juce::TextEditor> target (editor);
    juce::WeakReference<KrobPanel> self (this);
    juce::MessageManager::callAsync ([self, target] {
        if (auto* panel = self.get())
            if (target != nullptr && panel->valueEditor.get() == target.getComponent())
                panel->valueEditor.reset();
    });
}

juce::RectangleList<int> KrobPanel::takeRepaintRequests()
{
    // Hands over every recorded area and empties the list, so each area is taken once.
    auto taken = repaintRequests;
    repaintRequests.clear();
    return taken;
}

void KrobPanel::requestRepaint (juce::Rectangle<int> area)
{
    // Clipped to the panel; an empty result is neither recorded nor repainted.
    area = area.getIntersection (getLocalBounds());
    if (area.isEmpty())
        return;
    repaintRequests.add (area);
    repaint (area);
}

float KrobPanel::valueOf (const juce::String& paramId) const
{
    // The normalised 0..1 value; an unknown id gives 0.
    if (auto* p = processor.getParameterTree().getParameter (paramId))
        return p->getValue();
    return 0.0f;
}
} // namespace solbrak::ui
