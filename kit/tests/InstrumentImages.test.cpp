/*
 * Checks the instrument picture helpers. It covers the choice of a built-in picture key from an
 * instrument name and the embedded PNG table behind those keys. It also covers writing a default
 * picture beside a kit file, moving kit documents to image paths, and trimming transparent margins
 * from pictures in memory and on disk. Each test builds its input in memory or in a temporary
 * folder. It then checks return values, the files left behind and the exact messages thrown for
 * unknown keys or folders that cannot be made.
 */
#include "kit/InstrumentImages.h"

#include "KitTestHelpers.h"
#include "app/Utf8Text.h"
#include "testsupport/KitFolderFixtures.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

using kalvor::testsupport::TestFolder;
using kittest::kit;
using kittest::messageOf;

namespace
{
    using kalvor::studio::fileOf;

    // Copies a key's embedded bytes into a std::string so that tests can compare them byte for
    // byte with files written to disk.
    std::string embeddedBytes (const juce::String& key)
    {
        const auto data = instrumentimages::builtInImageData (key);
        return { static_cast<const char*> (data.data), static_cast<size_t> (data.size) };
    }

    // A picture of the given format with only the given area painted (opaque, or at the
    // given alpha).
    juce::Image pictureWithArea (juce::Image::PixelFormat format, juce::Rectangle<int> area, juce::uint8 alpha = 0xff)
    {
        // The canvas is always 20 by 10 and starts cleared (the true argument). Only the given
        // area is painted, so area {3, 2, 5, 4} covers columns 3 to 7 and rows 2 to 5.
        juce::Image image (format, 20, 10, true);
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                image.setPixelAt (x, y, juce::Colour (juce::uint8 (0x33), juce::uint8 (0x88), juce::uint8 (0xff), alpha));
        return image;
    }

    // The parent folders are made first because the stream only opens a file. A failing
    // ASSERT_TRUE here returns from this helper only, not from the calling test.
    void writePicture (const std::filesystem::path& file, const juce::Image& image, juce::ImageFileFormat&& format)
    {
        std::filesystem::create_directories (file.parent_path());
        juce::FileOutputStream stream (fileOf (file));
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (format.writeImageToStream (image, stream));
    }
} // namespace

// Matching goes by whole words without regard to case, with spaces, hyphens and underscores
// splitting words. "Kickdrum" gets no key while "Kick-In" does. "Floor" alone gets none while
// "Floor Tom" gets the floor tom. Word order does not matter ("Hat hi"). Where two instrument
// words meet, as in "Crash Ride" or "Snare Kick", the table fixes which one wins.
TEST (InstrumentImages, DefaultKeyFollowsTheWordsOfTheName)
{
    // An empty expected key means the name has no default picture.
    const std::pair<const char*, const char*> cases[] = {
        { "Snare Top", "snare" },
        { "Bass Drum", "kick-silver-pearl" },
        { "Kick-In", "kick-silver-pearl" },
        { "Kickdrum", "" },
        { "Hi-Hat", "hihat" },
        { "hi_hat", "hihat" },
        { "HiHat Open", "hihat" },
        { "Hat hi", "hihat" },
        { "Floor Tom 2", "floor-tom-silver-pearl" },
        { "Floor Tom", "floor-tom-silver-pearl" },
        { "Tom", "rack-tom-silver-pearl" },
        { "Floor", "" },
        { "Crash Ride", "ride" },
        { "Snare Kick", "snare" },
        { "China", "" },
        { "", "" },
        { "  crash  ", "crash" },
    };

    for (const auto& [name, key] : cases)
        EXPECT_EQ (instrumentimages::defaultKeyForName (name), juce::String (key)) << name;
}

TEST (InstrumentImages, EveryTableKeyHasItsEmbeddedPicture)
{
    const auto& images = instrumentimages::builtInImages();

    // Walks every row of the table by index, so the decoded images must be in the same order as
    // the keys.
    for (std::size_t row = 0; row < instrumentimages::imageCount; ++row)
    {
        const juce::String key (std::string (instrumentimages::imageTable[row].key));
        const auto bytes = embeddedBytes (key);

        // More than 8 bytes guarantees the full 8-byte PNG signature is there before its letters
        // at offsets 1 to 3 are checked.
        ASSERT_GT (bytes.size(), 8u) << key;
        EXPECT_EQ (bytes.substr (1, 3), "PNG") << key;
        EXPECT_TRUE (images[row].isValid()) << key;
        // juce::Image equality compares the shared pixel data, so the lookup by key must hand back
        // the very image held for that row, not a fresh decode.
        EXPECT_TRUE (instrumentimages::builtInImage (key) == images[row]) << key;
        EXPECT_LE (images[row].getWidth(), 384) << key;
    }

    // Keys are case-sensitive, and the words "none" and "custom" have no embedded data or image.
    EXPECT_EQ (instrumentimages::builtInImageData ("Snare").data, nullptr);
    EXPECT_EQ (instrumentimages::builtInImageData ("none").size, 0);
    EXPECT_FALSE (instrumentimages::builtInImage ("custom").isValid());
}

TEST (InstrumentImages, SelectionsAreTheKeysNoneAndTheDefault)
{
    // A valid selection is a table key, the empty string or "none". "custom", a file name and a
    // key in other case are refused.
    for (const auto* key : { "", "none", "snare", "floor-tom-kalvor" })
        EXPECT_TRUE (instrumentimages::isValidImageSelection (key)) << key;

    for (const auto* key : { "custom", "Snare", "snare.png", "bongo" })
        EXPECT_FALSE (instrumentimages::isValidImageSelection (key)) << key;
}

TEST (InstrumentImages, DefaultPictureIsWrittenOnlyWhenMissing)
{
    TestFolder folder;
    const auto kitFile = fileOf (folder / "Kit.k-studio-kit");
    const auto picture = folder / "images" / "default" / "snare.png";

    // The returned path is relative to the kit file's folder, and the bytes written are exactly
    // the embedded ones.
    EXPECT_EQ (instrumentimages::writeDefaultImage ("snare", kitFile), "images/default/snare.png");
    EXPECT_EQ (kalvor::testsupport::readFile (picture), embeddedBytes ("snare"));
    EXPECT_EQ (kalvor::testsupport::entryNames (picture.parent_path()), std::vector<std::string> { "snare.png" });

    // The user's own file under that name stays as it is.
    kalvor::testsupport::writeFile (picture, "not the built-in picture");
    EXPECT_EQ (instrumentimages::writeDefaultImage ("snare", kitFile), "images/default/snare.png");
    EXPECT_EQ (kalvor::testsupport::readFile (picture), "not the built-in picture");

    // "none" and the empty key give an empty path and write nothing, while an unknown key throws.
    EXPECT_EQ (instrumentimages::writeDefaultImage ("none", kitFile), "");
    EXPECT_EQ (instrumentimages::writeDefaultImage ("", kitFile), "");
    EXPECT_EQ (messageOf ([&]
                          { instrumentimages::writeDefaultImage ("Snare", kitFile); }),
               "Unknown instrument image.");
    // The refused "Snare" call left no new file beside the picture.
    EXPECT_EQ (kalvor::testsupport::entryNames (picture.parent_path()), std::vector<std::string> { "snare.png" });
}

TEST (InstrumentImages, DefaultPictureFolderThatCannotBeMadeIsReported)
{
    TestFolder folder;
    // A plain file named "images" stands where the folder must be made, so creating images/default
    // fails.
    kalvor::testsupport::writeFile (folder / "images", "a file where the folder belongs");

    EXPECT_EQ (messageOf ([&]
                          { instrumentimages::writeDefaultImage ("ride", fileOf (folder / "Kit.k-studio-kit")); }),
               "Cannot create the instrument image folder.");
}

TEST (InstrumentImages, InstrumentsGetImagePathsAndImages)
{
    TestFolder folder;
    const auto kitFile = fileOf (folder / "Kit.k-studio-kit");

    // Covers each case once. It has an instrument with no fields, a name with no default,
    // "custom", a known key, an unknown key, a path alone, empty fields, and both fields set.
    auto document = kit (R"({'instruments': [
        {'name': 'Floor Tom', 'articulations': []},
        {'name': 'China', 'articulations': []},
        {'name': 'Snare', 'image': 'custom', 'articulations': []},
        {'name': 'Kick', 'image': 'hihat', 'articulations': []},
        {'name': 'Odd', 'image': 'bongo', 'articulations': []},
        {'name': 'Own', 'imagePath': 'images/custom/own.png', 'articulations': []},
        {'name': 'Ride', 'imagePath': '', 'image': '', 'articulations': []},
        {'name': 'Kept', 'imagePath': 'images/custom/gone.png', 'image': 'snare', 'articulations': []}]})");

    EXPECT_TRUE (instrumentimages::migrateToImagePaths (document, kitFile));

    // Missing fields are appended after the existing ones. "China" becomes "none" with an empty
    // path, and a path alone marks the image "custom". Empty fields become "none". "Kept" has both
    // fields and is left as it is, even though its file does not exist.
    EXPECT_EQ (kittest::compact (document["instruments"]),
               "[{'name':'Floor Tom','articulations':[],'image':'floor-tom-silver-pearl','imagePath':'images/default/floor-tom-silver-pearl.png'},"
               "{'name':'China','articulations':[],'image':'none','imagePath':''},"
               "{'name':'Snare','image':'custom','articulations':[],'imagePath':''},"
               "{'name':'Kick','image':'hihat','articulations':[],'imagePath':'images/default/hihat.png'},"
               "{'name':'Odd','image':'bongo','articulations':[],'imagePath':''},"
               "{'name':'Own','imagePath':'images/custom/own.png','articulations':[],'image':'custom'},"
               "{'name':'Ride','imagePath':'','image':'none','articulations':[]},"
               "{'name':'Kept','imagePath':'images/custom/gone.png','image':'snare','articulations':[]}]");

    // Only the two default pictures actually chosen are written. Custom, unknown and existing
    // paths cause no file writes.
    EXPECT_EQ (kalvor::testsupport::filesUnder (folder.path()),
               (std::vector<std::string> { "images/default/floor-tom-silver-pearl.png", "images/default/hihat.png" }));

    // A second pass finds nothing to do.
    EXPECT_FALSE (instrumentimages::migrateToImagePaths (document, kitFile));
}

TEST (InstrumentImages, TrimmingKeepsTheVisiblePart)
{
    // Area (3, 2, 5, 4) is cropped to a 5 by 4 image whose origin is the first painted pixel, so
    // it is opaque.
    const auto bordered = pictureWithArea (juce::Image::ARGB, { 3, 2, 5, 4 });
    const auto trimmed = instrumentimages::trimTransparentMargins (bordered);
    EXPECT_EQ (trimmed.getBounds(), juce::Rectangle<int> (0, 0, 5, 4));
    EXPECT_EQ (trimmed.getPixelAt (0, 0).getAlpha(), 0xff);

    // Pixels of alpha 1 count only when nothing is more visible.
    auto faint = pictureWithArea (juce::Image::ARGB, { 1, 1, 2, 2 }, 1);
    // When only alpha-1 pixels exist they count, and the 2 by 2 area is kept.
    EXPECT_EQ (instrumentimages::trimTransparentMargins (faint).getBounds(), juce::Rectangle<int> (0, 0, 2, 2));
    // One alpha-2 pixel at (10, 5) now outranks every alpha-1 pixel, so the crop shrinks to that
    // single pixel.
    faint.setPixelAt (10, 5, juce::Colours::white.withAlpha (juce::uint8 (2)));
    EXPECT_EQ (instrumentimages::trimTransparentMargins (faint).getBounds(), juce::Rectangle<int> (0, 0, 1, 1));

    // A fully transparent image has nothing to keep, so the result is an invalid image.
    EXPECT_FALSE (instrumentimages::trimTransparentMargins (juce::Image (juce::Image::ARGB, 8, 8, true)).isValid());

    // An RGB image has no alpha channel and comes back as the same image, unchanged.
    const juce::Image opaque (juce::Image::RGB, 8, 8, true);
    EXPECT_TRUE (instrumentimages::trimTransparentMargins (opaque) == opaque);
}

// Loading decodes the file and then trims it. A clear PNG trims to an invalid image, like an
// undecodable or missing file. The JPEG has no alpha and keeps its full 20 by 10 size.
TEST (InstrumentImages, PictureFilesLoadTrimmed)
{
    TestFolder folder;
    writePicture (folder / "bordered.png", pictureWithArea (juce::Image::ARGB, { 4, 1, 6, 7 }), juce::PNGImageFormat());
    writePicture (folder / "clear.png", juce::Image (juce::Image::ARGB, 10, 10, true), juce::PNGImageFormat());
    writePicture (folder / "photo.jpg", pictureWithArea (juce::Image::RGB, { 0, 0, 20, 10 }), juce::JPEGImageFormat());
    kalvor::testsupport::writeFile (folder / "broken.png", "not a picture");

    // Area (4, 1, 6, 7) is cropped to 6 by 7.
    EXPECT_EQ (instrumentimages::loadPicture (fileOf (folder / "bordered.png")).getBounds(), juce::Rectangle<int> (0, 0, 6, 7));
    EXPECT_FALSE (instrumentimages::loadPicture (fileOf (folder / "clear.png")).isValid());
    EXPECT_EQ (instrumentimages::loadPicture (fileOf (folder / "photo.jpg")).getBounds(), juce::Rectangle<int> (0, 0, 20, 10));
    EXPECT_FALSE (instrumentimages::loadPicture (fileOf (folder / "broken.png")).isValid());
    EXPECT_FALSE (instrumentimages::loadPicture (fileOf (folder / "missing.png")).isValid());
}
