/*
 * Tests the conversion of a kit whose "sounds" are a flat list into the instrument format, and the
 * migration that rewrites such a kit file on disk. LegacyKitFolder writes a legacy kit and one
 * sound project into a temporary folder. Its migrate() passes the file's current text as the
 * confirmed text to migrateKitFile, which returns the backup's full path, or an empty string when
 * the kit needs no conversion. The tests check the converted JSON, backup naming, that refusals
 * and failed writes leave the folder as it was, and the name of the conversion folder. The dialog
 * tests check that confirmMigration answers through callbacks run from the message loop, and that
 * it calls neither callback once its parent is gone.
 */
#include "kit/LegacyKitConversion.h"

#include "KitTestHelpers.h"
#include "app/Utf8Text.h"
#include "testsupport/ComponentQueries.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/KitFolderFixtures.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

using kalvor::studio::ScopedMessageBox;
using kalvor::testsupport::entryNames;
using kalvor::testsupport::findAlertButton;
using kalvor::testsupport::readFile;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;
using kittest::compact;
using kittest::kit;
using kittest::messageOf;

namespace
{
    using kalvor::studio::fileOf;

    // Sounds with and without colour, one in a shared mapping group; top-level members
    // around "sounds" keep their order. The project named by the first sound gives its
    // instrument a name, the second falls back to its file name.
    const std::string legacyKitText = "{\n"
                                      "  \"name\": \"Old Kit\",\n"
                                      "  \"sounds\": [\n"
                                      "    {\"path\": \"sounds/snare.k-studio\", \"color\": \"ffff8833\"},\n"
                                      "    {\"mappingGroup\": \"hats\", \"path\": \"sounds/hat-closed.k-studio\"},\n"
                                      "    {\"path\": \"sounds/hat-open.k-studio\", \"mappingGroup\": \"hats\", \"volume\": 0.5}\n"
                                      "  ],\n"
                                      "  \"picture\": \"images/custom/kit.png\"\n"
                                      "}\n";

    // The expected instruments in the single-quoted compact form: "path" becomes "soundPath",
    // other members such as mappingGroup and volume keep their order, and "color" and "mapping"
    // are added as empty strings where the sound had none.
    const std::string convertedInstruments =
        "[{'articulations':[{'soundPath':'sounds/snare.k-studio','color':'ffff8833','mapping':''}],'name':'Snare Top'},"
        "{'articulations':[{'mappingGroup':'hats','soundPath':'sounds/hat-closed.k-studio','color':'','mapping':''}],'name':'hat-closed'},"
        "{'articulations':[{'soundPath':'sounds/hat-open.k-studio','mappingGroup':'hats','volume':0.5,'color':'','mapping':''}],'name':'hat-open'}]";

    // Members initialise in declaration order, so the folder exists before kitFile is built from
    // it.
    struct LegacyKitFolder
    {
        TestFolder folder { "legacy" };
        std::filesystem::path kitFile = folder / "Old Kit.k-studio-kit";

        LegacyKitFolder()
        {
            writeFile (kitFile, legacyKitText);
            // Only the snare's project is written, so that is the only sound whose instrument can
            // take a name from a project.
            writeFile (folder / "sounds" / "snare.k-studio", R"({"name": "Snare Top", "audioFiles": []})");
        }

        // Read fresh on each call, so it always matches the file as it is now; this is the text a
        // user would have confirmed.
        juce::String confirmedText() const { return fileOf (kitFile).loadFileAsString(); }
        // Passing the file's current text makes the changed-since-confirmation check pass, so only
        // the conversion itself can refuse.
        juce::String migrate() const { return kitdocument::migrateKitFile (fileOf (kitFile), confirmedText()); }
    };
} // namespace

TEST (LegacyKitConversion, EachSoundBecomesAnInstrumentWithOneArticulation)
{
    LegacyKitFolder legacy;
    const auto source = kit (legacyKitText);

    rapidjson::Document converted;
    // The kit file's path lets the conversion find sounds/snare.k-studio beside it and take "Snare
    // Top" from that project.
    kitdocument::convertLegacyKit (converted, source, fileOf (legacy.kitFile));

    // "instruments" takes the place of "sounds" between "name" and "picture".
    EXPECT_EQ (compact (converted),
               "{'name':'Old Kit','instruments':" + convertedInstruments + ",'picture':'images/custom/kit.png'}");
}

TEST (LegacyKitConversion, InstrumentKitIsCopiedUnchanged)
{
    const auto source = kit ("{'instruments': [{'articulations': [{'soundPath': '', 'mapping': 'snare'}]}]}");

    rapidjson::Document converted;
    // A member left in the target beforehand must not survive: the result equals the source, so
    // the document is replaced, not merged into.
    converted.SetObject().AddMember ("stale", 1, converted.GetAllocator());
    // No file path is needed when there are no legacy sounds whose projects would be read.
    kitdocument::convertLegacyKit (converted, source, {});

    EXPECT_EQ (compact (converted), compact (source));
}

TEST (LegacyKitConversion, InvalidKitsAreRefusedWithTheValidatorsMessage)
{
    rapidjson::Document converted;
    EXPECT_EQ (messageOf ([&]
                          { kitdocument::convertLegacyKit (converted, kit ("{'sounds': {}}"), {}); }),
               "Kit.sounds must be an array.");
}

TEST (LegacyKitConversion, KitFileIsReplacedAfterAVerifiedBackup)
{
    LegacyKitFolder legacy;

    const auto backup = legacy.migrate();

    // The backup sits beside the kit and is named after it with ".legacy.bak" appended; the full
    // path is returned.
    EXPECT_EQ (backup, fileOf (legacy.folder / "Old Kit.k-studio-kit.legacy.bak").getFullPathName());
    EXPECT_EQ (readFile (backup.toStdString()), legacyKitText);

    const auto text = readFile (legacy.kitFile);
    EXPECT_EQ (compact (kit (text)), "{'name':'Old Kit','instruments':" + convertedInstruments + ",'picture':'images/custom/kit.png'}");
    // The file is written with four-space indentation, one member per line.
    EXPECT_TRUE (text.starts_with ("{\n    \"name\": \"Old Kit\",\n    \"instruments\": [\n        {\n")) << text;
    EXPECT_FALSE (text.ends_with ("\n"));

    // Nothing of the conversion stays behind.
    EXPECT_EQ (entryNames (legacy.folder.path()),
               (std::vector<std::string> { "Old Kit.k-studio-kit", "Old Kit.k-studio-kit.legacy.bak", "sounds" }));
}

TEST (LegacyKitConversion, TakenBackupNamesAreNumberedOnAndKept)
{
    LegacyKitFolder legacy;
    // A file and a directory take the first two backup names; any existing entry counts as taken.
    // Tracing the names: ".legacy.bak" is taken, ".legacy.2.bak" is taken, so ".legacy.3.bak" is
    // used.
    writeFile (legacy.folder / "Old Kit.k-studio-kit.legacy.bak", "first backup");
    std::filesystem::create_directory (legacy.folder / "Old Kit.k-studio-kit.legacy.2.bak");

    const auto backup = legacy.migrate();

    EXPECT_EQ (backup, fileOf (legacy.folder / "Old Kit.k-studio-kit.legacy.3.bak").getFullPathName());
    EXPECT_EQ (readFile (backup.toStdString()), legacyKitText);
    // The earlier backup is left as it was.
    EXPECT_EQ (readFile (legacy.folder / "Old Kit.k-studio-kit.legacy.bak"), "first backup");
}

TEST (LegacyKitConversion, ConvertedKitWritesNothing)
{
    TestFolder folder;
    const auto kitFile = folder / "Kit.k-studio-kit";
    writeFile (kitFile, "{\"instruments\": []}");

    // A kit already in instrument form returns an empty path and creates neither a backup nor a
    // conversion folder.
    EXPECT_EQ (kitdocument::migrateKitFile (fileOf (kitFile), "{\"instruments\": []}"), "");
    EXPECT_EQ (entryNames (folder.path()), std::vector<std::string> { "Kit.k-studio-kit" });
}

TEST (LegacyKitConversion, RefusalsLeaveTheKitFileAsItWas)
{
    LegacyKitFolder legacy;
    // Captured before the edit below, so it no longer matches the file.
    const auto confirmed = legacy.confirmedText();
    const auto file = fileOf (legacy.kitFile);

    // Edited by someone else after the dialog came up.
    writeFile (legacy.kitFile, legacyKitText + " ");
    EXPECT_EQ (messageOf ([&]
                          { kitdocument::migrateKitFile (file, confirmed); }),
               "The kit file changed while conversion was awaiting confirmation. Open it again to review the latest version.");
    // The changed file is not touched.
    EXPECT_EQ (readFile (legacy.kitFile), legacyKitText + " ");

    // The confirmed text equals the broken file, so the change check passes and the failure comes
    // from parsing.
    writeFile (legacy.kitFile, "{\"sounds\": [");
    EXPECT_EQ (messageOf ([&]
                          { kitdocument::migrateKitFile (file, "{\"sounds\": ["); }),
               "The kit file contains invalid JSON.");

    // A missing file is refused at the read, before any comparison with the confirmed text.
    EXPECT_EQ (messageOf ([&]
                          { kitdocument::migrateKitFile (fileOf (legacy.folder / "missing.k-studio-kit"), ""); }),
               "The kit file could not be read.");

    // None of the three refusals left a backup or a conversion folder behind.
    EXPECT_EQ (entryNames (legacy.folder.path()), (std::vector<std::string> { "Old Kit.k-studio-kit", "sounds" }));
}

TEST (LegacyKitConversion, FailedWriteRemovesTheConversionFolder)
{
    LegacyKitFolder legacy;
    const auto confirmed = legacy.confirmedText();

    std::string message;
    {
        // The scoped limit makes the larger writes fail; the block ends the limit before the file
        // is read back below.
        const kalvor::testsupport::ScopedFileSizeLimit limit (100);
        message = messageOf ([&]
                             { kitdocument::migrateKitFile (fileOf (legacy.kitFile), confirmed); });
    }

    // Either message is accepted: which one appears depends on which write step hits the limit
    // first.
    EXPECT_TRUE (message == "The kit conversion could not be written." || message == "The kit conversion could not be saved.") << message;
    EXPECT_EQ (readFile (legacy.kitFile), legacyKitText);
    // The original kit is intact, and neither the backup nor the conversion folder remains.
    EXPECT_EQ (entryNames (legacy.folder.path()), (std::vector<std::string> { "Old Kit.k-studio-kit", "sounds" }));
}

TEST (LegacyKitConversion, ConversionFolderIsNewAndHidden)
{
    TestFolder folder;
    // The kit file need not exist; only its parent directory is used.
    const auto created = kitdocument::createConversionFolder (fileOf (folder / "Kit.k-studio-kit"));

    EXPECT_TRUE (created.isDirectory());
    // The leading dot hides the folder in most directory listings; a random lowercase hex suffix
    // follows it.
    EXPECT_TRUE (created.getFileName().matchesWildcard (".kit-conversion-????????????????????????????????", false));
    // ".kit-conversion-" is 16 characters, so substring (16) is exactly the random suffix.
    EXPECT_TRUE (created.getFileName().substring (16).containsOnly ("0123456789abcdef"));
    EXPECT_EQ (created.getParentDirectory(), fileOf (folder.path()));
}

TEST (LegacyKitConversionDialog, CancelLeavesTheKitAndConvertConvertsIt)
{
    LegacyKitFolder legacy;
    juce::Component parent;
    ScopedMessageBox box;
    int cancels = 0;
    juce::String backup;

    const auto ask = [&]
    {
        // Read when the dialog opens and captured by value, so Convert compares against the text
        // seen then, not at click time.
        const auto confirmed = legacy.confirmedText();
        kitdocument::confirmMigration (
            parent, box, [&, confirmed]
            { backup = kitdocument::migrateKitFile (fileOf (legacy.kitFile), confirmed); },
            [&]
            { ++cancels; });
    };

    ask();
    // confirmMigration returns with the box still open; the answers arrive later through the
    // message loop, hence pumpMessagesUntil.
    ASSERT_TRUE (box.isOpen());
    auto* window = box.getWindow();
    EXPECT_EQ (window->getName(), "Convert kit format?");
    EXPECT_EQ (kalvor::testsupport::getAlertMessage (*window),
               "Each existing sound will become an instrument containing one articulation. Mappings will be left unassigned.\n\n"
               "Studio will save a backup of the original file, then update this kit. Older Studio versions cannot open the converted kit.");
    ASSERT_NE (findAlertButton (*window, "Convert"), nullptr);

    findAlertButton (*window, "Cancel")->triggerClick();
    ASSERT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&]
                                                         { return cancels == 1; }));
    EXPECT_EQ (readFile (legacy.kitFile), legacyKitText);
    EXPECT_EQ (entryNames (legacy.folder.path()), (std::vector<std::string> { "Old Kit.k-studio-kit", "sounds" }));

    // Closing the box is a cancel as well.
    ask();
    // Simulates the window's close button rather than a button press.
    static_cast<juce::Component*> (box.getWindow())->userTriedToCloseWindow();
    ASSERT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&]
                                                         { return cancels == 2; }));

    ask();
    findAlertButton (*box.getWindow(), "Convert")->triggerClick();
    ASSERT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&]
                                                         { return backup.isNotEmpty(); }));
    EXPECT_EQ (readFile (backup.toStdString()), legacyKitText);
    // Convert did not also run the cancel callback.
    EXPECT_EQ (cancels, 2);
}

TEST (LegacyKitConversionDialog, AnswerAfterTheParentWentCallsNothing)
{
    auto parent = std::make_unique<juce::Component>();
    ScopedMessageBox box;
    int calls = 0;

    kitdocument::confirmMigration (
        *parent, box, [&]
        { ++calls; },
        [&]
        { ++calls; });

    // The window pointer is taken while the parent still exists.
    auto* window = box.getWindow();
    // The parent is destroyed while the box is still open, before it is answered.
    parent.reset();
    findAlertButton (*window, "Convert")->triggerClick();

    ASSERT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&]
                                                         { return ! box.isOpen(); }));
    // Delivers anything posted while the box closed, so a late callback would have run before the
    // count is checked.
    ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());
    EXPECT_EQ (calls, 0);
}
