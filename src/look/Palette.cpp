#include "look/Palette.h"

#include <cmath>

namespace ivra
{
juce::Colour buildPaletteTint (juce::Colour base)
{
    // Fixed by the colours the product shipped with: 0.68 of the way toward the target's hue
    // and saturation at the base's own lightness.
    constexpr float tintAmount = 0.68f;
    const auto& target = palette::tintTarget;
    const auto cast = juce::Colour::fromHSL (target.getHue(), target.getSaturationHSL(), base.getLightness(), base.getFloatAlpha());
    return base.interpolatedWith (cast, tintAmount);
}

namespace palette
{
// The bases are inline constants defined earlier in this file (through the header), so they are
// initialised before these.
const juce::Colour navyTinted = buildPaletteTint (navy);
const juce::Colour navyRaisedTinted = buildPaletteTint (navyRaised);
const juce::Colour navyDeepTinted = buildPaletteTint (navyDeep);
const juce::Colour slateTinted = buildPaletteTint (slate);
const juce::Colour paperTinted = buildPaletteTint (paper);
const juce::Colour mistTinted = buildPaletteTint (mist);
const juce::Colour steelTinted = buildPaletteTint (steel);
const juce::Colour hazeTinted = buildPaletteTint (haze);
const juce::Colour silverTinted = buildPaletteTint (silver);
const juce::Colour cloudTinted = buildPaletteTint (cloud);
const juce::Colour duskTinted = buildPaletteTint (dusk);
} // namespace palette

juce::Colour& accent()
{
    static juce::Colour shared { palette::amber };
    return shared;
}

juce::Colour getAccent() { return accent(); }

void setAccent (juce::Colour colour) { accent() = colour; }

namespace
{
float sharedGlassOpacity = 0.55f;
}

float glassOpacity() { return sharedGlassOpacity; }

void setGlassOpacity (float opacity) { sharedGlassOpacity = juce::jlimit (0.0f, 1.0f, opacity); }

juce::Colour textOnAccent()
{
    const auto colour = accent();
    const auto r = colour.getFloatRed();
    const auto g = colour.getFloatGreen();
    const auto b = colour.getFloatBlue();
    const auto brightness = std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
    return brightness > 0.55f ? palette::navyDeepTinted : juce::Colours::white;
}

// JUCE maps out-of-range alphas the same way but asserts on them in debug builds.
juce::Colour frostAlpha (float alpha) { return palette::frost.withAlpha (juce::jlimit (0.0f, 1.0f, alpha)); }

juce::Colour shadeAlpha (float alpha) { return juce::Colours::black.withAlpha (juce::jlimit (0.0f, 1.0f, alpha)); }
} // namespace ivra
