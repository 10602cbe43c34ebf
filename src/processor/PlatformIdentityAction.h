#pragma once

#include "processor/Platform.h"

namespace solbrak
{
// Carries an identity change inside a preset-level undo step, so undo brings the name back too.
class Platform::IdentityAction : public juce::UndoableAction
{
public:
    IdentityAction (Platform& p, PresetIdentity b, PresetIdentity a) : platform (&p), before (std::move (b)), after (std::move (a)) {}

    bool perform() override
    {
        platform->applyIdentity (after, true);
        return true;
    }

    bool undo() override
    {
        platform->applyIdentity (before, true);
        return true;
    }

    int getSizeInUnits() override { return 1; }

private:
    Platform* platform;
    PresetIdentity before, after;
};
} // namespace solbrak
