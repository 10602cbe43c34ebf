#include "processor/ModulePin.h"

#include <atomic>

#include <dlfcn.h>

namespace solbrak
{
bool keepModuleMapped() noexcept
{
    // Once pinned, this variable lives as long as the process.
    static std::atomic<bool> pinned { false };
    if (pinned.load())
        return true;

    Dl_info info {};
    if (::dladdr (reinterpret_cast<void*> (&keepModuleMapped), &info) == 0 || info.dli_fname == nullptr)
        return false;
    // The module is already loaded, so this only takes one more reference and marks it never to be
    // unloaded; the reference is never given back.
    if (::dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) == nullptr)
        return false;
    pinned = true;
    return true;
}
} // namespace solbrak
