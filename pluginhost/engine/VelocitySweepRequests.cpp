/*
 * Turns automatic sampling settings and an output mapping into a velocity sweep of capture
 * requests. buildVelocitySweepRequests validates the settings and derives the capture length,
 * note-off and minimum tail once. It then makes one request per entry of buildSweepVelocities, so
 * all requests are identical apart from the note velocity. Each request carries an optional
 * controller change, the note, a silence stop and the bus selection from capturedBusSelection.
 */
#include "pluginhost/engine/VelocitySweepRequests.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace kalvor::pluginhost
{
    namespace
    {
        // The longest render a request may describe: its sample count (this + 1) must
        // still fit a signed 32-bit integer.
        constexpr double largestSampleProduct = 2147483646.0;

        // Every rejection goes through here, so all messages share one prefix.
        [[noreturn]] void refuse (const char* reason)
        {
            throw std::invalid_argument (std::string ("Invalid automatic sampling settings: ") + reason);
        }

        /** Seconds at the sample rate as whole samples, halves to even (the default
            floating-point rounding mode). */
        double sweepSamplesFor (double sampleRate, double seconds)
        {
            // For example, 48000 Hz and 2.5 s give 120000 samples.
            return std::nearbyint (sampleRate * seconds);
        }

    } // namespace

    std::optional<std::vector<int>> capturedBusSelection (const PluginOutputMapping& mapping)
    {
        // No rows gives nullopt, which means every bus. Rows that are all disabled fall through
        // and give an empty vector instead, which is not the same selection.
        if (mapping.outputs.empty())
            return std::nullopt;

        std::vector<int> buses;

        for (const auto& row : mapping.outputs)
            if (row.enabled)
                buses.push_back (row.busIndex);

        return buses;
    }

    void addSettingsControllerChange (juce::MidiBuffer& events, const AutomaticSamplingSettings& settings, std::int32_t value)
    {
        // midiChannel counts from 1. Channel 10 gives status 0xB9, and 20 is clamped to 0xBF.
        const auto channel = std::clamp (settings.midiChannel - 1, 0, 15);
        const std::uint8_t message[] { static_cast<std::uint8_t> (0xb0 | channel),
                                       static_cast<std::uint8_t> (settings.controllerNumber & 0x7f),
                                       static_cast<std::uint8_t> (value & 0x7f) };
        events.addEvent (message, 3, 0);
    }

    std::vector<std::int32_t> buildSweepVelocities (const AutomaticSamplingSettings& settings)
    {
        std::vector<std::int32_t> velocities;

        // Highest 3, lowest 2 and passes 2 give 3, 3, 2, 2. Highest below lowest, or passes of
        // zero or less, give an empty list.
        for (auto velocity = settings.highestVelocity; velocity >= settings.lowestVelocity; --velocity)
            velocities.insert (velocities.end(), static_cast<size_t> (std::max (0, settings.passes)), velocity);

        return velocities;
    }

    std::vector<CaptureRequest> buildVelocitySweepRequests (const AutomaticSamplingSettings& settings,
                                                            const PluginOutputMapping& mapping)
    {
        validateSettings (settings);

        const auto buses = capturedBusSelection (mapping);
        const auto rate = settings.sampleRate;

        const auto captureProduct = rate * settings.maximumCaptureSeconds;
        // The product is checked before the cast below, so the int32 conversion only ever sees a
        // value it can represent.
        if (! std::isfinite (captureProduct) || captureProduct > largestSampleProduct)
            refuse ("maximum capture length exceeds the supported sample count");

        // The +1 includes both end samples: 2 s at 48000 Hz gives 96001.
        const auto sampleCount = static_cast<std::int32_t> (sweepSamplesFor (rate, settings.maximumCaptureSeconds)) + 1;

        // The settings' own checks keep the note shorter than the capture, so this product
        // is finite and below the capture's.
        const auto noteOffSample = static_cast<std::int32_t> (sweepSamplesFor (rate, settings.noteLengthSeconds)) + 1;
        // The note starts at sample 1, after the controller change at 0, so the note-off must come
        // later than that and before the last sample.
        if (noteOffSample <= 1 || noteOffSample >= sampleCount)
            refuse ("note-off must fall inside the capture");

        // The tail may be asked to run past the capture; the capture's end wins.
        const auto tailEnd = sweepSamplesFor (rate, settings.minimumTailCaptureSeconds) + noteOffSample;
        // At 48000 Hz with a 1 s note, the note-off is 48001. A 0.5 s tail ends at 72001, but a
        // 1.2 s capture (57601 samples) caps it at 57601.
        const auto minimumSamples = static_cast<std::int32_t> (std::min (tailEnd, static_cast<double> (sampleCount)));

        std::vector<CaptureRequest> requests;

        for (const auto velocity : buildSweepVelocities (settings))
        {
            CaptureRequest request;
            request.sampleRate = rate;
            request.blockSize = settings.blockSize;
            request.sampleCount = sampleCount;
            request.processingMode = settings.processingMode;
            request.transportIsPlaying = settings.transportIsPlaying;

            if (settings.controllerValue.has_value())
                addSettingsControllerChange (request.midiEvents, settings, *settings.controllerValue);

            addCaptureNote (request.midiEvents, { settings.midiChannel, settings.noteNumber, velocity, 1, noteOffSample });

            SilenceStopPolicy stop;
            stop.minimumSamples = minimumSamples;
            // The lower of the two thresholds is used, so the render stops only on the quieter
            // condition.
            stop.thresholdDb = std::min (settings.activityThresholdDb, settings.tailSilenceThresholdDb);
            stop.releaseSeconds = settings.tailReleaseSeconds;
            stop.holdSeconds = settings.tailHoldSeconds;
            // The same selection is both watched for silence and captured.
            stop.buses = buses;
            request.silenceStop = std::move (stop);
            request.capturedBuses = buses;

            requests.push_back (std::move (request));
        }

        return requests;
    }
} // namespace kalvor::pluginhost
