#pragma once

#include "engine/ChannelPair.h"

namespace solbrak
{
// An 8 Hz first-order high-pass after the clipper: whatever offset the bias leaves on a signal
// that does not swing symmetrically goes here.
class DcBlocker
{
public:
    void prepare (double oversampledRate) noexcept;
    void reset() noexcept;
    void copyChannel (int channel, const DcBlocker& from) noexcept;

    class Lanes
    {
    public:
        ChannelPair process (ChannelPair z) noexcept
        {
            const ChannelPair out = pole * previousOut + (z - previousIn);
            previousIn = z;
            previousOut = out;
            return out;
        }

    private:
        friend class DcBlocker;
        ChannelPair pole, previousIn, previousOut;
    };

    Lanes lanes() const noexcept
    {
        Lanes l;
        l.pole = ChannelPair (pole);
        l.previousIn = ChannelPair (previousIn[0], previousIn[1]);
        l.previousOut = ChannelPair (previousOut[0], previousOut[1]);
        return l;
    }

    void keep (const Lanes& l) noexcept
    {
        l.previousIn.store (&previousIn[0], &previousIn[1]);
        l.previousOut.store (&previousOut[0], &previousOut[1]);
    }

private:
    float pole = 0.0f;
    float previousIn[2] = { 0.0f, 0.0f };
    float previousOut[2] = { 0.0f, 0.0f };
};
} // namespace solbrak
