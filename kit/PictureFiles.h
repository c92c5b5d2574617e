#pragma once

// Picture files as the studio reads them: a kit's picture and its instruments' pictures,
// and the pictures a user chooses for them. A kit's paths can lead to any file of the
// computer, and kits come from other people: a picture is taken (shown, copied, archived,
// sent) only when its file is a regular file whose first bytes are those of one of the
// three formats the studio reads (PNG, JPEG, GIF) and declare a size the studio can draw
// and ship. The size is read from the header before anything is decoded: a few bytes can
// declare billions of pixels, which the decoders would try to allocate.

#include <cstdint>
#include <filesystem>
#include <juce_graphics/juce_graphics.h>
#include <optional>

namespace picturefiles
{
    /** The picture formats the studio reads. */
    enum class Format
    {
        png,
        jpeg,
        gif
    };

    /** What a picture's header declares. */
    struct Header
    {
        Format format = Format::png;
        int width = 0;
        int height = 0;
    };

    /** The longest side of a picture the studio takes. Pads show pictures at a few hundred
        pixels and keep chosen ones at 1024 at most; the kit picture fills the kit view.
        A photograph of a modern camera (8000 × 6000) stays well inside. */
    inline constexpr int largestSide = 16384;

    /** The most pixels a picture the studio takes may have: 64 Mi pixels, 256 MiB decoded
        into the studio's four bytes per pixel. */
    inline constexpr std::int64_t mostPixels = std::int64_t (64) * 1024 * 1024;

    /** The largest picture file the studio opens. The JPEG decoder reads a file whole
        before decoding it; no picture of at most mostPixels needs more. */
    inline constexpr std::uintmax_t largestFile = std::uintmax_t (256) * 1024 * 1024;

    /** The format and size that the bytes from the stream's position declare, read the way
        the decoder of that format finds them (the PNG's header chunk, the first frame
        header of a JPEG after its markers, the first image of a GIF); nothing when the
        bytes are none of the three formats or declare no size. Reads no further than the
        header; never decodes. */
    std::optional<Header> readHeader (juce::InputStream& stream);

    /** True when the header declares a size within largestSide and mostPixels (and not 0). */
    bool fitsTheStudio (const Header& header);

    /** What a file is, as a reader of pictures sees it. */
    enum class Verdict
    {
        /** A regular file whose header declares a PNG, JPEG or GIF of a size the studio takes. */
        picture,
        /** Nothing, a folder, a FIFO, a device, or a file that is no picture of the three formats. */
        notAPicture,
        /** A picture file whose declared size, or whose file size, exceeds the studio's limits. */
        tooLarge
    };

    struct Check
    {
        Verdict verdict = Verdict::notAPicture;
        /** The declared format and size, when there is a header. */
        Header header;
    };

    /** Looks at the file without decoding it: what it leads to (symbolic links followed;
        judged on the one open, which never waits), its size, its header. */
    Check checkFile (const std::filesystem::path& file);
    Check checkFile (const juce::File& file);

    /** The picture decoded by the decoder of the format its header declares, when
        checkFile finds a picture; a null image otherwise, and when it does not decode. */
    juce::Image loadFile (const std::filesystem::path& file);
    juce::Image loadFile (const juce::File& file);

    /** loadFile through the framework's image cache, under the 64-bit hash of the file's
        full path: rebuilding the pads does not decode the same file again while it is
        cached. Only decoded pictures are cached. */
    juce::Image loadFileCached (const juce::File& file);

    /** The bytes decoded as a picture of the format the header declares, when the header
        declares one the studio takes (readHeader, fitsTheStudio), by the studio's own
        decoders (kit/PictureDecoders.h); a null image otherwise, when it does not decode,
        and when it decodes to another size than it declared. */
    juce::Image decode (juce::InputStream& stream);

    /** True when the file is a picture (checkFile) that also decodes: only such a file is
        copied, archived or sent as a picture. */
    bool isPictureToShip (const std::filesystem::path& file);

    /** A picture file read whole and judged on the bytes read. */
    struct PictureToShip
    {
        /** Verdict::picture only when the bytes also decode at the size they declare. */
        Check check;
        /** The bytes judged, when they are a picture: what a copy of the picture writes. */
        juce::MemoryBlock bytes;
    };

    /** Reads the bytes from the stream's position to its end and judges them as
        isPictureToShip judges a file: a copy made from the result holds exactly the bytes
        that were judged, whatever the file's name leads to by then. */
    PictureToShip readPictureToShip (juce::InputStream& stream);

    /** The same for a file, opened once (symbolic links followed). */
    PictureToShip readPictureToShip (const std::filesystem::path& file);
} // namespace picturefiles
