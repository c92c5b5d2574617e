#include "kit/PictureDecoders.h"

#include "kit/PictureFiles.h"

#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

// The C libraries declare what they need of the C library themselves.
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

// libpng and libjpeg report errors by a long jump out of their functions. The functions
// that call them below hold only trivially destructible locals, and every object with a
// destructor lives in their callers, so the jumps skip no destructor.

namespace picturefiles
{
    namespace
    {
        /** An image of the framework's own pixel format, filled from rows of 8-bit RGBA. */
        class PictureBuilder
        {
        public:
            PictureBuilder (bool withAlpha, int width, int height)
                : image (withAlpha ? juce::Image::ARGB : juce::Image::RGB, width, height, true),
                  pixels (image, juce::Image::BitmapData::writeOnly)
            {
                image.getProperties()->set ("originalImageHadAlpha", image.hasAlphaChannel());
            }

            /** Sets pixel (x, y) from straight (not premultiplied) RGBA components. */
            void set (int x, int y, std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha)
            {
                auto* pixel = pixels.getPixelPointer (x, y);

                if (image.hasAlphaChannel())
                {
                    auto* argb = reinterpret_cast<juce::PixelARGB*> (pixel);
                    argb->setARGB (alpha, red, green, blue);
                    argb->premultiply();
                }
                else
                {
                    reinterpret_cast<juce::PixelRGB*> (pixel)->setARGB (0xff, red, green, blue);
                }
            }

            juce::Image finish() { return image; }

        private:
            juce::Image image;
            juce::Image::BitmapData pixels;
        };

        bool fits (Format format, std::uint64_t width, std::uint64_t height)
        {
            return width <= static_cast<std::uint64_t> (largestSide) && height <= static_cast<std::uint64_t> (largestSide)
                   && fitsTheStudio ({ format, static_cast<int> (width), static_cast<int> (height) });
        }

        //==============================================================================
        struct PngSource
        {
            const std::uint8_t* data;
            std::size_t size;
            std::size_t position;
        };

        void readPngBytes (png_structp png, png_bytep destination, png_size_t length)
        {
            auto& source = *static_cast<PngSource*> (png_get_io_ptr (png));

            if (length > source.size - source.position)
                png_error (png, "the file ends early");

            std::memcpy (destination, source.data + source.position, length);
            source.position += length;
        }

        [[noreturn]] void leavePng (png_structp png, png_const_charp)
        {
            png_longjmp (png, 1);
        }

        void ignorePngWarning (png_structp, png_const_charp) {}

        struct PngShape
        {
            png_uint_32 width = 0;
            png_uint_32 height = 0;
            bool hasAlpha = false;
        };

        // Reads the header and asks for rows of 8-bit RGBA, as the framework's decoder does.
        bool readPngHeader (png_structp png, png_infop info, PngShape& shape)
        {
            if (setjmp (png_jmpbuf (png)))
                return false;

            png_read_info (png, info);

            int bitDepth = 0, colourType = 0, interlace = 0;
            png_get_IHDR (png, info, &shape.width, &shape.height, &bitDepth, &colourType, &interlace, nullptr, nullptr);

            png_bytep transparentAlpha = nullptr;
            int transparentCount = 0;
            png_color_16p transparentColour = nullptr;
            png_get_tRNS (png, info, &transparentAlpha, &transparentCount, &transparentColour);
            shape.hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || transparentCount != 0;

            if (bitDepth == 16)
                png_set_strip_16 (png);

            if (colourType == PNG_COLOR_TYPE_PALETTE || bitDepth < 8 || png_get_valid (png, info, PNG_INFO_tRNS) != 0)
                png_set_expand (png);

            if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
                png_set_gray_to_rgb (png);

            png_set_add_alpha (png, 0xff, PNG_FILLER_AFTER);
            png_set_interlace_handling (png);
            png_read_update_info (png, info);

            return png_get_rowbytes (png, info) == static_cast<png_size_t> (shape.width) * 4;
        }

        bool readPngRows (png_structp png, png_infop info, png_bytepp rows)
        {
            if (setjmp (png_jmpbuf (png)))
                return false;

            png_read_image (png, rows);
            png_read_end (png, info);
            return true;
        }

        //==============================================================================
        /** libjpeg's error manager, with the decode's own way out and the reason it took it. */
        struct JpegErrors
        {
            jpeg_error_mgr manager;
            std::jmp_buf jump;
            JpegRefusal refusal = JpegRefusal::none;
        };

        [[noreturn]] void leaveJpeg (j_common_ptr info, JpegRefusal refusal)
        {
            auto& errors = *reinterpret_cast<JpegErrors*> (info->err);
            errors.refusal = refusal;
            std::longjmp (errors.jump, 1);
        }

        [[noreturn]] void leaveJpegOnError (j_common_ptr info)
        {
            const auto code = info->err->msg_code;
            leaveJpeg (info, code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE ? JpegRefusal::tooMuchMemory : JpegRefusal::damaged);
        }

        // A warning is damage that libjpeg would paper over (data cut short and filled in
        // grey, a corrupt segment skipped, a scan that refines what no scan began): a
        // picture from such a file is not what its maker saw, and a file built of such
        // scans could keep the decoder busy without end. Trace messages are only chatter.
        void stopAtJpegWarning (j_common_ptr info, int level)
        {
            if (level < 0)
                leaveJpeg (info, JpegRefusal::damaged);
        }

        void ignoreJpegOutput (j_common_ptr) {}

        // Each scan of a progressive file is a pass over the picture, or over one of its
        // colour components: a small file of thousands of scans would keep the decoder
        // busy for minutes. libjpeg calls this before each row of blocks it reads.
        void stopAfterTooManyScans (j_common_ptr info)
        {
            if (info->is_decompressor && reinterpret_cast<j_decompress_ptr> (info)->input_scan_number > mostJpegScans)
                leaveJpeg (info, JpegRefusal::tooManyScans);
        }

        bool readJpegHeader (jpeg_decompress_struct& jpeg, JpegErrors& errors, const std::uint8_t* data, std::size_t size)
        {
            if (setjmp (errors.jump))
                return false;

            jpeg_mem_src (&jpeg, data, static_cast<unsigned long> (size));
            jpeg_read_header (&jpeg, TRUE);
            jpeg.out_color_space = JCS_RGB;
            jpeg_calc_output_dimensions (&jpeg);
            return jpeg.output_components == 3;
        }

        /** Reads every scan line into its row of `lines` (3 bytes a pixel). */
        bool readJpegLines (jpeg_decompress_struct& jpeg, JpegErrors& errors, JSAMPROW* lines)
        {
            if (setjmp (errors.jump))
                return false;

            jpeg_start_decompress (&jpeg);

            while (jpeg.output_scanline < jpeg.output_height)
                if (jpeg_read_scanlines (&jpeg, lines + jpeg.output_scanline, 1) != 1)
                    return false;

            jpeg_finish_decompress (&jpeg);
            return true;
        }

        //==============================================================================
        /** The bytes of a GIF, read in order; a read past the end fails. */
        class GifBytes
        {
        public:
            GifBytes (const std::uint8_t* bytes, std::size_t count) : data (bytes), size (count) {}

            std::optional<std::uint8_t> byte()
            {
                if (position >= size)
                    return std::nullopt;

                return data[position++];
            }

            const std::uint8_t* take (std::size_t count)
            {
                if (count > size - position)
                    return nullptr;

                position += count;
                return data + position - count;
            }

        private:
            const std::uint8_t* data;
            std::size_t size;
            std::size_t position = 0;
        };

        using GifPalette = std::array<juce::PixelARGB, 256>;

        bool readGifPalette (GifBytes& bytes, GifPalette& palette, std::uint8_t flags)
        {
            if ((flags & 0x80) == 0)
                return true;

            const auto colours = 2 << (flags & 7);
            const auto* rgb = bytes.take (static_cast<std::size_t> (colours) * 3);
            if (rgb == nullptr)
                return false;

            for (int i = 0; i < colours; ++i)
                palette[static_cast<std::size_t> (i)].setARGB (0xff, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);

            return true;
        }

        /** The data sub-blocks of an image as a stream of LZW codes, least significant bit
            first. */
        class GifCodes
        {
        public:
            explicit GifCodes (GifBytes& source) : bytes (source) {}

            /** The next code of that many bits; -1 at the end of the data. */
            int next (int bits)
            {
                while (held < bits)
                {
                    if (leftInBlock == 0)
                    {
                        const auto blockSize = ended ? std::nullopt : bytes.byte();
                        if (! blockSize.has_value() || *blockSize == 0)
                        {
                            ended = true;
                            return -1;
                        }

                        leftInBlock = *blockSize;
                    }

                    const auto value = bytes.byte();
                    if (! value.has_value())
                    {
                        ended = true;
                        return -1;
                    }

                    buffer |= static_cast<std::uint32_t> (*value) << held;
                    held += 8;
                    --leftInBlock;
                }

                const auto code = static_cast<int> (buffer & ((1u << bits) - 1));
                buffer >>= bits;
                held -= bits;
                return code;
            }

        private:
            GifBytes& bytes;
            std::uint32_t buffer = 0;
            int held = 0;
            int leftInBlock = 0;
            bool ended = false;
        };

        /** Places pixels in the order a GIF gives them, interlaced or not. */
        class GifRaster
        {
        public:
            GifRaster (int widthToFill, int heightToFill, bool isInterlaced)
                : width (widthToFill), height (heightToFill), interlaced (isInterlaced)
            {
            }

            bool isFull() const { return full; }

            template <typename Setter>
            void put (Setter&& setPixel)
            {
                if (full)
                    return;

                setPixel (x, y);

                if (++x < width)
                    return;

                x = 0;

                if (! interlaced)
                {
                    full = ++y >= height;
                    return;
                }

                for (y += step; y >= height;)
                {
                    switch (++pass)
                    {
                        case 1:
                            y = 4, step = 8;
                            break;
                        case 2:
                            y = 2, step = 4;
                            break;
                        case 3:
                            y = 1, step = 2;
                            break;
                        default:
                            full = true;
                            return;
                    }
                }
            }

        private:
            int width, height;
            bool interlaced;
            int x = 0, y = 0, step = 8, pass = 0;
            bool full = false;
        };

        /** Decodes the LZW data of an image into the picture, as far as the data and the
            picture reach; a code that no encoder writes ends it. */
        void decodeGifPixels (GifBytes& bytes, int minimumCodeSize, const GifPalette& palette, int width, int height, bool interlaced, PictureBuilder& picture)
        {
            constexpr int mostCodes = 4096;
            const int clearCode = 1 << minimumCodeSize;
            const int endCode = clearCode + 1;

            std::vector<std::uint16_t> prefix (mostCodes);
            std::vector<std::uint8_t> suffix (mostCodes);
            std::vector<std::uint8_t> characters (mostCodes + 1);

            GifCodes codes (bytes);
            GifRaster raster (width, height, interlaced);
            int codeSize = minimumCodeSize + 1;
            int nextCode = endCode + 1;
            int previous = -1;
            std::uint8_t firstOfPrevious = 0;

            const auto emit = [&] (std::uint8_t index)
            {
                raster.put ([&] (int x, int y)
                            {
                                const auto& colour = palette[index];
                                picture.set (x, y, colour.getRed(), colour.getGreen(), colour.getBlue(), colour.getAlpha()); });
            };

            while (! raster.isFull())
            {
                const auto code = codes.next (codeSize);

                if (code < 0 || code == endCode)
                    return;

                if (code == clearCode)
                {
                    codeSize = minimumCodeSize + 1;
                    nextCode = endCode + 1;
                    previous = -1;
                    continue;
                }

                if (previous < 0)
                {
                    if (code >= clearCode)
                        return;

                    emit (static_cast<std::uint8_t> (code));
                    previous = code;
                    firstOfPrevious = static_cast<std::uint8_t> (code);
                    continue;
                }

                if (code > nextCode)
                    return;

                // The code's string, last character first; a code not defined yet is the
                // previous string followed by its own first character.
                std::size_t length = 0;
                auto current = code;

                if (code == nextCode)
                {
                    characters[length++] = firstOfPrevious;
                    current = previous;
                }

                while (current > endCode)
                {
                    characters[length++] = suffix[static_cast<std::size_t> (current)];
                    current = prefix[static_cast<std::size_t> (current)];
                }

                if (current >= clearCode)
                    return;

                const auto first = static_cast<std::uint8_t> (current);
                characters[length++] = first;

                while (length > 0)
                    emit (characters[--length]);

                if (nextCode < mostCodes)
                {
                    prefix[static_cast<std::size_t> (nextCode)] = static_cast<std::uint16_t> (previous);
                    suffix[static_cast<std::size_t> (nextCode)] = first;

                    if (++nextCode == (1 << codeSize) && codeSize < 12)
                        ++codeSize;
                }

                previous = code;
                firstOfPrevious = first;
            }
        }
    } // namespace

    juce::Image decodePng (const void* data, std::size_t size)
    {
        auto* png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, leavePng, ignorePngWarning);
        if (png == nullptr)
            return {};

        auto* info = png_create_info_struct (png);
        juce::Image image;

        if (info != nullptr)
        {
            PngSource source { static_cast<const std::uint8_t*> (data), size, 0 };
            png_set_read_fn (png, &source, readPngBytes);
            png_set_user_limits (png, largestSide, largestSide);

            PngShape shape;

            if (readPngHeader (png, info, shape) && fits (Format::png, shape.width, shape.height))
            {
                const auto width = static_cast<std::size_t> (shape.width);
                std::vector<std::uint8_t> rgba (width * shape.height * 4);
                std::vector<png_bytep> rows (shape.height);

                for (std::size_t y = 0; y < rows.size(); ++y)
                    rows[y] = rgba.data() + y * width * 4;

                if (readPngRows (png, info, rows.data()))
                {
                    PictureBuilder picture (shape.hasAlpha, static_cast<int> (shape.width), static_cast<int> (shape.height));

                    for (std::size_t y = 0; y < rows.size(); ++y)
                        for (std::size_t x = 0; x < width; ++x)
                        {
                            const auto* pixel = rows[y] + 4 * x;
                            picture.set (static_cast<int> (x), static_cast<int> (y), pixel[0], pixel[1], pixel[2], shape.hasAlpha ? pixel[3] : 0xff);
                        }

                    image = picture.finish();
                }
            }
        }

        png_destroy_read_struct (&png, info != nullptr ? &info : nullptr, nullptr);
        return image;
    }

    juce::Image decodeJpeg (const void* data, std::size_t size, JpegRefusal* refusal)
    {
        JpegErrors errors {};
        jpeg_decompress_struct jpeg {};
        jpeg.err = jpeg_std_error (&errors.manager);
        errors.manager.error_exit = leaveJpegOnError;
        errors.manager.emit_message = stopAtJpegWarning;
        errors.manager.output_message = ignoreJpegOutput;
        jpeg_create_decompress (&jpeg);

        jpeg_progress_mgr progress {};
        progress.progress_monitor = stopAfterTooManyScans;
        jpeg.progress = &progress;
        jpeg.mem->max_memory_to_use = jpegWorkingMemory;

        juce::Image image;
        const auto read = size > 0 && readJpegHeader (jpeg, errors, static_cast<const std::uint8_t*> (data), size);
        const auto fitting = read && fits (Format::jpeg, jpeg.output_width, jpeg.output_height);

        if (read && ! fitting)
            errors.refusal = JpegRefusal::tooLarge;
        else if (! read && errors.refusal == JpegRefusal::none)
            errors.refusal = JpegRefusal::damaged;

        if (fitting)
        {
            const auto width = static_cast<std::size_t> (jpeg.output_width);
            std::vector<std::uint8_t> rgb (width * jpeg.output_height * 3);
            std::vector<JSAMPROW> lines (jpeg.output_height);

            for (std::size_t y = 0; y < lines.size(); ++y)
                lines[y] = rgb.data() + y * width * 3;

            if (readJpegLines (jpeg, errors, lines.data()))
            {
                PictureBuilder picture (false, static_cast<int> (width), static_cast<int> (lines.size()));

                for (std::size_t y = 0; y < lines.size(); ++y)
                    for (std::size_t x = 0; x < width; ++x)
                        picture.set (static_cast<int> (x), static_cast<int> (y), lines[y][3 * x], lines[y][3 * x + 1], lines[y][3 * x + 2], 0xff);

                image = picture.finish();
            }
            else if (errors.refusal == JpegRefusal::none)
            {
                errors.refusal = JpegRefusal::damaged;
            }
        }

        jpeg_destroy_decompress (&jpeg);

        if (refusal != nullptr)
            *refusal = errors.refusal;

        return image;
    }

    juce::Image decodeGif (const void* data, std::size_t size)
    {
        GifBytes bytes (static_cast<const std::uint8_t*> (data), size);
        const auto* screen = bytes.take (13);

        if (screen == nullptr || (std::memcmp (screen, "GIF87a", 6) != 0 && std::memcmp (screen, "GIF89a", 6) != 0)
            || (screen[6] | screen[7]) == 0 || (screen[8] | screen[9]) == 0)
            return {};

        GifPalette palette {};
        if (! readGifPalette (bytes, palette, screen[10]))
            return {};

        int transparent = -1;

        for (;;)
        {
            const auto introducer = bytes.byte();

            if (! introducer.has_value() || *introducer == ';')
                return {};

            if (*introducer == '!')
            {
                // An extension: its type, then data sub-blocks up to an empty one. The
                // graphic control extension's first sub-block may name a transparent colour.
                const auto type = bytes.byte();
                if (! type.has_value())
                    return {};

                for (bool first = true;; first = false)
                {
                    const auto blockSize = bytes.byte();
                    if (! blockSize.has_value())
                        return {};

                    if (*blockSize == 0)
                        break;

                    const auto* block = bytes.take (*blockSize);
                    if (block == nullptr)
                        return {};

                    if (first && *type == 0xf9 && *blockSize >= 4 && (block[0] & 1) != 0)
                        transparent = block[3];
                }

                continue;
            }

            if (*introducer != ',')
                continue;

            const auto* descriptor = bytes.take (9);
            if (descriptor == nullptr)
                return {};

            const auto width = descriptor[4] | (descriptor[5] << 8);
            const auto height = descriptor[6] | (descriptor[7] << 8);

            if (! fits (Format::gif, static_cast<std::uint64_t> (width), static_cast<std::uint64_t> (height))
                || ! readGifPalette (bytes, palette, descriptor[8]))
                return {};

            const auto minimumCodeSize = bytes.byte();
            if (! minimumCodeSize.has_value() || *minimumCodeSize < 1 || *minimumCodeSize > 8)
                return {};

            if (transparent >= 0)
                palette[static_cast<std::size_t> (transparent)].setARGB (0, 0, 0, 0);

            PictureBuilder picture (transparent >= 0, width, height);
            decodeGifPixels (bytes, *minimumCodeSize, palette, width, height, (descriptor[8] & 0x40) != 0, picture);
            return picture.finish();
        }
    }
} // namespace picturefiles
