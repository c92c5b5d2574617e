/*
 * Tests the helpers that prepare a kit export's files: turning a kit name into a folder-safe
 * export name and choosing the display name, writing the preset index as all.preset.json, copying
 * the kit picture into the export folder, and naming the temporary export root. Each test works
 * inside its own TestFolder. Failures are compared through messageOf as the text of the error each
 * call throws, so the expected strings fix the exact wording, including the UTF-8 path at the end.
 */
#include "main/KitExportFiles.h"

#include "app/JsonFiles.h"
#include "app/Utf8Paths.h"
#include "testsupport/Exceptions.h"
#include "testsupport/KitFolderFixtures.h"
#include "testsupport/OpenSwaps.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>
#include <regex>

using kalvor::testsupport::messageOf;
using kalvor::testsupport::TestFolder;
using namespace kalvor::studio;

TEST (KitExportFiles, ExportNamesAreLegalFolderNamesAndFallBackToKit)
{
    // One row per name: the kit's own name, its kit file (an empty path when there is none) and
    // the folder name getExportKitName must return.
    struct Case
    {
        juce::String kitName;
        std::filesystem::path kitFile;
        std::string expected;
    };

    // 140 characters, longer than the 128 the last row expects, so the export name is cut to 128.
    const std::string longName (140, 'x');

    // Worked rows: characters not allowed in folder names are dropped ('A:B/C?' gives 'ABC'). An
    // empty name falls back to the kit file's stem ('Drums'). A name that cleans to nothing falls
    // back to 'kit' even when a kit file is given. '.' and '..' also give 'kit', and so does a
    // file whose stem is only dots ('...k-studio-kit' has the stem '..').
    const Case cases[] = {
        { "A:B/C?", {}, "ABC" },
        { "Live Kit", "/kits/Other.k-studio-kit", "Live Kit" },
        { "", "/kits/Drums.k-studio-kit", "Drums" },
        { "", {}, "kit" },
        { ":/?*", "/kits/Drums.k-studio-kit", "kit" },
        { "..", {}, "kit" },
        { ".", {}, "kit" },
        { "", "/kits/...k-studio-kit", "kit" },
        { juce::String (longName), {}, std::string (128, 'x') },
    };

    // The streamed name and path label whichever row fails.
    for (const auto& c : cases)
        EXPECT_EQ (getExportKitName (c.kitName, c.kitFile), c.expected) << c.kitName << " / " << c.kitFile;

    // The display name keeps the user's own text when there is any, so 'A:B' is shown although its
    // folder is 'AB'. Only an empty name shows the export name.
    EXPECT_EQ (getExportDisplayName ("", "kit"), "kit");
    EXPECT_EQ (getExportDisplayName ("A:B", "AB"), "A:B");
}

TEST (KitExportFiles, PresetListHoldsItsMembersInOrder)
{
    TestFolder folder;

    // The quoted kit name checks JSON escaping. The expected text fixes member order and
    // four-space indentation. Each sound's 'from' and 'import' repeat its name, its preset is the
    // name plus '.preset.json', and an empty mixer-input list is written as [].
    writeKitPresetIndex (folder.path(), "Live \"Kit\"", "kit.png", { makeExportedSoundEntry ("Snare", { "Snare", "" }), makeExportedSoundEntry ("Hat", {}) });
    EXPECT_EQ (kalvor::testsupport::readFile (folder / "all.preset.json"),
               "{\n"
               "    \"name\": \"Live \\\"Kit\\\"\",\n"
               "    \"map\": \"default\",\n"
               "    \"mix\": \"default\",\n"
               "    \"image\": \"kit.png\",\n"
               "    \"sounds\": [\n"
               "        {\n"
               "            \"name\": \"Snare\",\n"
               "            \"from\": \"Snare\",\n"
               "            \"import\": \"Snare\",\n"
               "            \"preset\": \"Snare.preset.json\",\n"
               "            \"mixerInputs\": [\n"
               "                \"Snare\",\n"
               "                \"\"\n"
               "            ]\n"
               "        },\n"
               "        {\n"
               "            \"name\": \"Hat\",\n"
               "            \"from\": \"Hat\",\n"
               "            \"import\": \"Hat\",\n"
               "            \"preset\": \"Hat.preset.json\",\n"
               "            \"mixerInputs\": []\n"
               "        }\n"
               "    ]\n"
               "}");

    // Without a picture (and for every selection) there is no "image".
    writeKitPresetIndex (folder.path(), "Kit", "", {});
    // Read back as JSON rather than as text, since only the absent member and the array type
    // matter here.
    const auto index = readJsonFile (folder / "all.preset.json");
    EXPECT_FALSE (index->HasMember ("image"));
    EXPECT_TRUE ((*index)["sounds"].IsArray());
}

TEST (KitExportFiles, KitPictureIsCopiedUnderItsOwnName)
{
    // An empty source path copies nothing and returns an empty name. A real file is copied byte
    // for byte under its own file name, and that name is returned for the index's image member.
    TestFolder folder;
    kalvor::testsupport::writeTestPng (folder / "pictures/cover.png");
    std::filesystem::create_directories (folder / "kit");

    EXPECT_EQ (copyKitImage ({}, folder / "kit"), "");
    EXPECT_EQ (copyKitImage (folder / "pictures/cover.png", folder / "kit"), "cover.png");
    EXPECT_EQ (kalvor::testsupport::readFile (folder / "kit/cover.png"), kalvor::testsupport::readFile (folder / "pictures/cover.png"));

    // A folder and a missing file are both reported as not existing.
    EXPECT_EQ (messageOf ([&]
                          { copyKitImage (folder / "pictures", folder / "kit"); }),
               "kit image does not exist: " + kalvor::studio::utf8Of (folder / "pictures"));
    EXPECT_EQ (messageOf ([&]
                          { copyKitImage (folder / "missing.png", folder / "kit"); }),
               "kit image does not exist: " + kalvor::studio::utf8Of (folder / "missing.png"));
}

// The picture is judged and copied through one open: a file put in its place as it is
// opened is judged for what it is, and nothing is copied.
TEST (KitExportFiles, APictureSwappedAsItIsOpenedIsNotCopied)
{
    TestFolder folder;
    const auto picture = folder / "pictures/cover.png";
    // A plain text file that the symbolic-link case points the picture at, so the link leads to
    // something that is not a picture.
    kalvor::testsupport::writeFile (folder / "secret", "secret key");
    std::filesystem::create_directories (folder / "kit");

    // Each case names the swap that ScopedOpenSwap runs as the picture is opened, and the message
    // expected before the picture's path.
    struct Case
    {
        std::string name;
        std::function<void()> swap;
        std::string message;
    };

    std::vector<Case> cases { { "notes", [&]
                                { kalvor::testsupport::replaceWithFile (picture, "not a picture"); },
                                "kit image is not a PNG, JPEG or GIF picture: " } };
#if ! defined(_WIN32)
    // Links and FIFOs are only made outside Windows. A link to a non-picture is refused as not a
    // picture, while a FIFO is reported as not existing.
    cases.push_back ({ "link to a secret", [&]
                       { kalvor::testsupport::replaceWithLink (picture, folder / "secret"); },
                       "kit image is not a PNG, JPEG or GIF picture: " });
    cases.push_back ({ "fifo", [&]
                       { kalvor::testsupport::replaceWithFifo (picture); },
                       "kit image does not exist: " });
#endif

    for (const auto& [name, swap, message] : cases)
    {
        SCOPED_TRACE (name);
        // The picture is rewritten as a valid PNG before each case because the previous case's
        // swap replaced it.
        kalvor::testsupport::writeTestPng (picture);

        // swapped() proves that the swap happened, so copyKitImage must have reached the open and
        // judged what it found there.
        const kalvor::testsupport::ScopedOpenSwap swapAtOpen (picture, swap);
        EXPECT_EQ (messageOf ([&]
                              { copyKitImage (picture, folder / "kit"); }),
                   message + utf8Of (picture));
        EXPECT_TRUE (swapAtOpen.swapped());
        // A refused file leaves nothing in the kit folder.
        EXPECT_FALSE (std::filesystem::exists (folder / "kit/cover.png"));
    }
}

TEST (KitExportFiles, ExportRootIsAFreshFolderInTheTemporaryFolder)
{
    // Two roots are made so the test can check that each call gives a different name.
    const auto first = makeKitExportRoot();
    const auto second = makeKitExportRoot();

    // Windows gives the temporary folder with a closing separator, so the folder is compared
    // by joining rather than by its parent's spelling.
    EXPECT_EQ (first, std::filesystem::temp_directory_path() / first.filename());
    // A fixed prefix followed by 32 lowercase hexadecimal digits.
    EXPECT_TRUE (std::regex_match (kalvor::studio::utf8Of (first.filename()), std::regex ("kalvor-kit-export-[0-9a-f]{32}")));
    EXPECT_NE (first, second);
    // makeKitExportRoot only names the folder and does not create it.
    EXPECT_FALSE (std::filesystem::exists (first));
}
