/*
 * Exports each sound project in turn into the target folder. Each sound owns an equal 1/count
 * slice of the progress, with loading filling its first quarter and rendering the rest. Rendered
 * sample counts, successes and per-sound problems are collected into one summary.
 */
#include "main/SoundFilesExportJob.h"

#include "app/Utf8Paths.h"
#include "kit/KitExport.h"
#include "main/ExportSummary.h"
#include "sound/DrumImporter.h"

namespace kalvor::studio
{
    SoundFilesExportJob::SoundFilesExportJob (std::vector<std::filesystem::path> files, std::filesystem::path folder)
        : soundFiles (std::move (files)),
          targetFolder (std::move (folder))
    {
    }

    SoundFilesExportJob::Outcome SoundFilesExportJob::run (const CancellationToken& token, std::atomic<double>& progress, const std::function<void (const std::string&)>& showStatus) const
    {
        const auto count = soundFiles.size();
        int exported = 0;
        long long samples = 0;
        std::vector<std::string> problems;

        // Cancellation is checked before each sound, so later sounds are skipped but not listed as
        // problems.
        for (std::size_t i = 0; i < count && ! token.isCancelled(); ++i)
        {
            // Marks the start of this sound's slice, e.g. sound 2 of 4 starts at 0.5.
            progress.store (static_cast<double> (i) / static_cast<double> (count));
            showStatus (exportingSoundText (i, count, soundFiles[i]));

            try
            {
                const auto written = exportSound (i, token, progress);

                // A render that writes no samples counts as a problem, not a success.
                if (written > 0)
                {
                    samples += written;
                    ++exported;
                }
                else
                {
                    problems.push_back (soundExportProblem (soundFiles[i], "no active samples were exported"));
                }
            }
            catch (const std::exception& e)
            {
                problems.push_back (soundExportProblem (soundFiles[i], e.what()));
            }
        }

        // Success means no sound reported a problem.
        return { exportSummary (exported, count, samples, {}, {}, problems), problems.empty() };
    }

    long long SoundFilesExportJob::exportSound (std::size_t index, const CancellationToken& token, std::atomic<double>& progress) const
    {
        const auto count = static_cast<double> (soundFiles.size());
        const auto position = static_cast<double> (index);

        DrumImporter importer (false);
        double loadProgress = 0.0;
        importer.loadSoundProject (soundFiles[index], loadProgress, token.asCheck(), [&progress, position, count] (double p)
                                   { progress.store (p < 0.0 ? -1.0 : (position + 0.25 * p) / count); });

        // The archive is named after the sound; a name that is not a single file name would
        // place it outside the target folder, so it is refused as a kit export refuses it.
        ExportedSoundNames nameCheck;
        // nameCheck is new for each sound, so only this one name is checked here.
        checkUniqueSoundNames (nameCheck, soundFiles[index], importer.name);

        importer.projectFolder = targetFolder;
        importer.exportPath = targetFolder / pathFromUtf8 (importer.name);

        double renderProgress = 0.0;
        return importer.exportToFile (renderProgress, true, [&progress, position, count] (double p)
                                      { progress.store (p < 0.0 ? -1.0 : (position + 0.25 + 0.75 * p) / count); });
    }
} // namespace kalvor::studio
