/*
 * Runs a bulk capture on the message thread. start checks the driver, callbacks and configuration,
 * plans the enabled rows with unique names, resets the shared State's counters and begins the
 * first sound. Each sound's batch ends in State::finishCurrent, which reports the hand-over, marks
 * the sound's folder finished, commits it through the owner's callback, adds its totals and begins
 * the next row until the plan runs out. The runner holds the State through a shared_ptr; the State
 * keeps only a weak self reference, which posted progress and finishCurrent lock to test whether
 * the run still exists. cancel sets the run's and the current sound's flags before stopping the
 * session's batch.
 */
#include "pluginhost/bulk/BulkPluginCaptureRunner.h"

#include "app/Utf8Text.h"
#include "pluginhost/bulk/BulkCaptureValidation.h"
#include "pluginhost/bulk/BulkPluginCaptureRunnerState.h"
#include "pluginhost/engine/CaptureFolders.h"
#include "pluginhost/engine/PluginCapture.h"

#include <algorithm>

namespace kalvor::pluginhost
{
    // Turns what() into a juce::String through studio::juceText, so failures can travel in results
    // and completion messages.
    juce::String bulkCaptureExceptionText (const std::exception& failure)
    {
        return studio::juceText (failure.what());
    }

    CurrentBulkSound::~CurrentBulkSound()
    {
        // The sampler first: it removes its staging folder inside the sound's folder.
        sampler.reset();

        // Nothing is removed once the commit has taken the folder, when no folder was ever set, or
        // when it is already gone.
        if (handedOver || soundFolder == juce::File() || ! soundFolder.isDirectory())
            return;

        // Still marked: the marker goes last, so that the folder never looks finished.
        if (! unfinished.removeFolder())
            soundFolder.deleteRecursively();
    }

    //==============================================================================
    BulkPluginCaptureRunner::BulkPluginCaptureRunner (HostedPluginSession& session)
        : BulkPluginCaptureRunner (CaptureDriver::forSession (session))
    {
    }

    // The State holds the driver's batch functions, so a runner built without a session can still
    // be driven.
    BulkPluginCaptureRunner::BulkPluginCaptureRunner (CaptureDriver driver)
        : state (std::make_shared<State> (std::move (driver)))
    {
        // A weak self reference lets finishCurrent keep the State alive through owner callbacks
        // without the State owning itself.
        state->self = state;
    }

    BulkPluginCaptureRunner::~BulkPluginCaptureRunner()
    {
        // alive is cleared first, so that nothing the cancel sets off, and no posted progress,
        // reaches the owner's callbacks.
        state->alive = false;
        state->cancel();
        state.reset();
    }

    juce::Result BulkPluginCaptureRunner::start (BulkCaptureConfiguration configuration,
                                                 juce::File kitFolder,
                                                 Callbacks callbacks,
                                                 juce::StringArray reservedNames)
    {
        // Every field of the State is written here and in the callbacks without locks, so all of
        // them must run on the message thread.
        JUCE_ASSERT_MESSAGE_THREAD

        if (state->running)
            return juce::Result::fail ("A bulk capture is already running");

        // onProgress and onComplete may be empty; the two driver functions and commitSound may
        // not.
        if (! state->beginBatch || ! state->cancelBatch || ! callbacks.commitSound)
            return juce::Result::fail ("Bulk capture requires a host driver and sound commit callback");

        if (! kitFolder.isDirectory())
            return juce::Result::fail ("The destination kit folder does not exist");

        // Default track names are filled in before validation, so validation checks the mapping
        // that will actually be used.
        configuration.mapping = withDefaultTrackNames (std::move (configuration.mapping));

        if (const auto problem = validateBulkCaptureConfiguration (configuration, true); problem.isNotEmpty())
            return juce::Result::fail (problem);

        auto& run = *state;
        run.configuration = std::move (configuration);
        run.kitFolder = kitFolder;
        run.callbacks = std::move (callbacks);
        run.plannedInstruments.clear();

        // Only enabled rows are planned: five rows with two disabled give totalSounds 3.
        for (const auto& row : run.configuration.instruments)
            if (row.enabled)
                run.plannedInstruments.push_back (row);

        try
        {
            // planSoundNames throws when it cannot reserve a unique name; running is still false
            // then, so the failure is reported only through the result.
            run.plannedNames = planSoundNames (run.plannedInstruments, reservedNames);
        }
        catch (const std::exception& failure)
        {
            return juce::Result::fail (bulkCaptureExceptionText (failure));
        }

        // The State is reused from run to run, so every counter and the previous error start again
        // from zero.
        run.currentIndex = 0;
        run.completedSounds = 0;
        run.samplesGenerated = 0;
        run.samplesRemovedAsDuplicates = 0;
        run.samplesAboveMaxRoundRobins = 0;
        run.samplesKept = 0;
        run.clippedSounds.clear();
        run.clippedFiles = 0;
        run.clippedSamples = 0;
        run.peak = 0.0f;
        run.cancelled = false;
        run.errorMessage.clear();
        // Set before the first sound begins, so that a second start is refused and a cancel from
        // the first progress callback takes effect.
        run.running = true;

        // Runs into this kit that were killed left their unfinished sound folders behind.
        removeAbandonedCaptureDirectories (kitFolder);

        // The first sound's progress may destroy this runner; the state stays until the end.
        const auto keepState = state;
        auto started = keepState->beginCurrent();

        // The first sound failed to begin: clearing current removes its folder, and finishRun is
        // not called, so onComplete never comes.
        if (started.failed())
        {
            keepState->running = false;
            keepState->current.reset();
        }

        return started;
    }

    void BulkPluginCaptureRunner::cancel()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        state->cancel();
    }

    bool BulkPluginCaptureRunner::isRunning() const
    {
        return state->running;
    }

    //==============================================================================
    BulkPluginCaptureRunner::State::State (CaptureDriver driver)
        : beginBatch (std::move (driver.beginBatch)),
          cancelBatch (std::move (driver.cancel))
    {
    }

    void BulkPluginCaptureRunner::State::cancel()
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (! running)
            return;

        // The run's flag comes first, then the flag the worker polls for this sound and its
        // sampler, and the session's batch last.
        cancelled = true;

        if (current != nullptr)
        {
            current->cancelled = true;

            if (current->sampler != nullptr)
                current->sampler->cancel();
        }

        // May be empty when the driver supplied none.
        if (cancelBatch)
            cancelBatch();
    }

    void BulkPluginCaptureRunner::State::finishRun (const juce::String& message, bool wasCancelled)
    {
        // Cleared before the owner hears of the end, so onComplete may start the next run;
        // dropping current removes a folder that was never handed over.
        running = false;
        current.reset();

        Completion completion;
        completion.message = message;
        completion.cancelled = wasCancelled;
        completion.completedSounds = completedSounds;
        completion.totalSounds = plannedInstruments.size();
        completion.samplesGenerated = samplesGenerated;
        completion.samplesRemovedAsDuplicates = samplesRemovedAsDuplicates;
        completion.samplesAboveMaxRoundRobins = samplesAboveMaxRoundRobins;
        completion.samplesKept = samplesKept;
        completion.clippedSounds = clippedSounds;
        completion.clippedFiles = clippedFiles;
        completion.clippedSamples = clippedSamples;
        completion.peak = peak;

        // After the runner's destructor, alive is false and the completion is dropped.
        if (alive && callbacks.onComplete)
        {
            // A copy: the owner may destroy the runner, or start the next run, from here.
            const auto onComplete = callbacks.onComplete;
            onComplete (completion);
        }
    }

    void BulkPluginCaptureRunner::State::deliverProgress (const Progress& progress)
    {
        // Progress stops once the run is cancelled, has ended, or its runner is gone.
        if (! wantsProgress() || ! callbacks.onProgress)
            return;

        const auto onProgress = callbacks.onProgress;

        try
        {
            onProgress (progress);
        }
        catch (...)
        {
            // The error is recorded before cancelling, so finishCurrent reports it as the run's
            // failure instead of a plain cancel.
            errorMessage = "The bulk capture progress callback failed";
            cancel();
        }
    }

    void BulkPluginCaptureRunner::State::publishFromWorker (std::weak_ptr<State> state, std::shared_ptr<CurrentBulkSound> sound, Progress progress)
    {
        juce::MessageManager::callAsync ([state = std::move (state), sound = std::move (sound), progress = std::move (progress)]
                                         {
                                             const auto run = state.lock();

                                             // A late record from a sound that has already ended
                                             // is dropped, because current then points at the next
                                             // sound or is null.
                                             if (run != nullptr && run->current == sound)
                                                 run->deliverProgress (progress); });
    }

    void BulkPluginCaptureRunner::State::finishCurrent (std::shared_ptr<CurrentBulkSound> sound, juce::String message, bool batchCancelled)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (! alive)
            return;

        // The owner's callbacks may destroy the runner; the state lives to the end of this.
        const auto keepState = self.lock();
        const auto stopped = batchCancelled || cancelled;

        // A cancel that stopped a render is no failure, though the render says it in its
        // own words: the run ends cancelled, as it does when the cancel came between items.
        if (batchCancelled && message == renderCancelledMessage)
            message.clear();

        // A failing progress callback outranks the batch's own message.
        if (errorMessage.isNotEmpty())
            message = errorMessage;

        // A cancel ends the run as cancelled; any message ends it as a failure.
        if (stopped || message.isNotEmpty())
            return finishRun (message, stopped);

        if (! sound->exported.has_value())
            return finishRun ("The capture ended without a complete sound project", false);

        auto handOver = sound->progress;
        // Phase 3 with every item counted as captured shows that the sound is being added to the
        // kit.
        handOver.phase = 3;
        handOver.capturedItems = handOver.totalItems;
        deliverProgress (handOver);

        // The progress callback may have cancelled the run or destroyed the runner.
        if (cancelled || ! alive)
            return finishRun (errorMessage, true);

        const auto projectFile = sound->exported->projectFile;

        // Complete from here on: its folder stays, whatever becomes of the commit.
        if (! sound->unfinished.finish())
            return finishRun ("Could not complete the captured sound's folder:\n" + sound->soundFolder.getFullPathName(), false);

        // Set before the commit, so the completed folder stays on disk even if the commit fails or
        // throws.
        sound->handedOver = true;
        const auto keptFolderText = "\nThe completed sound is available at:\n" + projectFile.getFullPathName();

        try
        {
            const auto commitSound = callbacks.commitSound;
            const auto committed = commitSound (projectFile, sound->instrument);

            if (committed.failed())
                return finishRun (committed.getErrorMessage() + keptFolderText, false);
        }
        catch (const std::exception& failure)
        {
            return finishRun (bulkCaptureExceptionText (failure) + keptFolderText, false);
        }
        catch (...)
        {
            return finishRun ("Could not add the completed sound to the kit:\n" + projectFile.getFullPathName(), false);
        }

        // Totals count only committed sounds.
        ++completedSounds;
        samplesGenerated += sound->samplesGenerated;
        samplesRemovedAsDuplicates += sound->samplesRemovedAsDuplicates;
        samplesAboveMaxRoundRobins += sound->samplesAboveMaxRoundRobins;
        samplesKept += sound->samplesKept;
        peak = std::max (peak, sound->clipping.peak);

        if (sound->clipping.hasClipped())
        {
            clippedSounds.add (projectFile.getFileNameWithoutExtension());
            clippedFiles += static_cast<std::size_t> (sound->clipping.clippedFiles.size());
            clippedSamples += sound->clipping.clippedSamples;
        }

        current.reset();

        if (cancelled || ! alive)
            return finishRun ({}, true);

        // With three planned sounds, the third commit raises the index to 3 and the run finishes
        // uncancelled.
        if (++currentIndex >= plannedInstruments.size())
            return finishRun ({}, false);

        if (const auto next = beginCurrent(); next.failed())
            finishRun (next.getErrorMessage(), cancelled);
    }
} // namespace kalvor::pluginhost
