#pragma once

// Picture files for tests of the readers of kit pictures: small real pictures of the three
// formats the studio reads, and decompression bombs, a few hundred bytes whose headers
// declare a picture of billions of pixels.

#include <filesystem>
#include <string>

namespace kalvor::testsupport
{
    enum class PictureFormat
    {
        png,
        jpeg,
        gif
    };

    /** "PNG", "JPEG" or "GIF". */
    const char* formatName (PictureFormat format);

    /** The bytes of a small picture of that format that decodes: 16 × 16 for PNG and JPEG
        (written through JUCE's formats), 1 × 1 for GIF (which JUCE cannot write). */
    std::string smallPictureBytes (PictureFormat format);

    /** The small picture with the size its header declares changed to width × height: as
        many bytes as ever, and a decoder that trusted the header would allocate a picture
        of that size. */
    std::string pictureDeclaringSize (PictureFormat format, int width, int height);

    /** Writes the bytes to the file, creating parent folders. */
    void writePicture (const std::filesystem::path& file, const std::string& bytes);
} // namespace kalvor::testsupport
