#pragma once

#include "pluginhost/engine/CaptureRequest.h"
#include "pluginhost/engine/CaptureResult.h"
#include "pluginhost/engine/LiveActivity.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kalvor::pluginhost
{
    class PluginCapture;
    class PluginRealtimeProcessor;

    /** One hosted instrument plug-in: played live on the studio's audio device while no
        capture runs, and rendered in capture batches on worker threads.

        A batch switches live play off (the audio thread is asked to leave it, or the session
        goes straight on when it does not play), prepares each item on the message thread,
        renders it on a worker thread of its own, hands the result over on that thread and
        continues on the message thread through the asynchronous update; when the batch ends
        live play comes back by itself. One atomic state word is shared by the message, audio
        and worker threads; the audio callback takes no lock of the session's.

        Every public call but sendLiveMidiMessage runs on the message thread; hostPlugin and
        captureBatch check it. Batch failures reach onComplete as text, live-audio problems
        getLiveAudioError; neither is thrown.
    */
    class HostedPluginSession final : public juce::AudioIODeviceCallback,
                                      private juce::AsyncUpdater
    {
    public:
        /** The callbacks of one capture batch; any may be empty. */
        struct CaptureBatchCallbacks
        {
            /** Once per item that rendered and was not cancelled, ON THE WORKER THREAD, right
                after the render. What it throws becomes the batch's error. */
            std::function<void (std::size_t itemIndex, CaptureResult result)> onResult;

            /** On the message thread after each successful item; completed counts from 1. */
            std::function<void (std::size_t completed, std::size_t total)> onProgress;

            /** On the message thread exactly once when an accepted batch ends, unless the
                plug-in is unloaded first. It may start the next batch. */
            std::function<void (juce::String error, bool cancelled)> onComplete;
        };

        /** The values of the session's state word. */
        enum class SessionState : int
        {
            idle = 0, // no live audio: no plug-in
            liveStarting = 1, // registered with the device; waiting for it to start
            live = 2, // the audio thread runs the live processor
            stopRequested = 3, // a batch waits for the audio thread to leave live play
            ready = 4, // the message thread may start the next capture item
            workerRunning = 5, // an item is prepared or rendered; live play is off
            workerFinished = 6 // the worker ended its item
        };

        /** The studio's device manager, which must outlive the session. */
        explicit HostedPluginSession (juce::AudioDeviceManager& deviceManager);

        /** Unloads the plug-in, abandoning a running batch without calling its callbacks. */
        ~HostedPluginSession() override;

        /** Takes the instance, enables all its output buses and starts live play. Hosting
            succeeds without an open output device (getLiveAudioError says so). */
        juce::Result hostPlugin (std::unique_ptr<juce::AudioPluginInstance> instance);

        /** Abandons a running batch (no callback runs again), stops live play and destroys
            the plug-in. */
        void unloadPlugin();

        /** Starts a batch; false (and no callback, ever) without a plug-in, with no requests
            or while another batch runs. Throws std::logic_error off the message thread. */
        bool captureBatch (std::vector<CaptureRequest> requests, CaptureBatchCallbacks callbacks);

        /** A one-item batch whose completion gets the result, if any, and the error text
            ("Plug-in capture was cancelled" for a cancelled render). */
        bool capture (CaptureRequest request, std::function<void (std::optional<CaptureResult>, juce::String)> onComplete);

        /** Cancels the running batch: a render stops at its next block (a paced wait wakes at
            once) and the batch completes as cancelled. */
        void cancelCapture();

        /** Queues a message for the live plug-in; a time stamp of 0 or below means now. Any
            thread; dropped without a plug-in. */
        void sendLiveMidiMessage (const juce::MidiMessage& message);

        /** Every output bus's live peak and stereo difference since the last call. */
        std::vector<LiveBusActivity> takeLiveOutputActivity();

        /** The last note-on the live plug-in emitted by itself since the last call. */
        std::optional<LiveNoteEvent> takeLastLiveNote();

        bool isLivePlaying() const;

        /** The last live-audio problem, empty while live audio is fine. */
        juce::String getLiveAudioError() const;

        /** Where the session is between live play and a batch's items; any thread. */
        SessionState getState() const noexcept { return static_cast<SessionState> (state.load()); }

        /** The hosted plug-in, or null; the session keeps it. */
        juce::AudioPluginInstance* getPluginInstance() const noexcept { return plugin.get(); }

        /** Throws std::logic_error "Hosted plug-in <operation> must run on the JUCE message
            thread" off the message thread (passes without a message manager). */
        static void checkMessageThread (const char* operation);

        //==============================================================================
        // The device callbacks. The audio thread calls the first; the device's start and
        // stop may come from the device's own thread.
        void audioDeviceIOCallbackWithContext (const float* const* inputs,
                                               int numInputs,
                                               float* const* outputs,
                                               int numOutputs,
                                               int numSamples,
                                               const juce::AudioIODeviceCallbackContext& context) override;
        void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
        void audioDeviceStopped() override;
        void audioDeviceError (const juce::String& message) override;

    private:
        void handleAsyncUpdate() override;

        void startNextCaptureItem();
        void launchCaptureWorker();
        void runCaptureWorker (PluginCapture* itemCapture, std::size_t itemIndex);
        void deliverWorkerResult();
        void finishBatch (juce::String error, bool cancelled);
        std::unique_ptr<PluginCapture> takeCurrentCapture();
        void startLiveAudio();
        void abandonBatch();
        void setLiveAudioError (const juce::String& text);
        void setState (SessionState newState) noexcept { state = static_cast<int> (newState); }
        bool swapState (SessionState expected, SessionState desired) noexcept;

        juce::AudioDeviceManager& deviceManager;
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        std::unique_ptr<PluginRealtimeProcessor> liveProcessor;
        std::atomic<int> state { static_cast<int> (SessionState::idle) };
        std::atomic<bool> batchActive { false };
        std::atomic<bool> cancelRequested { false };
        bool liveCallbackRegistered = false;
        std::vector<CaptureRequest> requests;
        CaptureBatchCallbacks callbacks;
        std::size_t completedItems = 0;
        std::thread worker;
        std::unique_ptr<PluginCapture> currentCapture; // the prepared capture of the current item, reused across items when possible
        std::mutex workerMutex;
        juce::String workerError;
        mutable std::mutex statusMutex;
        juce::String liveAudioError;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostedPluginSession)
    };
} // namespace kalvor::pluginhost
