#include "processor/UndoSteps.h"

#include "processor/MessageThread.h"

namespace solbrak
{
namespace
{
// More actions than this in one open step, with no gesture open, and the step is closed.
constexpr int maxActionsOutsideGestures = 255;
} // namespace

bool isPresetTransaction (const juce::String& name)
{
    return name.startsWith ("Preset: ") || name.startsWith ("A/B: ");
}

UndoSteps::UndoSteps (juce::AudioProcessorValueTreeState& tree, juce::UndoManager& um) : apvts (tree), undoManager (um) {}

void UndoSteps::gestureBegan()
{
    ++gestureDepth;
    if (! applying.load())
        startNewTransaction();
}

void UndoSteps::gestureEnded()
{
    int depth = gestureDepth.load();
    while (depth > 0 && ! gestureDepth.compare_exchange_weak (depth, depth - 1)) {}
    if (! applying.load())
        startNewTransaction();
}

void UndoSteps::startNewTransaction()
{
    if (! onMessageThread())
        return;
    // copyState writes every parameter's pending value into the tree under the tree's own lock.
    apvts.copyState();
    undoManager.beginNewTransaction();
}

void UndoSteps::restart()
{
    apvts.copyState();
    undoManager.clearUndoHistory();
}

void UndoSteps::limitOpenStep()
{
    if (gestureDepth.load() == 0 && undoManager.getNumActionsInCurrentTransaction() > maxActionsOutsideGestures)
        undoManager.beginNewTransaction();
}
} // namespace solbrak
