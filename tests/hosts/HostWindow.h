#pragma once

#include <cstdint>

namespace krobtest
{
// The window a CLAP host gives a plug-in to embed its editor in: a plain top-level X window on a
// connection of its own, filled with a colour no editor uses, so a screenshot shows any part of it
// the editor leaves uncovered.
class HostWindow
{
public:
    static constexpr uint32_t background = 0xFF00FF; // magenta

    HostWindow (int x, int y, int width, int height);
    ~HostWindow();

    HostWindow (const HostWindow&) = delete;
    HostWindow& operator= (const HostWindow&) = delete;

    bool isValid() const noexcept { return window != 0; }
    unsigned long id() const noexcept { return window; }
    void resize (int width, int height);
    // Reads and drops the host connection's events, as a host's loop would.
    void drainEvents();

private:
    void* display = nullptr;
    unsigned long window = 0;
};
} // namespace krobtest
