/*
 * Runs one kit export from start to end on the job's thread. run() first refuses an over-long
 * archive path, clears the roots of killed exports and holds its own root; renderSounds() then
 * renders each sound through renderSound(). Only when every sound produced samples without a
 * problem do writeKitFiles() and deliver() write the kit-level files and pack or upload the
 * folder. Progress goes through the atomic that run() stores in `progress`, so storeProgress() may
 * only be used during run(); rendering fills the first `renderShare` of the bar and delivery the
 * rest. Every failure becomes a line in `problems`, which the returned summary lists.
 */
#include "main/KitExportJob.h"

#include "app/CleanMix.h"
#include "app/Temporaries.h"
#include "app/Utf8Text.h"
#include "app/WindowsPathLength.h"
#include "kit/KitArchive.h"
#include "kit/KitExport.h"
#include "kit/TemporaryFolder.h"
#include "main/ExportSummary.h"
#include "main/ScreenFiles.h"
#include "sound/DrumImporter.h"

#include <optional>
#include <stdexcept>

namespace kalvor::studio
{
    namespace
    {
        // The one message used for cancellation, thrown both between sounds and from the archive
        // progress callback.
        const char* const cancelledMessage = "Kit export was cancelled";

        // Turns a raised cancel flag into an exception, so the catch blocks of renderSounds() and
        // run() end the work like any other failure.
        void throwIfCancelled (const CancellationToken& token)
        {
            if (token.isCancelled())
                throw std::runtime_error (cancelledMessage);
        }
    } // namespace

    KitExportJob::KitExportJob (Request requestToRun, std::string mixText, std::filesystem::path root)
        : request (std::move (requestToRun)),
          cleanMixText (std::move (mixText)),
          exportRoot (std::move (root)),
          kitFolder (exportRoot / pathFromUtf8 (request.exportName)),
          renderShare (request.transfer != nullptr ? 0.6 : 0.9)
    {
    }

    KitExportJob::Outcome KitExportJob::run (const CancellationToken& token, std::atomic<double>& sharedProgress, const std::function<void (const std::string&)>& showStatus)
    {
        // Kept as a pointer for storeProgress(); every progress store below depends on it being
        // set first.
        progress = &sharedProgress;
        const auto sending = request.transfer != nullptr;

        // Held while the job fills it, so that another studio clearing the leftovers of
        // killed exports leaves it alone; removed whatever the outcome.
        std::optional<TemporaryFolder> root;

        try
        {
            // Written under a hidden temporary name beside it first; refused before any
            // sound is rendered.
            if (! sending)
                windowspaths::requireWithinLimit (request.destination,
                                                  windowspaths::hiddenTemporaryFileReserve,
                                                  "The kit archive path is too long for Windows. Save the archive in a shorter folder location or under a shorter name and try again: ");

            // Exports killed half-way left their roots behind; nobody fills them any more.
            temporaries::removeUnheld (exportRoot.parent_path(), [] (const std::string& name)
                                       { return isKitExportRootName (name); });
            // Held from here until the reset below, and taken before the kit folder is created
            // inside it.
            root.emplace (exportRoot);
            std::filesystem::create_directories (kitFolder);
            renderSounds (token, showStatus);

            // A sound that threw or exported no samples leaves a problem and stays uncounted, so
            // even one failed sound skips the kit files and delivery; the summary still reports
            // what was rendered.
            if (problems.empty() && exportedSounds == static_cast<int> (request.soundFiles.size()))
            {
                storeProgress (renderShare);
                showStatus (! sending                           ? "compressing kit ... "
                            : request.transfer->selectionUpdate ? "sending selection to kalvor ... "
                                                                : "sending kit to kalvor ... ");
                writeKitFiles();
                deliver (token);
                storeProgress (1.0);
                completed = true;
            }
        }
        catch (const std::exception& e)
        {
            // A throw from anywhere in the try, cancellation included, becomes a single problem
            // labelled by the kind of delivery.
            problems.push_back (exportProblem (sending ? "kit transfer" : "kit archive", e.what()));
        }

        // Ends the hold on the export root before the outcome is built, whether the job completed,
        // failed or was cancelled.
        root.reset();

        Outcome outcome;
        outcome.transfer = request.transfer;
        outcome.destination = request.destination;
        outcome.selection = sending && request.transfer->selectionUpdate;
        outcome.hasReloadWarning = sending && ! request.transfer->lastReloadWarning.empty();
        // A cancel that arrives after completion does not count, so a completed job reports
        // success and not cancellation.
        outcome.cancelled = ! completed && token.isCancelled();
        outcome.success = completed;
        outcome.summary = exportSummary (exportedSounds,
                                         request.soundFiles.size(),
                                         producedSamples,
                                         sending ? sendOutcomeLine (completed, outcome.selection) : std::string(),
                                         outcome.hasReloadWarning ? request.transfer->lastReloadWarning : std::string(),
                                         problems);
        return outcome;
    }

    void KitExportJob::renderSounds (const CancellationToken& token, const std::function<void (const std::string&)>& showStatus)
    {
        const auto count = request.soundFiles.size();

        for (std::size_t i = 0; i < count; ++i)
        {
            throwIfCancelled (token);
            // The bar's position at the start of sound i; with 4 sounds and an archive, sound 2
            // starts at 2 * 0.9 / 4 = 0.45.
            storeProgress (static_cast<double> (i) * renderShare / static_cast<double> (count));
            showStatus (exportingSoundText (i, count, request.soundFiles[i]));

            try
            {
                // A failing sound is recorded and the loop goes on with the next one; a
                // cancellation caught here is rethrown by throwIfCancelled at the top of the next
                // pass, and on the last sound run() still reads it from the token.
                renderSound (i, token);
            }
            catch (const std::exception& e)
            {
                problems.push_back (soundExportProblem (request.soundFiles[i], e.what()));
            }
        }
    }

    void KitExportJob::renderSound (std::size_t index, const CancellationToken& token)
    {
        const auto& soundFile = request.soundFiles[index];
        const auto count = static_cast<double> (request.soundFiles.size());

        // Maps a sound's own fraction into its slice of the bar and checks the cancel flag on
        // every call, so cancelling interrupts loading and rendering mid-sound. Loading fills the
        // first quarter of the slice and rendering the rest: with 3 sounds, an archive and sound 1
        // rendered halfway, (1 + 0.25 + 0.75 * 0.5) * 0.9 / 3 = 0.4875.
        const auto report = [this, &token, index, count] (double share)
        {
            throwIfCancelled (token);
            storeProgress ((static_cast<double> (index) + share) * renderShare / count);
        };

        DrumImporter importer (false);
        double loadProgress = 0.0;
        importer.loadSoundProject (soundFile, loadProgress, token.asCheck(), [&report] (double p)
                                   { report (0.25 * p); });

        const auto exportedName = importer.name;
        // The name is checked against the names of earlier sounds before anything is rendered
        // under it in the kit folder.
        checkUniqueSoundNames (exportedSoundNames, soundFile, exportedName);

        importer.projectFolder = kitFolder;
        importer.exportPath = pathFromUtf8 (exportedName);

        double renderProgress = 0.0;
        const auto samples = importer.exportToFile (renderProgress, false, [&report] (double p)
                                                    { report (0.25 + 0.75 * p); });

        // Nothing is added to the counters or entries for such a sound, which keeps run() from
        // writing the kit.
        if (samples <= 0)
        {
            problems.push_back (soundExportProblem (soundFile, "no active samples were exported"));
            return;
        }

        std::vector<std::string> mixerInputs;
        for (const auto& track : *importer.tracks)
            mixerInputs.push_back (track->mixerInput);

        // The counters and the entry change together only after a successful render, so
        // `exportedSounds` always equals the number of entries.
        producedSamples += samples;
        ++exportedSounds;
        entries.push_back (makeExportedSoundEntry (exportedName, std::move (mixerInputs)));
    }

    void KitExportJob::writeKitFiles()
    {
        // The preset index names the picture by the name returned here; the index and the map file
        // use the entries and names that renderSound() collected.
        const auto imageName = copyKitImage (request.picture, kitFolder);
        writeKitPresetIndex (kitFolder, request.displayName, imageName, entries);
        cleanmix::writeValidated (kitFolder / "default.mix.json", cleanMixText);
        writeKitMapFile (kitFolder, request.instruments, exportedSoundNames);
    }

    void KitExportJob::deliver (const CancellationToken& token)
    {
        if (request.transfer != nullptr)
        {
            request.transfer->sendKit (
                kitFolder,
                request.exportName,
                [this] (std::uint64_t sent, std::uint64_t total)
                {
                    // A zero total gives 0 instead of dividing by zero, leaving the bar at the
                    // render share.
                    const auto fraction = total == 0 ? 0.0 : static_cast<double> (sent) / static_cast<double> (total);
                    storeProgress (renderShare + (1.0 - renderShare) * fraction);
                },
                token.asCheck());
            return;
        }

        double archiveProgress = 0.0;
        writeKitArchive (fileOf (kitFolder),
                         fileOf (request.destination),
                         request.overwrite,
                         archiveProgress,
                         [this, &token] (double fraction)
                         {
                             // Once the archive reports it is done, a late cancel no longer
                             // throws, so a finished archive is not turned into a failure.
                             if (fraction < 1.0 && token.isCancelled())
                                 throw std::runtime_error (cancelledMessage);

                             storeProgress (renderShare + (1.0 - renderShare) * fraction);
                         });
    }

    // Each line starts with a newline so it sits under the summary's first line.
    std::string KitExportJob::sendOutcomeLine (bool completedSend, bool selection)
    {
        if (completedSend)
            return selection ? "\nSelected instruments updated in the kalvor kit."
                             : "\nKit received by kalvor. It is available in the Kits page.";

        return selection ? "\nInstrument update could not be confirmed."
                         : "\nKit installation could not be confirmed.";
    }

    // Cancellation is checked before failure, since a cancelled outcome is also unsuccessful.
    std::string KitExportJob::sendResultTitle (const Outcome& outcome)
    {
        if (outcome.cancelled)
            return "Kit transfer cancelled";

        if (! outcome.success)
            return "Kit transfer failed";

        return outcome.selection ? "Selection sent to kalvor" : "Kit sent to kalvor";
    }
} // namespace kalvor::studio
