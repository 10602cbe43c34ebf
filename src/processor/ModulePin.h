#pragma once

namespace solbrak
{
// Keeps the module that holds our code (Krob.clap, the VST3's shared object) mapped until the
// process ends, whatever the host unloads later. For a thread of ours that has to be left behind
// at the last instance, because ending it would wait for the host: once the host has unloaded
// us, that thread would go on running code that is no longer there. The pin cannot be undone: a
// thread cannot let go of the module whose code it runs and then return into it. True when the
// module is pinned; false where the system would not pin it. Any thread; nothing here throws.
bool keepModuleMapped() noexcept;
} // namespace solbrak
