/*
 * Tests the picturefiles functions that judge and decode PNG, JPEG and GIF files. checkFile reads
 * only a header and gives a verdict with the declared size, and fitsTheStudio applies the size
 * limits to such a header. loadFile, decode, isPictureToShip and readPictureToShip go on to decode
 * or read the bytes. The tests feed them small fixture pictures, pictures that declare huge sizes,
 * damaged or cut pictures, things that are not files, links, and files swapped as they are opened;
 * only a readable picture of an allowed size may be taken. Decoded pixels are compared with the
 * framework's own decoders.
 */
#include "kit/PictureFiles.h"

#include "app/Utf8Paths.h"
#include "testsupport/OpenSwaps.h"
#include "testsupport/PictureFixtures.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>
#if ! defined(_WIN32)
    #include <sys/stat.h>
#endif

using kalvor::testsupport::pictureDeclaringSize;
using kalvor::testsupport::PictureFormat;
using kalvor::testsupport::readFile;
using kalvor::testsupport::smallPictureBytes;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;
using kalvor::testsupport::writePicture;
using picturefiles::Verdict;

namespace
{
    // Every test that loops over formats runs the same checks on each of these three.
    constexpr PictureFormat allFormats[] { PictureFormat::png, PictureFormat::jpeg, PictureFormat::gif };

    // Reads the header from bytes in memory, so no file is needed. The stream is built without an
    // internal copy, so it points into bytes, which outlives it only because both live through
    // this call.
    std::optional<picturefiles::Header> headerOf (const std::string& bytes)
    {
        juce::MemoryInputStream stream (bytes.data(), bytes.size(), false);
        return picturefiles::readHeader (stream);
    }
} // namespace

TEST (PictureFiles, APictureOfEachFormatIsCheckedAndDecodedAtTheSizeItDeclares)
{
    TestFolder folder;

    for (const auto format : allFormats)
    {
        SCOPED_TRACE (kalvor::testsupport::formatName (format));
        // The fixtures are 16 by 16 for PNG and JPEG and 1 by 1 for GIF, as the expectations below
        // require.
        const auto side = format == PictureFormat::gif ? 1 : 16;
        const auto file = folder / (std::string ("small-") + kalvor::testsupport::formatName (format));
        writePicture (file, smallPictureBytes (format));

        // checkFile judges by the header alone; loadFile and the shipping calls after it must
        // agree with it for a good picture.
        const auto check = picturefiles::checkFile (file);
        EXPECT_EQ (check.verdict, Verdict::picture);
        EXPECT_EQ (check.header.width, side);
        EXPECT_EQ (check.header.height, side);

        const auto image = picturefiles::loadFile (file);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), side);
        EXPECT_TRUE (picturefiles::isPictureToShip (file));

        const auto shipment = picturefiles::readPictureToShip (file);
        EXPECT_EQ (shipment.check.verdict, Verdict::picture);
        // The shipped bytes must be the file's bytes unchanged, not a re-encoded image.
        EXPECT_EQ (std::string (static_cast<const char*> (shipment.bytes.getData()), shipment.bytes.getSize()), smallPictureBytes (format));
    }
}

TEST (PictureFiles, ALinkToAPictureIsAsGoodAsThePicture)
{
    TestFolder folder;

    for (const auto format : allFormats)
    {
        SCOPED_TRACE (kalvor::testsupport::formatName (format));
        const auto file = folder / (std::string ("small-") + kalvor::testsupport::formatName (format));
        writePicture (file, smallPictureBytes (format));

        // The link's name ends in .link, so only the content of its target can make it a picture.
        std::filesystem::create_symlink (file, kalvor::studio::utf8Of (file) + ".link");
        EXPECT_EQ (picturefiles::checkFile (std::filesystem::path (kalvor::studio::utf8Of (file) + ".link")).verdict, Verdict::picture);
    }
}

TEST (PictureFiles, ABombIsRefusedBeforeDecodingInEveryFormat)
{
    TestFolder folder;

    for (const auto format : allFormats)
    {
        SCOPED_TRACE (kalvor::testsupport::formatName (format));

        // A decoder that trusted these few hundred bytes would allocate gigabytes.
        const auto width = format == PictureFormat::png ? 100000 : 65500;
        // JPEG and GIF keep each side in 16 bits, so 65500 is near their largest, while PNG's
        // 32-bit sides allow 100000; the squares come to about 4.3 and 10 billion pixels.
        const auto file = folder / (std::string ("bomb-") + kalvor::testsupport::formatName (format));
        writePicture (file, pictureDeclaringSize (format, width, width));

        const auto check = picturefiles::checkFile (file);
        // The verdict keeps the declared width, so a caller can report the size that was refused.
        EXPECT_EQ (check.verdict, Verdict::tooLarge);
        EXPECT_EQ (check.header.width, width);
        EXPECT_FALSE (picturefiles::loadFile (file).isValid());
        EXPECT_FALSE (picturefiles::isPictureToShip (file));

        const auto bytes = readFile (file);
        juce::MemoryInputStream stream (bytes.data(), bytes.size(), false);
        // decode on a bare stream refuses too, so the limit does not depend on going through a
        // file path.
        EXPECT_FALSE (picturefiles::decode (stream).isValid());
    }
}

TEST (PictureFiles, TheLimitsAreASideAndAnAreaAndBothHold)
{
    struct Case
    {
        int width, height;
        bool fits;
    };

    for (const auto format : allFormats)
    {
        // 16384 x 4096 and 8192 x 8192 both cover 67,108,864 pixels and fit, while 8193 x 8193
        // covers 67,125,249 and does not, so the area limit lies in between; a side of 16385 fails
        // on its own although its area is tiny.
        for (const auto& [width, height, fits] : { Case { 16384, 4096, true },
                                                   Case { 16385, 1, false },
                                                   Case { 1, 16385, false },
                                                   Case { 8192, 8192, true },
                                                   Case { 8193, 8193, false } })
        {
            SCOPED_TRACE (std::string (kalvor::testsupport::formatName (format)) + " " + std::to_string (width) + " x " + std::to_string (height));
            // Only a header declaring the size is built, so no large picture is ever written.
            const auto header = headerOf (pictureDeclaringSize (format, width, height));
            ASSERT_TRUE (header.has_value());
            EXPECT_EQ (header->width, width);
            EXPECT_EQ (header->height, height);
            EXPECT_EQ (picturefiles::fitsTheStudio (*header), fits);
        }
    }
}

// Linux only: FIFOs and device files stand where a file is expected.
#if ! defined(_WIN32)
TEST (PictureFiles, WhatIsNoPictureIsNeitherOpenedNorDecoded)
{
    TestFolder folder;
    writeFile (folder / "notes.png", "not a picture");
    writeFile (folder / "empty.png", "");
    std::filesystem::create_directories (folder / "folder.png");
    // mkfifo returns 0 on success; the FIFO carries a picture's name, so the name alone must not
    // let it through.
    ASSERT_EQ (::mkfifo ((folder / "fifo.png").c_str(), 0600), 0);
    // This link leads to a text file, so it is refused for its target's content, unlike the links
    // to pictures above.
    std::filesystem::create_symlink (folder / "notes.png", folder / "link.png");

    // A header cut short, and a GIF whose small screen holds a huge first image.
    const auto png = smallPictureBytes (PictureFormat::png);
    // Twenty bytes hold the PNG signature and the start of the header chunk, but not the height.
    writePicture (folder / "cut.png", png.substr (0, 20));
    auto gif = pictureDeclaringSize (PictureFormat::gif, 100, 100);
    // The overwritten bytes make the GIF described above; it is expected as tooLarge, not
    // notAPicture, so the limit is applied to the image as well as to the screen.
    gif[32] = '\xff';
    gif[33] = '\xff';
    writePicture (folder / "frame.gif", gif);

    // Opening the FIFO would wait for a writer for ever; this test ends.
    for (const auto& [path, verdict] : { std::pair { folder / "notes.png", Verdict::notAPicture },
                                         std::pair { folder / "empty.png", Verdict::notAPicture },
                                         std::pair { folder / "folder.png", Verdict::notAPicture },
                                         std::pair { folder / "fifo.png", Verdict::notAPicture },
                                         std::pair { folder / "link.png", Verdict::notAPicture },
                                         std::pair { folder / "absent.png", Verdict::notAPicture },
                                         std::pair { std::filesystem::path ("/dev/zero"), Verdict::notAPicture },
                                         std::pair { folder / "cut.png", Verdict::notAPicture },
                                         std::pair { folder / "frame.gif", Verdict::tooLarge } })
    {
        SCOPED_TRACE (kalvor::studio::utf8Of (path));
        // checkFile refuses every path here and loadFile yields no image; only the GIF is tooLarge
        // rather than notAPicture.
        EXPECT_EQ (picturefiles::checkFile (path).verdict, verdict);
        EXPECT_FALSE (picturefiles::loadFile (path).isValid());
    }
}
#endif

// A picture's readers judge the file they read, through one open: a file put in the
// picture's place as it is opened is taken for what it is.
TEST (PictureFiles, APictureSwappedAsItIsOpenedIsTakenForWhatItIs)
{
    TestFolder folder;
    const auto file = folder / "cover.png";

    // Each reader is reduced to whether it accepted a picture, so one loop checks all four against
    // every swap.
    const std::vector<std::pair<std::string, std::function<bool()>>> readers {
        { "checkFile", [&]
          { return picturefiles::checkFile (file).verdict == Verdict::picture; } },
        { "loadFile", [&]
          { return picturefiles::loadFile (file).isValid(); } },
        { "isPictureToShip", [&]
          { return picturefiles::isPictureToShip (file); } },
        { "readPictureToShip", [&]
          { return picturefiles::readPictureToShip (file).check.verdict == Verdict::picture; } },
    };

    // Each swap puts something that is no acceptable picture in the file's place: text, or a PNG
    // declaring 100000 by 100000.
    std::vector<std::pair<std::string, std::function<void()>>> swaps {
        { "notes", [&]
          { kalvor::testsupport::replaceWithFile (file, "not a picture"); } },
        { "bomb", [&]
          { kalvor::testsupport::replaceWithFile (file, pictureDeclaringSize (PictureFormat::png, 100000, 100000)); } },
    };

#if ! defined(_WIN32)
    // Opening the FIFO in the usual way would wait for a writer for ever; this test ends.
    swaps.emplace_back ("fifo", [&]
                        { kalvor::testsupport::replaceWithFifo (file); });
#endif

    for (const auto& [readerName, takesAPicture] : readers)
    {
        for (const auto& [swapName, swap] : swaps)
        {
            SCOPED_TRACE (readerName + " of " + swapName);
            // The last swap left something else at this path, possibly a FIFO; it is removed and a
            // good picture written afresh.
            std::filesystem::remove (file);
            writePicture (file, smallPictureBytes (PictureFormat::png));

            // The swap runs as the reader opens the file; swapped() confirms that it ran, so a
            // reader cannot pass without meeting the swap.
            const kalvor::testsupport::ScopedOpenSwap swapAtOpen (file, swap);
            EXPECT_FALSE (takesAPicture());
            EXPECT_TRUE (swapAtOpen.swapped());
        }
    }
}

TEST (PictureFiles, AJpegFrameHeaderIsFoundBehindLongMarkerSegments)
{
    // Cameras put their data (EXIF, colour profiles) in segments before the frame header.
    auto jpeg = pictureDeclaringSize (PictureFormat::jpeg, 40000, 30000);
    // An APP1 marker and then a length of 0xFFFF, which in JPEG counts its own two bytes, so 65533
    // bytes of data follow.
    std::string segment = "\xff\xe1";
    segment += static_cast<char> (0xff);
    segment += static_cast<char> (0xff);
    segment += std::string (65533, 'x');
    // Inserted after the two-byte start marker, the two segments put 131,074 bytes ahead of the
    // frame header.
    jpeg.insert (2, segment + segment);

    const auto header = headerOf (jpeg);
    ASSERT_TRUE (header.has_value());
    EXPECT_EQ (header->width, 40000);
    EXPECT_EQ (header->height, 30000);
    // A side of 40000 is beyond the 16384 that the limits test shows to be the largest allowed.
    EXPECT_FALSE (picturefiles::fitsTheStudio (*header));
}

TEST (PictureFiles, PicturesDecodeToTheFrameworksPixels)
{
    // Pictures the framework's own decoders read: the studio's decoders give the same
    // pixel format and pixels.
    juce::Random random (7);
    // The fixed seed gives the same pixels on every run; one image keeps random alpha, the other
    // is RGB.
    juce::Image withAlpha (juce::Image::ARGB, 37, 23, true);
    juce::Image opaque (juce::Image::RGB, 37, 23, true);

    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
        {
            withAlpha.setPixelAt (x, y, juce::Colour (static_cast<juce::uint32> (random.nextInt())));
            // Alpha is forced to 0xff so that the opaque image's pixels carry no transparency.
            opaque.setPixelAt (x, y, juce::Colour (static_cast<juce::uint32> (random.nextInt()) | 0xff000000u));
        }

    // Encodes an image with one of the framework's writers and returns the bytes; a failed write
    // fails the test but still returns what was written.
    const auto written = [] (juce::ImageFileFormat&& format, const juce::Image& image)
    {
        juce::MemoryOutputStream stream;
        EXPECT_TRUE (format.writeImageToStream (image, stream));
        return std::string (static_cast<const char*> (stream.getData()), stream.getDataSize());
    };

    // The GIF bytes come from the fixture rather than from a writer.
    for (const auto& bytes : { written (juce::PNGImageFormat(), withAlpha),
                               written (juce::PNGImageFormat(), opaque),
                               written (juce::JPEGImageFormat(), opaque),
                               smallPictureBytes (PictureFormat::gif) })
    {
        // Two streams over the same bytes, since each decoder moves its own stream's position.
        juce::MemoryInputStream ours (bytes.data(), bytes.size(), false);
        juce::MemoryInputStream theirs (bytes.data(), bytes.size(), false);
        const auto decoded = picturefiles::decode (ours);
        const auto expected = juce::ImageFileFormat::loadFrom (theirs);

        ASSERT_TRUE (decoded.isValid());
        ASSERT_TRUE (expected.isValid());
        // The pixel format is compared too, so an RGB picture must not come back as ARGB, or the
        // other way round.
        EXPECT_EQ (decoded.getFormat(), expected.getFormat());
        ASSERT_EQ (decoded.getBounds(), expected.getBounds());

        // ASSERT stops at the first pixel that differs and reports its x and y, rather than
        // printing every mismatch.
        for (int y = 0; y < decoded.getHeight(); ++y)
            for (int x = 0; x < decoded.getWidth(); ++x)
                ASSERT_EQ (decoded.getPixelAt (x, y).getARGB(), expected.getPixelAt (x, y).getARGB()) << x << ", " << y;
    }
}

TEST (PictureFiles, DamagedPicturesThatCrashedTheFrameworksDecodersDecodeToNothing)
{
    TestFolder folder;

    auto png = smallPictureBytes (PictureFormat::png);
    // find gives the start of the four-byte chunk type, so the index lands inside the compressed
    // data.
    png[png.find ("IDAT") + 6] ^= 0x55; // the data no longer matches its checksum

    auto jpeg = smallPictureBytes (PictureFormat::jpeg);
    const auto table = jpeg.find ("\xff\xdb");
    jpeg.erase (table, 4 + 65); // a frame whose quantisation table is never defined

    auto gif = smallPictureBytes (PictureFormat::gif);
    gif[37] = 19; // a code size the format does not have

    for (const auto& [name, bytes] : { std::pair { "damaged.png", png }, std::pair { "damaged.jpeg", jpeg }, std::pair { "damaged.gif", gif } })
    {
        SCOPED_TRACE (name);
        writePicture (folder / name, bytes);
        // The headers are intact, so checkFile still calls these pictures; only decoding, which
        // loadFile and isPictureToShip do, finds the damage.
        EXPECT_EQ (picturefiles::checkFile (folder / name).verdict, Verdict::picture);
        EXPECT_FALSE (picturefiles::loadFile (folder / name).isValid());
        EXPECT_FALSE (picturefiles::isPictureToShip (folder / name));
    }
}
