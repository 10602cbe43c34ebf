#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace solbrak
{
// Parameter changes the plug-in makes itself, waiting to be told to the host as CLAP output events.
// Any thread may post (lock-free, no allocation); one consumer at a time drains, from process()
// or params.flush(). Per parameter only the latest value is kept; gestures keep their order, so a
// gesture that ended and began again between two drains reaches the host as end, begin.
class ClapParameterOutbox
{
public:
    enum class Kind { gestureBegin, value, gestureEnd };

    explicit ClapParameterOutbox (int numParameters)
        : slots (std::make_unique<Slot[]> ((size_t) numParameters)), count (numParameters)
    {
    }

    void gestureBegin (int index) noexcept
    {
        if (auto* s = slot (index))
        {
            s->open.store (true, std::memory_order_release);
            post (*s, beginBit);
        }
    }

    void gestureEnd (int index) noexcept
    {
        if (auto* s = slot (index))
        {
            s->open.store (false, std::memory_order_release);
            post (*s, endBit);
        }
    }

    void valueChanged (int index, double value) noexcept
    {
        if (auto* s = slot (index))
        {
            s->value.store (value, std::memory_order_relaxed);
            post (*s, valueBit);
        }
    }

    // Calls emit (Kind, parameter index, value) for every pending event, parameter by parameter.
    template <typename Emit>
    void drain (Emit&& emit)
    {
        if (! anyPending.exchange (false, std::memory_order_acq_rel))
            return;

        for (int i = 0; i < count; ++i)
        {
            auto& s = slots[(size_t) i];
            const uint32_t bits = s.pending.exchange (0, std::memory_order_acq_rel);
            const bool open = s.open.load (std::memory_order_acquire);

            if ((bits & beginBit) != 0)
            {
                if (s.hostOpen)
                    emit (Kind::gestureEnd, i, 0.0);
                emit (Kind::gestureBegin, i, 0.0);
                s.hostOpen = true;
            }
            if ((bits & valueBit) != 0)
                emit (Kind::value, i, s.value.load (std::memory_order_relaxed));
            if (s.hostOpen && ! open)
            {
                emit (Kind::gestureEnd, i, 0.0);
                s.hostOpen = false;
            }
        }
    }

private:
    static constexpr uint32_t beginBit = 1, valueBit = 2, endBit = 4;

    struct Slot
    {
        std::atomic<uint32_t> pending { 0 };
        std::atomic<bool> open { false };
        std::atomic<double> value { 0.0 };
        bool hostOpen = false; // consumer only: what the host was last told
    };

    Slot* slot (int index) noexcept { return index >= 0 && index < count ? &slots[(size_t) index] : nullptr; }

    void post (Slot& s, uint32_t bit) noexcept
    {
        s.pending.fetch_or (bit, std::memory_order_acq_rel);
        anyPending.store (true, std::memory_order_release);
    }

    std::unique_ptr<Slot[]> slots;
    int count = 0;
    std::atomic<bool> anyPending { false };
};
} // namespace solbrak
