#pragma once

#include "about/AboutCard.h"
#include "look/Palette.h"

#include <functional>
#include <memory>
#include <vector>

namespace abouttest
{
// An About record whose update state, manual and check the test controls and counts.
struct CardScript
{
    ivra::AboutUpdate state;
    int stateReads = 0;
    int manualOpens = 0;
    std::vector<std::function<void (const juce::String&)>> replies; // one per started check

    ivra::AboutInfo info (bool withCheck = true, int build = 34)
    {
        ivra::AboutInfo i;
        i.productName = "KROB";
        i.version = "1.1.4";
        i.build = build;
        i.manualUrl = "https://example.invalid/krob/manual";
        i.websiteUrl = "https://example.invalid";
        i.accent = ivra::palette::blue;
        i.updateState = [this] { ++stateReads; return state; };
        i.openManual = [this] { ++manualOpens; };
        if (withCheck)
            i.checkNow = [this] (std::function<void (const juce::String&)> reply) { replies.push_back (std::move (reply)); };
        return i;
    }
};

// The card's keys, in the order the card adds them.
inline ivra::AboutCard::Key& key (ivra::AboutCard& card, int index)
{
    return *dynamic_cast<ivra::AboutCard::Key*> (card.getChildComponent (index));
}
inline ivra::AboutCard::Key& checkKey (ivra::AboutCard& card) { return key (card, 0); }
inline ivra::AboutCard::Key& manualKey (ivra::AboutCard& card) { return key (card, 1); }
inline ivra::AboutCard::Key& websiteKey (ivra::AboutCard& card) { return key (card, 2); }

inline juce::String updatesRow (const ivra::AboutCard& card) { return card.getRows().at (1).value; }
} // namespace abouttest
