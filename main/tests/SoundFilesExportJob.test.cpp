/*
 * Tests the job that exports sound projects, one at a time, into a kit folder as .sound-zip
 * archives. A helper runs the job to completion with a fresh progress value and collects each
 * status text it reports. The tests check the outcome's success flag and summary, the status
 * texts, and the files left in the kit folder. The second test mixes five cases: two sounds with
 * the same name, a sound without active samples, a missing file, and a name that would escape the
 * folder.
 */
#include "main/SoundFilesExportJob.h"
#include "ExportTestKits.h"

#include <gtest/gtest.h>

using kalvor::testsupport::entryNames;
using kalvor::testsupport::TestFolder;
using namespace kalvor::studio;
using namespace maintest;

namespace
{
    // What one run leaves behind: the job's outcome and every status text it reported, in the
    // order reported.
    struct SoundExportRun
    {
        SoundFilesExportJob::Outcome outcome;
        std::vector<std::string> statusTexts;
    };

    SoundExportRun exportSounds (const std::vector<std::filesystem::path>& sounds, const std::filesystem::path& target)
    {
        SoundExportRun run;
        std::atomic<double> progress { 0.0 };
        SoundFilesExportJob job (sounds, target);
        // The status callback appends to the run, so the collected texts keep the order the job
        // sends them in.
        run.outcome = job.run ({}, progress, [&] (const std::string& text)
                               { run.statusTexts.push_back (text); });
        return run;
    }
} // namespace

TEST (SoundFilesExportJob, EverySoundBecomesItsOwnArchiveInTheKitFolder)
{
    TestFolder folder;
    writeSoundProject (folder / "sounds/Kick.k-studio", "Kick");
    writeSoundProject (folder / "sounds/Snare.k-studio", "Snare");
    std::filesystem::create_directories (folder / "kit");

    const auto run = exportSounds ({ folder / "sounds/Kick.k-studio", folder / "sounds/Snare.k-studio" }, folder / "kit");

    EXPECT_TRUE (run.outcome.success);
    // Each of the two sounds yields one sample here, hence two samples in total.
    EXPECT_EQ (run.outcome.summary, "2 of 2 sounds exported. 2 samples were produced.");
    // Each status text counts from 1 against the total and names the sound being exported.
    EXPECT_EQ (run.statusTexts, (std::vector<std::string> { "exporting sound 1/2: Kick ... ", "exporting sound 2/2: Snare ... " }));
    EXPECT_EQ (entryNames (folder / "kit"), (std::vector<std::string> { "Kick.sound-zip", "Snare.sound-zip" }));
    EXPECT_EQ (zipEntries (folder / "kit/Snare.sound-zip").count ("Snare.preset.json"), 1u);
}

TEST (SoundFilesExportJob, FailedSoundsAreListedAndTheOthersStillExported)
{
    TestFolder folder;
    writeSoundProject (folder / "a/Tom.k-studio", "Tom");
    writeSoundProject (folder / "b/Tom.k-studio", "Tom");
    // The false argument yields a project that the summary reports as having no active samples;
    // its archive still appears in the kit folder below.
    writeSoundProject (folder / "Quiet.k-studio", "Quiet", false);
    // A name containing "../" would place the archive outside the kit folder, and the job refuses
    // it.
    writeSoundProject (folder / "Sneaky.k-studio", "../Sneaky");
    std::filesystem::create_directories (folder / "kit");

    // Missing.k-studio is never written, so reading it fails and it is listed with its error.
    const auto run = exportSounds ({ folder / "a/Tom.k-studio", folder / "b/Tom.k-studio", folder / "Quiet.k-studio", folder / "Missing.k-studio", folder / "Sneaky.k-studio" }, folder / "kit");

    EXPECT_FALSE (run.outcome.success);
    // Two sounds of one name are written to the same archive, the later one replacing the first.
    EXPECT_TRUE (run.outcome.summary.starts_with ("2 of 5 sounds exported. 2 samples were produced.\n\nQuiet.k-studio: no active samples were exported\nMissing.k-studio: ")) << run.outcome.summary;
    EXPECT_NE (run.outcome.summary.find ("\nSneaky.k-studio: The sound name '../Sneaky' cannot be used as a file name"), std::string::npos) << run.outcome.summary;
    // Only two archives remain: both Tom exports share one file, and the failed Quiet export still
    // leaves its archive.
    EXPECT_EQ (entryNames (folder / "kit"), (std::vector<std::string> { "Quiet.sound-zip", "Tom.sound-zip" }));
    // Nothing is written beside the kit folder either, which is where "../Sneaky" would have
    // resolved.
    EXPECT_FALSE (std::filesystem::exists (folder / "Sneaky.sound-zip"));
}
