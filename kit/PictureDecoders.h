#pragma once

// Decoders of the three picture formats the studio reads, for files from anywhere: a damaged
// or crafted file gives a null image, never a crash, and no more work or memory than a
// picture the studio takes needs. The framework's own decoders, as the studio is built
// (JUCE 7 over the system's libpng and libjpeg), do not hold up: its PNG decoder returns
// from libpng's error handler instead of leaving it, its JPEG decoder lets libjpeg carry on
// after an error, and its GIF decoder trusts the code sizes and codes a file gives; each
// crashes on some damaged files. These drive libpng, libjpeg and giflib themselves and give
// the framework's pixels (the same pixel formats, premultiplied alpha) for every picture it
// decodes.

#include <cstddef>
#include <juce_graphics/juce_graphics.h>

namespace picturefiles
{
    /** The first image of a PNG: ARGB when it has an alpha channel or a transparent colour,
        else RGB; 16-bit samples cut to 8, palettes and grey levels expanded to RGB. */
    juce::Image decodePng (const void* data, std::size_t size);

    /** The most scans of a JPEG decoded. A progressive JPEG of a camera or an image editor
        has up to a few dozen; each scan is a pass over the picture. */
    inline constexpr int mostJpegScans = 500;

    /** The most memory, in bytes, the JPEG decoder takes for itself: a progressive picture
        keeps all its coefficients, two bytes a pixel for each of its three components,
        so the largest picture the studio takes (mostPixels) needs 384 MiB of them. */
    inline constexpr long jpegWorkingMemory = 512L * 1024 * 1024;

    /** Why decodeJpeg gave no picture. */
    enum class JpegRefusal
    {
        none,
        /** Not a JPEG the decoder reads whole: damaged, cut short, or CMYK. */
        damaged,
        /** A picture larger than the studio takes (fitsTheStudio). */
        tooLarge,
        /** More scans than mostJpegScans. */
        tooManyScans,
        /** More decoder memory than jpegWorkingMemory. */
        tooMuchMemory
    };

    /** A JPEG as RGB (grey and YCbCr pictures converted; CMYK is refused). libjpeg's
        warnings are refused as damage: it would fill a file cut short with grey, or skip
        what it cannot read. `refusal`, when given, says why the image is null. */
    juce::Image decodeJpeg (const void* data, std::size_t size, JpegRefusal* refusal = nullptr);

    /** The first image of a GIF, decoded by giflib, at the size its image descriptor
        gives: ARGB when a graphic control extension before it names a transparent colour,
        else RGB. Rows that its data does not reach, whole, stay empty. */
    juce::Image decodeGif (const void* data, std::size_t size);
} // namespace picturefiles
