#include "kit/PictureDecoders.h"

#include "kit/PictureFiles.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

// The C libraries declare what they need of the C library themselves.
#include <gif_lib.h>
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
        struct GifSource
        {
            const std::uint8_t* data;
            std::size_t size;
            std::size_t position;
        };

        // giflib reads through this. An image's data ends in an empty sub-block, which
        // giflib insists on reading once it has all the pixels; past the end of the bytes
        // stands one such empty block of its own, so a file cut short right there still
        // gives its last row.
        int readGifBytes (GifFileType* gif, GifByteType* destination, int count)
        {
            auto& source = *static_cast<GifSource*> (gif->UserData);
            const auto available = source.size + 1 - source.position;
            const auto taken = std::min (static_cast<std::size_t> (std::max (count, 0)), available);

            for (std::size_t i = 0; i < taken; ++i, ++source.position)
                destination[i] = source.position < source.size ? source.data[source.position] : 0;

            return static_cast<int> (taken);
        }

        using GifPalette = std::array<juce::PixelARGB, 256>;

        /** The colours of the image's own map, else the file's; indices without a colour
            stay transparent black. */
        GifPalette paletteOf (const GifFileType& gif, int transparent)
        {
            GifPalette palette {};
            const auto* map = gif.Image.ColorMap != nullptr ? gif.Image.ColorMap : gif.SColorMap;

            if (map != nullptr)
                for (int i = 0; i < std::min (map->ColorCount, 256); ++i)
                    palette[static_cast<std::size_t> (i)].setARGB (0xff, map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);

            if (transparent >= 0)
                palette[static_cast<std::size_t> (transparent)].setARGB (0, 0, 0, 0);

            return palette;
        }

        /** The rows of an image in the order its data gives them: top to bottom, or, when
            interlaced, every eighth row from 0, every eighth from 4, every fourth from 2,
            every second from 1. */
        std::vector<int> gifRowOrder (int height, bool interlaced)
        {
            std::vector<int> rows;
            rows.reserve (static_cast<std::size_t> (height));

            if (! interlaced)
            {
                for (int y = 0; y < height; ++y)
                    rows.push_back (y);

                return rows;
            }

            for (const auto& [first, step] : { std::pair { 0, 8 }, std::pair { 4, 8 }, std::pair { 2, 4 }, std::pair { 1, 2 } })
                for (int y = first; y < height; y += step)
                    rows.push_back (y);

            return rows;
        }

        /** The first image, once giflib has read its descriptor: the rows its data reaches. */
        juce::Image decodeGifImage (GifFileType& gif, int transparent)
        {
            const auto width = gif.Image.Width;
            const auto height = gif.Image.Height;

            // giflib reads both as 16-bit words.
            if (! fits (Format::gif, static_cast<std::uint64_t> (width), static_cast<std::uint64_t> (height)))
                return {};

            const auto palette = paletteOf (gif, transparent);
            PictureBuilder picture (transparent >= 0, width, height);
            std::vector<GifPixelType> row (static_cast<std::size_t> (width));

            for (const auto y : gifRowOrder (height, gif.Image.Interlace))
            {
                if (DGifGetLine (&gif, row.data(), width) != GIF_OK)
                    break;

                for (int x = 0; x < width; ++x)
                {
                    const auto& colour = palette[row[static_cast<std::size_t> (x)]];
                    picture.set (x, y, colour.getRed(), colour.getGreen(), colour.getBlue(), colour.getAlpha());
                }
            }

            return picture.finish();
        }

        /** Reads records up to the first image and decodes it. A graphic control extension
            before it may name its transparent colour. */
        juce::Image decodeFirstGifImage (GifFileType& gif)
        {
            int transparent = -1;

            for (;;)
            {
                GifRecordType record = UNDEFINED_RECORD_TYPE;

                if (DGifGetRecordType (&gif, &record) != GIF_OK)
                    return {};

                if (record == IMAGE_DESC_RECORD_TYPE)
                    return DGifGetImageDesc (&gif) == GIF_OK ? decodeGifImage (gif, transparent) : juce::Image();

                if (record != EXTENSION_RECORD_TYPE)
                    return {};

                int type = 0;
                GifByteType* block = nullptr;

                if (DGifGetExtension (&gif, &type, &block) != GIF_OK)
                    return {};

                // A sub-block is its size, then that many bytes.
                if (type == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4 && (block[1] & 1) != 0)
                    transparent = block[4];

                while (block != nullptr)
                    if (DGifGetExtensionNext (&gif, &block) != GIF_OK)
                        return {};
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
        // The header reader (readHeader) takes these two versions and a screen with a size.
        const auto* bytes = static_cast<const std::uint8_t*> (data);

        if (size < 13 || (std::memcmp (bytes, "GIF87a", 6) != 0 && std::memcmp (bytes, "GIF89a", 6) != 0)
            || (bytes[6] | bytes[7]) == 0 || (bytes[8] | bytes[9]) == 0)
            return {};

        GifSource source { bytes, size, 0 };
        int error = 0;
        auto* gif = DGifOpen (&source, readGifBytes, &error);

        if (gif == nullptr)
            return {};

        auto image = decodeFirstGifImage (*gif);
        DGifCloseFile (gif, &error);
        return image;
    }
} // namespace picturefiles
