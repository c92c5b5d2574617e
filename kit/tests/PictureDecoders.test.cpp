/*
 * Checks the GIF and JPEG decoders against pictures written by the reference encoders, giflib and
 * libjpeg. A GIF is described as a GifPicture of GifFrame records and written by encodeGif. The
 * decoded result is compared pixel by pixel with expectedFirstFrame and with JUCE's own GIF
 * reader. JPEGs come from encodeJpeg with a chosen scan script, and the tests check which of them
 * decodeJpeg refuses and with which JpegRefusal; the accepted ones must match JUCE's JPEG reader.
 * Other tests cut, pad or insert bytes to see how the decoder and the header check in checkFile
 * treat truncated data, extra blocks and stray bytes.
 */
#include "kit/PictureDecoders.h"
#include "kit/PictureFiles.h"

#include "testsupport/PictureFixtures.h"
#include "testsupport/TestFolder.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The encoders that write the pictures below; libjpeg's header wants <cstdio> first.
#include <gif_lib.h>
#include <jpeglib.h>

using kalvor::testsupport::TestFolder;

namespace
{
    //==============================================================================
    /** One image of a GIF: its palette indices row by row, top to bottom. */
    struct GifFrame
    {
        int width = 0;
        int height = 0;
        // Row-major display order, width * height entries; encodeGif slices rows out of it by y *
        // width, so the size must match.
        std::vector<std::uint8_t> indices;
        /** 0xRRGGBB colours of its own map; none: the file's map serves. */
        std::vector<juce::uint32> palette;
        // When set, rows are written in the four-pass order of storedRowOrder; indices stay in
        // display order either way.
        bool interlaced = false;
        /** The index its graphic control extension makes transparent; -1: none. */
        int transparent = -1;
    };

    struct GifPicture
    {
        // The logical screen; every frame is placed at its origin.
        int screenWidth = 0;
        int screenHeight = 0;
        // The file's own colour map; left empty, none is written.
        std::vector<juce::uint32> palette;
        std::vector<GifFrame> frames;
    };

    // Output callback for EGifOpen: UserData is the std::string passed there, and returning count
    // tells giflib every byte was taken.
    int appendGifBytes (GifFileType* gif, const GifByteType* bytes, int count)
    {
        static_cast<std::string*> (gif->UserData)->append (reinterpret_cast<const char*> (bytes), static_cast<std::size_t> (count));
        return count;
    }

    /** A colour map of giflib's, which wants a power of two colours. */
    ColorMapObject* makeGifMap (const std::vector<juce::uint32>& colours)
    {
        // A null map tells giflib to write no colour map for the screen or frame.
        if (colours.empty())
            return nullptr;

        // Each caller in this file passes 2, 4, 8, 16, 64 or 256 colours, all powers of two.
        std::vector<GifColorType> entries;
        for (const auto rgb : colours)
            entries.push_back ({ static_cast<GifByteType> (rgb >> 16), static_cast<GifByteType> (rgb >> 8), static_cast<GifByteType> (rgb) });

        return GifMakeMapObject (static_cast<int> (entries.size()), entries.data());
    }

    /** The rows of a frame in the order a GIF stores them. */
    std::vector<int> storedRowOrder (const GifFrame& frame)
    {
        std::vector<int> rows;
        // Interlaced passes start at rows 0, 4, 2 and 1 and step by 8, 8, 4 and 2. With 13 rows
        // that gives 0,8 then 4,12 then 2,6,10 then 1,3,5,7,9,11: all 13 rows, every pass
        // non-empty.
        const auto passes = frame.interlaced ? std::vector<std::pair<int, int>> { { 0, 8 }, { 4, 8 }, { 2, 4 }, { 1, 2 } }
                                             : std::vector<std::pair<int, int>> { { 0, 1 } };

        for (const auto& [first, step] : passes)
            for (int y = first; y < frame.height; y += step)
                rows.push_back (y);

        return rows;
    }

    /** The picture written by giflib's encoder. */
    std::string encodeGif (const GifPicture& picture)
    {
        std::string bytes;
        int error = 0;
        auto* gif = EGifOpen (&bytes, appendGifBytes, &error);
        EXPECT_NE (gif, nullptr);
        if (gif == nullptr)
            return {};

        // Marks the output as GIF89, which the graphic control extension below needs.
        EGifSetGifVersion (gif, true);
        auto* screenMap = makeGifMap (picture.palette);
        // Colour resolution 8 and background colour index 0.
        EXPECT_EQ (EGifPutScreenDesc (gif, picture.screenWidth, picture.screenHeight, 8, 0, screenMap), GIF_OK);
        GifFreeMapObject (screenMap);

        for (const auto& frame : picture.frames)
        {
            if (frame.transparent >= 0)
            {
                // The extension comes before the image descriptor it applies to.
                const GifByteType control[] { 1, 0, 0, static_cast<GifByteType> (frame.transparent) };
                EXPECT_EQ (EGifPutExtension (gif, GRAPHICS_EXT_FUNC_CODE, 4, control), GIF_OK);
            }

            auto* frameMap = makeGifMap (frame.palette);
            // Every frame is written at the screen's origin.
            EXPECT_EQ (EGifPutImageDesc (gif, 0, 0, frame.width, frame.height, frame.interlaced, frameMap), GIF_OK);
            GifFreeMapObject (frameMap);

            for (const auto y : storedRowOrder (frame))
            {
                // Rows are cut from the display-ordered indices but written in stored order, so
                // the encoder's interlacing is exercised.
                std::vector<GifPixelType> row (frame.indices.begin() + y * frame.width, frame.indices.begin() + (y + 1) * frame.width);
                EXPECT_EQ (EGifPutLine (gif, row.data(), frame.width), GIF_OK);
            }
        }

        // Closing writes the trailer and frees the encoder; the bytes are complete only after it.
        EXPECT_EQ (EGifCloseFile (gif, &error), GIF_OK);
        return bytes;
    }

    /** The first frame as the studio shows it: RGB, or ARGB when a colour is transparent. */
    juce::Image expectedFirstFrame (const GifPicture& picture)
    {
        const auto& frame = picture.frames.front();
        // A frame without its own map uses the file's map, as the decoder must.
        const auto& palette = frame.palette.empty() ? picture.palette : frame.palette;
        // The final true clears the image, so a pixel of the transparent index stays fully
        // transparent in ARGB.
        juce::Image image (frame.transparent >= 0 ? juce::Image::ARGB : juce::Image::RGB, frame.width, frame.height, true);

        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x)
            {
                const auto index = frame.indices[static_cast<std::size_t> (y * frame.width + x)];
                if (index != frame.transparent)
                    image.setPixelAt (x, y, juce::Colour (0xff000000u | palette.at (index)));
            }

        return image;
    }

    /** Colours that differ in every component. */
    std::vector<juce::uint32> gifPalette (int colours, juce::uint32 seed)
    {
        std::vector<juce::uint32> palette;
        // Seeded, so each run writes the same picture.
        juce::Random random (seed);

        for (int i = 0; i < colours; ++i)
            palette.push_back (static_cast<juce::uint32> (random.nextInt (0x1000000)));

        return palette;
    }

    std::vector<std::uint8_t> randomIndices (int count, int colours, juce::int64 seed)
    {
        std::vector<std::uint8_t> indices;
        juce::Random random (seed);

        for (int i = 0; i < count; ++i)
            indices.push_back (static_cast<std::uint8_t> (random.nextInt (colours)));

        return indices;
    }

    std::vector<std::uint8_t> gradientIndices (int width, int height, int colours)
    {
        std::vector<std::uint8_t> indices;

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                indices.push_back (static_cast<std::uint8_t> ((x + 3 * y) % colours));

        return indices;
    }

    juce::Image decodeBytes (const std::string& bytes)
    {
        // The stream reads the string in place; false asks for no copy, so the bytes must outlive
        // it.
        juce::MemoryInputStream stream (bytes.data(), bytes.size(), false);
        return picturefiles::decode (stream);
    }

    /** Every pixel the same; the first difference otherwise. */
    std::optional<std::string> firstDifference (const juce::Image& decoded, const juce::Image& expected)
    {
        // Format and bounds are checked first, so the pixel loop stays inside both images.
        if (decoded.getFormat() != expected.getFormat() || decoded.getBounds() != expected.getBounds())
            return "format or size";

        for (int y = 0; y < expected.getHeight(); ++y)
            for (int x = 0; x < expected.getWidth(); ++x)
                if (decoded.getPixelAt (x, y).getARGB() != expected.getPixelAt (x, y).getARGB())
                    return "pixel " + std::to_string (x) + ", " + std::to_string (y);

        return std::nullopt;
    }

    //==============================================================================
    enum class ScanScript
    {
        baseline,
        simpleProgression,
        /** Every scan a valid progressive script can have: each coefficient of each
            component on its own, refined one bit at a time. */
        everyScan
    };

    // Scan count for three components: 11 DC scans (point transforms 10 down to 0) plus 3 × 63
    // coefficients × 11 bits = 2079 AC scans, 2090 in all.
    std::vector<jpeg_scan_info> everyProgressiveScan (int components)
    {
        constexpr int firstPointTransform = 10; // the most an 8-bit JPEG allows
        std::vector<jpeg_scan_info> scans;

        jpeg_scan_info dc {};
        dc.comps_in_scan = components;
        for (int c = 0; c < components; ++c)
            dc.component_index[c] = c;

        for (int bit = firstPointTransform; bit >= 0; --bit)
        {
            // The first scan of a band carries no earlier bits (Ah 0); each later one refines a
            // single bit, so Ah is Al + 1, e.g. Al 9 with Ah 10.
            dc.Ah = bit == firstPointTransform ? 0 : bit + 1;
            dc.Al = bit;
            scans.push_back (dc);
        }

        for (int c = 0; c < components; ++c)
            for (int k = 1; k < 64; ++k)
                for (int bit = firstPointTransform; bit >= 0; --bit)
                {
                    jpeg_scan_info ac {};
                    ac.comps_in_scan = 1;
                    ac.component_index[0] = c;
                    ac.Ss = k;
                    ac.Se = k;
                    ac.Ah = bit == firstPointTransform ? 0 : bit + 1;
                    ac.Al = bit;
                    scans.push_back (ac);
                }

        return scans;
    }

    // The manager comes first, so the pointer libjpeg holds in info->err also addresses the whole
    // struct, and leaveJpegWriter can reach the jump buffer.
    struct JpegWriterErrors
    {
        jpeg_error_mgr manager;
        std::jmp_buf jump;
    };

    // Replaces libjpeg's error exit, which would end the process, with a jump back to the setjmp
    // in compressJpeg.
    [[noreturn]] void leaveJpegWriter (j_common_ptr info)
    {
        std::longjmp (reinterpret_cast<JpegWriterErrors*> (info->err)->jump, 1);
    }

    // Holds no object with a destructor: a libjpeg error jumps out of it.
    bool compressJpeg (jpeg_compress_struct& jpeg, JpegWriterErrors& errors, const std::uint8_t* rgb, int width, int height, ScanScript script, const std::vector<jpeg_scan_info>& scans)
    {
        // setjmp returns 0 when first called and non-zero only when a libjpeg error jumps back
        // here.
        if (setjmp (errors.jump))
            return false;

        jpeg.image_width = static_cast<JDIMENSION> (width);
        jpeg.image_height = static_cast<JDIMENSION> (height);
        jpeg.input_components = 3;
        jpeg.in_color_space = JCS_RGB;
        // libjpeg needs the input colour space set before jpeg_set_defaults, which chooses its
        // defaults from it.
        jpeg_set_defaults (&jpeg);
        jpeg_set_quality (&jpeg, 90, TRUE);

        if (script == ScanScript::simpleProgression)
            jpeg_simple_progression (&jpeg);

        if (script == ScanScript::everyScan)
        {
            // libjpeg reads the scans through this pointer during compression, so the caller's
            // vector must outlive it.
            jpeg.scan_info = scans.data();
            jpeg.num_scans = static_cast<int> (scans.size());
        }

        jpeg_start_compress (&jpeg, TRUE);

        while (jpeg.next_scanline < jpeg.image_height)
        {
            // JSAMPROW is non-const, hence the const_cast; each row is width × 3 bytes.
            auto* row = const_cast<JSAMPROW> (rgb + static_cast<std::size_t> (jpeg.next_scanline) * static_cast<std::size_t> (width) * 3);
            jpeg_write_scanlines (&jpeg, &row, 1);
        }

        jpeg_finish_compress (&jpeg);
        return true;
    }

    /** A picture of noise and a gradient, written by libjpeg with that scan script. */
    std::string encodeJpeg (int width, int height, ScanScript script)
    {
        std::vector<std::uint8_t> rgb;
        // A fixed seed keeps the JPEG the same on every run; up to 39 of noise is added to the
        // gradient, and & 0xff wraps the sum into a byte.
        juce::Random random (11);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    rgb.push_back (static_cast<std::uint8_t> ((x * 7 + y * 5 + c * 60 + random.nextInt (40)) & 0xff));

        // Built for every script but used only when the script is everyScan.
        const auto scans = everyProgressiveScan (3);
        JpegWriterErrors errors {};
        jpeg_compress_struct jpeg {};
        jpeg.err = jpeg_std_error (&errors.manager);
        errors.manager.error_exit = leaveJpegWriter;
        jpeg_create_compress (&jpeg);

        unsigned char* output = nullptr;
        unsigned long outputSize = 0;
        // libjpeg allocates the output buffer itself; it is released with std::free below.
        jpeg_mem_dest (&jpeg, &output, &outputSize);

        const auto written = compressJpeg (jpeg, errors, rgb.data(), width, height, script, scans);
        jpeg_destroy_compress (&jpeg);

        // After a failed compression the size is not trusted, so an empty string is returned.
        std::string bytes (reinterpret_cast<const char*> (output), written ? outputSize : 0);
        std::free (output);
        EXPECT_TRUE (written);
        return bytes;
    }

    /** The number of start-of-scan markers: outside a segment, 0xff is always a marker or
        a stuffed 0xff 0x00. */
    int countScans (const std::string& jpeg)
    {
        int scans = 0;
        // Stopping at i + 1 < size keeps the read of the second byte in bounds.
        for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
            scans += static_cast<unsigned char> (jpeg[i]) == 0xff && static_cast<unsigned char> (jpeg[i + 1]) == 0xda ? 1 : 0;

        return scans;
    }
} // namespace

//==============================================================================
TEST (PictureDecoders, GifsDecodeToThePixelsTheyWereEncodedFrom)
{
    // One frame covering the whole screen, using the file's palette, not interlaced, with no
    // transparent colour.
    const auto withPalette = [] (int width, int height, std::vector<std::uint8_t> indices, std::vector<juce::uint32> palette)
    {
        GifPicture picture { width, height, std::move (palette), {} };
        picture.frames.push_back ({ width, height, std::move (indices), {}, false, -1 });
        return picture;
    };

    struct Case
    {
        const char* name;
        GifPicture picture;
    };

    std::vector<Case> cases {
        // Noise over 256 colours: the codes grow to 12 bits and the table fills and clears.
        { "256 colours of noise", withPalette (211, 157, randomIndices (211 * 157, 256, 3), gifPalette (256, 1)) },
        // One colour throughout: long runs, each sent as a code the decoder has not made yet.
        { "one colour", withPalette (300, 200, std::vector<std::uint8_t> (300 * 200, 2), gifPalette (4, 2)) },
        { "two colours, the smallest code size", withPalette (37, 19, randomIndices (37 * 19, 2, 4), gifPalette (2, 3)) },
    };

    auto interlaced = withPalette (23, 13, gradientIndices (23, 13, 16), gifPalette (16, 5));
    interlaced.frames[0].interlaced = true;
    // Thirteen rows make each of the four interlace passes non-empty.
    cases.push_back ({ "interlaced, 13 rows: every pass", interlaced });

    auto local = withPalette (31, 17, gradientIndices (31, 17, 16), gifPalette (4, 6));
    // The frame's own palette differs from the file's, so using the wrong one changes colours.
    local.frames[0].palette = gifPalette (16, 7);
    cases.push_back ({ "a palette of the image's own", local });

    // An empty file palette means no global colour map is written at all.
    auto localOnly = withPalette (31, 17, gradientIndices (31, 17, 8), {});
    localOnly.frames[0].palette = gifPalette (8, 8);
    cases.push_back ({ "no palette of the file's", localOnly });

    auto transparent = withPalette (29, 11, randomIndices (29 * 11, 4, 9), gifPalette (4, 10));
    transparent.frames[0].transparent = 1;
    cases.push_back ({ "a transparent colour", transparent });

    auto frames = withPalette (40, 30, gradientIndices (40, 30, 64), gifPalette (64, 12));
    // The later frames are a smaller interlaced frame with its own palette and a transparent
    // index, then a full-size frame of one colour; only the first frame may show in the result.
    frames.frames.push_back ({ 20, 10, randomIndices (200, 64, 13), gifPalette (64, 14), true, 3 });
    // 1200 is 40 × 30, the full screen.
    frames.frames.push_back ({ 40, 30, std::vector<std::uint8_t> (1200, 5), {}, false, -1 });
    cases.push_back ({ "three frames: the first is the picture", frames });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bytes = encodeGif (c.picture);
        const auto decoded = decodeBytes (bytes);
        ASSERT_TRUE (decoded.isValid());
        EXPECT_EQ (firstDifference (decoded, expectedFirstFrame (c.picture)), std::nullopt);

        // The framework's own decoder reads these sound files alike.
        juce::MemoryInputStream stream (bytes.data(), bytes.size(), false);
        EXPECT_EQ (firstDifference (decoded, juce::GIFImageFormat().decodeImage (stream)), std::nullopt);
    }
}

TEST (PictureDecoders, AGifCutShortKeepsTheRowsItsDataReaches)
{
    // Data of many sub-blocks: giflib takes in a sub-block only whole.
    const auto width = 64, height = 48;
    GifPicture picture { width, height, gifPalette (16, 20), {} };
    picture.frames.push_back ({ width, height, randomIndices (width * height, 16, 21), {}, false, -1 });
    const auto bytes = encodeGif (picture);
    const auto expected = expectedFirstFrame (picture);

    // Without the trailer and the empty block that ends the image's data, nothing is lost.
    ASSERT_EQ (bytes.substr (bytes.size() - 2), std::string ("\0;", 2));
    // Size - 2 drops the final zero-length block and the ";" trailer just checked.
    EXPECT_EQ (firstDifference (picturefiles::decodeGif (bytes.data(), bytes.size() - 2), expected), std::nullopt);

    // Cut inside the data: the picture's size, its first row whole, its last row empty.
    const auto cut = picturefiles::decodeGif (bytes.data(), bytes.size() / 2);
    ASSERT_TRUE (cut.isValid());
    EXPECT_EQ (cut.getBounds(), expected.getBounds());

    for (int x = 0; x < width; ++x)
    {
        EXPECT_EQ (cut.getPixelAt (x, 0), expected.getPixelAt (x, 0));
        EXPECT_EQ (cut.getPixelAt (x, height - 1), juce::Colours::black);
    }
}

TEST (PictureDecoders, TheHeaderReaderAndTheDecoderReadTheSameBlocks)
{
    GifPicture picture { 19, 7, gifPalette (4, 30), {} };
    picture.frames.push_back ({ 19, 7, gradientIndices (19, 7, 4), {}, false, -1 });
    const auto plain = encodeGif (picture);
    // A 13-byte header and screen descriptor plus 4 colours × 3 bytes = 25, where the image
    // descriptor's ',' begins.
    const auto descriptor = 13 + 3 * 4; // after the screen and its palette
    ASSERT_EQ (plain[descriptor], ',');

    struct Case
    {
        const char* name;
        std::string inserted;
        bool picture;
    };

    // The header reader once read on past a graphic control extension's empty first
    // sub-block, as if it held more, and took a wrong size or none at all for pictures
    // that decode; and it stepped over bytes that start no block, which the decoder
    // refuses.
    for (const auto& c : { Case { "an empty graphic control extension", std::string ("\x21\xf9\x00", 3), true },
                           Case { "a graphic control extension in two sub-blocks", std::string ("\x21\xf9\x04\x00\x00\x00\x00\x02\x41\x42\x00", 11), true },
                           Case { "a comment", std::string ("\x21\xfe\x03\x61\x62\x63\x00", 7), true },
                           Case { "a byte that starts no block", std::string ("\x00", 1), false } })
    {
        SCOPED_TRACE (c.name);
        auto bytes = plain;
        // The bytes go between the palette and the image descriptor, where extensions may stand.
        bytes.insert (static_cast<std::size_t> (descriptor), c.inserted);

        TestFolder folder;
        kalvor::testsupport::writePicture (folder / "picture.gif", bytes);
        // The header check and the full load must agree with decodeGif on every case.
        const auto check = picturefiles::checkFile (folder / "picture.gif");
        const auto image = picturefiles::loadFile (folder / "picture.gif");

        EXPECT_EQ (check.verdict == picturefiles::Verdict::picture, c.picture);
        EXPECT_EQ (image.isValid(), c.picture);
        EXPECT_EQ (picturefiles::decodeGif (bytes.data(), bytes.size()).isValid(), c.picture);

        if (c.picture)
        {
            // The size reported by the header check must be the image's, whatever blocks came
            // before it.
            EXPECT_EQ (check.header.width, 19);
            EXPECT_EQ (check.header.height, 7);
            EXPECT_EQ (firstDifference (image, expectedFirstFrame (picture)), std::nullopt);
        }
    }
}

//==============================================================================
TEST (PictureDecoders, AJpegOfMoreScansThanAPictureNeedsIsRefused)
{
    struct Case
    {
        const char* name;
        ScanScript script;
        picturefiles::JpegRefusal refusal;
    };

    for (const auto& c : { Case { "baseline", ScanScript::baseline, picturefiles::JpegRefusal::none },
                           Case { "progressive", ScanScript::simpleProgression, picturefiles::JpegRefusal::none },
                           Case { "every scan a progressive script can have", ScanScript::everyScan, picturefiles::JpegRefusal::tooManyScans } })
    {
        SCOPED_TRACE (c.name);
        const auto bytes = encodeJpeg (48, 40, c.script);

        if (c.script == ScanScript::everyScan)
        {
            // Over 2000 start-of-scan markers confirms the script was written as asked (2090
            // scans, see everyProgressiveScan).
            EXPECT_GT (countScans (bytes), 2000);
        }

        // Starts at a value other than the expected one where possible, so a passing result shows
        // decodeJpeg wrote the refusal.
        auto refusal = picturefiles::JpegRefusal::damaged;
        const auto image = picturefiles::decodeJpeg (bytes.data(), bytes.size(), &refusal);
        EXPECT_EQ (refusal, c.refusal);
        // An image comes back exactly when there is no refusal.
        EXPECT_EQ (image.isValid(), c.refusal == picturefiles::JpegRefusal::none);

        if (image.isValid())
        {
            juce::MemoryInputStream stream (bytes.data(), bytes.size(), false);
            // Accepted pictures must decode to the same pixels as JUCE's JPEG reader.
            EXPECT_EQ (firstDifference (image, juce::JPEGImageFormat().decodeImage (stream)), std::nullopt);
        }
    }
}

TEST (PictureDecoders, AJpegThatLibjpegWouldPatchUpIsRefused)
{
    const auto whole = encodeJpeg (64, 64, ScanScript::baseline);

    // Cut short: libjpeg would warn and fill the rest in grey.
    const auto cut = whole.substr (0, whole.size() * 2 / 3);

    // Bytes between the data and the end-of-image marker: libjpeg would warn and skip them.
    auto padded = whole;
    // size - 2 places the junk just before the two-byte end-of-image marker.
    padded.insert (padded.size() - 2, "junk");

    for (const auto& [name, bytes] : { std::pair { "cut short", cut }, std::pair { "junk before its end", padded } })
    {
        SCOPED_TRACE (name);
        // Starts at none, so damaged can only come from decodeJpeg.
        auto refusal = picturefiles::JpegRefusal::none;
        EXPECT_FALSE (picturefiles::decodeJpeg (bytes.data(), bytes.size(), &refusal).isValid());
        EXPECT_EQ (refusal, picturefiles::JpegRefusal::damaged);
    }
}
