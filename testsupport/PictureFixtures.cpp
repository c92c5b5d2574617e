/*
 * Makes small picture files in three formats for tests, plus variants whose header declares a
 * chosen size. PNG and JPEG bytes come from JUCE's encoders writing one 16 by 16 filled image; GIF
 * bytes come from a fixed string. pictureDeclaringSize overwrites the size fields in place, so the
 * header claims a size the pixel data does not have.
 */
#include "testsupport/PictureFixtures.h"

#include "testsupport/TestFolder.h"

#include <array>
#include <juce_graphics/juce_graphics.h>
#include <stdexcept>

namespace kalvor::testsupport
{
    namespace
    {
        std::string bytesOf (const juce::MemoryOutputStream& stream)
        {
            return { static_cast<const char*> (stream.getData()), stream.getDataSize() };
        }

        std::string written (juce::ImageFileFormat& format)
        {
            juce::Image image (juce::Image::RGB, 16, 16, true);
            juce::Graphics (image).fillAll (juce::Colour (0xff3388ff));

            juce::MemoryOutputStream stream;
            // A failing encoder throws, so no caller receives empty bytes in place of a picture.
            if (! format.writeImageToStream (image, stream))
                throw std::runtime_error ("cannot write a test picture");

            return bytesOf (stream);
        }

        // The well-known smallest GIF: one transparent pixel.
        const std::string smallGif { "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 43 };

        // The bitwise CRC-32 that PNG chunks carry. It starts from all ones and shifts each byte
        // through eight times, XORing in the reflected polynomial whenever the low bit was set,
        // then inverts the result. 0u - (crc & 1u) is either all ones or zero, so the XOR needs no
        // branch.
        std::uint32_t crc32 (const std::string& bytes, std::size_t start, std::size_t length)
        {
            std::uint32_t crc = 0xffffffffu;

            for (auto i = start; i < start + length; ++i)
            {
                crc ^= static_cast<std::uint8_t> (bytes[i]);
                for (int bit = 0; bit < 8; ++bit)
                    crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
            }

            return ~crc;
        }

        void putBigEndian32 (std::string& bytes, std::size_t at, std::uint32_t value)
        {
            // Most significant byte first: the value 0x01020304 written at 16 puts 01, 02, 03, 04
            // into bytes 16 to 19.
            for (int i = 0; i < 4; ++i)
                bytes[at + static_cast<std::size_t> (i)] = static_cast<char> ((value >> (24 - 8 * i)) & 0xff);
        }

        void putBigEndian16 (std::string& bytes, std::size_t at, int value)
        {
            bytes[at] = static_cast<char> ((value >> 8) & 0xff);
            bytes[at + 1] = static_cast<char> (value & 0xff);
        }

        void putLittleEndian16 (std::string& bytes, std::size_t at, int value)
        {
            bytes[at] = static_cast<char> (value & 0xff);
            bytes[at + 1] = static_cast<char> ((value >> 8) & 0xff);
        }
    } // namespace

    const char* formatName (PictureFormat format)
    {
        switch (format)
        {
            case PictureFormat::png:
                return "PNG";
            case PictureFormat::jpeg:
                return "JPEG";
            case PictureFormat::gif:
                return "GIF";
        }

        // Reached only for a value outside the enumerators.
        return "?";
    }

    std::string smallPictureBytes (PictureFormat format)
    {
        switch (format)
        {
            case PictureFormat::png:
            {
                juce::PNGImageFormat png;
                return written (png);
            }
            case PictureFormat::jpeg:
            {
                juce::JPEGImageFormat jpeg;
                return written (jpeg);
            }
            case PictureFormat::gif:
                return smallGif;
        }

        // Reached only for a value outside the enumerators; the caller then gets an empty string,
        // and pictureDeclaringSize returns it unchanged.
        return {};
    }

    std::string pictureDeclaringSize (PictureFormat format, int width, int height)
    {
        auto bytes = smallPictureBytes (format);

        switch (format)
        {
            case PictureFormat::png:
                // The header chunk follows the signature; its checksum covers type and data.
                putBigEndian32 (bytes, 16, static_cast<std::uint32_t> (width));
                putBigEndian32 (bytes, 20, static_cast<std::uint32_t> (height));
                // The 8-byte signature is followed by the chunk length at 8, the type at 12 and 13
                // data bytes from 16, so width is bytes 16 to 19 and height 20 to 23. The checksum
                // covers the 17 bytes from 12 and sits at 29. It is recomputed so that decoders
                // read the new size instead of rejecting the chunk.
                putBigEndian32 (bytes, 29, crc32 (bytes, 12, 17));
                break;

            case PictureFormat::jpeg:
            {
                // The frame header: marker, length, precision, height, width.
                const auto frame = bytes.find ("\xff\xc0");
                if (frame == std::string::npos)
                    throw std::runtime_error ("the test JPEG has no baseline frame header");

                // After the two marker bytes come two of length and one of precision, so height
                // sits at frame + 5 and width at frame + 7, both big-endian.
                putBigEndian16 (bytes, frame + 5, height);
                putBigEndian16 (bytes, frame + 7, width);
                break;
            }

            case PictureFormat::gif:
                // GIF sizes are stored low byte first; the first pair follows the six-byte
                // signature, and the same width and height are also written at 32 and 34 of the
                // fixed bytes.
                putLittleEndian16 (bytes, 6, width);
                putLittleEndian16 (bytes, 8, height);
                putLittleEndian16 (bytes, 32, width);
                putLittleEndian16 (bytes, 34, height);
                break;
        }

        return bytes;
    }

    void writePicture (const std::filesystem::path& file, const std::string& bytes)
    {
        writeFile (file, bytes);
    }
} // namespace kalvor::testsupport
