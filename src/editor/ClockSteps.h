#pragma once

namespace solbrak::ui
{
// Steps of a fixed period of the clock, taken at the display's frames whatever their rate. Each
// step falls due a period after the one before, so the steps keep their pace on average; a frame
// that comes after a pause takes one step, never a burst of the ones it missed.
class ClockSteps
{
public:
    explicit constexpr ClockSteps (double periodSeconds) noexcept : period (periodSeconds) {}

    // Whether a step falls due at this time (seconds); the first call always takes one.
    bool due (double nowSeconds) noexcept
    {
        if (nowSeconds < next)
            return false;
        next = next + period > nowSeconds ? next + period : nowSeconds + period;
        return true;
    }

private:
    double period;
    double next = 0.0;
};
} // namespace solbrak::ui
