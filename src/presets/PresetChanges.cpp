#include "presets/PresetChanges.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace solbrak
{
namespace
{
// The changes not yet delivered. Plain and trivially destructible: the preset cache's thread may
// still announce while the module's statics are being torn down.
std::atomic<int> pendingChanges { 0 };

// Message thread only.
std::vector<PresetChangeListener*>& listeners()
{
    static std::vector<PresetChangeListener*> list;
    return list;
}
} // namespace

struct PresetChangeDelivery
{
    static void deliver()
    {
        const auto changes = pendingChanges.exchange (0);
        if (changes == 0)
            return;

        // A listener may add or remove listeners, its own editor among them, while it hears.
        const auto heard = listeners();
        for (auto* listener : heard)
        {
            auto& now = listeners();
            if (std::find (now.begin(), now.end(), listener) != now.end() && listener->onChange)
                listener->onChange (changes);
        }
    }
};

void announcePresetChange (int changes)
{
    if (changes == 0 || pendingChanges.fetch_or (changes) != 0)
        return; // already on its way

    // Without a message thread (JUCE shut down, or not yet started) nobody is listening.
    if (! juce::MessageManager::callAsync ([] { PresetChangeDelivery::deliver(); }))
        pendingChanges.store (0);
}

PresetChangeListener::PresetChangeListener (std::function<void (int)> onChangeToCall)
    : onChange (std::move (onChangeToCall))
{
    listeners().push_back (this);
}

PresetChangeListener::~PresetChangeListener()
{
    auto& list = listeners();
    list.erase (std::remove (list.begin(), list.end(), this), list.end());
}
} // namespace solbrak
