/*
 * Parses the layout JSON resource once and answers lookups of named parts, their boxes and the
 * squares knobs answer the mouse in. Each accessor checks the shape of what it reads, so a missing
 * or malformed entry gives a void var, an empty rectangle or the origin.
 */
#include "editor/UiLayout.h"

#include "resources/UiResources.h"

namespace solbrak::ui
{
namespace
{
// True only for an array of exactly count numbers. Ints, 64-bit ints and doubles all count;
// strings and nested arrays do not.
bool isNumbers (const juce::var& v, int count)
{
    auto* array = v.getArray();
    if (array == nullptr || array->size() != count)
        return false;
    for (auto& e : *array)
        if (! (e.isInt() || e.isInt64() || e.isDouble()))
            return false;
    return true;
}

juce::var parseLayout()
{
    int size = 0;
    const char* data = uiResources::getResourceForFileName ("ui_layout.json", size);
    if (data == nullptr)
        return {};
    return juce::JSON::parse (juce::String::fromUTF8 (data, size));
}
} // namespace

const juce::var& uiLayout()
{
    // Function-local static: the resource is parsed on the first call, and C++ makes that
    // initialisation thread-safe.
    static const juce::var layout = parseLayout();
    return layout;
}

const juce::var& layoutPart (const juce::String& name)
{
    static const juce::var none;
    // When the parts object or the name is missing, this returns a reference to a static void var,
    // so callers can still index the result.
    if (auto* parts = uiLayout()["parts"].getDynamicObject())
        if (auto* part = parts->getProperties().getVarPointer (name))
            return *part;
    return none;
}

juce::Rectangle<float> layoutRect (const juce::var& corners)
{
    if (! isNumbers (corners, 4))
        return {};
    const auto x1 = (float) (double) corners[0], y1 = (float) (double) corners[1];
    // Turns corners into x, y, width and height. Example: [10, 20, 50, 80] gives width 40 and
    // height 60.
    return { x1, y1, (float) (double) corners[2] - x1, (float) (double) corners[3] - y1 };
}

juce::Point<float> layoutPoint (const juce::var& xy)
{
    if (! isNumbers (xy, 2))
        return {};
    return { (float) (double) xy[0], (float) (double) xy[1] };
}

juce::Rectangle<float> layoutBox (const juce::String& partName) { return layoutRect (layoutPart (partName)["box"]); }

juce::Rectangle<float> layoutKnobBounds (const juce::String& partName)
{
    const auto& part = layoutPart (partName);
    const auto centre = layoutPoint (part["centre"]);
    // Example: radius 40 gives a half side of 46, so the square is 92 wide. A missing radius reads
    // as 0, which gives an empty square at the centre.
    const float m = 1.15f * (float) (double) part["radius"];
    return { centre.x - m, centre.y - m, 2.0f * m, 2.0f * m };
}
} // namespace solbrak::ui
