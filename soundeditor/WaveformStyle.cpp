/*
 * Builds the two fixed styles a waveform view draws with, one for audio outside the active chops
 * and one for audio inside them. Both use the same monospaced legend font at size 11 and differ
 * only in their colours.
 */
#include "soundeditor/WaveformStyle.h"

#include "ui/style/StudioColours.h"
#include "ui/style/StudioFonts.h"

WaveformStyle WaveformStyle::outsideActiveChops()
{
    // The values follow the struct's field order (both channels, centre line, legend box, legend
    // text, font), so reordering the fields would silently move these colours.
    return { StudioColours::waveformOutsideChannel0,
             StudioColours::waveformOutsideChannel1,
             StudioColours::outline.withAlpha (static_cast<juce::uint8> (0xa6)),
             StudioColours::editorBackground.withAlpha (static_cast<juce::uint8> (0xeb)),
             StudioColours::textDim,
             getMonospacedFont (11.0f) };
}

WaveformStyle WaveformStyle::insideActiveChops()
{
    // The frame uses a different outline colour at a lower alpha than the outside style, and the
    // legend box uses the marker background, so operator== tells the two styles apart.
    return { StudioColours::waveformInsideChannel0,
             StudioColours::waveformInsideChannel1,
             StudioColours::hoverOutline.withAlpha (static_cast<juce::uint8> (0x73)),
             StudioColours::markerBackground.withAlpha (static_cast<juce::uint8> (0xeb)),
             StudioColours::textSecondary,
             getMonospacedFont (11.0f) };
}
