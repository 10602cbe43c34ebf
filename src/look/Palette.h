#pragma once

#include <juce_graphics/juce_graphics.h>

// The named colours of every own component. The bases are constants; eleven of them have a
// tinted variant with a blue cast, computed once at start-up by buildPaletteTint. The look-and-
// feel colour scheme and the main panel use the bases; menus, top bar, keys, overlay, browser,
// plate, About card and quick-start panel use the tinted variants.
namespace ivra
{
namespace palette
{
inline const juce::Colour navy { 0xFF172036 };
inline const juce::Colour navyRaised { 0xFF222D48 };
inline const juce::Colour navyDeep { 0xFF0E1424 };
inline const juce::Colour slate { 0xFF323E5C };
inline const juce::Colour paper { 0xFFF4F1EA };
inline const juce::Colour mist { 0xFFB3B9C6 };
inline const juce::Colour steel { 0xFF68728A };
inline const juce::Colour haze { 0xFF8C95A8 };
inline const juce::Colour silver { 0xFFD5D8DF };
inline const juce::Colour cloud { 0xFFEBECEF };
inline const juce::Colour dusk { 0xFF4A5672 };
inline const juce::Colour amber { 0xFFE4A43C };
inline const juce::Colour amberPale { 0xFFF5DEAE };
inline const juce::Colour frost { 0xFFE3EEF9 };
inline const juce::Colour tooltipPaper { 0xFFF3EAD3 };
inline const juce::Colour tooltipInk { 0xFF1D1A10 };
inline const juce::Colour blue { 0xFF2F6FAE };
inline const juce::Colour tintTarget { 0xFF1F86D6 };
inline const juce::Colour quickStartLight { 0xFFF2F6FB };
inline const juce::Colour quickStartCream { 0xFFF2E8D5 };
inline const juce::Colour chipNavy { 0xFF0A1C3A };
inline const juce::Colour chipGold { 0xFFD4A11E };
inline const juce::Colour chipNight { 0xFF10223F };
inline const juce::Colour chipBlue { 0xFF12396E };
inline const juce::Colour chipSky { 0xFF5E9FD3 };
inline const juce::Colour chipIce { 0xFFEAF2FB };
inline const juce::Colour coral { 0xFFE8806E };

// Defined beside buildPaletteTint, after the bases they are made from; read them only once
// start-up is over (from code that runs, never from another file's constant initialisers).
extern const juce::Colour navyTinted;
extern const juce::Colour navyRaisedTinted;
extern const juce::Colour navyDeepTinted;
extern const juce::Colour slateTinted;
extern const juce::Colour paperTinted;
extern const juce::Colour mistTinted;
extern const juce::Colour steelTinted;
extern const juce::Colour hazeTinted;
extern const juce::Colour silverTinted;
extern const juce::Colour cloudTinted;
extern const juce::Colour duskTinted;
} // namespace palette

// Pulls a base toward the hue and saturation of palette::tintTarget, keeping its lightness.
juce::Colour buildPaletteTint (juce::Colour base);

// The process-wide accent: amber until an editor installs blue.
juce::Colour& accent();
juce::Colour getAccent();
void setAccent (juce::Colour colour);

// Alpha of the overlay's glass tint, 0..1.
float glassOpacity();
void setGlassOpacity (float opacity);

// Dark ink on a light accent, white on a dark one.
juce::Colour textOnAccent();

juce::Colour frostAlpha (float alpha);
juce::Colour shadeAlpha (float alpha);
} // namespace ivra
