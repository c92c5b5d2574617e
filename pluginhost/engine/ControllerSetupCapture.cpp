/*
 * Builds the render that moves a plug-in controller before a sweep and judges whether that
 * render's capture fell silent. makeControllerSetupRequest checks the settings rule by rule. It
 * then puts a single controller change into a request whose silence stop cannot fire during a 0.1
 * s settling time. validateControllerCapture first checks that the result fits the request. When
 * the render ran its full length, it replays the request's own silence-stop rule with a peak
 * envelope over every bus in the result. Rule failures throw std::invalid_argument with the set-up
 * prefix; a plug-in that kept sounding throws std::runtime_error.
 */
#include "pluginhost/engine/ControllerSetupCapture.h"

#include "pluginhost/engine/VelocitySweepRequests.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace kalvor::pluginhost
{
    namespace
    {
        // Settling time before the silence stop may end the render; at 48000 Hz this is 4800
        // samples.
        constexpr double settlingSeconds = 0.1;
        // One below the int maximum, so any product under it still fits an int after rounding to
        // the nearest sample.
        constexpr double largestSampleProduct = 2147483646.0;

        [[noreturn]] void refuse (const char* rule)
        {
            throw std::invalid_argument (std::string (invalidControllerSetupPrefix) + rule);
        }

        void require (bool condition, const char* rule)
        {
            if (! condition)
                refuse (rule);
        }

        // Takes 64-bit values, so a channel of 0 minus 1 becomes -1 instead of wrapping; one test
        // covers both ends of the range.
        bool belowUnsigned (std::int64_t value, std::int64_t limit)
        {
            return value >= 0 && value < limit;
        }

        bool finitePositive (double value)
        {
            return std::isfinite (value) && value > 0.0;
        }

        /** A length in samples that a 32-bit sample count can hold. */
        bool supportedSampleProduct (double product)
        {
            return finitePositive (product) && product < largestSampleProduct;
        }

        /** The set-up check's own floor: at -100 dB and below only digital silence is quiet. */
        double linearThreshold (double decibels)
        {
            // Example: -20 dB gives 0.1. At exactly -100 dB and below the result is 0.0, so only
            // samples of exactly zero count as quiet.
            return decibels > -100.0 ? std::pow (10.0, decibels * 0.05) : 0.0;
        }

        void checkSettings (const AutomaticSamplingSettings& s)
        {
            // Channels 1 to 16 map to 0 to 15; a channel of 0 becomes -1 and a channel of 17
            // becomes 16, and both are refused.
            require (belowUnsigned (static_cast<std::int64_t> (s.midiChannel) - 1, 16), "MIDI channel must be between 1 and 16");
            require (belowUnsigned (s.controllerNumber, 120), "MIDI controller must be between 0 and 119");
            // Dereferenced without a check: callers test controllerValue for presence before
            // calling this.
            require (belowUnsigned (*s.controllerValue, 128), "MIDI controller value must be between 0 and 127");
            require (finitePositive (s.sampleRate), "sample rate must be finite and positive");
            require (s.blockSize > 0, "block size must be positive");
            require (finitePositive (s.maximumCaptureSeconds), "maximum capture length must be finite and positive");
            require (std::isfinite (s.activityThresholdDb) && std::isfinite (s.tailSilenceThresholdDb), "silence thresholds must be finite");
            // Checks the lower of the two thresholds, the one the request uses; a very large dB
            // value could make the power overflow to infinity.
            require (std::isfinite (linearThreshold (std::min (s.activityThresholdDb, s.tailSilenceThresholdDb))), "silence threshold is outside the supported range");
            require (finitePositive (s.tailReleaseSeconds) && finitePositive (s.tailHoldSeconds), "tail detector times must be finite and positive");
            // These products are checked here so that the roundedSamples casts in
            // makeControllerSetupRequest never overflow an int.
            require (supportedSampleProduct (s.sampleRate * s.maximumCaptureSeconds), "maximum capture length is outside the supported sample range");
            require (supportedSampleProduct (s.sampleRate * settlingSeconds), "controller settling length is outside the supported sample range");
            require (supportedSampleProduct (s.sampleRate * s.tailReleaseSeconds), "tail release is outside the supported sample range");
            require (supportedSampleProduct (s.sampleRate * s.tailHoldSeconds), "tail hold is outside the supported sample range");
        }

        int roundedSamples (double product)
        {
            // Never less than one sample: a product of 0.3 still gives 1, as the silence stop's
            // minimumSamples requires.
            return std::max (1, static_cast<int> (std::round (product)));
        }

        void checkCaptureShape (const CaptureRequest& request, const CaptureResult& result)
        {
            require (request.silenceStop.has_value(), "capture request has no silence-stop policy");
            require (finitePositive (request.sampleRate) && request.sampleCount > 0, "capture request has invalid render bounds");
            // Up to 0.5 Hz of difference from the requested rate is accepted.
            require (finitePositive (result.sampleRate) && std::abs (result.sampleRate - request.sampleRate) <= 0.5, "capture has an unexpected sample rate");
            require (result.sampleCount > 0 && result.sampleCount <= request.sampleCount, "capture has an invalid sample count");
            require (! result.buses.empty(), "capture contains no output buses");

            // Bus lengths are checked before the loop below, which reads exactly sampleCount
            // samples of every channel.
            for (const auto& bus : result.buses)
                require (bus.audio.getNumChannels() > 0 && bus.audio.getNumSamples() == result.sampleCount, "capture contains an invalid output bus");

            for (const auto& bus : result.buses)
                for (int channel = 0; channel < bus.audio.getNumChannels(); ++channel)
                {
                    const auto* samples = bus.audio.getReadPointer (channel);
                    // A NaN or infinity would corrupt the envelope in endsInSilence, so such a
                    // capture is refused first.
                    require (std::all_of (samples, samples + result.sampleCount, [] (float x)
                                          { return std::isfinite (x); }),
                             "capture contains a non-finite audio sample");
                }
        }

        /** Whether the capture ends with at least the hold time below the threshold, or
            never rose above it, by the request's own silence-stop policy. */
        bool endsInSilence (const SilenceStopPolicy& policy, const CaptureResult& result)
        {
            const auto threshold = linearThreshold (policy.thresholdDb);
            require (std::isfinite (threshold), "silence threshold is outside the supported range");

            // The release and hold lengths are converted to samples at the result's rate and held
            // to the same range rules as the settings.
            const auto releaseLength = result.sampleRate * policy.releaseSeconds;
            require (supportedSampleProduct (releaseLength), "tail release is outside the supported sample range");

            const auto holdLength = result.sampleRate * policy.holdSeconds;
            require (supportedSampleProduct (holdLength), "tail hold is outside the supported sample range");

            // Rounded up, so the hold is never shorter than asked. Example: 0.0501 s at 44100 Hz
            // is 2209.41, which becomes 2210 samples.
            const auto holdSamples = static_cast<std::int64_t> (std::ceil (holdLength));
            // Chosen so that the envelope falls by a factor of 0.001 (-60 dB) over releaseLength
            // samples; for a release of 4800 samples, coefficient^4800 = 0.001.
            const auto coefficient = std::pow (0.001, 1.0 / releaseLength);

            double envelope = 0.0;
            std::int64_t quiet = 0;
            bool heard = false;

            for (int i = 0; i < result.sampleCount; ++i)
            {
                float peak = 0.0f;

                // One peak per sample position, taken over every channel of every bus in the
                // result.
                for (const auto& bus : result.buses)
                    for (int channel = 0; channel < bus.audio.getNumChannels(); ++channel)
                        peak = std::max (peak, std::abs (bus.audio.getSample (channel, i)));

                // The envelope rises to a new peak at once and otherwise decays exponentially.
                envelope = std::max (envelope * coefficient, static_cast<double> (peak));

                // The quiet count restarts each time the envelope rises above the threshold, so
                // only the trailing run of quiet counts; quiet samples before the first sound are
                // not counted.
                if (envelope > threshold)
                {
                    heard = true;
                    quiet = 0;
                }
                else if (heard)
                {
                    ++quiet;
                }
            }

            // A capture that never rose above the threshold was silent throughout and passes.
            return ! heard || quiet >= holdSamples;
        }
    } // namespace

    std::optional<CaptureRequest> makeControllerSetupRequest (const AutomaticSamplingSettings& settings,
                                                              const PluginOutputMapping& mapping)
    {
        // Checked before checkSettings, which dereferences controllerValue.
        if (! settings.controllerValue.has_value())
            return std::nullopt;

        checkSettings (settings);

        CaptureRequest request;
        request.sampleRate = settings.sampleRate;
        request.blockSize = settings.blockSize;
        // Example: 48000 Hz and 10 s give 480000 samples.
        request.sampleCount = roundedSamples (settings.sampleRate * settings.maximumCaptureSeconds);
        request.processingMode = settings.processingMode;
        request.transportIsPlaying = settings.transportIsPlaying;
        request.capturedBuses = capturedBusSelection (mapping);

        SilenceStopPolicy stop;
        // Capped at the timeline length, and at least 1 because of roundedSamples, which keeps it
        // in the policy's range of 1 to sampleCount.
        stop.minimumSamples = std::min (request.sampleCount, roundedSamples (settings.sampleRate * settlingSeconds));
        // The lower, stricter of the two thresholds decides when the plug-in counts as quiet.
        stop.thresholdDb = std::min (settings.activityThresholdDb, settings.tailSilenceThresholdDb);
        stop.releaseSeconds = settings.tailReleaseSeconds;
        stop.holdSeconds = settings.tailHoldSeconds;
        // The silence stop watches exactly the buses that are captured.
        stop.buses = request.capturedBuses;
        request.silenceStop = std::move (stop);

        addSettingsControllerChange (request.midiEvents, settings, *settings.controllerValue);
        return request;
    }

    void validateControllerCapture (const CaptureRequest& request, const CaptureResult& result)
    {
        // Checked first so that endsInSilence can index every bus freely and *request.silenceStop
        // is known to be present.
        checkCaptureShape (request, result);

        // A render shorter than its timeline was ended by the silence stop: it fell silent.
        if (result.sampleCount < request.sampleCount)
            return;

        // Only a render that ran to its full length reaches here, so the request's silence stop
        // never fired during it.
        if (! endsInSilence (*request.silenceStop, result))
            throw std::runtime_error ("The plug-in produced audio while setting the controller and did not return to silence "
                                      "before the first sampled note. Stop grooves or sustained audio, or increase the maximum "
                                      "capture time.");
    }
} // namespace kalvor::pluginhost
