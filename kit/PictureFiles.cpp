#include "kit/PictureFiles.h"

#include "app/RegularFiles.h"
#include "app/Utf8Text.h"
#include "kit/PictureDecoders.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

namespace picturefiles
{
    namespace
    {
        /** The header's bytes, read in order from a stream that may end anywhere. */
        class HeaderBytes
        {
        public:
            explicit HeaderBytes (juce::InputStream& source) : in (source) {}

            bool read (std::uint8_t* destination, int count) { return in.read (destination, count) == count; }

            std::optional<std::uint8_t> byte()
            {
                std::uint8_t value = 0;
                return read (&value, 1) ? std::optional<std::uint8_t> (value) : std::nullopt;
            }

            std::optional<int> bigEndian16()
            {
                std::array<std::uint8_t, 2> bytes {};
                return read (bytes.data(), 2) ? std::optional<int> ((bytes[0] << 8) | bytes[1]) : std::nullopt;
            }

            bool skip (std::int64_t count)
            {
                if (count <= 0)
                    return true;

                const auto total = in.getTotalLength();
                if (total >= 0 && in.getPosition() + count > total)
                    return false;

                in.skipNextBytes (count);
                return true;
            }

        private:
            juce::InputStream& in;
        };

        std::uint32_t bigEndian32 (const std::uint8_t* bytes)
        {
            return (std::uint32_t (bytes[0]) << 24) | (std::uint32_t (bytes[1]) << 16) | (std::uint32_t (bytes[2]) << 8) | std::uint32_t (bytes[3]);
        }

        int littleEndian16 (const std::uint8_t* bytes)
        {
            return bytes[0] | (bytes[1] << 8);
        }

        // The PNG decoder reads the signature and then insists on the header chunk "IHDR",
        // 13 bytes long, whose first eight bytes are the width and the height.
        std::optional<Header> readPng (HeaderBytes& bytes)
        {
            std::array<std::uint8_t, 24> start {};
            constexpr std::array<std::uint8_t, 8> signature { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };

            if (! bytes.read (start.data(), static_cast<int> (start.size()))
                || ! std::equal (signature.begin(), signature.end(), start.begin())
                || bigEndian32 (start.data() + 8) != 13
                || std::string_view (reinterpret_cast<const char*> (start.data() + 12), 4) != "IHDR")
                return std::nullopt;

            const auto width = bigEndian32 (start.data() + 16);
            const auto height = bigEndian32 (start.data() + 20);

            // The format allows no more than 2^31 - 1 either way.
            if (width > 0x7fffffffu || height > 0x7fffffffu)
                return std::nullopt;

            return Header { Format::png, static_cast<int> (width), static_cast<int> (height) };
        }

        // The JPEG decoder takes the first frame header (SOF) it meets among the markers
        // before the first scan, skipping bytes that are no marker and every segment by its
        // length; a marker it cannot handle, a scan or the end before any frame header, or
        // a second start of image, fail the decode.
        std::optional<Header> readJpeg (HeaderBytes& bytes)
        {
            if (bytes.byte() != 0xff || bytes.byte() != 0xd8)
                return std::nullopt;

            for (;;)
            {
                auto value = bytes.byte();

                while (value.has_value() && *value != 0xff)
                    value = bytes.byte();

                while (value.has_value() && *value == 0xff)
                    value = bytes.byte();

                if (! value.has_value())
                    return std::nullopt;

                const auto marker = *value;

                if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
                    continue; // a stuffed zero, or a marker without a segment

                // Frame headers of the processes the decoder supports: baseline, extended
                // and progressive, with Huffman or arithmetic coding.
                if (marker == 0xc0 || marker == 0xc1 || marker == 0xc2 || marker == 0xc9 || marker == 0xca)
                {
                    std::array<std::uint8_t, 7> frame {};
                    if (! bytes.read (frame.data(), static_cast<int> (frame.size())))
                        return std::nullopt;

                    return Header { Format::jpeg, (frame[5] << 8) | frame[6], (frame[3] << 8) | frame[4] };
                }

                const bool skippedByLength = marker == 0xc4 || marker == 0xcc || marker == 0xdb || marker == 0xdd
                                             || marker == 0xdc || marker == 0xfe || (marker >= 0xe0 && marker <= 0xef);

                if (! skippedByLength)
                    return std::nullopt; // a scan or the end before a frame, or a marker the decoder refuses

                const auto length = bytes.bigEndian16();
                if (! length.has_value() || ! bytes.skip (*length - 2))
                    return std::nullopt;
            }
        }

        // The GIF decoder (giflib) takes the logical screen's size, then reads the global
        // colour table and the extensions up to the first image descriptor, whose size the
        // image gets. An extension is its type and data sub-blocks up to the first empty
        // one, whatever its type; a byte that starts no block ends the file for it.
        std::optional<Header> readGif (HeaderBytes& bytes)
        {
            std::array<std::uint8_t, 13> screen {};

            if (! bytes.read (screen.data(), static_cast<int> (screen.size())))
                return std::nullopt;

            const std::string_view version (reinterpret_cast<const char*> (screen.data()), 6);
            if (version != "GIF87a" && version != "GIF89a")
                return std::nullopt;

            const Header screenSize { Format::gif, littleEndian16 (screen.data() + 6), littleEndian16 (screen.data() + 8) };
            const auto flags = screen[10];

            if (screenSize.width == 0 || screenSize.height == 0)
                return std::nullopt;

            if ((flags & 0x80) != 0 && ! bytes.skip (3 * (2 << (flags & 7))))
                return std::nullopt;

            // The size of the sub-block skipped; nothing at the end of the bytes.
            const auto skipSubBlock = [&bytes]() -> std::optional<int>
            {
                const auto size = bytes.byte();
                if (! size.has_value() || ! bytes.skip (*size))
                    return std::nullopt;

                return *size;
            };

            for (;;)
            {
                const auto introducer = bytes.byte();

                if (! introducer.has_value() || *introducer == ';')
                    return std::nullopt;

                if (*introducer == '!')
                {
                    if (! bytes.byte().has_value())
                        return std::nullopt;

                    for (;;)
                    {
                        const auto size = skipSubBlock();
                        if (! size.has_value())
                            return std::nullopt;

                        if (*size == 0)
                            break;
                    }

                    continue;
                }

                if (*introducer != ',')
                    return std::nullopt;

                std::array<std::uint8_t, 9> descriptor {};
                if (! bytes.read (descriptor.data(), static_cast<int> (descriptor.size())))
                    return std::nullopt;

                // A screen too large for the studio is declared too, even when the image
                // inside it is small.
                if (! fitsTheStudio (screenSize))
                    return screenSize;

                return Header { Format::gif, littleEndian16 (descriptor.data() + 4), littleEndian16 (descriptor.data() + 6) };
            }
        }

        /** The file opened once, within the size limit, read through a buffer: the header
            is read a byte at a time. Null when it is no regular file of at most largestFile
            bytes, with `tooLarge` telling a larger one. */
        std::unique_ptr<juce::InputStream> openPicture (const std::filesystem::path& file, bool& tooLarge)
        {
            auto opened = kalvor::studio::openRegularFile (file, largestFile);
            tooLarge = opened.access == kalvor::studio::FileAccess::tooLarge;

            if (opened.access != kalvor::studio::FileAccess::readable)
                return nullptr;

            return std::make_unique<juce::BufferedInputStream> (opened.stream.release(), 8192, true);
        }

        /** The bytes decoded by the studio's decoder of the format the header declares,
            when they decode to the size it declares. */
        juce::Image decodeAs (const Header& header, const juce::MemoryBlock& bytes)
        {
            // The studio's own decoders: the framework's crash on some damaged files.
            juce::Image image;

            switch (header.format)
            {
                case Format::png:
                    image = decodePng (bytes.getData(), bytes.getSize());
                    break;
                case Format::jpeg:
                    image = decodeJpeg (bytes.getData(), bytes.getSize());
                    break;
                case Format::gif:
                    image = decodeGif (bytes.getData(), bytes.getSize());
                    break;
            }

            // The declared size is the size decoded; anything else is no picture to trust.
            if (image.isValid() && (image.getWidth() != header.width || image.getHeight() != header.height))
                return {};

            return image;
        }

        /** The bytes from the stream's position to its end, when there are at most largestFile. */
        std::optional<juce::MemoryBlock> readWhole (juce::InputStream& stream)
        {
            juce::MemoryBlock bytes;
            if (static_cast<std::uintmax_t> (stream.readIntoMemoryBlock (bytes, static_cast<ssize_t> (largestFile) + 1)) > largestFile)
                return std::nullopt;

            return bytes;
        }
    } // namespace

    std::optional<Header> readHeader (juce::InputStream& stream)
    {
        const auto start = stream.getPosition();
        std::array<std::uint8_t, 3> magic {};

        if (stream.read (magic.data(), 3) != 3)
            return std::nullopt;

        stream.setPosition (start);
        HeaderBytes bytes (stream);

        if (magic[0] == 0x89 && magic[1] == 'P' && magic[2] == 'N')
            return readPng (bytes);

        if (magic[0] == 0xff && magic[1] == 0xd8)
            return readJpeg (bytes);

        if (magic[0] == 'G' && magic[1] == 'I' && magic[2] == 'F')
            return readGif (bytes);

        return std::nullopt;
    }

    bool fitsTheStudio (const Header& header)
    {
        return header.width > 0 && header.height > 0 && header.width <= largestSide && header.height <= largestSide
               && static_cast<std::int64_t> (header.width) * header.height <= mostPixels;
    }

    Check checkFile (const std::filesystem::path& file)
    {
        Check check;
        bool tooLarge = false;
        const auto stream = openPicture (file, tooLarge);

        if (tooLarge)
            check.verdict = Verdict::tooLarge;

        if (stream == nullptr)
            return check;

        if (const auto header = readHeader (*stream))
        {
            check.header = *header;
            check.verdict = fitsTheStudio (*header) ? Verdict::picture : Verdict::tooLarge;
        }

        return check;
    }

    Check checkFile (const juce::File& file)
    {
        return checkFile (kalvor::studio::pathOf (file));
    }

    juce::Image decode (juce::InputStream& stream)
    {
        const auto start = stream.getPosition();
        const auto header = readHeader (stream);

        if (! header.has_value() || ! fitsTheStudio (*header) || ! stream.setPosition (start))
            return {};

        const auto bytes = readWhole (stream);
        return bytes.has_value() ? decodeAs (*header, *bytes) : juce::Image();
    }

    juce::Image loadFile (const std::filesystem::path& file)
    {
        bool tooLarge = false;
        const auto stream = openPicture (file, tooLarge);
        return stream != nullptr ? decode (*stream) : juce::Image();
    }

    juce::Image loadFile (const juce::File& file)
    {
        return loadFile (kalvor::studio::pathOf (file));
    }

    juce::Image loadFileCached (const juce::File& file)
    {
        const auto hash = file.getFullPathName().hashCode64();
        auto image = juce::ImageCache::getFromHashCode (hash);

        if (image.isNull())
        {
            image = loadFile (file);

            if (image.isValid())
                juce::ImageCache::addImageToCache (image, hash);
        }

        return image;
    }

    bool isPictureToShip (const std::filesystem::path& file)
    {
        return loadFile (file).isValid();
    }

    PictureToShip readPictureToShip (juce::InputStream& stream)
    {
        PictureToShip picture;
        const auto start = stream.getPosition();
        const auto header = readHeader (stream);

        if (! header.has_value())
            return picture;

        picture.check.header = *header;
        picture.check.verdict = Verdict::tooLarge;

        if (! fitsTheStudio (*header))
            return picture;

        picture.check.verdict = Verdict::notAPicture;

        if (! stream.setPosition (start))
            return picture;

        auto bytes = readWhole (stream);
        if (! bytes.has_value())
        {
            picture.check.verdict = Verdict::tooLarge;
            return picture;
        }

        if (decodeAs (*header, *bytes).isValid())
        {
            picture.check.verdict = Verdict::picture;
            picture.bytes = std::move (*bytes);
        }

        return picture;
    }

    PictureToShip readPictureToShip (const std::filesystem::path& file)
    {
        bool tooLarge = false;
        const auto stream = openPicture (file, tooLarge);

        if (stream != nullptr)
            return readPictureToShip (*stream);

        PictureToShip picture;
        picture.check.verdict = tooLarge ? Verdict::tooLarge : Verdict::notAPicture;
        return picture;
    }
} // namespace picturefiles
