#pragma once

// The shared state of a bulk run and its current sound; private to the runner's sources.

#include "app/UnfinishedFolderMark.h"
#include "pluginhost/bulk/BulkPluginCaptureRunner.h"
#include "pluginhost/engine/AutomaticPluginSampler.h"

#include <atomic>
#include <optional>

namespace kalvor::pluginhost
{
    /** The sound a bulk run is capturing, shared by the run, the batch callbacks on the
        worker and posted progress. Its folder goes with it unless it was handed over. */
    struct CurrentBulkSound
    {
        CurrentBulkSound() = default;
        ~CurrentBulkSound();

        juce::File soundFolder;

        /** Marks the folder as unfinished until it is handed over, so that what a killed
            run leaves in the kit folder is recognised, never collected and cleared later. */
        studio::UnfinishedFolderMark unfinished;

        BulkCaptureInstrument instrument;
        juce::String plannedName;
        AutomaticSamplingSettings settings;
        std::optional<CaptureRequest> controllerSetup;

        /** The template every progress record of this sound is made from. */
        BulkPluginCaptureRunner::Progress progress;

        std::shared_ptr<AutomaticPluginSampler> sampler;

        /** The sound project the export writes: in the folder, named after it. */
        juce::File projectFile;

        /** Written on the worker before the batch completes, read after it. */
        std::optional<BulkPluginCaptureRunner::ExportedSound> exported;
        std::size_t samplesGenerated = 0;
        std::size_t samplesRemovedAsDuplicates = 0;
        std::size_t samplesAboveMaxRoundRobins = 0;
        std::size_t samplesKept = 0;

        /** What the sweep's files clipped, written with the totals. */
        CaptureClipping clipping;

        std::atomic<bool> cancelled { false };
        bool handedOver = false;

        JUCE_DECLARE_NON_COPYABLE (CurrentBulkSound)
    };

    /** One run: its plan, the owner's callbacks and the sound under way. Made with
        make_shared and owned by the runner alone; callbacks and posted messages hold weak
        references, and the worker only tests whether it still exists, so the state is
        always destroyed on the message thread. */
    class BulkPluginCaptureRunner::State
    {
    public:
        explicit State (CaptureDriver driver);

        /** Prepares the sound at currentIndex and starts its capture batch. */
        juce::Result beginCurrent();

        /** Stops a running run: the flags the worker polls, then the session's batch. */
        void cancel();

        /** Ends the run and reports its completion. */
        void finishRun (const juce::String& message, bool wasCancelled);

        /** The end of one sound's batch: its hand-over to the kit and the next sound. */
        void finishCurrent (std::shared_ptr<CurrentBulkSound> sound, juce::String message, bool batchCancelled);

        /** Posts a progress record of the sound to the message thread; any thread. */
        static void publishFromWorker (std::weak_ptr<State> state, std::shared_ptr<CurrentBulkSound> sound, Progress progress);

        /** Calls onProgress while the run wants it; a failure of the callback ends the run. */
        void deliverProgress (const Progress& progress);

        /** The batch's item progress, on the message thread. */
        void onItemProgress (const std::shared_ptr<CurrentBulkSound>& sound, std::size_t setupItems, std::size_t completed);

        /** One item's capture, on the worker. */
        static void onCaptureResult (const std::weak_ptr<State>& state,
                                     const std::shared_ptr<CurrentBulkSound>& sound,
                                     std::size_t setupItems,
                                     std::size_t itemIndex,
                                     CaptureResult&& result);

        std::weak_ptr<State> self;
        std::function<bool (std::vector<CaptureRequest>, HostedPluginSession::CaptureBatchCallbacks)> beginBatch;
        std::function<void()> cancelBatch;
        BulkCaptureConfiguration configuration;
        std::vector<BulkCaptureInstrument> plannedInstruments;
        std::vector<juce::String> plannedNames;
        juce::File kitFolder;
        Callbacks callbacks;
        std::shared_ptr<CurrentBulkSound> current;
        std::size_t currentIndex = 0;
        std::size_t completedSounds = 0;
        std::size_t samplesGenerated = 0;
        std::size_t samplesRemovedAsDuplicates = 0;
        std::size_t samplesAboveMaxRoundRobins = 0;
        std::size_t samplesKept = 0;
        juce::StringArray clippedSounds;
        std::size_t clippedFiles = 0;
        std::int64_t clippedSamples = 0;
        float peak = 0.0f;
        std::atomic<bool> running { false };
        std::atomic<bool> cancelled { false };
        std::atomic<bool> alive { true };
        juce::String errorMessage;

    private:
        HostedPluginSession::CaptureBatchCallbacks makeBatchCallbacks (const std::shared_ptr<CurrentBulkSound>& sound, std::size_t setupItems);
        bool wantsProgress() const { return alive && running && ! cancelled; }
    };

    /** The text of a caught exception, safe to show. */
    juce::String bulkCaptureExceptionText (const std::exception& failure);

    inline constexpr const char* bulkCaptureCancelledMessage = "Bulk plug-in capture was cancelled";
} // namespace kalvor::pluginhost
