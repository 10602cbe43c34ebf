#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

namespace krobfuzz
{
// A private folder under TMPDIR (the tests point it at memory where they can, since the readers'
// round trips write files and the writers sync them to disk), removed when the fuzzer exits.
inline std::string makeScratchFolder (const char* prefix)
{
    static std::string folder;
    const char* tmp = std::getenv ("TMPDIR");
    std::string templ = std::string (tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    if (! folder.empty() || ::mkdtemp (templ.data()) == nullptr)
        std::abort();
    folder = templ;
    std::atexit ([] { juce::File (folder).deleteRecursively(); });
    return folder;
}
} // namespace krobfuzz
