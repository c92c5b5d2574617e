/*
 * Checks the embedded resource table against the committed files. It covers the fixed list of
 * sixteen names in order, lookup by name and by file name, byte-for-byte contents and exact-match
 * misses. It also checks the size and alpha of every picture, and the typeface, its licence and
 * the mix template. committedFile reads the checked-in copy under the resources folder, and
 * embedded fetches the built-in copy, returning an empty string when the name is not found.
 */
#include "ui/style/BinaryDataLookup.h"

#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>
#include <string>

namespace
{
    // Pairs a resource identifier with the file name it was built from.
    struct Resource
    {
        const char* name;
        const char* fileName;
    };

    // The embedded resources in their fixed order.
    constexpr Resource resources[] = {
        { "ShareTechMonoRegular_ttf", "ShareTechMono-Regular.ttf" },
        { "ShareTechMonoOFL_txt", "ShareTechMono-OFL.txt" },
        { "snare_png", "snare.png" },
        { "kick_png", "kick.png" },
        { "hihat_png", "hihat.png" },
        { "racktom_png", "rack-tom.png" },
        { "floortom_png", "floor-tom.png" },
        { "ride_png", "ride.png" },
        { "crash_png", "crash.png" },
        { "kicksilverpearl_png", "kick-silver-pearl.png" },
        { "kickkalvor_png", "kick-kalvor.png" },
        { "racktomsilverpearl_png", "rack-tom-silver-pearl.png" },
        { "racktomkalvor_png", "rack-tom-kalvor.png" },
        { "floortomsilverpearl_png", "floor-tom-silver-pearl.png" },
        { "floortomkalvor_png", "floor-tom-kalvor.png" },
        { "clean_mix_json", "clean.mix.json" },
    };

    std::string committedFile (const char* fileName)
    {
        return kalvor::testsupport::readFile (std::filesystem::path (KALVOR_RESOURCES_FOLDER) / fileName);
    }

    std::string embedded (const char* name)
    {
        int size = -1;
        const auto* data = BinaryData::getNamedResource (name, size);
        // A missing resource yields an empty string, so content checks fail without dereferencing
        // null.
        return data == nullptr ? std::string() : std::string (data, static_cast<size_t> (size));
    }
} // namespace

TEST (BinaryData, ListsSixteenResourcesInOrderAndFindsEachByNameAndByFileName)
{
    // ASSERT stops the test here, so the loop below never indexes resources past its sixteen
    // entries.
    ASSERT_EQ (BinaryData::namedResourceListSize, 16);

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto& expected = resources[i];
        SCOPED_TRACE (expected.fileName);

        EXPECT_STREQ (BinaryData::namedResourceList[i], expected.name);
        EXPECT_STREQ (BinaryData::originalFilenames[i], expected.fileName);
        EXPECT_STREQ (BinaryData::getNamedResourceFilename (expected.name), expected.fileName);

        int size = 0;
        const auto* data = BinaryData::getNamedResource (expected.name, size);
        ASSERT_NE (data, nullptr);
        EXPECT_EQ (std::string (data, static_cast<size_t> (size)), committedFile (expected.fileName));
        EXPECT_EQ (data[size], '\0'); // a terminating zero that the size does not count

        int sizeByFileName = 0;
        // Lookup by file name must return the very same pointer as lookup by name, together with
        // the same size.
        EXPECT_EQ (BinaryData::getResourceByFilename (expected.fileName, sizeByFileName), data);
        EXPECT_EQ (sizeByFileName, size);
    }
}

TEST (BinaryData, UnknownNamesFindNothing)
{
    // Names must match exactly: a file name, an empty string, a different case and a prefix all
    // miss, and each miss sets the size to 0.
    for (const char* name : { "clean.mix.json", "", "CLEAN_MIX_JSON", "kick" })
    {
        SCOPED_TRACE (name);
        int size = 99;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
        EXPECT_EQ (BinaryData::getNamedResourceFilename (name), nullptr);
    }

    int size = 99;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (BinaryData::getNamedResourceFilename (nullptr), nullptr);

    // File names must also match exactly, in case and extension, and a resource identifier is not
    // accepted as a file name.
    for (const char* fileName : { "HIHAT.png", "hihat", "hihat_png", "" })
    {
        SCOPED_TRACE (fileName);
        size = 99;
        EXPECT_EQ (BinaryData::getResourceByFilename (fileName, size), nullptr);
        EXPECT_EQ (size, 0);
    }
}

TEST (BinaryData, InstrumentPicturesAre384SquareWithAlpha)
{
    for (const auto& resource : resources)
    {
        if (! juce::String (resource.fileName).endsWith (".png"))
            continue;

        SCOPED_TRACE (resource.fileName);
        const auto bytes = embedded (resource.name);
        // Every PNG in the list is decoded and must be a valid 384 by 384 image with an alpha
        // channel.
        const auto image = juce::ImageFileFormat::loadFrom (bytes.data(), bytes.size());
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), 384);
        EXPECT_EQ (image.getHeight(), 384);
        EXPECT_TRUE (image.hasAlphaChannel());
    }

    // The plain kick picture is the silver-pearl kick picture byte for byte.
    EXPECT_EQ (embedded ("kick_png"), embedded ("kicksilverpearl_png"));
}

TEST (BinaryData, CarriesTheTypefaceWithItsLicenceAndTheMixTemplate)
{
    const auto font = embedded ("ShareTechMonoRegular_ttf");
    // The exact byte counts tie the embedded typeface and mix template to the committed files;
    // replacing either file means updating these numbers.
    EXPECT_EQ (font.size(), 42756u);
    EXPECT_EQ (font.substr (0, 4), std::string ("\0\1\0\0", 4)); // a TrueType outline font

    EXPECT_NE (embedded ("ShareTechMonoOFL_txt").find ("SIL Open Font License, Version 1.1"), std::string::npos);

    const auto mix = embedded ("clean_mix_json");
    EXPECT_EQ (mix.size(), 10452u);
    // The mix template begins as a JSON object.
    EXPECT_EQ (mix.front(), '{');
}
