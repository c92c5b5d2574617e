// One sound of a bulk run: its folder, settings, requests and sweep, and the batch
// callbacks that carry it through the capture on the session's worker.

#include "pluginhost/bulk/BulkPluginCaptureRunnerState.h"

#include "app/Utf8Text.h"

#include "pluginhost/engine/CaptureFolders.h"
#include "pluginhost/engine/ControllerSetupCapture.h"
#include "pluginhost/engine/VelocitySweepRequests.h"

#include <stdexcept>

namespace kalvor::pluginhost
{
    namespace
    {
        /** Room left in a project file's path for the temporary file the save writes beside it. */
        constexpr int projectSaveReserve = 14;

        /** The sampler's analysis progress, at most once per whole percentage. */
        AutomaticPluginSampler::AnalysisProgress analysisProgressOf (std::weak_ptr<BulkPluginCaptureRunner::State> state,
                                                                     std::weak_ptr<CurrentBulkSound> sound)
        {
            // lastPercentage starts at -1 so the first report goes through. The lambda is mutable
            // so it can update lastPercentage between calls.
            return [state = std::move (state), sound = std::move (sound), lastPercentage = -1] (std::size_t done, std::size_t total) mutable
            {
                // An empty analysis (total 0) counts as complete. For example, 37 of 120 gives
                // 3700 / 120 = 30, and the check below drops further calls until done reaches 38
                // (31 %).
                const auto percentage = total == 0 ? 100 : static_cast<int> (done * 100 / total);

                if (percentage == lastPercentage)
                    return;

                lastPercentage = percentage;

                // The batch's callbacks hold the sound while its capture is handled here.
                if (const auto current = sound.lock())
                {
                    // This works on a copy, so the sound's stored progress stays as it is. Phase 1
                    // is the analysing stage, and the capture count is shown as complete.
                    auto progress = current->progress;
                    progress.phase = 1;
                    progress.capturedItems = progress.totalItems;
                    progress.analysisDone = done;
                    progress.analysisTotal = total;
                    BulkPluginCaptureRunner::State::publishFromWorker (state, current, std::move (progress));
                }
            };
        }
    } // namespace

    // Sets up the sound at currentIndex and starts its capture batch. Every exception is caught
    // and returned as a failed Result, so callers only need to check the Result.
    juce::Result BulkPluginCaptureRunner::State::beginCurrent()
    {
        JUCE_ASSERT_MESSAGE_THREAD

        // onProgress may destroy the runner; the state lives to the end of this.
        const auto keepState = self.lock();

        try
        {
            // This is checked before any folder is reserved, so a run cancelled by now creates
            // nothing on disk for this sound.
            if (cancelled || ! alive)
                return juce::Result::fail (bulkCaptureCancelledMessage);

            // .at throws std::out_of_range for a bad index, and the catch below turns that into a
            // failed Result.
            const auto& row = plannedInstruments.at (currentIndex);
            const auto settings = samplingSettingsForInstrument (configuration, row);
            auto requests = buildVelocitySweepRequests (settings, configuration.mapping);
            const auto sweepItems = requests.size();
            const auto setup = makeControllerSetupRequest (settings, configuration.mapping);
            // setupItems counts the leading setup request so batch indices can be shifted back to
            // sweep indices. For example, with a setup request and 10 sweep items the batch has 11
            // items: item 0 is the setup and item 1 is sweep index 0.
            const std::size_t setupItems = setup.has_value() ? 1 : 0;

            // The setup request is placed first, which the index shift in onCaptureResult and
            // onItemProgress relies on.
            if (setup.has_value())
                requests.insert (requests.begin(), *setup);

            // From here on the record owns the folder: a failure below removes it again.
            auto sound = std::make_shared<CurrentBulkSound>();
            sound->plannedName = plannedNames.at (currentIndex);
            auto reserved = reserveUnfinishedCaptureDirectory (kitFolder, sound->plannedName);
            sound->soundFolder = reserved.folder;
            sound->unfinished = std::move (reserved.mark);
            sound->projectFile = sound->soundFolder.getChildFile (sound->soundFolder.getFileName() + ".k-studio");
            checkCapturePathLength (sound->projectFile, projectSaveReserve);

            sound->instrument = row;
            sound->settings = settings;
            sound->controllerSetup = setup;

            auto& progress = sound->progress;
            progress.phase = 0;
            progress.completedSounds = currentIndex;
            progress.totalSounds = plannedInstruments.size();
            progress.instrumentName = row.name;
            progress.midiNote = row.midiNote;
            // The sweep starts at the highest velocity, and onItemProgress counts down from it.
            progress.velocity = settings.highestVelocity;
            progress.pass = 1;
            progress.capturedItems = 0;
            // totalItems counts only the sweep items, not the setup request.
            progress.totalItems = sweepItems;
            progress.analysisDone = 0;
            progress.analysisTotal = 0;
            progress.soundName = sound->plannedName;

            sound->sampler = std::make_shared<AutomaticPluginSampler> (settings,
                                                                       sound->soundFolder.getChildFile ("capture"),
                                                                       configuration.mapping,
                                                                       analysisProgressOf (self, sound));
            // The sound becomes current before onProgress runs, because the batch callbacks
            // compare their sound against current.
            current = sound;

            // onProgress runs page code that may cancel or destroy the runner. That is why
            // cancellation is checked both before and after the call.
            if (alive && running)
            {
                if (cancelled)
                    return juce::Result::fail (bulkCaptureCancelledMessage);

                if (callbacks.onProgress)
                {
                    // The callback is copied so it stays valid even if calling it replaces or
                    // clears callbacks.onProgress.
                    const auto onProgress = callbacks.onProgress;
                    onProgress (sound->progress);
                }
            }

            if (cancelled || ! alive)
                return juce::Result::fail (bulkCaptureCancelledMessage);

            // beginBatch returns false when the batch did not start. The sound's record stays as
            // current in that case.
            if (! beginBatch (std::move (requests), makeBatchCallbacks (sound, setupItems)))
                return juce::Result::fail ("The plug-in is unavailable or another capture is running");

            return juce::Result::ok();
        }
        catch (const std::exception& failure)
        {
            return juce::Result::fail (bulkCaptureExceptionText (failure));
        }
        catch (...)
        {
            return juce::Result::fail ("Could not start bulk plug-in capture");
        }
    }

    // Each callback holds the state weakly and the sound strongly. A destroyed run therefore stops
    // responding, while the sound's record stays readable for the rest of the batch.
    HostedPluginSession::CaptureBatchCallbacks BulkPluginCaptureRunner::State::makeBatchCallbacks (const std::shared_ptr<CurrentBulkSound>& sound,
                                                                                                   std::size_t setupItems)
    {
        HostedPluginSession::CaptureBatchCallbacks batch;

        // onResult does not lock the state; onCaptureResult only checks whether the state has
        // expired.
        batch.onResult = [state = self, sound, setupItems] (std::size_t itemIndex, CaptureResult result)
        {
            onCaptureResult (state, sound, setupItems, itemIndex, std::move (result));
        };

        batch.onProgress = [state = self, sound, setupItems] (std::size_t completed, std::size_t)
        {
            if (const auto run = state.lock())
                run->onItemProgress (sound, setupItems, completed);
        };

        batch.onComplete = [state = self, sound] (juce::String error, bool batchCancelled)
        {
            // Only the batch of the current sound can finish it, so a late completion from an
            // earlier sound is ignored.
            if (const auto run = state.lock(); run != nullptr && run->current == sound)
                run->finishCurrent (sound, std::move (error), batchCancelled);
        };

        return batch;
    }

    void BulkPluginCaptureRunner::State::onItemProgress (const std::shared_ptr<CurrentBulkSound>& sound,
                                                         std::size_t setupItems,
                                                         std::size_t completed)
    {
        // Progress from a batch whose sound is no longer current is dropped.
        if (current != sound)
            return;

        // Setup items are not counted. With 1 setup item, completed 1 gives done 0 and completed 5
        // gives done 4.
        const auto done = completed > setupItems ? completed - setupItems : 0;
        const auto total = sound->progress.totalItems;

        // When done is 0 the starting progress stays in place. When done reaches the total, the
        // analysing and saving reports take over.
        if (done == 0 || done >= total)
            return;

        // The capture now being rendered.
        const auto passes = static_cast<std::size_t> (juce::jmax (1, sound->settings.passes));
        auto progress = sound->progress;
        progress.capturedItems = done;
        // Each velocity has `passes` captures. With highestVelocity 127 and 3 passes, done 7 gives
        // velocity 127 - 7 / 3 = 125 and pass 7 % 3 + 1 = 2.
        progress.velocity = sound->settings.highestVelocity - static_cast<int> (done / passes);
        progress.pass = static_cast<int> (done % passes) + 1;
        deliverProgress (progress);
    }

    // This is static and takes the state weakly, so handling a capture never extends the run's
    // life. Any throw here, including the cancel message, ends the item with an error.
    void BulkPluginCaptureRunner::State::onCaptureResult (const std::weak_ptr<State>& state,
                                                          const std::shared_ptr<CurrentBulkSound>& sound,
                                                          std::size_t setupItems,
                                                          std::size_t itemIndex,
                                                          CaptureResult&& result)
    {
        // Only whether the run still exists: a share taken here could make the worker the
        // last owner of the state and of the page's callbacks.
        if (sound->cancelled || state.expired())
            throw std::runtime_error (bulkCaptureCancelledMessage);

        // The setup item's capture is only validated; it is never added to the sampler.
        if (itemIndex < setupItems)
        {
            validateControllerCapture (*sound->controllerSetup, result);
            return;
        }

        const auto sweepIndex = itemIndex - setupItems;
        const auto totalItems = sound->progress.totalItems;
        // With 10 sweep items, last is true for sweep index 9.
        const auto last = sweepIndex + 1 == totalItems;

        // The analysing report goes out before the final capture is added and the sweep is
        // finished, so the display changes stage first.
        if (last)
        {
            auto analysing = sound->progress;
            analysing.phase = 1;
            analysing.capturedItems = totalItems;
            publishFromWorker (state, sound, std::move (analysing));
        }

        sound->sampler->addCapture (sweepIndex, std::move (result));

        if (! last)
            return;

        const auto sweep = sound->sampler->finish();

        auto saving = sound->progress;
        saving.phase = 2;
        saving.capturedItems = totalItems;
        publishFromWorker (state, sound, std::move (saving));

        // The cancel check reads the sound's own flag through a raw pointer. The shared_ptr held
        // by this call keeps the sound alive for the whole export.
        auto exported = exportCapturedSound (sweep,
                                             sound->plannedName,
                                             sound->projectFile,
                                             sound->settings.highestVelocity,
                                             sound->settings.lowestVelocity,
                                             [sound = sound.get()]
                                             { return sound->cancelled.load(); });

        sound->samplesGenerated = sweep.captureVelocities.size();
        sound->samplesRemovedAsDuplicates = sweep.removedDuplicateCaptureIndices.size();
        sound->samplesKept = exported.keptCaptureIndices.size();
        // This counts captures retained by the sweep but dropped by the export. jmin keeps the
        // subtraction from wrapping when more captures are kept than were retained.
        sound->samplesAboveMaxRoundRobins = sweep.retainedCaptureIndices.size() - juce::jmin (sweep.retainedCaptureIndices.size(), sound->samplesKept);
        sound->clipping = sweep.clipping;
        sound->exported = std::move (exported);
    }
} // namespace kalvor::pluginhost
