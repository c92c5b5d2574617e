/*
 * Defines the dark theme's colour constants declared in StudioColours.h, as ARGB literals, copies
 * of palette entries, or blends of other constants. In one translation unit, namespace-scope
 * objects are initialised in the order they are defined, so any constant built from another must
 * come after it.
 */
#include "ui/style/StudioColours.h"

namespace StudioColours
{
    const juce::Colour menuBarBackground { 0xff1a1d22 };
    const juce::Colour widgetBackground { 0xff2b2e35 };
    const juce::Colour hoverOutline { 0xff46505e };
    const juce::Colour panelBackground { 0xff1d2127 };
    const juce::Colour textPrimary { 0xffe3e7ed };
    const juce::Colour editorBackground { 0xff25282e };
    // Entry n is reused as swatch n of instrumentColourSwatches, so both stay in step when one of
    // these literals changes.
    const std::array<juce::Colour, 6> palette { juce::Colour (0xffff8833), juce::Colour (0xff3388ff), juce::Colour (0xff88ff33), juce::Colour (0xff8833ff), juce::Colour (0xffff3388), juce::Colour (0xffffff33) };
    // The first six swatches copy palette, which is defined above and so already initialised.
    // Moving this line above palette would copy colours that are not yet set.
    const std::array<juce::Colour, 16> instrumentColourSwatches { palette[0], palette[1], palette[2], palette[3], palette[4], palette[5], juce::Colour (0xffff2a00), juce::Colour (0xffffb000), juce::Colour (0xffb6ff00), juce::Colour (0xff00ff85), juce::Colour (0xff00ffd5), juce::Colour (0xff00f0ff), juce::Colour (0xff00a3ff), juce::Colour (0xffbd00ff), juce::Colour (0xffff2bd6), juce::Colour (0xffffffff) };
    const juce::Colour textMuted { 0xff8e9399 };
    const juce::Colour meterRed { 0xffcc4a40 };
    const juce::Colour headerBackground { 0xff20252d };
    const juce::Colour markerTextDark { 0xff101216 };
    const juce::Colour highlightBackground { 0xff222730 };
    const juce::Colour meterGreen { 0xff41a05c };
    const juce::Colour outline { 0xff343b45 };
    const juce::Colour textSecondary { 0xffc9cdd4 };
    const juce::Colour waveformOutsideChannel0 { 0xffb9c1cc };
    const juce::Colour textDim { 0xffb6bbc1 };
    const juce::Colour warning { 0xffd9a83a };
    const juce::Colour kitButtonBackground { 0xff191b1f };
    const juce::Colour wellBackground { 0xff101216 };
    // Holds the same value as palette[1], but as a separate literal, so changing one does not
    // change the other.
    const juce::Colour accent { 0xff3388ff };
    const juce::Colour waveformOutsideChannel1 { 0xff78818d };
    // Shares its value with widgetBackground and wellOutline. They are kept apart so each role can
    // be retuned on its own.
    const juce::Colour windowBackground { 0xff2b2e35 };
    const juce::Colour selectionOutline { 0xfff4f4f4 };
    const juce::Colour wellOutline { 0xff2b2e35 };
    const juce::Colour error { 0xffe27d73 };
    const juce::Colour textCaption { 0xffaeb2b7 };
    const juce::Colour waveformInsideChannel0 { 0xfff4f4f4 };
    const juce::Colour waveformInsideChannel1 { 0xff949ca8 };
    const juce::Colour gripLine { 0xff4a4e57 };
    const juce::Colour markerFadeLine { 0xffb6bbc1 };
    const juce::Colour kitButtonOutline { 0xff24262c };

    // Derived after their bases, which are defined above in this translation unit.
    const juce::Colour markerBackground = editorBackground.interpolatedWith (textDim, 40.0f / 255.0f);
    // Red moves a tenth of the gap from 37 toward textPrimary's 0xe3 (227), which gives about 56.
    const juce::Colour markerHatch = editorBackground.interpolatedWith (textPrimary, 0.1f);
} // namespace StudioColours
