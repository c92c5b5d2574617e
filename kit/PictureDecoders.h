#pragma once

// Decoders of the three picture formats the studio reads, for files from anywhere: a damaged
// or crafted file gives a null image, never a crash. The framework's own decoders, as the
// studio is built (JUCE 7 over the system's libpng and libjpeg), do not hold up: its PNG
// decoder returns from libpng's error handler instead of leaving it, its JPEG decoder lets
// libjpeg carry on after an error, and its GIF decoder trusts the code sizes and codes a
// file gives; each crashes on some damaged files. These give the framework's pixels (the
// same pixel formats, premultiplied alpha) for every picture it decodes.

#include <cstddef>
#include <juce_graphics/juce_graphics.h>

namespace picturefiles
{
    /** The first image of a PNG: ARGB when it has an alpha channel or a transparent colour,
        else RGB; 16-bit samples cut to 8, palettes and grey levels expanded to RGB. */
    juce::Image decodePng (const void* data, std::size_t size);

    /** A JPEG as RGB (grey and YCbCr pictures converted; CMYK is refused). */
    juce::Image decodeJpeg (const void* data, std::size_t size);

    /** The first image of a GIF, at the size its image descriptor gives: ARGB when a
        graphic control extension before it names a transparent colour, else RGB. Pixels
        that its data does not reach stay empty. */
    juce::Image decodeGif (const void* data, std::size_t size);
} // namespace picturefiles
