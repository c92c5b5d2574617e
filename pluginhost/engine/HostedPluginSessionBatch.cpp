// The message-thread steps of a capture batch, the worker that renders one item, and the
// return to live play.

#include "pluginhost/engine/HostedPluginSession.h"

#include "app/Utf8Text.h"
#include "pluginhost/engine/PluginCapture.h"
#include "pluginhost/engine/PluginRealtimeProcessor.h"

#include <stdexcept>
#include <system_error>

namespace kalvor::pluginhost
{
    // Dispatches on the state word. Updates that arrive after a batch ended or was abandoned are
    // ignored.
    void HostedPluginSession::handleAsyncUpdate()
    {
        if (! batchActive)
            return;

        switch (getState())
        {
            // The worker set this after ending its item.
            case SessionState::workerFinished:
                deliverWorkerResult();
                break;

            case SessionState::ready:
                startNextCaptureItem();
                break;

            // captureBatch's request to the audio thread is still outstanding; without a cancel,
            // the audio callback's move to ready triggers the next update.
            case SessionState::liveStarting:
            case SessionState::live:
            case SessionState::stopRequested:
                // Cancelled before the audio thread answered: don't wait for it.
                if (cancelRequested)
                {
                    setState (SessionState::ready);
                    startNextCaptureItem();
                }
                break;

            case SessionState::idle:
            // An item is in flight; the worker triggers another update when it finishes.
            case SessionState::workerRunning:
            default:
                break;
        }
    }

    void HostedPluginSession::startNextCaptureItem()
    {
        if (! batchActive || requests.empty() || plugin == nullptr)
            return;

        // Set before the callback is removed, so the audioDeviceStopped call that removal makes
        // returns early instead of reporting a stop or moving to ready.
        setState (SessionState::workerRunning);

        // Live play stays off for the whole batch.
        if (liveCallbackRegistered)
        {
            deviceManager.removeAudioCallback (this);
            liveCallbackRegistered = false;
        }

        if (cancelRequested)
            finishBatch ({}, true);
        else
            launchCaptureWorker();
    }

    // Runs for the first item and after each delivered item; completedItems is the index of the
    // next request.
    void HostedPluginSession::launchCaptureWorker()
    {
        if (! batchActive)
            return;

        if (cancelRequested)
            return finishBatch ({}, true);

        // Every request rendered, so the batch completes without error.
        if (completedItems >= requests.size())
            return finishBatch ({}, false);

        if (plugin == nullptr)
            return finishBatch ("The hosted plug-in was unloaded during capture", false);

        const auto itemIndex = completedItems;
        const auto& request = requests[itemIndex];

        try
        {
            PluginCapture* existing = nullptr;

            {
                const std::lock_guard lock (workerMutex);
                existing = currentCapture.get();
            }

            bool reused = false;

            if (existing != nullptr)
            {
                // The existing capture is reused when it can take the next request; otherwise it
                // is released and replaced by one created on the plug-in.
                reused = existing->prepareNextTimeline (request);

                if (! reused)
                {
                    takeCurrentCapture()->release();
                }
            }

            if (! reused)
            {
                auto fresh = std::make_unique<PluginCapture> (PluginCapture::create (*plugin, request));

                {
                    const std::lock_guard lock (workerMutex);
                    // Swapped under the lock so cancelCapture sees either the old capture or the
                    // new one. The old pointer left in fresh is destroyed at scope end.
                    std::swap (fresh, currentCapture);
                }
            }
        }
        catch (const std::exception& error)
        {
            return finishBatch (studio::juceText (error.what()), false);
        }
        catch (...)
        {
            return finishBatch ("The plug-in failed while preparing an item for capture", false);
        }

        // A cancellation seen after preparation ends the batch before any render starts.
        if (cancelRequested)
            return finishBatch ({}, true);

        workerError.clear();
        setState (SessionState::workerRunning);

        try
        {
            // The worker gets a raw pointer; currentCapture keeps ownership until finishBatch or
            // abandonBatch, which run only after the worker is joined.
            worker = std::thread (&HostedPluginSession::runCaptureWorker, this, currentCapture.get(), itemIndex);
        }
        catch (const std::exception& error)
        {
            // The state is still workerRunning here; finishBatch moves it on.
            finishBatch ("Could not start the plug-in capture worker: " + studio::juceText (error.what()), false);
        }
    }

    void HostedPluginSession::runCaptureWorker (PluginCapture* itemCapture, std::size_t itemIndex)
    {
        try
        {
            if (itemCapture == nullptr)
                throw std::logic_error ("Plug-in capture has no implementation");

            auto result = itemCapture->process();

            // A cancelled render's result is not handed on. An exception from onResult becomes the
            // batch's error, like a render failure.
            if (! cancelRequested && callbacks.onResult)
                callbacks.onResult (itemIndex, std::move (result));
        }
        catch (const std::exception& error)
        {
            workerError = studio::juceText (error.what());
        }
        catch (...)
        {
            workerError = "The plug-in failed with an unknown processing error";
        }

        // Set only after workerError is written, so the message thread finds the error once it
        // sees this state.
        setState (SessionState::workerFinished);

        try
        {
            triggerAsyncUpdate();
        }
        catch (const std::exception& error)
        {
            workerError = studio::juceText (error.what());
        }
        catch (...)
        {
            workerError = "The plug-in failed with an unknown processing error";
        }
    }

    void HostedPluginSession::deliverWorkerResult()
    {
        // Joined before workerError is read, because the worker writes it.
        if (worker.joinable())
            worker.join();

        const auto error = std::exchange (workerError, {});

        // A cancel or an error ends the batch without counting the item.
        if (cancelRequested || error.isNotEmpty())
            return finishBatch (error, cancelRequested);

        ++completedItems;

        if (callbacks.onProgress)
        {
            // A copy: the callback may end the batch, which drops the batch's callbacks.
            const auto onProgress = callbacks.onProgress;

            try
            {
                onProgress (completedItems, requests.size());
            }
            catch (const std::exception& failure)
            {
                return finishBatch ("The capture progress callback failed: " + studio::juceText (failure.what()), false);
            }
            catch (...)
            {
                return finishBatch ("The capture progress callback failed", false);
            }
        }

        // Starts the next item, or finishes the batch once all are done.
        launchCaptureWorker();
    }

    void HostedPluginSession::finishBatch (juce::String error, bool cancelled)
    {
        auto finished = takeCurrentCapture();

        if (finished != nullptr)
        {
            try
            {
                finished->release();
            }
            catch (const std::exception& failure)
            {
                // A release failure is reported only when no earlier error exists.
                if (error.isEmpty())
                    error = "Could not release the plug-in after capture: " + studio::juceText (failure.what());
            }
            catch (...)
            {
                if (error.isEmpty())
                    error = "Could not release the plug-in after capture";
            }

            finished.reset();
        }

        const auto wasCancelled = cancelled || cancelRequested;
        // Moved out before the callbacks are cleared and called last, so it sees a finished
        // session.
        auto onComplete = std::move (callbacks.onComplete);
        callbacks = {};
        requests.clear();
        completedItems = 0;
        workerError.clear();

        // Before the completion, so that it may start the next batch at once.
        batchActive = false;
        cancelRequested = false;

        // Live play returns by itself; without a plug-in the session goes idle.
        if (plugin != nullptr)
            startLiveAudio();
        else
            setState (SessionState::idle);

        if (onComplete)
            onComplete (error, wasCancelled);
    }

    std::unique_ptr<PluginCapture> HostedPluginSession::takeCurrentCapture()
    {
        const std::lock_guard lock (workerMutex);
        return std::move (currentCapture);
    }

    void HostedPluginSession::startLiveAudio()
    {
        if (plugin == nullptr || liveProcessor == nullptr || liveCallbackRegistered)
            return;

        // Set before the callback is added, so audioDeviceAboutToStart's swap from liveStarting to
        // live finds it.
        setState (SessionState::liveStarting);
        liveCallbackRegistered = true;

        // With an open device this prepares live play at once (audioDeviceAboutToStart).
        deviceManager.addAudioCallback (this);

        if (deviceManager.getCurrentAudioDevice() == nullptr)
            setLiveAudioError ("No Studio audio output device is active");
    }

    void HostedPluginSession::abandonBatch()
    {
        // The flag and the cancel make a running render stop at its next block, so the join below
        // does not wait for the whole item.
        cancelRequested = true;

        {
            const std::lock_guard lock (workerMutex);

            if (currentCapture != nullptr)
                currentCapture->cancel();
        }

        if (worker.joinable())
            worker.join();

        auto abandoned = takeCurrentCapture();

        if (abandoned != nullptr)
        {
            try
            {
                abandoned->release();
            }
            catch (...)
            {
            }
        }

        // A queued update can then no longer reach this batch; no callback is called.
        cancelPendingUpdate();
        requests.clear();
        callbacks = {};
        completedItems = 0;
        workerError.clear();
        batchActive = false;
        cancelRequested = false;
        abandoned.reset();
    }
} // namespace kalvor::pluginhost
