#pragma once

#include <algorithm>
#include <cmath>

namespace solbrak
{
// Automatic gain matching: the wet signal is scaled so that its mean square follows the dry
// signal's, averaged over 3 s, within plus or minus 24 dB. The first audible 50 ms lock the gain
// onto the ratio, the first 3 s follow it with a 150 ms time constant, later ones with 1.5 s; in
// silence the gain holds. One scalar recurrence serves both channels.
class AutoGain
{
public:
    static constexpr float minGain = 0.0630957344f; // -24 dB
    static constexpr float maxGain = 15.8489319f;   // +24 dB

    void prepare (double sampleRate) noexcept;
    void reset() noexcept; // unity gain, the averages and the warm-up start over
    float gain() const noexcept { return state.gain; }

    struct Coefficients
    {
        float average = 0.0f, settled = 0.0f, powerFloor = 1.0e-6f, warming = 0.0f, locking = 0.0f;
        int warmUpLength = 0;
        int holdLength = 1;
    };

    struct State
    {
        float gain = 1.0f;
        float target = 1.0f;
        float dryPow = 0.0f, wetPow = 0.0f;
        int count = 0; // samples since the averaging (re)started, up to the warm-up length
        unsigned int tick = 0;
        bool locked = false;
    };

    // The block's working copy. `active` is the switch (off, the gain drifts back to unity and
    // never holds); `numChannels` and `midSide` scale the powers so that mono, stereo and
    // mid/side compare the same loudness.
    class Running
    {
    public:
        // The gain for one output sample, from the delayed dry and the wet samples of both
        // channels (the second ones 0 in mono).
        float next (float dry0, float dry1, float wet0, float wet1) noexcept;

    private:
        friend class AutoGain;
        Coefficients c;
        State s;
        float invChannels = 1.0f, wetScale = 1.0f;
        bool active = false;
    };

    Running start (bool active, int numChannels, bool midSide) const noexcept;
    void keep (const Running& r) noexcept { state = r.s; }

private:
    Coefficients coefficients;
    State state;
};

namespace autogain
{
// The level detectors average over seconds, so one absurd sample would steer the gain for that
// long. What one sample can put into them is held to the power of +20 dBFS, far above any real
// signal's samples, which therefore pass unchanged.
constexpr float powerCeiling = 100.0f;
constexpr float minWetPower = 1.0e-12f;
} // namespace autogain

inline float AutoGain::Running::next (float d0, float d1, float w0, float w1) noexcept
{
    float k = c.average;
    if (s.count < c.warmUpLength)
    {
        ++s.count;
        k = std::max (1.0f / (float) s.count, c.average);
    }
    auto power = [] (float x) { return std::min (x * x, autogain::powerCeiling); };
    s.dryPow += ((power (d0) + power (d1)) * invChannels - s.dryPow) * k;
    s.wetPow += ((power (w0) + power (w1)) * wetScale * invChannels - s.wetPow) * k;

    // Switched off, the gain unlocks and never holds; on, silence before the first lock restarts
    // the warm-up. Written as selections, not branches on the switch.
    const bool audible = s.dryPow >= c.powerFloor;
    const bool silent = s.dryPow < c.powerFloor;
    s.locked = s.locked & active;
    s.count = (active & ! s.locked & silent) ? 0 : s.count;
    const bool hold = active & (s.count <= c.holdLength) & audible;

    ++s.tick;
    float coeff = s.count >= c.warmUpLength ? c.settled : c.warming;
    if ((s.tick & 15u) == 0 || hold)
    {
        const float matched = std::clamp (std::sqrt (s.dryPow / std::max (s.wetPow, autogain::minWetPower)), minGain, maxGain);
        s.target = ! active ? 1.0f : audible ? matched : s.gain;

        if (hold)
        {
            if (! s.locked)
            {
                s.gain = s.target;
                s.locked = true;
            }
            coeff = c.locking;
        }
    }
    s.gain += (s.target - s.gain) * coeff;
    return s.gain;
}
} // namespace solbrak
