/*
 * Runs hi-hat opening discovery as up to two rounds of plug-in captures and reports the analysis
 * to the caller. start sweeps controller values 0 to 127 in one batch. When the analysis finds
 * edge values, complete starts a confirmation batch that captures those values again; all
 * observations are then analysed together before finish hands the result to onFinished. Batch
 * callbacks reach State only through a weak pointer and check deliverResults, so completions after
 * the runner is destroyed are dropped. Each batch collects its observations in its own
 * DiscoveryBatch, which State reads only when that batch completes.
 */
#include "pluginhost/engine/HiHatDiscoveryRunner.h"
#include "app/Utf8Text.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace kalvor::pluginhost
{
    /** One capture batch: its settings, the controller value of each hit and the hits
        measured on the worker. Shared by the batch's callbacks. */
    struct DiscoveryBatch
    {
        // A copy for the worker, so the capture thread never reads State's settings.
        HiHatDiscoverySettings settings;
        std::vector<int> ccValues;
        std::vector<HiHatObservation> observations;
    };

    class HiHatDiscoveryRunner::State : public std::enable_shared_from_this<State>
    {
    public:
        explicit State (CaptureDriver captureDriver) : driver (std::move (captureDriver)) {}

        bool beginBatch (const std::vector<int>& values, bool confirmation);
        void complete (const DiscoveryBatch& batch, const juce::String& error, bool cancelled, bool confirmation);
        void finish (std::optional<HiHatDiscoveryResult> result, const juce::String& message, bool cancelled);
        void cancel();

        CaptureDriver driver;
        Callbacks callbacks;
        HiHatDiscoverySettings settings;
        std::vector<HiHatObservation> observations;
        // running covers the whole discovery, across both batches; batchActive is set only while
        // the driver has a batch, which is when cancel() must reach the driver.
        bool running = false;
        bool cancelRequested = false;
        bool batchActive = false;
        // Cleared only by the destructor; after that no progress or result reaches the caller's
        // callbacks.
        bool deliverResults = true;
    };

    namespace
    {
        juce::String scanningStatus()
        {
            return juce::String (juce::CharPointer_UTF8 ("Scanning CC 0\xe2\x80\x93"
                                                         "127"));
        }

        /** Every edge value captured confirmationObservations - 1 more times, alternately
            upwards and downwards. */
        std::vector<int> confirmationValues (const std::vector<int>& edgeValues, int observations)
        {
            std::vector<int> values;

            // Example: observations 3 and edges {40, 90} give 40, 90, 90, 40. An observations
            // value of 1 or less gives an empty list.
            for (int pass = 1; pass < observations; ++pass)
            {
                if (pass % 2 == 1)
                    values.insert (values.end(), edgeValues.begin(), edgeValues.end());
                else
                    values.insert (values.end(), edgeValues.rbegin(), edgeValues.rend());
            }

            return values;
        }

        int timelineSamples (const HiHatDiscoverySettings& settings)
        {
            // A capture at least this long ran the whole timeline, meaning its silence stop never
            // fired. Example: 2 s at 48000 Hz gives 96000.
            return static_cast<int> (std::lround (settings.maximumCaptureSeconds * settings.sampleRate));
        }
    } // namespace

    bool HiHatDiscoveryRunner::State::beginBatch (const std::vector<int>& values, bool confirmation)
    {
        auto batch = std::make_shared<DiscoveryBatch>();
        batch->settings = settings;
        batch->ccValues = values;
        // onResult treats the requests as pairs: at odd indices it measures the hit for
        // ccValues[index / 2], and at even indices it checks that the audio settled.
        auto requests = buildHiHatDiscoveryRequests (batch->settings, batch->ccValues);
        // A weak pointer, so pending callbacks do not keep State alive after the runner is gone.
        const std::weak_ptr<State> weakState = weak_from_this();

        HostedPluginSession::CaptureBatchCallbacks batchCallbacks;

        // Capture worker: touches nothing but its own batch.
        batchCallbacks.onResult = [batch] (std::size_t index, CaptureResult result)
        {
            if (index > 2 * batch->ccValues.size())
                throw std::runtime_error ("Unexpected hi-hat discovery capture index");

            if (index % 2 == 1)
            {
                // Example: index 7 is measured with ccValues[3].
                batch->observations.push_back (measureHiHatObservation (batch->settings, batch->ccValues[index / 2], result));
            }
            else if (result.sampleCount >= timelineSamples (batch->settings))
            {
                // The silence stop never fired: something keeps sounding.
                throw std::runtime_error ("Plug-in audio did not settle before the next hi-hat hit. Stop grooves or sustained audio and try again.");
            }
        };

        // Counts are halved because each value takes two captures: 10 completed of 256 reports as
        // 5 of 128.
        batchCallbacks.onProgress = [weakState, confirmation] (std::size_t completed, std::size_t total)
        {
            const auto owner = weakState.lock();

            // Progress is dropped once the runner is gone, finished or cancelled.
            if (owner == nullptr || ! owner->deliverResults || ! owner->running || owner->cancelRequested || ! owner->callbacks.onProgress)
                return;

            // A copy: the callback may destroy the runner, which drops its callbacks.
            const auto onProgress = owner->callbacks.onProgress;
            onProgress (std::min (completed / 2, total / 2), total / 2, confirmation ? juce::String ("Checking boundaries") : scanningStatus());
        };

        // sendNoteOff is captured by value, so it can still be called after State has been
        // released.
        batchCallbacks.onComplete = [weakState, batch, confirmation, sendNoteOff = driver.sendNoteOff] (juce::String error, bool cancelled)
        {
            // The hi-hat may still ring; this holds even when the runner is gone.
            if ((cancelled || error.isNotEmpty()) && sendNoteOff)
            {
                // Any exception from the note-off is swallowed so that the completion below still
                // reaches the runner.
                try
                {
                    sendNoteOff (batch->settings.midiChannel, batch->settings.noteNumber);
                }
                catch (...)
                {
                }
            }

            if (const auto owner = weakState.lock())
                owner->complete (*batch, error, cancelled, confirmation);
        };

        // False when the driver could not start the batch; batchActive follows that result.
        batchActive = driver.beginBatch (std::move (requests), std::move (batchCallbacks));
        return batchActive;
    }

    void HiHatDiscoveryRunner::State::complete (const DiscoveryBatch& batch, const juce::String& error, bool cancelled, bool confirmation)
    {
        // A completion that arrives after finish or after the destructor is ignored.
        if (! deliverResults || ! running)
            return;

        batchActive = false;

        // A pending cancel request is reported as cancelled even when the batch itself completed
        // normally.
        if (cancelled || cancelRequested || error.isNotEmpty())
            return finish (std::nullopt, error, cancelled || cancelRequested);

        try
        {
            // Observations accumulate across both batches, so the confirmation analysis sees the
            // sweep plus the repeated captures.
            observations.insert (observations.end(), batch.observations.begin(), batch.observations.end());
            auto analysis = analyseHiHatObservations (settings, observations, confirmation);

            if (! confirmation)
            {
                if (! analysis.edgeValues.empty())
                {
                    // Returning here leaves running set; the confirmation batch's own completion
                    // calls complete again with confirmation true.
                    if (beginBatch (confirmationValues (analysis.edgeValues, settings.confirmationObservations), true))
                        return;

                    throw std::runtime_error ("The plug-in could not start boundary confirmation");
                }

                // With no edges there is nothing to confirm, so the sweep alone is analysed as the
                // final result.
                analysis = analyseHiHatObservations (settings, observations, true);
            }

            finish (std::move (analysis), {}, false);
        }
        catch (const std::exception& failure)
        {
            // Analysis failures reach the caller as an error message, not as an exception.
            finish (std::nullopt, studio::juceText (failure.what()), false);
        }
        catch (...)
        {
            finish (std::nullopt, "Hi-hat discovery analysis failed", false);
        }
    }

    void HiHatDiscoveryRunner::State::finish (std::optional<HiHatDiscoveryResult> result, const juce::String& message, bool cancelled)
    {
        running = false;
        batchActive = false;
        // The callback is moved out and the callbacks cleared before the call, with running
        // already false, so the callback may start a new discovery or destroy the runner.
        auto onFinished = std::move (callbacks.onFinished);
        callbacks = {};

        if (deliverResults && onFinished)
            onFinished (std::move (result), message, cancelled);
    }

    void HiHatDiscoveryRunner::State::cancel()
    {
        // Repeated cancel calls, or a cancel after finishing, do nothing.
        if (! running || cancelRequested)
            return;

        cancelRequested = true;

        // Only a batch the driver is running is cancelled there; otherwise the flag alone ends the
        // discovery at the next completion.
        if (batchActive)
        {
            try
            {
                // Exceptions are swallowed because this also runs from the destructor.
                driver.cancel();
            }
            catch (...)
            {
            }
        }
    }

    //==============================================================================
    HiHatDiscoveryRunner::HiHatDiscoveryRunner (HostedPluginSession& session)
        : HiHatDiscoveryRunner (CaptureDriver::forSession (session))
    {
    }

    // beginBatch and cancel are required; sendNoteOff may be empty, in which case no note-off is
    // sent.
    HiHatDiscoveryRunner::HiHatDiscoveryRunner (CaptureDriver driver)
    {
        if (! driver.beginBatch || ! driver.cancel)
            throw std::invalid_argument ("Hi-hat discovery requires a capture driver");

        state = std::make_shared<State> (std::move (driver));
    }

    HiHatDiscoveryRunner::~HiHatDiscoveryRunner()
    {
        // deliverResults is cleared first, so a completion that the cancel triggers delivers
        // nothing; the callbacks are then dropped and State released, leaving pending callbacks
        // with only a weak pointer.
        state->deliverResults = false;
        state->cancel();
        state->callbacks = {};
        state.reset();
    }

    juce::String HiHatDiscoveryRunner::start (const HiHatDiscoverySettings& settings, Callbacks callbacks)
    {
        // A second start during a run returns a message; it does not throw or reset the run in
        // progress.
        if (state->running)
            return "Hi-hat discovery is already running";

        // Invalid settings are reported as text before any state changes.
        if (const auto problem = validateHiHatDiscoverySettings (settings); problem.isNotEmpty())
            return problem;

        try
        {
            state->settings = settings;
            state->callbacks = std::move (callbacks);
            state->observations.clear();
            // Set before beginBatch because the batch callbacks ignore a runner that is not
            // running.
            state->running = true;
            state->cancelRequested = false;

            std::vector<int> sweep (128);
            std::iota (sweep.begin(), sweep.end(), 0);

            if (! state->beginBatch (sweep, false))
                throw std::runtime_error ("Load a plug-in and finish other captures before discovering hi-hat openings");
        }
        catch (const std::exception& failure)
        {
            // Resetting these lets a later start begin again after a failed one.
            state->running = false;
            state->callbacks = {};
            return studio::juceText (failure.what());
        }
        catch (...)
        {
            state->running = false;
            state->callbacks = {};
            return "Hi-hat discovery could not start";
        }

        // An empty string means the discovery started.
        return {};
    }

    void HiHatDiscoveryRunner::cancel()
    {
        state->cancel();
    }

    bool HiHatDiscoveryRunner::isRunning() const
    {
        return state->running;
    }
} // namespace kalvor::pluginhost
