#include "engine/LowKeep.h"

#include <algorithm>

namespace solbrak
{
void LowKeep::follow (double rate, float lowKeepHz) noexcept
{
    // A redesign at the off value would swap the band for next to nothing at once, and the
    // sections' states, which belong to the old design, would click.
    if (! (lowKeepHz > 0.0f) && designedCutoff >= 0.0f)
        return;
    const float cutoff = std::max (lowKeepHz, 20.0f);
    if (cutoff == designedCutoff)
        return;
    designedCutoff = cutoff;
    makeLinkwitzRiley4 (&sections[dryLo1], rate, cutoff);
    makeBiquadPass (sections[wetHi1], rate, cutoff, butterworthQ, true);
    makeBiquadPass (sections[wetHi2], rate, cutoff, butterworthQ, true);
}

void LowKeep::reset (bool on) noexcept
{
    for (auto& s : sections)
        s.resetState();
    fadeAmount = on ? 1.0f : 0.0f;
}

LowKeep::Lanes::Lanes (const LowKeep& k) noexcept
    : dryLo1 (k.sections[LowKeep::dryLo1]), dryLo2 (k.sections[LowKeep::dryLo2]), dryHi1 (k.sections[LowKeep::dryHi1]),
      dryHi2 (k.sections[LowKeep::dryHi2]), wetHi1 (k.sections[LowKeep::wetHi1]), wetHi2 (k.sections[LowKeep::wetHi2]),
      fade (k.fadeAmount)
{
}

void LowKeep::keep (const Lanes& l, bool stereo) noexcept
{
    const StereoBiquad* lanes[numSections] = { &l.dryLo1, &l.dryLo2, &l.dryHi1, &l.dryHi2, &l.wetHi1, &l.wetHi2 };
    for (int i = 0; i < numSections; ++i)
        stereo ? lanes[i]->storeBoth (sections[i]) : lanes[i]->storeLane0 (sections[i]);
    fadeAmount = l.fade.lane0();
}
} // namespace solbrak
