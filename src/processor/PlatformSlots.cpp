/*
 * Runs undo and redo and the A/B comparison of two stored settings. Undo and redo first close the
 * open step, then move the undo manager inside runWithMute, fading only when the step's name marks
 * a preset-level change. A slot switch stores the current values into the active slot under lock,
 * then applies the target slot's copy outside it, under a name beginning "A/B: ", which
 * isPresetTransaction treats as preset-level. All reads and writes of slots and identity.slot
 * happen while lock is held.
 */
#include "processor/Platform.h"

#include "presets/PresetLists.h"
#include "processor/PresetValues.h"

namespace solbrak
{
void Platform::undo() { stepHistory (false); }
void Platform::redo() { stepHistory (true); }

void Platform::stepHistory (bool forward)
{
    undoSteps.startNewTransaction(); // closes what is open, so it can be undone
    juce::String name;
    // The name is read before the step moves; with nothing to undo or redo it stays empty, and an
    // empty name asks for no fade.
    if (forward ? undoManager.canRedo() : undoManager.canUndo())
        name = forward ? undoManager.getRedoDescription() : undoManager.getUndoDescription();

    // Preset loads and slot switches fade like the change they reverse; knob steps do not.
    runWithMute (
        [this, forward]
        {
            const OneChange change (*this);
            // The tree sync and userChanged run only when a step was actually undone or redone.
            if (forward ? undoManager.redo() : undoManager.undo())
            {
                syncTreeFromParameters();
                userChanged();
            }
        },
        isPresetTransaction (name));
}

bool Platform::canUndo() const { return undoManager.canUndo(); }
bool Platform::canRedo() const { return undoManager.canRedo(); }

AbSlot Platform::captureSlot() const
{
    // juce::CriticalSection is re-entrant, so selectSlot and copySlotToOther can call this while
    // already holding lock.
    const juce::ScopedLock sl (lock);
    AbSlot s;
    s.valid = true;
    s.values = collectPresetValues (apvts);
    s.name = identity.name;
    s.bank = identity.bank;
    return s;
}

void Platform::selectSlot (int slot)
{
    // Any index is clamped into 0..1: -3 selects A and 7 selects B.
    const int b = juce::jlimit (0, 1, slot);
    bool mayMute = false;
    {
        const juce::ScopedLock sl (lock);
        // A fade is asked for only when the sound will really change: the same slot returns early,
        // and an empty slot takes a copy of the current sound.
        mayMute = slots[b].valid && b != identity.slot;
    }

    runWithMute (
        [this, b]
        {
            AbSlot t;
            {
                const juce::ScopedLock sl (lock);
                // The current slot is read again under the lock, since it may have changed after
                // mayMute was worked out.
                const int a = identity.slot;
                if (a == b)
                    return;
                slots[a] = captureSlot();
                if (! slots[b].valid)
                    slots[b] = slots[a]; // switching to an empty slot keeps the current sound
                t = slots[b];
            }
            // The copy in t lets applyTarget run without the lock while still seeing a consistent
            // slot.
            applyTarget ({ t.values, t.name, t.bank }, { t.name, t.bank, b }, juce::String ("A/B: ") + (b == 0 ? "A" : "B"));
        },
        mayMute);
}

void Platform::copySlotToOther()
{
    runWithMute (
        [this]
        {
            {
                const juce::ScopedLock sl (lock);
                const int a = identity.slot;
                slots[a] = captureSlot();
                // The other slot takes a copy of the current sound; the sound playing does not
                // change, so there is no fade.
                slots[1 - a] = slots[a];
            }
            userChanged();
        },
        false);
}

int Platform::getCurrentSlot() const
{
    const juce::ScopedLock sl (lock);
    return identity.slot;
}

juce::String Platform::copyLabel() const
{
    return getCurrentSlot() == 0 ? juce::String (juce::CharPointer_UTF8 ("A \xe2\x86\x92 B"))
                                 : juce::String (juce::CharPointer_UTF8 ("B \xe2\x86\x92 A"));
}

AbSlot Platform::getSlot (int index) const
{
    const juce::ScopedLock sl (lock);
    // The same clamping as selectSlot; the slot is returned by value, so callers hold a snapshot
    // that later writes do not touch.
    return slots[juce::jlimit (0, 1, index)];
}
} // namespace solbrak
