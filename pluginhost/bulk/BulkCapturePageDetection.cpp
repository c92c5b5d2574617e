// The page's output detection: one velocity-127 hit per enabled note (after its controller
// setting, when the row has one), whose mono/stereo evidence is merged over all notes into
// the output table.

#include "pluginhost/bulk/BulkPluginCaptureComponent.h"

#include "app/Utf8Text.h"
#include "pluginhost/bulk/OutputProbeMerge.h"
#include "pluginhost/engine/ControllerSetupCapture.h"
#include "pluginhost/engine/VelocitySweepRequests.h"

#include <algorithm>
#include <stdexcept>

namespace kalvor::pluginhost
{
    /** What a detection's callbacks share. The capture worker writes the evidence while the
        batch runs; the message thread reads it only once the batch has ended. */
    struct BulkPluginCaptureComponent::DetectionRun
    {
        // Starts as the table's current mapping, and each hit's probe is merged into it.
        PluginOutputMapping evidence;
        OutputProbeSettings probeSettings;

        /** Per capture item: the controller-setting request it rendered, or none for a hit. */
        std::vector<std::optional<CaptureRequest>> controllerSetups;

        /** Entry i: the notes whose hit is complete after i items. */
        std::vector<std::size_t> noteOffsets { 0 };
        // Counts the hits planned so far, one per enabled row with a note below 128.
        std::size_t noteCount = 0;
    };

    // Detection stops any audition and resets the output table before planning. Each enabled note
    // becomes an optional controller-setup item followed by one velocity-127 hit. For rows A (with
    // CC) and B (without), items are setupA, hitA, hitB, controllerSetups is [setupA, none, none],
    // and noteOffsets is [0, 0, 1, 2].
    void BulkPluginCaptureComponent::startDetection()
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (isBusy() || session.getPluginInstance() == nullptr)
            return;

        stopAuditionNote();
        refreshMappingFromPlugin();
        outputTable.resetDetection();
        outputTable.resetLevelMeters();

        try
        {
            auto run = std::make_shared<DetectionRun>();
            run->evidence = outputTable.getMapping();

            // With velocity fixed at 127 and one pass, the first sweep request is the single hit
            // per note.
            auto settings = collectConfiguration().settings;
            settings.highestVelocity = 127;
            settings.lowestVelocity = 127;
            settings.passes = 1;
            run->probeSettings = { settings.activityThresholdDb, settings.monoDifferenceThreshold, settings.monoDetectionSignalFloorDb };

            // Every bus is captured: the detection is what tells which of them sound.
            const PluginOutputMapping everyBus;
            std::vector<CaptureRequest> batch;

            for (const auto& row : noteTable.getInstruments())
            {
                // Skips disabled rows and notes 128 and up.
                if (! row.enabled || row.midiNote >= 128)
                    continue;

                settings.noteNumber = row.midiNote;
                settings.controllerValue = row.controllerValue;

                // The setup item is queued before its note's hit, so the controller is set when
                // the note plays.
                if (auto setup = makeControllerSetupRequest (settings, everyBus))
                {
                    run->controllerSetups.push_back (*setup);
                    run->noteOffsets.push_back (run->noteCount);
                    batch.push_back (std::move (*setup));
                }

                batch.push_back (std::move (buildVelocitySweepRequests (settings, everyBus).front()));
                run->controllerSetups.emplace_back();
                run->noteOffsets.push_back (++run->noteCount);
            }

            // An empty plan goes through the catch below and shows as an error status.
            if (batch.empty())
                throw std::runtime_error ("Select at least one valid MIDI note to detect outputs");

            // The run generation is bumped so progress and completion from any earlier run are
            // ignored.
            detecting = true;
            cancelRequested = false;
            progressValue = 0.0;
            const auto generation = ++runGeneration;
            const juce::Component::SafePointer<BulkPluginCaptureComponent> self (this);

            HostedPluginSession::CaptureBatchCallbacks callbacks;
            // Works on the shared run alone and never touches the page.
            callbacks.onResult = [run] (std::size_t itemIndex, CaptureResult result)
            { handleDetectionResult (*run, itemIndex, std::move (result)); };
            // Turns completed items into completed notes via noteOffsets, clamped to its last
            // entry.
            callbacks.onProgress = [self, generation, run] (std::size_t completed, std::size_t)
            {
                runAtEdge (self, "output detection progress", [&] (BulkPluginCaptureComponent& page)
                           {
                               if (page.runGeneration == generation)
                                   page.showDetectionProgress (run->noteOffsets[std::min (completed, run->noteOffsets.size() - 1)], run->noteCount); });
            };
            // Hands the merged evidence to finishDetection only if no newer run has started.
            callbacks.onComplete = [self, generation, run] (juce::String error, bool cancelled)
            {
                runAtEdge (
                    self, "output detection result", [&] (BulkPluginCaptureComponent& page)
                    {
                        if (page.runGeneration == generation)
                            page.finishDetection (run->evidence, error, cancelled); });
            };

            // A refused batch is thrown and shown as an error status.
            if (! session.captureBatch (std::move (batch), std::move (callbacks)))
                throw std::runtime_error ("The plug-in is already processing another capture");

            refreshStatus();
            setStatus ("Detecting mono/stereo across the selected notes...", false);
        }
        catch (const std::exception& failure)
        {
            // Any failure while planning or starting resets the flags and shows the message as an
            // error.
            detecting = false;
            cancelRequested = false;
            refreshStatus();
            setStatus (studio::juceText (failure.what()), true);
        }
    }

    void BulkPluginCaptureComponent::handleDetectionResult (DetectionRun& run, std::size_t itemIndex, CaptureResult result)
    {
        // An item index past the plan is rejected with a logic_error.
        if (itemIndex >= run.controllerSetups.size())
            throw std::logic_error ("Output detection received an unplanned capture");

        // Setup items are checked against their request, and every other item is merged as a hit.
        if (const auto& setup = run.controllerSetups[itemIndex])
            validateControllerCapture (*setup, result);
        else
            mergeOutputProbe (run.evidence, result, run.probeSettings);
    }

    void BulkPluginCaptureComponent::showDetectionProgress (std::size_t notesDone, std::size_t noteCount)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        progressValue = noteCount == 0 ? 0.0 : (double) notesDone / (double) noteCount;
        setStatus ("Detecting outputs: note " + juce::String (notesDone) + " / " + juce::String (noteCount) + ".", false);
    }

    // Cancel takes precedence over an error. The merged mapping is applied only on success, so a
    // cancelled or failed run leaves the table as reset at the start.
    void BulkPluginCaptureComponent::finishDetection (const PluginOutputMapping& merged, const juce::String& error, bool cancelled)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        detecting = false;
        cancelRequested = false;

        if (cancelled)
        {
            setStatus ("Output detection cancelled.", false);
        }
        else if (error.isNotEmpty())
        {
            setStatus (error, true);
        }
        else
        {
            // The table has no bus filter to turn off: it always shows every bus.
            outputTable.setMapping (merged);
            setStatus ("Output detection complete. Assign every bus to a mixer input or choose Unused; all buses remain visible for review.", false);
        }

        refreshStatus();
    }
} // namespace kalvor::pluginhost
