#include "presets/PresetChanges.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <memory>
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

namespace
{
// Goes with the one message that carries the pending changes. A message that is never delivered
// (it could not be posted, or the last instance took JUCE's queue with it while the message
// waited) hands the changes back as it goes, or every later notice in the process would wait for
// it. Nobody heard them: no listener outlives the message thread it was made on.
struct NoticeOnItsWay
{
    NoticeOnItsWay() = default;
    NoticeOnItsWay (const NoticeOnItsWay&) = delete;
    NoticeOnItsWay& operator= (const NoticeOnItsWay&) = delete;

    ~NoticeOnItsWay()
    {
        if (! delivered)
            pendingChanges.store (0);
    }

    bool delivered = false;
};
} // namespace

void announcePresetChange (int changes)
{
    if (changes == 0 || pendingChanges.fetch_or (changes) != 0)
        return; // already on its way

    auto notice = std::make_shared<NoticeOnItsWay>();
    juce::MessageManager::callAsync ([notice]
    {
        notice->delivered = true;
        PresetChangeDelivery::deliver();
    });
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
