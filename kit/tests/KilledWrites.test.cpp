// Writes killed half-way, as by a crash or a user ending the studio: what they leave
// behind never breaks a later workflow, and the next write of the same file clears it.
// (On Windows a writer is ended by TerminateProcess, the system's kill.)

#include "app/Temporaries.h"
#include "app/UnfinishedFolderMark.h"
#include "app/Utf8Text.h"
#include "app/platform/EntryLock.h"
#include "kit/KitArchive.h"
#include "kit/KitDrafts.h"
#include "kit/KitFolderSave.h"
#include "kit/LegacyKitConversion.h"
#include "sound/DrumImporter.h"
#include "testsupport/KitFolderFixtures.h"
#include "testsupport/SpawnedProcess.h"
#include "testsupport/TestFolder.h"
#include "testsupport/TestTimeouts.h"

#include <gtest/gtest.h>

using namespace kalvor::studio;
using kalvor::testsupport::filesUnder;
using kalvor::testsupport::SpawnedProcess;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::waitForCondition;
using kalvor::testsupport::writeFile;

namespace
{
    std::vector<std::filesystem::path> temporariesOf (const std::filesystem::path& project)
    {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator (project.parent_path()))
            if (temporaries::isTemporaryFileNameOf (kalvor::studio::utf8Of (entry.path().filename()), project, true))
                found.push_back (entry.path());
        return found;
    }

    /** Runs a child that saves the project over and over and ends it at once (SIGKILL on
        Linux, TerminateProcess on Windows) while its temporary file is there. A kill that
        lands just after the save's rename leaves nothing; then another child is run. The
        children's output goes to the log file. */
    bool killASaveAtItsTemporaryFile (const std::filesystem::path& project, const std::filesystem::path& log)
    {
        const auto deadline = kalvor::testsupport::deadlineAfter (std::chrono::minutes (2));

        while (std::chrono::steady_clock::now() < deadline)
        {
            SpawnedProcess child ({ KALVOR_SOUND_SAVE_LOOP, kalvor::studio::utf8Of (project) }, {}, log);

            const auto saving = waitForCondition ([&]
                                                  { return ! temporariesOf (project).empty() || ! child.isRunning(); },
                                                  std::chrono::seconds (60));
            if (! saving || ! child.isRunning())
                return false;

            child.killAbruptly();
            if (! kalvor::testsupport::endedByKill (child.waitForExit()))
                return false;

            if (! temporariesOf (project).empty())
                return true;
        }

        return false;
    }
} // namespace

TEST (KilledWrites, ASoundSaveKilledInsideADraftLeavesNothingThatTheKitSaveTakesAlong)
{
    TestFolder root;
    const auto draft = createDraftKit (root.path());
    const auto project = draft.kitFile.parent_path() / "Snare" / "Snare.k-studio";
    std::filesystem::create_directories (project.parent_path());
    writeFile (draft.kitFile, R"({"name": "Untitled Kit", "instruments": [{"name": "Snare", "articulations": [{"soundPath": "Snare/Snare.k-studio", "mapping": "snare"}]}]})");

    // The sound was saved once before, so the kill always lands on a later save of it
    // (a child ended in its first save would leave no sound for the kit to take).
    const auto importer = std::make_shared<DrumImporter> (false);
    importer->name = "Snare";
    importer->projectFolder = project.parent_path();
    importer->projectFile = project;
    ASSERT_EQ (importer->saveSoundProject(), juce::String());

    const TestFolder logs ("save-loop");
    ASSERT_TRUE (killASaveAtItsTemporaryFile (project, logs / "output.txt")) << kalvor::testsupport::readFile (logs / "output.txt");
    ASSERT_EQ (temporariesOf (project).size(), 1u) << "the killed save's temporary file is left in the draft";

    saveKitToFolder (draft.kitFile, root / "Rock", "Rock", {});
    EXPECT_EQ (filesUnder (root / "Rock"), (std::vector<std::string> { "Rock.k-studio-kit", "Snare/Snare.k-studio" }));

    // The next save of the same sound clears what the killed one left.
    ASSERT_EQ (importer->saveSoundProject(), juce::String());
    EXPECT_TRUE (temporariesOf (project).empty());
}

TEST (KilledWrites, LeftoversOfKilledKitWritesAreClearedByTheNextWriteAndNeverCollected)
{
    TestFolder root;
    const auto kits = root / "Kits";
    const auto legacyKit = kits / "Old" / "Old.k-studio-kit";
    writeFile (legacyKit, R"({"sounds": []})");

    const std::string hex32 = "0123456789abcdef0123456789abcdef";
    const auto staleSave = kits / (".kalvor-kit-save-" + hex32);
    const auto liveSave = kits / (".kalvor-kit-save-" + std::string (32, 'a'));
    const auto staleConversion = legacyKit.parent_path() / (".kit-conversion-" + hex32);
    writeFile (staleSave / "Rock.k-studio-kit", "{}");
    writeFile (liveSave / "Rock.k-studio-kit", "{}");
    writeFile (staleConversion / "converted.json", "{}");

    platform::EntryLock anotherStudioSaving;
    ASSERT_TRUE (anotherStudioSaving.tryLock (liveSave));

    // A save into the folder clears the staging folders nobody fills any more.
    saveKitToFolder (legacyKit, kits / "Rock", "Rock", {});
    EXPECT_FALSE (std::filesystem::exists (staleSave));
    EXPECT_TRUE (std::filesystem::exists (liveSave));

    // A conversion clears the conversion folders of the kits beside it.
    kitdocument::migrateKitFile (kalvor::studio::fileOf (legacyKit), R"({"sounds": []})");
    EXPECT_FALSE (std::filesystem::exists (staleConversion));

    // An archive of an export folder passes over what killed writers left in it.
    const auto exportFolder = root / "export";
    writeFile (exportFolder / "default.map.json", "{}");
    writeFile (exportFolder / "Snare" / ".Snare_temp1a2b.k-studio", "{\"name\": ");
    writeFile (exportFolder / (".kit-conversion-" + hex32) / "original.json", "{}");

    double progress = 0;
    writeKitArchive (kalvor::studio::fileOf (exportFolder), kalvor::studio::fileOf (root / "Rock.kit-zip"), false, progress, {});

    juce::ZipFile archive (kalvor::studio::fileOf (root / "Rock.kit-zip"));
    ASSERT_EQ (archive.getNumEntries(), 1);
    EXPECT_EQ (archive.getEntry (0)->filename, "default.map.json");
}

TEST (KilledWrites, AKilledCaptureIntoADraftLeavesNothingThatTheKitSaveTakesAlong)
{
    TestFolder root;
    const auto draft = createDraftKit (root.path());
    const auto kitFolder = draft.kitFile.parent_path();
    writeFile (draft.kitFile, R"({"name": "Untitled Kit", "instruments": [{"name": "Kick", "articulations": [{"soundPath": "Kick/Kick.k-studio", "mapping": "kick"}]}]})");
    const auto importer = std::make_shared<DrumImporter> (false);
    importer->name = "Kick";
    importer->projectFolder = kitFolder / "Kick";
    importer->projectFile = kitFolder / "Kick" / "Kick.k-studio";
    std::filesystem::create_directories (importer->projectFolder);
    ASSERT_EQ (importer->saveSoundProject(), juce::String());

    // As killed writers leave them: a bulk capture's sound half-made (its marker nobody
    // holds, a partial WAV, the sweep's staging folder), and a single capture's staging
    // folder beside a sound.
    writeFile (kitFolder / "Snare-note-38" / ".kalvor-unfinished", "");
    writeFile (kitFolder / "Snare-note-38" / ".capture-tmp" / "01-Main" / "001-v127.wav", "RIFF");
    writeFile (kitFolder / "Kick" / ".capture-tmp-2" / "01-Main" / "001-v127.wav", "RIFF");

    // A bulk capture another studio is running into the draft right now.
    std::filesystem::create_directories (kitFolder / "Tom-note-45");
    const UnfinishedFolderMark running (kitFolder / "Tom-note-45");
    writeFile (kitFolder / "Tom-note-45" / "capture" / "01-Main" / "001-v127.wav", "RIFF");

    saveKitToFolder (draft.kitFile, root / "Rock", "Rock", {});
    EXPECT_EQ (filesUnder (root / "Rock"), (std::vector<std::string> { "Kick/Kick.k-studio", "Rock.k-studio-kit" }));

    // The next run into the folder clears the sound nobody finishes, and only that one.
    temporaries::removeUnheldUnfinishedFolders (kitFolder);
    EXPECT_FALSE (std::filesystem::exists (kitFolder / "Snare-note-38"));
    EXPECT_TRUE (std::filesystem::exists (kitFolder / "Tom-note-45" / "capture"));
    EXPECT_TRUE (std::filesystem::exists (kitFolder / "Kick" / "Kick.k-studio"));
}

TEST (KilledWrites, AnArchiveClearsWhatKilledArchivesOfAnyNameLeftInItsFolder)
{
    TestFolder root;
    const auto exportFolder = root / "export";
    writeFile (exportFolder / "default.map.json", "{}");

    // Killed while writing archives that never existed, and one being written right now.
    writeFile (root / ".Rock_temp1a2b3c4d.kit-zip", "PK");
    writeFile (root / ".Jazz_tempdeadbeef.kit-zip", "PK");
    writeFile (root / ".Funk_temp0badf00d.kit-zip", "PK");
    writeFile (root / ".Notes_temp1a2b3c4d.txt", "mine");
    platform::EntryLock anotherStudio;
    ASSERT_TRUE (anotherStudio.tryLock (root / ".Funk_temp0badf00d.kit-zip"));

    double progress = 0;
    writeKitArchive (kalvor::studio::fileOf (exportFolder), kalvor::studio::fileOf (root / "Blues.kit-zip"), false, progress, {});

    EXPECT_EQ (kalvor::testsupport::entryNames (root.path()),
               (std::vector<std::string> { ".Funk_temp0badf00d.kit-zip", ".Notes_temp1a2b3c4d.txt", "Blues.kit-zip", "export" }));
}
