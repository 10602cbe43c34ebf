#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

namespace juce
{
// Readable failure messages for the tables.
inline void PrintTo (const StringArray& a, std::ostream* os)
{
    *os << "{ \"" << a.joinIntoString ("\", \"") << "\" }";
}

inline void PrintTo (const String& s, std::ostream* os)
{
    *os << "\"" << s << "\"";
}
} // namespace juce
