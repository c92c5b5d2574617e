/*
 * Hosts one plug-in instance and switches it between live play, driven by the device manager's
 * audio callback, and capture batches run from the message thread. The atomic state word carries
 * each handoff. The message thread asks the audio thread to leave live play by swapping live to
 * stopRequested. The audio callback answers by moving the word to ready and triggering the
 * asynchronous update. The device start and stop callbacks send a pending batch to ready the same
 * way. hostPlugin installs the instance and its live processor and registers the callback.
 * unloadPlugin abandons any batch first, then removes the callback and retires the instance.
 */
#include "pluginhost/engine/HostedPluginSession.h"
#include "app/Utf8Text.h"

#include "pluginhost/engine/DeviceOutputs.h"
#include "pluginhost/engine/MessageThreadCheck.h"
#include "pluginhost/engine/OutputBuses.h"
#include "pluginhost/engine/PluginCapture.h"
#include "pluginhost/engine/PluginRealtimeProcessor.h"
#include "pluginhost/engine/RetiredPluginInstance.h"

#include <stdexcept>

namespace kalvor::pluginhost
{
    HostedPluginSession::HostedPluginSession (juce::AudioDeviceManager& manager)
        : deviceManager (manager)
    {
    }

    HostedPluginSession::~HostedPluginSession()
    {
        // Abandons any batch, which joins its worker, and removes the audio callback before the
        // plug-in goes.
        unloadPlugin();
        currentCapture.reset();
        // Drops a queued update so handleAsyncUpdate does not run during destruction.
        cancelPendingUpdate();
    }

    void HostedPluginSession::checkMessageThread (const char* operation)
    {
        requireMessageThread ("Hosted plug-in", operation);
    }

    // The word changes only if it still holds expected, so a transition made meanwhile by another
    // thread is never overwritten; false means the word held something else.
    bool HostedPluginSession::swapState (SessionState expected, SessionState desired) noexcept
    {
        auto value = static_cast<int> (expected);
        return state.compare_exchange_strong (value, static_cast<int> (desired));
    }

    // Written from the audio and device threads and read on the message thread, hence the mutex.
    void HostedPluginSession::setLiveAudioError (const juce::String& text)
    {
        const std::lock_guard lock (statusMutex);
        liveAudioError = text;
    }

    //==============================================================================
    juce::Result HostedPluginSession::hostPlugin (std::unique_ptr<juce::AudioPluginInstance> instance)
    {
        // Off the message thread the failure is returned, not thrown, and the instance is
        // destroyed here.
        try
        {
            checkMessageThread ("loading");
        }
        catch (const std::exception& error)
        {
            instance.reset();
            return juce::Result::fail (studio::juceText (error.what()));
        }

        // The current plug-in is unloaded before the null check, so passing null still leaves
        // nothing hosted.
        unloadPlugin();

        if (instance == nullptr)
            return juce::Result::fail ("Cannot host an empty plug-in instance");

        try
        {
            // Every output bus is switched on before the live processor is built on the instance.
            enableAllOutputBuses (*instance);
            plugin = std::move (instance);
            liveProcessor = std::make_unique<PluginRealtimeProcessor> (*plugin);
            startLiveAudio();
            return juce::Result::ok();
        }
        catch (const std::exception& error)
        {
            // Whatever was already moved in is retired, so a failed start leaves no plug-in
            // hosted.
            unloadPlugin();
            return juce::Result::fail (studio::juceText (error.what()));
        }
        catch (...)
        {
            unloadPlugin();
            return juce::Result::fail ("The plug-in failed while starting its live audio engine");
        }
    }

    void HostedPluginSession::unloadPlugin()
    {
        // Cancelled first, so a queued update cannot start an item while the session is being torn
        // down.
        cancelPendingUpdate();

        // Joins the worker and drops the callbacks; onComplete is not called.
        if (batchActive)
            abandonBatch();

        // Set to idle before the callback is removed: removing it calls audioDeviceStopped on a
        // running device, which returns early on idle without reporting a stop.
        setState (SessionState::idle);

        if (liveCallbackRegistered)
        {
            deviceManager.removeAudioCallback (this);
            liveCallbackRegistered = false;
        }

        if (liveProcessor != nullptr)
        {
            // Release failures are swallowed so unloading always completes.
            try
            {
                liveProcessor->release();
            }
            catch (...)
            {
            }
        }

        liveProcessor.reset();
        // Leaves plugin null; the instance goes to retirePluginInstance instead of being destroyed
        // here.
        retirePluginInstance (std::move (plugin));
        setLiveAudioError ({});
    }

    //==============================================================================
    bool HostedPluginSession::captureBatch (std::vector<CaptureRequest> newRequests, CaptureBatchCallbacks newCallbacks)
    {
        // Throws rather than returning false, so the caller sees the misuse.
        checkMessageThread ("capture batch request");

        // The exchange is last, so it both tests and claims the batch only when every other check
        // passed; a rejected call never sets batchActive or touches the stored callbacks.
        if (plugin == nullptr || liveProcessor == nullptr || newRequests.empty() || batchActive.exchange (true))
            return false;

        requests = std::move (newRequests);
        callbacks = std::move (newCallbacks);
        completedItems = 0;
        workerError.clear();
        cancelRequested = false;

        auto* device = deviceManager.getCurrentAudioDevice();

        // Only a registered callback on a playing device with a prepared processor will answer
        // stopRequested. The swap also fails unless the word is live, for example while still
        // liveStarting, and then the batch goes straight on.
        if (liveCallbackRegistered && liveProcessor->isPrepared() && device != nullptr && device->isPlaying()
            && swapState (SessionState::live, SessionState::stopRequested))
            return true; // the audio thread answers at its next callback

        // No audio callback would answer, so the asynchronous update starts the first item.
        setState (SessionState::ready);
        triggerAsyncUpdate();
        return true;
    }

    bool HostedPluginSession::capture (CaptureRequest request, std::function<void (std::optional<CaptureResult>, juce::String)> onComplete)
    {
        // Holds the result between onResult, on the worker thread, and onComplete, on the message
        // thread; both lambdas share ownership.
        struct SingleCaptureState
        {
            std::optional<CaptureResult> result;
            std::function<void (std::optional<CaptureResult>, juce::String)> onComplete;
        };

        auto shared = std::make_shared<SingleCaptureState>();
        shared->onComplete = std::move (onComplete);

        CaptureBatchCallbacks single;
        single.onResult = [shared] (std::size_t, CaptureResult result)
        { shared->result = std::move (result); };

        single.onComplete = [shared] (juce::String error, bool cancelled)
        {
            if (cancelled)
            {
                // A cancelled batch reports no result, even if one was stored before the cancel.
                shared->result.reset();

                if (error.isEmpty())
                    error = "Plug-in capture was cancelled";
            }

            if (shared->onComplete)
                shared->onComplete (std::move (shared->result), error);
        };

        std::vector<CaptureRequest> batch;
        batch.push_back (std::move (request));
        // When this returns false, onComplete never runs.
        return captureBatch (std::move (batch), std::move (single));
    }

    void HostedPluginSession::cancelCapture()
    {
        if (! batchActive)
            return;

        // The flag comes first, so the worker skips onResult and launchCaptureWorker ends the
        // batch instead of starting another item.
        cancelRequested = true;

        {
            const std::lock_guard lock (workerMutex);

            // Under workerMutex because launchCaptureWorker swaps currentCapture under the same
            // lock.
            if (currentCapture != nullptr)
                currentCapture->cancel();
        }

        // handleAsyncUpdate then ends the batch even if the audio thread never answers a pending
        // stopRequested.
        triggerAsyncUpdate();
    }

    //==============================================================================
    void HostedPluginSession::sendLiveMidiMessage (const juce::MidiMessage& message)
    {
        // Dropped while no live processor exists.
        if (auto* live = liveProcessor.get())
            live->addMidiMessage (message);
    }

    std::vector<LiveBusActivity> HostedPluginSession::takeLiveOutputActivity()
    {
        return liveProcessor != nullptr ? liveProcessor->takeBusActivity() : std::vector<LiveBusActivity> {};
    }

    std::optional<LiveNoteEvent> HostedPluginSession::takeLastLiveNote()
    {
        return liveProcessor != nullptr ? liveProcessor->takeLastNote() : std::nullopt;
    }

    bool HostedPluginSession::isLivePlaying() const
    {
        // The live state alone is not enough; the processor must also be prepared.
        return getState() == SessionState::live && liveProcessor != nullptr && liveProcessor->isPrepared();
    }

    juce::String HostedPluginSession::getLiveAudioError() const
    {
        const std::lock_guard lock (statusMutex);
        return liveAudioError;
    }

    //==============================================================================
    void HostedPluginSession::audioDeviceAboutToStart (juce::AudioIODevice* device)
    {
        if (device == nullptr || liveProcessor == nullptr)
            return;

        // A pending batch skips preparing live play and goes straight to ready, because the batch
        // removes the callback anyway.
        if (batchActive)
        {
            setState (SessionState::ready);
            triggerAsyncUpdate();
            return;
        }

        try
        {
            liveProcessor->prepare (device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples());

            // Only a liveStarting word becomes live. On failure, found receives the actual value,
            // which the check below reads.
            auto found = static_cast<int> (SessionState::liveStarting);

            if (! batchActive && state.compare_exchange_strong (found, static_cast<int> (SessionState::live)))
            {
                setLiveAudioError ({});
                return;
            }

            // A batch arrived while the processor was being prepared: it goes first.
            if (batchActive
                || found == static_cast<int> (SessionState::stopRequested)
                || found == static_cast<int> (SessionState::ready))
            {
                setState (SessionState::ready);
                triggerAsyncUpdate();
            }
        }
        catch (const std::exception& error)
        {
            setLiveAudioError ("Could not start live plug-in audio: " + studio::juceText (error.what()));
            // Back in liveStarting the audio callback only outputs silence and isLivePlaying is
            // false until the device starts again.
            setState (SessionState::liveStarting);
        }
        catch (...)
        {
            setLiveAudioError ("Could not start live plug-in audio");
            setState (SessionState::liveStarting);
        }
    }

    void HostedPluginSession::audioDeviceIOCallbackWithContext (const float* const*,
                                                                int,
                                                                float* const* outputs,
                                                                int numOutputs,
                                                                int numSamples,
                                                                const juce::AudioIODeviceCallbackContext& context)
    {
        // Cleared first so every early return leaves silence rather than stale buffer contents.
        clearDeviceOutputs (outputs, numOutputs, numSamples);

        // A batch's request is answered before any block is played.
        if (swapState (SessionState::stopRequested, SessionState::ready))
        {
            triggerAsyncUpdate();
            return;
        }

        if (getState() != SessionState::live || liveProcessor == nullptr || ! liveProcessor->isPrepared())
            return;

        try
        {
            liveProcessor->process (outputs, numOutputs, numSamples, context);

            // A batch may have asked during the block.
            if (swapState (SessionState::stopRequested, SessionState::ready))
                triggerAsyncUpdate();
        }
        catch (const std::exception& error)
        {
            // Ends live play. handleAsyncUpdate acts only while a batch is active, so without one
            // the session stays silent in ready.
            setLiveAudioError ("Live plug-in processing failed: " + studio::juceText (error.what()));
            setState (SessionState::ready);
            triggerAsyncUpdate();
        }
        catch (...)
        {
            setLiveAudioError ("Live plug-in processing failed with an unknown error");
            setState (SessionState::ready);
            triggerAsyncUpdate();
        }
    }

    void HostedPluginSession::audioDeviceStopped()
    {
        if (liveProcessor != nullptr)
        {
            try
            {
                // The processor is released on every stop, so the next device start prepares it
                // again.
                liveProcessor->release();
            }
            catch (const std::exception& error)
            {
                setLiveAudioError ("Could not stop live plug-in audio cleanly: " + studio::juceText (error.what()));
            }
            catch (...)
            {
                setLiveAudioError ("Could not stop live plug-in audio cleanly");
            }
        }

        const auto current = getState();

        // idle means unloading; the worker states mean the batch removed the callback itself.
        // Neither is a stop to report.
        if (current == SessionState::idle || current == SessionState::workerRunning || current == SessionState::workerFinished)
            return;

        // The audio thread can no longer answer stopRequested, so the batch is released here.
        if (batchActive)
        {
            setState (SessionState::ready);
            triggerAsyncUpdate();
            return;
        }

        // A real stop: liveStarting until audioDeviceAboutToStart prepares live play again.
        setLiveAudioError ("Studio audio output device stopped");
        setState (SessionState::liveStarting);
    }

    void HostedPluginSession::audioDeviceError (const juce::String& message)
    {
        // Only records the text; the state word is unchanged.
        setLiveAudioError ("Audio device error: " + message);
    }
} // namespace kalvor::pluginhost
