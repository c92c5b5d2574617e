#pragma once

#include <juce_graphics/juce_graphics.h>

/** Colouring of the red/green waveform mask (see WaveformMask) in a style's two channel
    colours. */
namespace masktint
{
    /** Tints one row of mask pixels into target pixels (both native ARGB words).

        Premultiplied pixels: a mask pixel's red and green carry the coverage of channel 0
        and channel 1, its alpha their sum. Each colour component c of the result is
        min ((c0 x red + c1 x green + 127) / 255, alpha), c0 and c1 being that component of
        the two channel colours, and its alpha is min (red + green, 255). The mask's red and
        green add up to at most 256. */
    void tintRow (const juce::uint32* mask, juce::uint32* target, int numPixels, juce::Colour channel0, juce::Colour channel1) noexcept;
} // namespace masktint
