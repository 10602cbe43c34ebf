#pragma once

#include <juce_core/juce_core.h>

#include <cstring>

namespace krobtest
{
// True when two parsed JSON values are the same: the same types (an int is not a 64-bit int, nor
// a double), the same numbers to the bit, texts, members in the same order and elements.
inline bool sameJsonValue (const juce::var& a, const juce::var& b)
{
    if (a.isVoid() || a.isBool() || a.isInt() || a.isInt64() || a.isString())
        return a.hasSameTypeAs (b) && a == b;

    if (a.isDouble())
    {
        const auto x = static_cast<double> (a), y = static_cast<double> (b);
        return b.isDouble() && std::memcmp (&x, &y, sizeof (x)) == 0;
    }

    if (const auto* array = a.getArray())
    {
        const auto* other = b.getArray();
        if (other == nullptr || other->size() != array->size())
            return false;
        for (int i = 0; i < array->size(); ++i)
            if (! sameJsonValue (array->getReference (i), other->getReference (i)))
                return false;
        return true;
    }

    auto* object = a.getDynamicObject();
    auto* other = b.getDynamicObject();
    if (object == nullptr || other == nullptr)
        return false;

    const auto& members = object->getProperties();
    const auto& otherMembers = other->getProperties();
    if (members.size() != otherMembers.size())
        return false;
    for (int i = 0; i < members.size(); ++i)
        if (members.getName (i) != otherMembers.getName (i)
            || ! sameJsonValue (members.getValueAt (i), otherMembers.getValueAt (i)))
            return false;
    return true;
}
} // namespace krobtest
