#pragma once

#include "engine/Biquad.h"

namespace solbrak
{
// The low band kept clean: a Linkwitz-Riley crossover splits the dry signal, the wet signal loses
// the same low band through the crossover's high-pass, and the dry low band takes its place. It
// fades in and out with the switch rather than jumping.
class LowKeep
{
public:
    static constexpr int numSections = 6;

    // Follows the control: switched on, a new cutoff (at least 20 Hz) redesigns the crossover and
    // the same one leaves it alone. Switched off, the band fades out through the crossover it had;
    // only after forget() does an off control design one, at 20 Hz.
    void follow (double sampleRate, float lowKeepHz) noexcept;
    void forget() noexcept { designedCutoff = -1.0f; }
    void reset (bool on) noexcept; // silent sections, the fade at its end for the switch
    float fade() const noexcept { return fadeAmount; }

    // Sections in their roles: dry low band (two low-pass sections), dry high band, wet high band
    // (two high-pass sections each).
    const Biquad& section (int index) const noexcept { return sections[index]; }

    class Lanes
    {
    public:
        void glide (ChannelPair target, ChannelPair smoothing) noexcept { fade = fade + (target - fade) * smoothing; }
        ChannelPair fadeNow() const noexcept { return fade; }

        // y with its low band swapped for the dry one, by the fade: x is the dry and w the wet
        // sample, mixed in y by the dry share and the mix.
        ChannelPair apply (ChannelPair x, ChannelPair w, ChannelPair y, ChannelPair dryShare, ChannelPair mix) noexcept
        {
            const ChannelPair dryLow = dryLo2.process (dryLo1.process (x));
            const ChannelPair dryHigh = dryHi2.process (dryHi1.process (x));
            const ChannelPair wetHigh = wetHi2.process (wetHi1.process (w));
            const ChannelPair y2 = dryShare * (dryHigh + dryLow) + mix * (wetHigh + dryLow);
            return y + (y2 - y) * fade;
        }

    private:
        friend class LowKeep;
        explicit Lanes (const LowKeep& k) noexcept;
        StereoBiquad dryLo1, dryLo2, dryHi1, dryHi2, wetHi1, wetHi2;
        ChannelPair fade;
    };

    Lanes lanes() const noexcept { return Lanes (*this); }
    // Keeps the sections' states (the second channel's only when it ran) and the fade.
    void keep (const Lanes& l, bool stereo) noexcept;

private:
    enum { dryLo1, dryLo2, dryHi1, dryHi2, wetHi1, wetHi2 };
    Biquad sections[numSections];
    float fadeAmount = 0.0f;
    float designedCutoff = -1.0f;
};
} // namespace solbrak
