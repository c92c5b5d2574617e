#include "kit/PictureDecoders.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

// The encoder that writes the pictures below; libjpeg's header wants <cstdio> first.
#include <jpeglib.h>

namespace
{
    /** Every pixel the same; the first difference otherwise. */
    std::optional<std::string> firstDifference (const juce::Image& decoded, const juce::Image& expected)
    {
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

    struct JpegWriterErrors
    {
        jpeg_error_mgr manager;
        std::jmp_buf jump;
    };

    [[noreturn]] void leaveJpegWriter (j_common_ptr info)
    {
        std::longjmp (reinterpret_cast<JpegWriterErrors*> (info->err)->jump, 1);
    }

    // Holds no object with a destructor: a libjpeg error jumps out of it.
    bool compressJpeg (jpeg_compress_struct& jpeg, JpegWriterErrors& errors, const std::uint8_t* rgb, int width, int height, ScanScript script, const std::vector<jpeg_scan_info>& scans)
    {
        if (setjmp (errors.jump))
            return false;

        jpeg.image_width = static_cast<JDIMENSION> (width);
        jpeg.image_height = static_cast<JDIMENSION> (height);
        jpeg.input_components = 3;
        jpeg.in_color_space = JCS_RGB;
        jpeg_set_defaults (&jpeg);
        jpeg_set_quality (&jpeg, 90, TRUE);

        if (script == ScanScript::simpleProgression)
            jpeg_simple_progression (&jpeg);

        if (script == ScanScript::everyScan)
        {
            jpeg.scan_info = scans.data();
            jpeg.num_scans = static_cast<int> (scans.size());
        }

        jpeg_start_compress (&jpeg, TRUE);

        while (jpeg.next_scanline < jpeg.image_height)
        {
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
        juce::Random random (11);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    rgb.push_back (static_cast<std::uint8_t> ((x * 7 + y * 5 + c * 60 + random.nextInt (40)) & 0xff));

        const auto scans = everyProgressiveScan (3);
        JpegWriterErrors errors {};
        jpeg_compress_struct jpeg {};
        jpeg.err = jpeg_std_error (&errors.manager);
        errors.manager.error_exit = leaveJpegWriter;
        jpeg_create_compress (&jpeg);

        unsigned char* output = nullptr;
        unsigned long outputSize = 0;
        jpeg_mem_dest (&jpeg, &output, &outputSize);

        const auto written = compressJpeg (jpeg, errors, rgb.data(), width, height, script, scans);
        jpeg_destroy_compress (&jpeg);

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
        for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
            scans += static_cast<unsigned char> (jpeg[i]) == 0xff && static_cast<unsigned char> (jpeg[i + 1]) == 0xda ? 1 : 0;

        return scans;
    }
} // namespace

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
            EXPECT_GT (countScans (bytes), 2000);
        }

        auto refusal = picturefiles::JpegRefusal::damaged;
        const auto image = picturefiles::decodeJpeg (bytes.data(), bytes.size(), &refusal);
        EXPECT_EQ (refusal, c.refusal);
        EXPECT_EQ (image.isValid(), c.refusal == picturefiles::JpegRefusal::none);

        if (image.isValid())
        {
            juce::MemoryInputStream stream (bytes.data(), bytes.size(), false);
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
    padded.insert (padded.size() - 2, "junk");

    for (const auto& [name, bytes] : { std::pair { "cut short", cut }, std::pair { "junk before its end", padded } })
    {
        SCOPED_TRACE (name);
        auto refusal = picturefiles::JpegRefusal::none;
        EXPECT_FALSE (picturefiles::decodeJpeg (bytes.data(), bytes.size(), &refusal).isValid());
        EXPECT_EQ (refusal, picturefiles::JpegRefusal::damaged);
    }
}
