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
    const char* id;
    const char* part; // a choice group's prefix: its lamps are part + 0, 1, ...
    Kind kind;
    int choices;      // lamps in a choice group; 1 otherwise
};

// Creation order: knobs, choice groups, buttons. The drawer button carries "bypass" only because
// every control has a parameter; it never writes it.
constexpr ControlRow controlRows[] = {
    { "smash", "smash", Kind::knob, 1 },       { "grit", "grit", Kind::knob, 1 },
    { "tone", "tone", Kind::knob, 1 },         { "floor", "floor", Kind::knob, 1 },
    { "bloom", "bloom", Kind::knob, 1 },       { "core", "core", Kind::knob, 1 },
    { "mix", "mix", Kind::knob, 1 },           { "output", "out", Kind::knob, 1 },
    { "schpf", "schpf", Kind::knob, 1 },       { "lowkeep", "lowkeep", Kind::knob, 1 },
    { "bite", "bite", Kind::knob, 1 },         { "dry", "dry", Kind::knob, 1 },
    { "link", "link", Kind::knob, 1 },         { "range", "range", Kind::choice, 3 },
    { "div", "div", Kind::choice, 4 },         { "divmode", "divmode", Kind::choice, 3 },
    { "corepos", "corepos", Kind::choice, 2 }, { "stmode", "stmode", Kind::choice, 3 },
    { "os", "os", Kind::choice, 4 },           { "render", "render", Kind::choice, 3 },
    { "stereoEdit", "edit", Kind::choice, 3 }, { "autogain", "autogain", Kind::toggle, 1 },
    { "sync", "sync", Kind::toggle, 1 },       { "zerolat", "zerolat", Kind::toggle, 1 },
    { "sclisten", "listen", Kind::listen, 1 }, { "delta", "delta", Kind::listen, 1 },
    { "bypass", "power", Kind::invertedToggle, 1 }, { "bypass", "adv", Kind::drawer, 1 },
};

constexpr const char* drawerTooltip = "ADVANCED: tempo sync, delta, core position, stereo, oversampling";

} // namespace

const juce::Rectangle<float> KrobPanel::logoHotSpot { 440.0f, 192.0f, 120.0f, 44.0f };

KrobPanel::KrobPanel (KrobProcessor& p, std::function<juce::String (const juce::String&)> tooltipFor)
    : processor (p), drawn (std::make_unique<Drawn>())
{
    setOpaque (true);
    auto& tree = processor.getParameterTree();
    bypassRaw = tree.getRawParameterValue ("bypass");
    splitRaw = tree.getRawParameterValue ("stereoSplit");
    stereoEditRaw = tree.getRawParameterValue ("stereoEdit");
    stmodeRaw = tree.getRawParameterValue ("stmode");

    for (auto& row : controlRows)
    {
        auto* param = tree.getParameter (row.id);
        jassert (param != nullptr);
        if (param == nullptr)
            continue;
        for (int i = 0; i < row.choices; ++i)
        {
            const bool choice = row.kind == Kind::choice;
            const juce::String part = choice ? juce::String (row.part) + juce::String (i) : juce::String (row.part);
            auto c = std::make_unique<Control> (*this, *param, row.id, row.kind, part, choice ? i : -1);
            if (tooltipFor)
                c->setTooltip (tooltipFor (row.id));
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
            if (name == "peak")
                lamps.push_back ({ name, {}, 0.0f, 0.0f });
            else if (name.contains ("_led"))
                lamps.push_back ({ name, name.upToFirstOccurrenceOf ("_", false, false) == "smash" ? "smash" : "grit",
                                   (float) (double) member.value["u"], 0.0f });
        }

    drawn->lamps.resize (lamps.size(), -1.0f);
    updateVisibility();
    syncStereoTargets();
    startTimer (16);
}

KrobPanel::~KrobPanel()
{
    stopTimer();
    valueEditor.reset();
}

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
        const bool visible = drawerOpen || c->getBottom() < closedHeight + 1;
        if (c->isVisible() != visible)
            c->setVisible (visible);
    }
}

void KrobPanel::syncStereoTargets()
{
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
        if (auto* p = processor.getParameterTree().getParameter ("stereoEdit"))
            p->setValueNotifyingHost (p->convertTo0to1 (p->getNormalisableRange().snapToLegalValue (1.0f)));
    }
    if (side == editingSide && targetsSynced)
        return;
    editingSide = side;
    targetsSynced = true;
    retarget (side);
}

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

    valueEditor.reset();
    valueEditor = std::make_unique<juce::TextEditor>();
    auto* editor = valueEditor.get();
    editor->setFont (ivra::getFont (ivra::FontFace::condensedSemiBold, 14.0f, 0.04f));
    editor->setJustification (juce::Justification::centred);
    editor->setText (p->getCurrentValueAsText(), false);
    editor->selectAll();
    const auto b = c->getBounds();
    editor->setBounds (b.getX() + b.getWidth() / 2 - 40, b.getY() + b.getHeight() / 2 - 11, 80, 22);
    editor->onReturnKey = [this, editor, p] { commitValueEditor (editor, p); };
    editor->onEscapeKey = [this, editor] { dismissValueEditor (editor); };
    editor->onFocusLost = [this, editor] { dismissValueEditor (editor); };
    addAndMakeVisible (*editor);
    editor->grabKeyboardFocus();
}

void KrobPanel::commitValueEditor (juce::TextEditor* editor, juce::RangedAudioParameter* p)
{
    const auto text = editor->getText();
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
    auto taken = repaintRequests;
    repaintRequests.clear();
    return taken;
}

void KrobPanel::requestRepaint (juce::Rectangle<int> area)
{
    area = area.getIntersection (getLocalBounds());
    if (area.isEmpty())
        return;
    repaintRequests.add (area);
    repaint (area);
}

float KrobPanel::valueOf (const juce::String& paramId) const
{
    if (auto* p = processor.getParameterTree().getParameter (paramId))
        return p->getValue();
    return 0.0f;
}
} // namespace solbrak::ui
