/*
 * Tests saveKitToFolder, which writes a copy of a kit into a new folder named after the kit, with
 * the kit file renamed to the name plus ".k-studio-kit" and its "name" member set. The file also
 * tests validateKitFolderName. The tests cover which linked files come along, how links and
 * references outside the kit are treated, the progress reports, the checks made before the kit is
 * read, and how failures leave the disk. Failures include changed files, over-long paths and a
 * throwing progress callback; in those cases neither the target nor the hidden staging folder
 * beside it remains. The helpers below record progress reports, capture a folder's contents and
 * turn single-quoted JSON into real JSON.
 */
#include "kit/KitFolderSave.h"

#include "app/Utf8Paths.h"
#include "app/WindowsPathLength.h"
#include "kit/KitDrafts.h"
#include "kit/KitFileUtilities.h"
#include "kit/KitFolderName.h"
#include "kit/tests/KitTestHelpers.h"
#include "testsupport/FolderLinks.h"
#include "testsupport/KitFolderFixtures.h"
#include "testsupport/OpenSwaps.h"
#include "testsupport/PictureFixtures.h"
#include "testsupport/TestFolder.h"

#include <map>

using namespace kalvor::studio;
using kalvor::testsupport::entryNames;
using kalvor::testsupport::filesUnder;
using kalvor::testsupport::makeFolderLink;
using kalvor::testsupport::readFile;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeExampleKitFolder;
using kalvor::testsupport::writeFile;
using kalvor::testsupport::writeKitFolder;
using kittest::compact;
using kittest::messageOf;

namespace
{
    using Report = std::pair<double, std::string>;

    // Keeps every (fraction, status) report in the order the save made it.
    struct SaveProgressLog
    {
        std::vector<Report> reports;

        // Returns the status texts alone, for tests that check the sequence but not the fractions.
        std::vector<std::string> statuses() const
        {
            std::vector<std::string> texts;
            for (const auto& report : reports)
                texts.push_back (report.second);
            return texts;
        }
    };

    // The callback holds a reference to log, so the log must outlive the save it is given to.
    KitSaveProgress recordInto (SaveProgressLog& log)
    {
        return [&log] (double fraction, const std::string& status)
        { log.reports.emplace_back (fraction, status); };
    }

    // Maps each file path under folder, relative to it, to its contents, so that two snapshots
    // compare whole trees.
    std::map<std::string, std::string> snapshot (const std::filesystem::path& folder)
    {
        std::map<std::string, std::string> files;
        for (const auto& file : filesUnder (folder))
            files[file] = readFile (folder / file);
        return files;
    }

    // Swaps every single quote for a double quote with no escaping, so a body must not contain an
    // apostrophe meant as text.
    std::string folderSaveKitText (const std::string& body)
    {
        auto text = body;
        std::replace (text.begin(), text.end(), '\'', '"');
        return text;
    }

    // Byte-for-byte text of the example Snare project as the save writes it: four-space
    // indentation, members in their original order, no final line feed.
    const char* const snareProjectText = "{\n"
                                         "    \"name\": \"Snare\",\n"
                                         "    \"sampleRate\": 44100,\n"
                                         "    \"audioFiles\": [\n"
                                         "        \"1.wav\",\n"
                                         "        \"2.wav\"\n"
                                         "    ],\n"
                                         "    \"mixerInputs\": [\n"
                                         "        \"Snare\",\n"
                                         "        \"\"\n"
                                         "    ],\n"
                                         "    \"pregains\": [\n"
                                         "        1.0,\n"
                                         "        0.5\n"
                                         "    ],\n"
                                         "    \"cuts\": [\n"
                                         "        {\n"
                                         "            \"cut\": 120,\n"
                                         "            \"active\": true\n"
                                         "        }\n"
                                         "    ],\n"
                                         "    \"fileExportType\": \"wav24bit\"\n"
                                         "}";
} // namespace

TEST (KitFolderSave, SavesTheExampleKitUnderANewNameWithEveryLinkedFile)
{
    TestFolder root;
    const auto example = writeExampleKitFolder (root / "kits", "Drums");
    // The parent of the target must already exist; a missing parent is refused in
    // RefusesUnusableTargetsBeforeReadingTheKit.
    std::filesystem::create_directories (root / "saved");
    const auto sourceBefore = snapshot (example.folder);

    SaveProgressLog log;
    const auto newKitFile = saveKitToFolder (example.kitFile, root / "saved/Rock", "Rock", recordInto (log));

    // The returned path is compared with the weakly canonical target, because the test folder's
    // own path may pass through links.
    const auto target = std::filesystem::weakly_canonical (root / "saved/Rock");
    EXPECT_EQ (newKitFile, target / "Rock.k-studio-kit");
    // Only "Rock" remains in the parent, so the staging folder used during the save is gone.
    EXPECT_EQ (entryNames (root / "saved"), std::vector<std::string> { "Rock" });
    // The source kit is only read: every file keeps its contents.
    EXPECT_EQ (snapshot (example.folder), sourceBefore);

    // Besides the renamed kit file, the copy holds the two pictures, both sound projects and the
    // five WAV files they name.
    EXPECT_EQ (filesUnder (target), (std::vector<std::string> { "Rock.k-studio-kit", "images/custom/kit.png", "images/custom/snare.png", "sounds/Hats/Hats.k-studio", "sounds/Hats/hits/a.wav", "sounds/Hats/hits/b.wav", "sounds/Hats/hits/c.wav", "sounds/Snare/1.wav", "sounds/Snare/2.wav", "sounds/Snare/Snare.k-studio" }));

    for (const char* copy : { "images/custom/kit.png", "sounds/Hats/hits/b.wav", "sounds/Snare/1.wav" })
        EXPECT_EQ (readFile (target / copy), sourceBefore.at (copy)) << copy;

    // Only "name" changes; the picture, image and sound paths stay relative and stay valid because
    // the layout under the kit folder is kept.
    EXPECT_EQ (compact (readJsonFile (newKitFile)),
               "{'name':'Rock','picture':'images/custom/kit.png','instruments':["
               "{'name':'Snare','studioId':'6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f','image':'custom','imagePath':'images/custom/snare.png',"
               "'articulations':[{'soundPath':'sounds/Snare/Snare.k-studio','mapping':'snare','color':'ff3388ff'}]},"
               "{'name':'Hats','articulations':[{'soundPath':'sounds/Hats/Hats.k-studio','mapping':'hihat closed'}]}]}");

    // Sound projects are written anew (re-indented) with every other member kept in place.
    EXPECT_EQ (readFile (target / "sounds/Snare/Snare.k-studio"), snareProjectText);
    // The Hats project uses nested arrays of takes, and these come through unchanged and relative
    // to the project's own folder.
    EXPECT_EQ (compact (readJsonFile (target / "sounds/Hats/Hats.k-studio")["audioFiles"]), "[['hits/a.wav','hits/b.wav'],['hits/c.wav']]");

    ASSERT_GE (log.reports.size(), 3u);
    EXPECT_EQ (log.reports.front(), Report (0.0, "Preparing kit"));
    // Copying the linked files runs from 0.0 up to 0.9, and the fraction reserved at 0.9 covers
    // the final writing of kit files.
    EXPECT_EQ (log.reports[log.reports.size() - 2], Report (0.9, "Saving kit files"));
    EXPECT_EQ (log.reports.back(), Report (1.0, "Finishing kit save"));
    // The comparison uses "<", so equal fractions in a row are allowed but a fraction never goes
    // back.
    EXPECT_TRUE (std::is_sorted (log.reports.begin(), log.reports.end(), [] (const Report& a, const Report& b)
                                 { return a.first < b.first; }));

    const auto statuses = log.statuses();
    EXPECT_EQ (std::count (statuses.begin(), statuses.end(), "Saving kit files"), 9); // once per linked file
    // Each small file gives one "Saving <name>" report; a file larger than one buffer gives one
    // per buffer, as ALargeFileIsCopiedAndReportedBufferByBuffer shows.
    EXPECT_EQ (std::count (statuses.begin(), statuses.end(), "Saving 1.wav"), 1);
}

TEST (KitFolderSave, FilesOutsideTheFolderStayWhereTheyAreAndMissingOnesMoveAlong)
{
    TestFolder root;
    const auto kitFile = root / "kits/Drums/Drums.k-studio-kit";
    // This content is not JSON, which shows that a project outside the kit folder is never opened.
    writeFile (root / "shared/Tom/Tom.k-studio", "not read, so not checked");
    // From kits/Drums/sounds/Snare, four ".." steps reach the test root, so the second take is
    // root/shared/1.wav, outside the kit.
    writeFile (root / "kits/Drums/sounds/Snare/Snare.k-studio", kalvor::testsupport::soundProjectText ("Snare", "[\"1.wav\", \"../../../../shared/1.wav\"]"));
    kalvor::testsupport::writeTestWav (root / "kits/Drums/sounds/Snare/1.wav");
    kalvor::testsupport::writeTestWav (root / "shared/1.wav");
    // The kit names a sound project outside the kit, one stored with Windows backslashes, one that
    // does not exist and a missing picture.
    writeFile (kitFile, folderSaveKitText ("{'instruments':[{'imagePath':'images/missing.png','articulations':["
                                           "{'soundPath':'../../shared/Tom/Tom.k-studio','mapping':''},"
                                           "{'soundPath':'sounds\\\\Snare\\\\Snare.k-studio','mapping':''},"
                                           "{'soundPath':'sounds/Missing.k-studio','mapping':''}]}]}"));

    const auto newKitFile = saveKitToFolder (kitFile, root / "kits/Rock", "Rock", {});
    const auto target = newKitFile.parent_path();

    // Only existing files inside the kit folder are copied; the outside project, the outside take
    // and the missing files are not.
    EXPECT_EQ (filesUnder (target), (std::vector<std::string> { "Rock.k-studio-kit", "sounds/Snare/1.wav", "sounds/Snare/Snare.k-studio" }));

    // A Windows path stored with backslashes is read as "/" and written back with "/".
    EXPECT_EQ (compact (readJsonFile (newKitFile)),
               "{'instruments':[{'imagePath':'images/missing.png','articulations':["
               "{'soundPath':'../../shared/Tom/Tom.k-studio','mapping':''},"
               "{'soundPath':'sounds/Snare/Snare.k-studio','mapping':''},"
               "{'soundPath':'sounds/Missing.k-studio','mapping':''}]}],'name':'Rock'}");

    // The outside take's text is kept as is, and it still resolves because kits/Rock sits as deep
    // as kits/Drums: four ".." from kits/Rock/sounds/Snare again reach root/shared/1.wav.
    EXPECT_EQ (compact (readJsonFile (target / "sounds/Snare/Snare.k-studio")["audioFiles"]), "['1.wav','../../../../shared/1.wav']");
}

TEST (KitFolderSave, ADraftTakesAllItsFilesAlongButNotItsMarker)
{
    TestFolder root;
    const auto draft = createDraftKit (root / "data");
    const auto folder = draft.kitFile.parent_path();

    writeFile (draft.kitFile, folderSaveKitText ("{'name':'Untitled Kit','instruments':[{'articulations':[{'soundPath':'sounds/Snare.k-studio','mapping':'snare'}]}]}"));
    writeFile (folder / "sounds/Snare.k-studio", kalvor::testsupport::soundProjectText ("Snare", "[\"takes/1.wav\"]"));
    kalvor::testsupport::writeTestWav (folder / "sounds/takes/1.wav");
    // notes.txt is referenced nowhere, yet a draft's folder is copied whole.
    writeFile (folder / "notes.txt", "unreferenced");
    // This nested file is expected in the copy, so only the draft's own marker is left out, not
    // files of the same name deeper down.
    writeFile (folder / "sub/.kalvor-draft.json", "{}");

    // Folder links are passed over, never gone through: neither what lies outside nor a
    // loop back to the draft comes along.
    writeFile (root / "outside/private.wav", "private");
    makeFolderLink (root / "outside", folder / "linked");
    makeFolderLink (folder, folder / "sub/loop");

    std::filesystem::create_directories (root / "kits");
    const auto newKitFile = saveKitToFolder (draft.kitFile, root / "kits/Rock", "Rock", {});

    EXPECT_EQ (filesUnder (newKitFile.parent_path()), (std::vector<std::string> { "Rock.k-studio-kit", "notes.txt", "sounds/Snare.k-studio", "sounds/takes/1.wav", "sub/.kalvor-draft.json" }));
    // The draft's "Untitled Kit" name is replaced by the chosen name.
    EXPECT_EQ (compact (readJsonFile (newKitFile)), "{'name':'Rock','instruments':[{'articulations':[{'soundPath':'sounds/Snare.k-studio','mapping':'snare'}]}]}");
    // The source stays a managed draft after the save.
    EXPECT_TRUE (isManagedDraftKit (draft.kitFile, root / "data"));
}

TEST (KitFolderSave, ADraftPassesOverLinksToFiles)
{
    TestFolder root;
    const auto draft = createDraftKit (root / "data");
    const auto folder = draft.kitFile.parent_path();
    writeFile (folder / "notes.txt", "unreferenced");
    // A file symlink is skipped even under a picture name; only the real notes.txt is copied.
    std::filesystem::create_symlink (folder / "notes.txt", folder / "linked.png");

    const auto newKitFile = saveKitToFolder (draft.kitFile, root / "Rock", "Rock", {});

    EXPECT_EQ (filesUnder (newKitFile.parent_path()), (std::vector<std::string> { "Rock.k-studio-kit", "notes.txt" }));
}

TEST (KitFolderSave, RefusesSoundProjectsThatAreSymbolicLinksIntoTheKit)
{
    TestFolder root;

    const auto draft = createDraftKit (root / "data");
    writeFile (root / "elsewhere/Tom.k-studio", kalvor::testsupport::soundProjectText ("Tom", "[]"));
    // The project in the draft folder is a file symlink to a file outside, so copying it would
    // relocate a link.
    std::filesystem::create_symlink (root / "elsewhere/Tom.k-studio", draft.kitFile.parent_path() / "Tom.k-studio");

    EXPECT_EQ (messageOf ([&]
                          { saveKitToFolder (draft.kitFile, root / "Rock", "Rock", {}); }),
               "Cannot relocate a linked sound file inside the kit folder: Tom.k-studio. Use the actual sound project file instead.");

    const auto example = writeExampleKitFolder (root / "kits", "Drums");
    // Here the link lies outside and points into the kit, and the kit reaches it through
    // "../../elsewhere", which is refused as well.
    std::filesystem::create_symlink (example.folder / "sounds/Snare/Snare.k-studio", root / "elsewhere/Snare.k-studio");
    writeFile (example.kitFile, folderSaveKitText ("{'instruments':[{'articulations':[{'soundPath':'../../elsewhere/Snare.k-studio','mapping':''}]}]}"));

    EXPECT_EQ (messageOf ([&]
                          { saveKitToFolder (example.kitFile, root / "Rock", "Rock", {}); }),
               "Cannot relocate a linked sound file inside the kit folder: Snare.k-studio. Use the actual sound project file instead.");
    // Both refusals leave nothing new in the root: no target and no staging folder.
    EXPECT_EQ (entryNames (root.path()), (std::vector<std::string> { "data", "elsewhere", "kits" }));
}

TEST (KitFolderSave, RefusesALinkNamedAsASoundProjectInADraft)
{
    TestFolder root;
    const auto draft = createDraftKit (root / "data");
    writeFile (root / "elsewhere/Tom.k-studio", kalvor::testsupport::soundProjectText ("Tom", "[]"));
    // A folder link bearing a sound project's name counts as a linked sound file too.
    makeFolderLink (root / "elsewhere", draft.kitFile.parent_path() / "Tom.k-studio");

    EXPECT_EQ (messageOf ([&]
                          { saveKitToFolder (draft.kitFile, root / "Rock", "Rock", {}); }),
               "Cannot relocate a linked sound file inside the kit folder: Tom.k-studio. Use the actual sound project file instead.");
    EXPECT_EQ (entryNames (root.path()), (std::vector<std::string> { "data", "elsewhere" }));
}

TEST (KitFolderSave, RefusesAKitNameThatWouldOverwriteAFileOfTheKit)
{
    for (const std::string name : { "Rock", "Röck" })
    {
        TestFolder root;
        const auto draft = createDraftKit (root / "data");
        // A file differing from the new kit file name only in letter case ("rock" or "RÖCK") would
        // clash on a case-insensitive file system, so it is refused on every platform. The message
        // spells the name as the user chose it.
        writeFile (draft.kitFile.parent_path() / kalvor::studio::pathFromUtf8 (name == "Rock" ? "rock.k-studio-kit" : "RÖCK.K-STUDIO-KIT"), "{}");

        EXPECT_EQ (messageOf ([&]
                              { saveKitToFolder (draft.kitFile, root / kalvor::studio::pathFromUtf8 (name), name, {}); }),
                   "The kit already contains a file named " + name + ".k-studio-kit. Choose a different kit name to preserve that file.");
        EXPECT_EQ (entryNames (root.path()), std::vector<std::string> { "data" });
    }
}

TEST (KitFolderSave, AKitWithoutLinkedFilesReportsOnlyTheStartAndTheEnd)
{
    TestFolder root;
    writeFile (root / "Drums/Drums.k-studio-kit", "{\"instruments\": []}");

    SaveProgressLog log;
    const auto newKitFile = saveKitToFolder (root / "Drums/Drums.k-studio-kit", root / "Rock", "Rock", recordInto (log));

    // With no files to copy, no "Saving" report is made, not even the 0.9 one.
    EXPECT_EQ (log.reports, (std::vector<Report> { { 0.0, "Preparing kit" }, { 1.0, "Finishing kit save" } }));
    EXPECT_EQ (filesUnder (newKitFile.parent_path()), std::vector<std::string> { "Rock.k-studio-kit" });
    // "name" is appended after "instruments", with four-space indentation and no final line feed.
    EXPECT_EQ (readFile (newKitFile), "{\n    \"instruments\": [],\n    \"name\": \"Rock\"\n}");
}

TEST (KitFolderSave, ALargeFileIsCopiedAndReportedBufferByBuffer)
{
    TestFolder root;
    writeFile (root / "Drums/Drums.k-studio-kit", "{\"picture\": \"big.png\", \"instruments\": []}");

    // A picture that decodes, with what follows its end making it 200000 bytes long.
    auto picture = kalvor::testsupport::smallPictureBytes (kalvor::testsupport::PictureFormat::png);
    // Bytes after the picture's end make the file 200000 bytes while it still decodes, so it
    // counts as a picture and is copied.
    picture += std::string (200000 - picture.size(), '\x5a');
    writeFile (root / "Drums/big.png", picture);

    SaveProgressLog log;
    const auto newKitFile = saveKitToFolder (root / "Drums/Drums.k-studio-kit", root / "Rock", "Rock", recordInto (log));

    // 200000 bytes in 65536-byte buffers take four reads (3 × 65536 = 196608, leaving 3392), hence
    // four "Saving big.png" reports.
    EXPECT_EQ (log.statuses(), (std::vector<std::string> { "Preparing kit", "Saving big.png", "Saving big.png", "Saving big.png", "Saving big.png", "Saving kit files", "Finishing kit save" }));
    // Copied bytes are scaled into the 0.0 to 0.9 range: after the first buffer 65536 × 0.9 /
    // 200000 = 0.294912.
    EXPECT_DOUBLE_EQ (log.reports[1].first, 65536 * 0.9 / 200000);
    EXPECT_DOUBLE_EQ (log.reports[4].first, 0.9);
    EXPECT_EQ (readFile (newKitFile.parent_path() / "big.png"), picture);
}

TEST (KitFolderSave, APictureReferenceThatLeadsToNoPictureIsPassedOverLikeAMissingFile)
{
    TestFolder root;
    writeFile (root / "Drums/Drums.k-studio-kit", "{\"picture\": \"images/notes.png\", \"instruments\": ["
                                                  "{\"name\": \"A\", \"imagePath\": \"images/bomb.gif\", \"articulations\": []},"
                                                  "{\"name\": \"B\", \"imagePath\": \"images/real.png\", \"articulations\": []}]}");
    // This file is named as a picture but holds text, so it does not decode.
    writeFile (root / "Drums/images/notes.png", "not a picture");
    // A GIF declaring 65535 by 65535 pixels is also passed over, like a missing file.
    kalvor::testsupport::writePicture (root / "Drums/images/bomb.gif", kalvor::testsupport::pictureDeclaringSize (kalvor::testsupport::PictureFormat::gif, 65535, 65535));
    kalvor::testsupport::writeTestPng (root / "Drums/images/real.png");

    const auto newKitFile = saveKitToFolder (root / "Drums/Drums.k-studio-kit", root / "Rock", "Rock", {});

    // Only the picture that decodes is copied, yet all three references stay in the kit file
    // unchanged.
    EXPECT_EQ (filesUnder (newKitFile.parent_path()), (std::vector<std::string> { "Rock.k-studio-kit", "images/real.png" }));
    EXPECT_EQ (compact (readJsonFile (newKitFile)), "{'picture':'images/notes.png','instruments':[{'name':'A','imagePath':'images/bomb.gif','articulations':[]},"
                                                    "{'name':'B','imagePath':'images/real.png','articulations':[]}],'name':'Rock'}");
}

TEST (KitFolderSave, AFileChangedDuringTheSaveEndsItWithoutATargetFolder)
{
    struct Case
    {
        const char* when; // the status at which another program touches the file
        const char* changed; // relative to the kit folder
        const char* message;
    };

    const Case cases[] = {
        { "Saving 1.wav", "sounds/Snare/2.wav", "A kit file changed while saving: 2.wav. Try saving again." },
        { "Saving 1.wav", "sounds/Snare/1.wav", "A kit file changed while saving: 1.wav. Try saving again." },
        { "Finishing kit save", "Drums.k-studio-kit", "A kit file changed while saving: Drums.k-studio-kit. Try saving again." },
        { "Finishing kit save", "sounds/Hats/hits/c.wav", "A kit file changed while saving: c.wav. Try saving again." },
    };

    for (const auto& c : cases)
    {
        TestFolder root;
        const auto example = writeExampleKitFolder (root / "kits", "Drums");

        const auto touch = [&] (double, const std::string& status)
        {
            if (status == c.when)
            {
                const auto file = example.folder / c.changed;
                // Two seconds are added to the write time while the size stays the same, which
                // counts as a change.
                std::filesystem::last_write_time (file, std::filesystem::last_write_time (file) + std::chrono::seconds (2));
            }
        };

        EXPECT_EQ (messageOf ([&]
                              { saveKitToFolder (example.kitFile, root / "Rock", "Rock", touch); }),
                   c.message)
            << c.when << " " << c.changed;
        // Each failure leaves only the source folder, with no target and no staging folder.
        EXPECT_EQ (entryNames (root.path()), std::vector<std::string> { "kits" }) << c.when << " " << c.changed;
    }
}

// Linux only: a FIFO where a file is expected.
#if ! defined(_WIN32)
TEST (KitFolderSave, AFifoPutInAFilesPlaceBeforeItIsCopiedIsNotWaitedFor)
{
    TestFolder root;
    const auto example = writeExampleKitFolder (root / "kits", "Drums");
    const auto wav = example.folder / "sounds/Snare/1.wav";

    // Copied in the usual way, the FIFO would hold the save for ever.
    const kalvor::testsupport::ScopedOpenSwap swapAtOpen (wav, [&]
                                                          { kalvor::testsupport::replaceWithFifo (wav); });
    EXPECT_EQ (messageOf ([&]
                          { saveKitToFolder (example.kitFile, root / "Rock", "Rock", {}); }),
               "Cannot copy 1.wav");
    EXPECT_TRUE (swapAtOpen.swapped());
    EXPECT_EQ (entryNames (root.path()), std::vector<std::string> { "kits" });
}
#endif

TEST (KitFolderSave, ATargetFolderThatAppearsBeforeTheRenameIsNeverReplaced)
{
    TestFolder root;
    const auto example = writeExampleKitFolder (root / "kits", "Drums");

    const auto createTarget = [&] (double, const std::string& status)
    {
        // The folder appears after copying, just before the staging folder would be renamed into
        // place.
        if (status == "Finishing kit save")
            std::filesystem::create_directory (root / "Rock");
    };

    // The rename fails rather than replacing the folder, and the error comes through as
    // filesystem_error, not as a kit message.
    EXPECT_THROW (saveKitToFolder (example.kitFile, root / "Rock", "Rock", createTarget), std::filesystem::filesystem_error);
    EXPECT_EQ (entryNames (root.path()), (std::vector<std::string> { "Rock", "kits" }));
    // The folder made by the callback is still present and empty, so nothing was moved into it,
    // and the staging folder is gone.
    EXPECT_TRUE (std::filesystem::is_empty (root / "Rock"));
}

TEST (KitFolderSave, AProgressCallbackThatThrowsLeavesNothingBehind)
{
    TestFolder root;
    const auto example = writeExampleKitFolder (root / "kits", "Drums");
    bool stagingSeen = false;

    const auto cancel = [&] (double, const std::string& status)
    {
        // rfind with position 0 tests for a prefix, so this fires at the first "Saving <name>" or
        // "Saving kit files" report.
        if (status.rfind ("Saving ", 0) == 0)
        {
            for (const auto& name : entryNames (root.path()))
                stagingSeen = stagingSeen || name.rfind (".kalvor-kit-save-", 0) == 0;

            // The callback's exception reaches the caller with its own message, after the staging
            // folder has been removed.
            throw std::runtime_error ("Kit save cancelled");
        }
    };

    EXPECT_EQ (messageOf ([&]
                          { saveKitToFolder (example.kitFile, root / "Rock", "Rock", cancel); }),
               "Kit save cancelled");
    EXPECT_TRUE (stagingSeen);
    EXPECT_EQ (entryNames (root.path()), std::vector<std::string> { "kits" });
}

TEST (KitFolderSave, RefusesUnusableTargetsBeforeReadingTheKit)
{
    TestFolder root;
    const auto example = writeExampleKitFolder (root / "kits", "Drums");
    std::filesystem::create_directories (root / "Taken");
    std::filesystem::create_directories (root / "elsewhere/Linked");
    makeFolderLink (root / "elsewhere/Linked", root / "Linked");

    struct Case
    {
        std::filesystem::path kitFile;
        std::filesystem::path target;
        std::string name;
        std::string message;
    };

    const Case cases[] = {
        { example.kitFile, root / "rock", "Rock", "The kit folder must have the same name as the kit." },
        { example.kitFile, root / "Taken", "Taken", "A folder with this kit name already exists. Choose another name or location." },
        { example.kitFile, root / "Linked", "Linked", "A folder with this kit name already exists. Choose another name or location." },
        { example.kitFile, root / "missing/Rock", "Rock", "The chosen parent folder does not exist." },
        { example.kitFile, example.folder / "sounds/Rock", "Rock", "Save the new kit outside its current folder." },
        { example.kitFile, root / "Rock.", "Rock.", "Choose a kit name without path separators or reserved filename characters." },
    };

    // An unreadable kit shows that these checks come before the kit is read.
    writeFile (example.kitFile, "not json");

    for (const auto& c : cases)
        EXPECT_EQ (messageOf ([&]
                              { saveKitToFolder (c.kitFile, c.target, c.name, {}); }),
                   c.message)
            << c.target;

    EXPECT_EQ (messageOf ([&]
                          { saveKitToFolder (example.kitFile, root / "Rock", "Rock", {}); }),
               "Invalid JSON in Drums.k-studio-kit");
}

TEST (KitFolderSave, RefusesAKitWhoseLongestPathWouldBeTooLongForWindows)
{
    TestFolder root;
    const auto canonicalRoot = std::filesystem::weakly_canonical (root.path());
    const auto example = writeExampleKitFolder (canonicalRoot / "kits", "Drums");
    const auto deep = writeKitFolder (canonicalRoot / "kits", "Deep", "{'name':'Deep','instruments':[{'name':'Snare','articulations':[{'soundPath':'sounds/" + std::string (60, 'x') + "/Deep.k-studio','mapping':'snare'}]}]}");
    const std::string tooLong = "The kit path is too long for Windows. Save the kit in a shorter folder location or under a shorter name and try again: ";

    struct Case
    {
        std::filesystem::path kitFile;
        std::string name;
        std::size_t parentUnits;
        std::string longestFile; ///< relative to the new kit folder
        bool saved;
    };

    // With a name of 49 units or more the hidden folder the kit is assembled in is no
    // longer than the kit folder itself. The kit file (name + ".k-studio-kit") is the
    // example kit's longest path; the deep kit's sound project lies deeper.
    const auto sixty = std::string (60, 'R');
    const auto fortyNine = std::string (49, 'K');

    // Worked numbers: 124 units to the parent + 1 separator + 60 + 1 + 60 + 13 for ".k-studio-kit"
    // = 259, which is allowed, and 125 gives 260, which is refused. For the deep kit, 127 + 1 + 49
    // + 1 + 7 + 60 + 1 + 13 = 259.
    const Case cases[] = {
        { example.kitFile, sixty, 124, sixty + ".k-studio-kit", true },
        { example.kitFile, sixty, 125, sixty + ".k-studio-kit", false },
        { deep.kitFile, fortyNine, 127, "sounds/" + std::string (60, 'x') + "/Deep.k-studio", true },
        { deep.kitFile, fortyNine, 128, "sounds/" + std::string (60, 'x') + "/Deep.k-studio", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.parentUnits) + " units to the parent folder");
        const auto parent = kalvor::testsupport::makeFolderOfLength (canonicalRoot, c.parentUnits);
        const auto longest = (parent / c.name / pathFromUtf8 (c.longestFile)).make_preferred();
        // The limit checked is 259 units for the longest file in the new kit, and the check runs
        // on every platform, not only on Windows.
        ASSERT_EQ (windowspaths::unitsOf (longest), c.saved ? 259u : 260u);

        EXPECT_EQ (messageOf ([&]
                              { saveKitToFolder (c.kitFile, parent / c.name, c.name, {}); }),
                   c.saved ? std::string (kalvor::testsupport::noException) : tooLong + utf8Of (longest));
        EXPECT_EQ (std::filesystem::exists (longest), c.saved);

        if (! c.saved)
        {
            // A refused save leaves the parent folder empty.
            EXPECT_TRUE (entryNames (parent).empty()) << "nothing is left behind";
        }
    }
}

TEST (KitFolderSave, RefusesALinkedKitFileAndADanglingTarget)
{
    TestFolder root;
    const auto example = writeExampleKitFolder (root / "kits", "Drums");
    std::filesystem::create_symlink (example.kitFile, root / "link.k-studio-kit");
    std::filesystem::create_symlink (root / "nowhere", root / "Dangling");

    EXPECT_EQ (messageOf ([&]
                          { saveKitToFolder (root / "link.k-studio-kit", root / "Rock", "Rock", {}); }),
               "Open the actual kit project instead of its file symlink before saving a copy.");
    EXPECT_EQ (messageOf ([&]
                          { saveKitToFolder (example.kitFile, root / "Dangling", "Dangling", {}); }),
               "A folder with this kit name already exists. Choose another name or location.");
}

TEST (KitFolderSave, RefusesSoundProjectsWithoutUsableAudioFiles)
{
    const std::pair<std::string, std::string> cases[] = {
        { "{\"name\": \"Snare\"}", "Missing audioFiles in Snare.k-studio" },
        { "{\"audioFiles\": [\"1.wav\", [\"2.wav\"]]}", "audioFiles cannot mix individual-WAV and long-WAV tracks" },
        { "[]", "Invalid JSON in Snare.k-studio" },
    };

    for (const auto& [project, message] : cases)
    {
        TestFolder root;
        const auto example = writeExampleKitFolder (root / "kits", "Drums");
        writeFile (example.folder / "sounds/Snare/Snare.k-studio", project);

        EXPECT_EQ (messageOf ([&]
                              { saveKitToFolder (example.kitFile, root / "Rock", "Rock", {}); }),
                   message);
        // Each refusal leaves nothing beside the source kits folder.
        EXPECT_EQ (entryNames (root.path()), std::vector<std::string> { "kits" });
    }
}

TEST (KitFolderNames, RefusesNamesThatWindowsCannotUseForAFolder)
{
    const std::string separators = "Choose a kit name without path separators or reserved filename characters.";
    const std::string reserved = "Choose a kit name that is not a reserved filename.";

    const std::pair<std::string, std::string> cases[] = {
        { "", separators },
        { ".", separators },
        { "..", separators },
        { "Rock ", separators },
        { "Rock.", separators },
        { "A/B", separators },
        { "A\\B", separators },
        { "Rock:2", separators },
        { "What?", separators },
        { "Ro\tck", separators },
        { "nul.txt", reserved },
        { "com7", reserved },
        { "con.kit", reserved },
        { "Lpt3", reserved },
        { ".hidden", "" },
        { "Rock.v2", "" },
        { "COM10", "" },
        { "COM0", "" },
        { "CONSOLE", "" },
        { "Console.1", "" },
        { "Röck", "" },
    };

    for (const auto& [name, message] : cases)
    {
        // Stays empty when the name is accepted, matching the "" expected for valid names.
        std::string result;
        try
        {
            validateKitFolderName (name);
        }
        catch (const std::runtime_error& e)
        {
            result = e.what();
        }
        EXPECT_EQ (result, message) << "'" << name << "'";
    }
}
