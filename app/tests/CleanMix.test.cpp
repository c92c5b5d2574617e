/*
 * Tests the clean mix file handling: the embedded template text, validation of a mix's JSON shape,
 * and the load, repair, reset and atomic-write paths on disk. A fixture gives each file test its
 * own temporary folder, a clean.mix.json path inside it, and that path's display form. A helper
 * lists the folder's entries in sorted order, so backups and leftover temporary files show up in
 * the counts. Errors are compared as whole messages that carry the shown path. File tests check
 * both the returned text and the bytes left on disk.
 */
#include "app/CleanMix.h"

#include "app/MixerInputs.h"
#include "app/Utf8Paths.h"
#include "testsupport/Exceptions.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/TestFolder.h"

#include <BinaryData.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <regex>

using kalvor::testsupport::messageOf;

using kalvor::testsupport::readFile;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;

namespace
{
    // Smallest text that passes validation: the three required members with the expected JSON
    // types and nothing inside them. The tests use it as a mix that is valid but differs from the
    // template.
    const std::string smallMix = "{\"inputs\": [], \"outputs\": [], \"recorder\": {}}";

    // Returns the UTF-8 names of the folder's direct children, sorted so that results do not
    // depend on directory order. For example, a backup named clean.mix.invalid-… sorts before
    // clean.mix.json, because after "clean.mix." the letter 'i' comes before 'j'.
    std::vector<std::string> entries (const std::filesystem::path& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator (folder))
            names.push_back (kalvor::studio::utf8Of (entry.path().filename()));
        std::sort (names.begin(), names.end());
        return names;
    }

    bool startsWith (const std::string& text, const std::string& prefix)
    {
        // rfind starting at position 0 can only match at the start, so this is true exactly when
        // text begins with prefix.
        return text.rfind (prefix, 0) == 0;
    }

    class CleanMixFile : public ::testing::Test
    {
    protected:
        TestFolder folder { "cleanmix" };
        std::filesystem::path mix = folder / "clean.mix.json";
        // Computed with the same function the code under test uses, so expected messages match the
        // form it prints.
        std::string shown = cleanmix::displayPath (mix);
    };
} // namespace

TEST (CleanMixTemplate, IsTheEmbeddedMixerSetUp)
{
    const auto& text = cleanmix::embeddedTemplate();
    // The template is one shared object: two calls return the same address.
    EXPECT_EQ (&text, &cleanmix::embeddedTemplate());
    EXPECT_EQ (text, std::string (BinaryData::clean_mix_json, static_cast<size_t> (BinaryData::clean_mix_jsonSize)));
    // ASSERT ends the test here if the resource's size changed, before the JSON checks below index
    // into it.
    ASSERT_EQ (text.size(), 10452u);
    EXPECT_EQ (std::count (text.begin(), text.end(), '\n'), 450); // 451 lines, no final line end
    // No carriage returns, so the template keeps LF line ends whatever system built the resource.
    EXPECT_EQ (text.find ('\r'), std::string::npos);

    rapidjson::Document mix;
    mix.Parse (text.c_str());
    ASSERT_TRUE (mix.IsObject());
    ASSERT_EQ (mix["inputs"].Size(), 34u);

    // The non-bus inputs besides "unused" are the module's mixer inputs, in order.
    std::vector<std::string> mixerInputs;
    // Bus inputs and the placeholder entry named unused are skipped. The remaining names must
    // equal mixerInputNames element by element, so order matters as well as membership.
    for (const auto& input : mix["inputs"].GetArray())
        if (! input["isBus"].GetBool() && std::string (input["name"].GetString()) != "unused")
            mixerInputs.emplace_back (input["name"].GetString());

    EXPECT_EQ (mixerInputs, std::vector<std::string> (mixerInputNames.begin(), mixerInputNames.end()));
    EXPECT_EQ (mix["outputs"][0]["gain"].GetInt(), -2);
    EXPECT_EQ (std::string (mix["recorder"]["outputName"].GetString()), "stereoOut.wav");
}

TEST (CleanMixValidation, ReportsTheFirstProblemOfABrokenMix)
{
    struct Case
    {
        std::string text;
        std::string problem;
    };

    // Each case pairs a broken text with the expected end of the message. Parse errors give
    // rapidjson's offset and description; shape errors name a member. Each case has one fault, and
    // both a missing member and one of the wrong type give the same message.
    const Case cases[] = {
        { "", "parse error at offset 0: The document is empty." },
        { "{\"inputs\": [],}", "parse error at offset 14: Missing a name for object member." },
        { "{} {}", "parse error at offset 3: The document root must not be followed by other values." },
        { "[]", "root must be an object" },
        { "{\"outputs\": [], \"recorder\": {}}", "'inputs' must be an array" },
        { "{\"inputs\": {}, \"outputs\": [], \"recorder\": {}}", "'inputs' must be an array" },
        { "{\"inputs\": [], \"outputs\": 1, \"recorder\": {}}", "'outputs' must be an array" },
        { "{\"inputs\": [], \"outputs\": []}", "'recorder' must be an object" },
        { "{\"inputs\": [], \"outputs\": [], \"recorder\": []}", "'recorder' must be an object" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // messageOf runs the lambda and yields the text of what it threw, so the location prefix
        // is checked as well as the problem.
        EXPECT_EQ (messageOf ([&]
                              { cleanmix::validate (c.text, "somewhere"); }),
                   "invalid clean mix JSON at 'somewhere': " + c.problem);
    }

    // Accepted variants: a UTF-8 byte order mark before the text, comments of both kinds, inputs
    // holding arbitrary values, and an unknown extra member.
    for (const std::string& valid : { smallMix,
                                      "\xEF\xBB\xBF" + smallMix,
                                      std::string ("/* mixer */ {\"inputs\": [1, {\"x\": 2}], // any content\n \"outputs\": [], \"recorder\": {}, \"extra\": 0} // end") })
        EXPECT_NO_THROW (cleanmix::validate (valid, "somewhere")) << valid;
}

TEST_F (CleanMixFile, MissingFileIsWrittenFromTheTemplate)
{
    // loadOrRepair returns the text it ends up with, which here is the template it has just
    // written.
    EXPECT_EQ (cleanmix::loadOrRepair (mix), cleanmix::embeddedTemplate());
    EXPECT_EQ (readFile (mix), cleanmix::embeddedTemplate()); // byte for byte
    EXPECT_EQ (entries (folder.path()), std::vector<std::string> { "clean.mix.json" }); // no backup
}

TEST_F (CleanMixFile, ValidFileIsReturnedAsReadWithItsMarkAndComments)
{
    // A byte order mark and a leading comment. The valid file comes back byte for byte and is left
    // as it was, with no backup made.
    const auto text = "\xEF\xBB\xBF// the studio's mix\n" + smallMix + "\n";
    writeFile (mix, text);

    EXPECT_EQ (cleanmix::loadOrRepair (mix), text);
    EXPECT_EQ (readFile (mix), text);
    EXPECT_EQ (entries (folder.path()).size(), 1u);
}

TEST_F (CleanMixFile, InvalidFileIsBackedUpAndThenReplacedByTheTemplate)
{
    // Four broken texts: a trailing comma, an array root, an inputs member of the wrong type, and
    // an empty file. Each runs in its own folder, so the backup count applies per case.
    for (const auto& broken : std::vector<std::string> { "{\"inputs\": [], \"outputs\": [], \"recorder\": {},}", "[]", "{\"inputs\": {}, \"outputs\": [], \"recorder\": {}}", "" })
    {
        SCOPED_TRACE (broken);
        TestFolder here;
        const auto path = here / "clean.mix.json";
        writeFile (path, broken);

        EXPECT_EQ (cleanmix::loadOrRepair (path), cleanmix::embeddedTemplate());
        EXPECT_EQ (readFile (path), cleanmix::embeddedTemplate());

        const auto names = entries (here.path()); // the backup sorts first
        ASSERT_EQ (names.size(), 2u);
        // Backup shape: the stem, then "invalid-", 13 decimal digits, 32 lowercase hex digits and
        // ".json". Only this shape is checked, together with the backup holding the broken bytes.
        EXPECT_TRUE (std::regex_match (names[0], std::regex ("clean\\.mix\\.invalid-[0-9]{13}-[0-9a-f]{32}\\.json"))) << names[0];
        EXPECT_EQ (readFile (here / names[0]), broken);
    }
}

TEST_F (CleanMixFile, StartUpResetsEveryFileToTheTemplate)
{
    writeFile (mix, smallMix); // valid but edited: replaced without a backup
    // Unlike loadOrRepair, ensureFile replaces even a valid file. A backup is kept only for text
    // that fails validation, so the entry count goes 1, then 2, and a removed file is simply
    // recreated.
    cleanmix::ensureFile (mix);
    EXPECT_EQ (readFile (mix), cleanmix::embeddedTemplate());
    EXPECT_EQ (entries (folder.path()).size(), 1u);

    writeFile (mix, "{ broken");
    cleanmix::ensureFile (mix);
    EXPECT_EQ (readFile (mix), cleanmix::embeddedTemplate());
    EXPECT_EQ (entries (folder.path()).size(), 2u);

    std::filesystem::remove (mix);
    cleanmix::ensureFile (mix);
    EXPECT_EQ (readFile (mix), cleanmix::embeddedTemplate());
}

TEST_F (CleanMixFile, FolderInThePlaceOfTheFileIsNeitherBackedUpNorReplaced)
{
    // With a directory at the file's path, both entry points fail when opening it for reading. The
    // directory survives and the folder holds only it.
    std::filesystem::create_directory (mix);

    for (const auto& action : std::vector<std::function<void()>> { [&]
                                                                   { cleanmix::loadOrRepair (mix); },
                                                                   [&]
                                                                   { cleanmix::ensureFile (mix); } })
    {
        EXPECT_EQ (messageOf (action), "cannot open clean mix file for reading: '" + shown + "'");
        EXPECT_TRUE (std::filesystem::is_directory (mix));
        EXPECT_EQ (entries (folder.path()).size(), 1u);
    }
}

TEST_F (CleanMixFile, WritingChecksThePathAndTheTextFirst)
{
    // With the parent folder absent, writeValidated refuses and does not create the folder. More
    // text follows ": ", so only the prefix is compared.
    const auto missingFolder = folder / "absent" / "default.mix.json";
    EXPECT_TRUE (startsWith (messageOf ([&]
                                        { cleanmix::writeValidated (missingFolder, smallMix); }),
                             "clean mix parent directory does not exist: '" + cleanmix::displayPath (folder / "absent") + "': "));
    EXPECT_FALSE (std::filesystem::exists (folder / "absent"));

    // An empty path is refused even when the text is valid.
    EXPECT_EQ (messageOf ([&]
                          { cleanmix::writeValidated ({}, smallMix); }),
               "clean mix path is empty");

    writeFile (mix, smallMix);
    // Invalid text is refused, and the existing file keeps its content.
    EXPECT_EQ (messageOf ([&]
                          { cleanmix::writeValidated (mix, "[]"); }),
               "invalid clean mix JSON at '" + shown + "': root must be an object");
    EXPECT_EQ (readFile (mix), smallMix);

    // Called directly, writeAtomically refuses a target that exists but is a directory.
    std::filesystem::create_directory (folder / "taken.json");
    EXPECT_EQ (messageOf ([&]
                          { cleanmix::writeAtomically (folder / "taken.json", smallMix); }),
               "clean mix target is not a regular file: '" + cleanmix::displayPath (folder / "taken.json") + "'");
}

TEST_F (CleanMixFile, RelativePathsResolveAgainstTheWorkingFolder)
{
    // The working directory is process-wide state, so the test saves it and restores it before the
    // last check.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path (folder.path());

    cleanmix::writeValidated ("sub/../default.mix.json", smallMix);
    // The relative path is resolved against the working folder and "sub/.." is collapsed without
    // touching the disk. The file therefore lands directly in the folder even though sub does not
    // exist.
    EXPECT_EQ (cleanmix::resolvePath ("sub/../default.mix.json"), std::filesystem::current_path() / "default.mix.json");
    EXPECT_EQ (readFile (folder / "default.mix.json"), smallMix);

    std::filesystem::current_path (previous);
    // displayPath turns backslashes into forward slashes.
    EXPECT_EQ (cleanmix::displayPath ("C:\\Users\\kalvor\\clean.mix.json"), "C:/Users/kalvor/clean.mix.json");
}

// Root ignores permission bits, so the write is made to fail with a cap on file sizes,
// which stops the temporary file short as a full disk would.
TEST_F (CleanMixFile, FailedWriteLeavesThePreviousContentAndNoTemporaryFile)
{
    writeFile (mix, smallMix);
    std::string failure;
    {
        // The cap applies only inside this block, so the reads and listings below are not limited.
        const kalvor::testsupport::ScopedFileSizeLimit cap (100);
        failure = messageOf ([&]
                             { cleanmix::writeValidated (mix, cleanmix::embeddedTemplate()); });
    }

    // The temporary file sits beside the target, named from its stem plus "_temp".
    EXPECT_TRUE (startsWith (failure, "cannot flush temporary clean mix file '" + cleanmix::displayPath (folder / "clean.mix_temp"))) << failure;
    // The message gives how many bytes got through, 100 of the template's 10452. The target keeps
    // its old content and no temporary file is left behind.
    EXPECT_NE (failure.find ("' for target '" + shown + "': only 100 of 10452 bytes were written"), std::string::npos) << failure;
    EXPECT_EQ (readFile (mix), smallMix);
    EXPECT_EQ (entries (folder.path()), std::vector<std::string> { "clean.mix.json" });
}
