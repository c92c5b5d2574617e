/*
 * Runs KitExportJob end to end on example kits written to disk. Each sound is rendered, the
 * kit-level files are assembled, and the result is delivered either as a zip archive or through a
 * transfer to a FakeModule. The helpers build every Request the same way from a kit folder, run
 * the job while recording each status text with the progress value at that moment, and connect a
 * transfer before the job starts. Each test also checks that no temporary export root is left
 * behind, whether the run succeeded, failed or was cancelled.
 */
#include "main/KitExportJob.h"
#include "ExportTestKits.h"
#include "main/KitExportContent.h"
#include "main/KitExportFiles.h"
#include "main/NetworkKitExport.h"

#include "app/CleanMix.h"
#include "app/JsonFiles.h"
#include "app/WindowsPathLength.h"
#include "app/platform/EntryLock.h"
#include "testsupport/FakeModule.h"
#include "testsupport/TestTimeouts.h"

#include <gtest/gtest.h>
#include <thread>

using kalvor::testsupport::FakeModule;
using kalvor::testsupport::filesUnder;
using kalvor::testsupport::readFile;
using kalvor::testsupport::TestFolder;
using namespace kalvor::studio;
using namespace maintest;

namespace
{
    // Everything one run leaves: the outcome, every status text in order, and the progress read at
    // each status plus one last reading taken after run returns.
    struct Run
    {
        KitExportJob::Outcome outcome;
        std::vector<std::string> statusTexts;
        std::vector<double> progress;
    };

    KitExportJob::Request requestFor (const kalvor::testsupport::ExampleKitFolder& kit, const std::filesystem::path& destination)
    {
        // Content is collected with no selection (std::nullopt), so every sound in the kit is
        // included.
        const auto document = readKit (kit.kitFile);
        auto content = collectKitExportContent (document, kit.kitFile, std::nullopt);

        KitExportJob::Request request;
        request.soundFiles = content.soundFiles;
        request.instruments = content.instruments;
        request.picture = kit.folder / "images/custom/kit.png";
        request.destination = destination;
        // An empty kit name makes the export name come from the kit file, for example 'Drums' for
        // Drums.k-studio-kit.
        request.exportName = getExportKitName ("", kit.kitFile);
        request.displayName = getExportDisplayName ("", request.exportName);
        return request;
    }

    // The flag is shared so a test can set it from another thread while run is still working.
    Run runJob (KitExportJob::Request request, std::shared_ptr<std::atomic<bool>> cancelFlag = std::make_shared<std::atomic<bool>> (false))
    {
        Run run;
        std::atomic<double> progress { 0.0 };
        // Each run gets a fresh root from makeKitExportRoot, so runs never share a temporary
        // folder.
        KitExportJob job (std::move (request), cleanmix::embeddedTemplate(), makeKitExportRoot());
        run.outcome = job.run (CancellationToken (cancelFlag), progress, [&] (const std::string& text)
                               {
                                   run.statusTexts.push_back (text);
                                   // Progress is sampled as each status arrives, so progress[i] is
                                   // the value in effect when status i was reported.
                                   run.progress.push_back (progress.load()); });
        // The last entry is the value once the job has ended, which a successful run leaves at
        // 1.0.
        run.progress.push_back (progress.load());
        return run;
    }

    std::shared_ptr<KitNetworkTransfer> connectedTransfer (const FakeModule& module, const std::string& kitName, bool selection = false)
    {
        NetworkKitExport request;
        request.transfer = makeKitTransfer (module.address());
        request.exportName = kitName;
        request.selection = selection;
        // Connecting with empty extra arguments must succeed without error text. The connected
        // transfer is then handed to the job through the Request.
        const auto outcome = connectToModule (request, {}, {});
        EXPECT_EQ (outcome.errorText, "");
        return request.transfer;
    }
} // namespace

TEST (KitExportJob, ArchiveHoldsEverySoundsDeviceFilesAndTheKitFiles)
{
    TestFolder folder;
    const auto kit = writeThreeSoundKit (folder.path());
    const auto archive = folder / "out/Drums.kit-zip";
    std::filesystem::create_directories (archive.parent_path());

    const auto run = runJob (requestFor (kit, archive));

    ASSERT_TRUE (run.outcome.success) << run.outcome.summary;
    EXPECT_FALSE (run.outcome.cancelled);
    // Three sounds, each giving one sample.
    EXPECT_EQ (run.outcome.summary, "3 of 3 sounds exported. 3 samples were produced.");
    EXPECT_EQ (run.statusTexts, (std::vector<std::string> { "exporting sound 1/3: Kick ... ", "exporting sound 2/3: Snare ... ", "exporting sound 3/3: Hat ... ", "compressing kit ... " }));
    // Progress moves 0.3 per rendered sound across the first 0.9 (0, 0.3, 0.6 at the sound
    // statuses, 0.9 at compressing). The last tenth belongs to compressing.
    EXPECT_DOUBLE_EQ (run.progress[1], 0.3);
    EXPECT_DOUBLE_EQ (run.progress[3], 0.9);
    EXPECT_DOUBLE_EQ (run.progress.back(), 1.0);

    const auto entries = zipEntries (archive);
    // Four kit-level files, plus for each sound its preset and exactly one rendered sample under
    // render/, giving 4 + 3 × 2 entries in all.
    for (const auto& name : { "kit.png", "all.preset.json", "default.mix.json", "default.map.json" })
        EXPECT_EQ (entries.count (name), 1u) << name;
    for (const std::string sound : { "Kick", "Snare", "Hat" })
    {
        EXPECT_EQ (entries.count (sound + "/" + sound + ".preset.json"), 1u) << sound;
        EXPECT_EQ (std::count_if (entries.begin(), entries.end(), [&] (const auto& e)
                                  { return e.starts_with (sound + "/render/"); }),
                   1)
            << sound;
    }
    EXPECT_EQ (entries.size(), 4u + 3u * 2u);

    TestFolder unpacked;
    unzipInto (archive, unpacked.path());
    const auto index = readJsonFile (unpacked / "all.preset.json");
    std::vector<std::string> members;
    // Names are collected in document order, since the index's member order is part of what is
    // checked.
    for (const auto& member : index->GetObject())
        members.push_back (member.name.GetString());
    EXPECT_EQ (members, (std::vector<std::string> { "name", "map", "mix", "image", "sounds" }));
    EXPECT_STREQ ((*index)["name"].GetString(), "Drums");
    EXPECT_STREQ ((*index)["image"].GetString(), "kit.png");
    ASSERT_EQ ((*index)["sounds"].Size(), 3u);
    EXPECT_STREQ ((*index)["sounds"][1]["preset"].GetString(), "Snare.preset.json");
    // The mix file is the embedded template written unchanged.
    EXPECT_EQ (readFile (unpacked / "default.mix.json"), cleanmix::embeddedTemplate());

    EXPECT_TRUE (exportRootsLeft().empty());
}

TEST (KitExportJob, AnExportClearsTheRootsThatKilledExportsLeftAndNoOtherOnes)
{
    TestFolder folder;
    const auto kit = writeThreeSoundKit (folder.path());
    const auto temporary = folder / "tmp";
    const std::string prefix = "kalvor-kit-export-";

    // As exports killed half-way leave them, one that another studio is filling right now,
    // and a folder that only looks like one.
    const auto killed = temporary / (prefix + std::string (32, 'a'));
    const auto running = temporary / (prefix + std::string (32, 'b'));
    kalvor::testsupport::writeFile (killed / "Drums" / "Kick" / "Kick.preset.json", "{");
    kalvor::testsupport::writeFile (running / "Drums" / "Kick" / "Kick.preset.json", "{");
    kalvor::testsupport::writeFile (temporary / (prefix + "notes") / "notes.txt", "mine");
    // Holding the entry lock on the 'b' root makes it count as in use by another studio, so the
    // job must leave it.
    platform::EntryLock anotherStudio;
    ASSERT_TRUE (anotherStudio.tryLock (running));

    std::atomic<double> progress { 0.0 };
    // The job's own root uses 'c' under the same folder, so it too is a candidate for removal once
    // the run ends.
    KitExportJob job (requestFor (kit, folder / "Drums.kit-zip"), cleanmix::embeddedTemplate(), temporary / (prefix + std::string (32, 'c')));
    const auto outcome = job.run (CancellationToken (std::make_shared<std::atomic<bool>> (false)), progress, [] (const std::string&) {});

    ASSERT_TRUE (outcome.success) << outcome.summary;
    // Only the locked root and the folder whose suffix is not 32 hex digits remain. The killed 'a'
    // root and the job's own 'c' root are gone.
    EXPECT_EQ (kalvor::testsupport::entryNames (temporary), (std::vector<std::string> { prefix + std::string (32, 'b'), prefix + "notes" }));

    // A root name is exactly the prefix plus 32 lowercase hex digits. 31 digits, uppercase
    // letters, or the prefix without its hyphen followed by 33 digits are all rejected.
    for (const auto& c : { std::make_pair (prefix + std::string (32, '0'), true), std::make_pair (prefix + std::string (31, '0'), false), std::make_pair (prefix + std::string (32, 'A'), false), std::make_pair ("kalvor-kit-export" + std::string (33, '0'), false) })
        EXPECT_EQ (isKitExportRootName (c.first), c.second) << c.first;
}

// A sound that renders nothing, or two sounds whose names differ only in letter case,
// stop the kit before anything is archived or sent; the other sounds are still rendered.
TEST (KitExportJob, AFailedSoundIsListedAndNothingIsDelivered)
{
    struct Case
    {
        bool send;
        bool caseClash;
        std::string expectedSummary;
    };

    // Each summary gives the counts, then, for a send, a line saying installation was not
    // confirmed, then after a blank line the failing sound's file and the reason.
    const Case cases[] = {
        { false, false, "2 of 3 sounds exported. 2 samples were produced.\n\nSnare.k-studio: no active samples were exported" },
        { true, false, "2 of 3 sounds exported. 2 samples were produced.\nKit installation could not be confirmed.\n\nSnare.k-studio: no active samples were exported" },
        { false, true, "2 of 3 sounds exported. 2 samples were produced.\n\nSnare.k-studio: Two sounds are named 'kick'. Rename one sound before exporting this kit." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expectedSummary);
        TestFolder folder;
        FakeModule module;
        const auto kit = writeThreeSoundKit (folder.path());

        // A clash is made by giving the Snare project the sound name 'kick' beside the existing
        // Kick. Otherwise Snare is rewritten with the third argument false, which the expected
        // message shows leaves it with no active samples.
        if (c.caseClash)
            writeSoundProject (kit.folder / "sounds/Snare.k-studio", "kick");
        else
            writeSoundProject (kit.folder / "sounds/Snare.k-studio", "Snare", false);

        // A send has no destination path, so the transfer is its only delivery.
        auto request = requestFor (kit, c.send ? std::filesystem::path() : folder / "Drums.kit-zip");
        if (c.send)
            request.transfer = connectedTransfer (module, "Drums");

        const auto run = runJob (std::move (request));

        EXPECT_FALSE (run.outcome.success);
        EXPECT_FALSE (run.outcome.cancelled);
        EXPECT_EQ (run.outcome.summary, c.expectedSummary);
        // Neither an archive nor the transfer's opening POST may appear when a sound fails.
        EXPECT_FALSE (std::filesystem::exists (folder / "Drums.kit-zip"));
        EXPECT_FALSE (module.hasReceived ("POST", "/api/studio-kit-transfers"));
        EXPECT_TRUE (exportRootsLeft().empty());

        if (c.send)
        {
            // A failed send is titled as a failed transfer rather than as a cancellation.
            EXPECT_EQ (KitExportJob::sendResultTitle (run.outcome), "Kit transfer failed");
        }
    }
}

TEST (KitExportJob, AnArchivePathTooLongForWindowsIsRefusedBeforeAnySoundIsRendered)
{
    TestFolder folder;
    const auto kit = writeThreeSoundKit (folder.path());

    // Written under a hidden temporary name beside it first, 14 units longer: 246 units
    // of the archive's own are too many.
    const auto archive = kalvor::testsupport::makeFolderOfLength (folder.path(), 232) / "Drums.kit-zip";
    // 232 units of folder plus the 14 of '/Drums.kit-zip' make 246. The temporary name adds 14
    // more, for 260.
    ASSERT_EQ (windowspaths::unitsOf (archive), 246u);

    const auto run = runJob (requestFor (kit, archive));

    EXPECT_FALSE (run.outcome.success);
    // The refusal comes before any rendering, hence 0 of 3, and the full path is appended so the
    // user sees which location was too long.
    EXPECT_EQ (run.outcome.summary, "0 of 3 sounds exported. 0 samples were produced.\n\nkit archive: The kit archive path is too long for Windows. "
                                    "Save the archive in a shorter folder location or under a shorter name and try again: "
                                        + utf8Of (archive));
    // The folder is left empty; not even the temporary file was started.
    EXPECT_EQ (std::distance (std::filesystem::directory_iterator (archive.parent_path()), {}), 0);
    EXPECT_TRUE (exportRootsLeft().empty());
}

TEST (KitExportJob, SentKitIsStoredByTheModuleAsTheArchiveHoldsIt)
{
    TestFolder folder;
    kalvor::fakemodule::Options options;
    // The module's reload warning is appended to the summary after a blank line and sets
    // hasReloadWarning.
    options.reloadWarning = "Reload the kit on the module.";
    FakeModule module (options);
    const auto kit = writeThreeSoundKit (folder.path());

    auto request = requestFor (kit, {});
    request.transfer = connectedTransfer (module, "Drums");
    const auto sent = runJob (request);

    ASSERT_TRUE (sent.outcome.success) << sent.outcome.summary;
    EXPECT_TRUE (sent.outcome.hasReloadWarning);
    EXPECT_EQ (sent.outcome.summary,
               "3 of 3 sounds exported. 3 samples were produced.\nKit received by kalvor. It is available in the Kits page.\n\nReload the kit on the module.");
    EXPECT_EQ (KitExportJob::sendResultTitle (sent.outcome), "Kit sent to kalvor");
    EXPECT_EQ (sent.statusTexts.back(), "sending kit to kalvor ... ");
    // When sending, the fourth status arrives at 0.6 rather than the 0.9 an archive reaches there.
    EXPECT_DOUBLE_EQ (sent.progress[3], 0.6);

    // The same request, now without a transfer and with a destination, writes an archive whose
    // unpacked files must match what the module stored, both in names and in bytes.
    request.transfer = nullptr;
    request.destination = folder / "Drums.kit-zip";
    ASSERT_TRUE (runJob (request).outcome.success);
    TestFolder unpacked;
    unzipInto (folder / "Drums.kit-zip", unpacked.path());

    const auto files = filesUnder (unpacked.path());
    ASSERT_EQ (filesUnder (module.kitFolder ("Drums")), files);
    for (const auto& file : files)
        EXPECT_EQ (readFile (module.kitFolder ("Drums") / file), readFile (unpacked / file)) << file;
    EXPECT_TRUE (exportRootsLeft().empty());
}

TEST (KitExportJob, CancelledUploadEndsWithTheCancellationListedLast)
{
    TestFolder folder;
    kalvor::fakemodule::Options options;
    // The reply to each chunk upload is held for a minute, so the job is still waiting when the
    // cancel arrives.
    options.slowReplyMs = 60000;
    options.slowSteps = { kalvor::fakemodule::Step::chunk };
    FakeModule module (options);
    const auto kit = writeThreeSoundKit (folder.path());

    auto request = requestFor (kit, {});
    request.transfer = connectedTransfer (module, "Drums");
    auto cancelFlag = std::make_shared<std::atomic<bool>> (false);

    // Sets the flag once the first chunk PUT has reached the module, or at the test deadline so
    // that a hang cannot block the join.
    std::thread canceller ([&]
                           {
                               const auto deadline = kalvor::testsupport::deadlineAfter();
                               while (! module.hasReceived ("PUT", "/api/studio-kit-transfers/") && std::chrono::steady_clock::now() < deadline)
                                   std::this_thread::yield();
                               cancelFlag->store (true); });

    const auto run = runJob (request, cancelFlag);
    canceller.join();

    EXPECT_TRUE (run.outcome.cancelled);
    EXPECT_FALSE (run.outcome.success);
    EXPECT_EQ (KitExportJob::sendResultTitle (run.outcome), "Kit transfer cancelled");
    // The cancellation is the last line of the summary, after the counts and the
    // unconfirmed-installation line.
    EXPECT_TRUE (run.outcome.summary.ends_with ("\nkit transfer: Sending the kit was cancelled.")) << run.outcome.summary;
    EXPECT_TRUE (run.outcome.summary.starts_with ("3 of 3 sounds exported. 3 samples were produced.\nKit installation could not be confirmed.")) << run.outcome.summary;
    EXPECT_TRUE (exportRootsLeft().empty());
}
