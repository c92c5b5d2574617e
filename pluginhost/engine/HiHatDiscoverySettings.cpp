/*
 * Checks hi-hat discovery settings and turns them, with a list of controller values, into the
 * ordered capture batch the discovery plays. Validation returns the first failing rule as a
 * sentence, and the builder refuses any settings it rejects, so every derived sample count stays
 * small. The batch alternates a pedal request, which releases the previous note and sets the
 * controller, with a hit request that plays the note. Both are copied from one shared base
 * request, and the batch ends with a note-off request so the last hit can die away.
 */
#include "pluginhost/engine/HiHatDiscoverySettings.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kalvor::pluginhost
{
    namespace
    {
        bool finite (double value) noexcept
        {
            return std::isfinite (value);
        }

        // Inclusive at both ends; a NaN or infinity fails through finite() before the comparisons.
        bool between (double value, double lowest, double highest) noexcept
        {
            return finite (value) && value >= lowest && value <= highest;
        }

        // A confirmation time must be strictly positive and no longer than the whole capture,
        // since a longer one could never be met within the timeline.
        bool confirmationFits (double seconds, double maximumSeconds) noexcept
        {
            return finite (seconds) && seconds > 0.0 && seconds <= maximumSeconds;
        }

        // Settings that pass validation keep these far inside the int range.
        int samplesOf (double sampleRate, double seconds)
        {
            return static_cast<int> (std::lround (sampleRate * seconds));
        }

        // These four durations feed every request's silence stop; the two minimums are converted
        // to samples per request rate below.
        constexpr double releaseSeconds = 0.015;
        constexpr double holdSeconds = 0.1;
        constexpr double pedalMinimumSeconds = 0.1;
        constexpr double hitMinimumSeconds = 1.0;
    } // namespace

    // Checks run in a fixed order and the first failure wins, so a caller sees only one problem at
    // a time.
    juce::String validateHiHatDiscoverySettings (const HiHatDiscoverySettings& s)
    {
        if (s.midiChannel < 1 || s.midiChannel > 16)
            return "MIDI channel must be between 1 and 16.";

        // Casting to unsigned turns any negative value into a huge one, so one comparison rejects
        // both below 0 and above 127.
        if (static_cast<unsigned> (s.noteNumber) > 127u)
            return "MIDI note must be between 0 and 127.";

        // The same unsigned trick; 120..127 are excluded because they are channel mode messages
        // rather than ordinary controllers.
        if (static_cast<unsigned> (s.controllerNumber) > 119u)
            return "MIDI controller must be between 0 and 119.";

        if (s.velocity < 1 || s.velocity > 127)
            return "MIDI velocity must be between 1 and 127.";

        if (! between (s.sampleRate, 8000.0, 192000.0))
            return "Sample rate must be between 8000 and 192000 Hz.";

        if (s.blockSize < 16 || s.blockSize > 8192)
            return "Block size must be between 16 and 8192 samples.";

        if (! between (s.maximumCaptureSeconds, 1.0, 60.0))
            return "Maximum capture length must be between 1 and 60 seconds.";

        // Both floors must be strictly negative; 0 dB or above would put the floor at or over full
        // scale.
        if (! (std::isfinite (s.tailFloorDb) && s.tailFloorDb < 0.0f && std::isfinite (s.relativeTailFloorDb) && s.relativeTailFloorDb < 0.0f))
            return "Tail floors must be finite negative decibel values.";

        if (! confirmationFits (s.audioConfirmationSeconds, s.maximumCaptureSeconds)
            || ! confirmationFits (s.tailConfirmationSeconds, s.maximumCaptureSeconds))
            return "Audio and tail confirmation durations must fit within the capture length.";

        if (! (finite (s.durationJumpSeconds) && s.durationJumpSeconds > 0.0
               && finite (s.durationJumpFraction) && s.durationJumpFraction > 0.0 && s.durationJumpFraction < 1.0))
            return "Duration jump thresholds are invalid.";

        if (s.durationNeighborhoodRadius < 3 || s.durationNeighborhoodRadius > 16)
            return "Duration neighborhood radius must be between 3 and 16.";

        if (! (finite (s.edgeDominanceRatio) && s.edgeDominanceRatio >= 1.0))
            return "Edge dominance ratio must be finite and at least 1.";

        if (s.confirmationObservations < 3 || s.confirmationObservations > 16)
            return "Confirmation observations must be between 3 and 16.";

        if (! (finite (s.variabilityMultiplier) && s.variabilityMultiplier >= 0.0))
            return "Variability multiplier must be finite and non-negative.";

        // The absolute tolerance may be 0 (exact flatness only) but not exceed the capture length;
        // the fraction must stay below 1.
        if (! (between (s.flatDurationToleranceSeconds, 0.0, s.maximumCaptureSeconds)
               && finite (s.flatDurationToleranceFraction) && s.flatDurationToleranceFraction >= 0.0 && s.flatDurationToleranceFraction < 1.0))
            return "Flat-duration tolerances are invalid.";

        return {};
    }

    // Validation is repeated here so the sample counts computed below are never derived from bad
    // settings.
    std::vector<CaptureRequest> buildHiHatDiscoveryRequests (const HiHatDiscoverySettings& settings, const std::vector<int>& ccValues)
    {
        if (const auto problem = validateHiHatDiscoverySettings (settings); problem.isNotEmpty())
            throw std::invalid_argument (problem.toStdString());

        if (ccValues.empty())
            throw std::invalid_argument ("Hi-hat discovery needs at least one controller value");

        if (std::any_of (ccValues.begin(), ccValues.end(), [] (int value)
                         { return value < 0 || value > 127; }))
            throw std::invalid_argument ("Hi-hat controller values must be between 0 and 127");

        // Converts the 1-based setting to the 0-based channel nibble ORed into each status byte;
        // channel 1 gives 0x90 for note-on.
        const auto channel = std::clamp (settings.midiChannel - 1, 0, 15);
        // A note-off with release velocity 0, reused by every pedal request and the closing
        // request.
        const juce::uint8 noteOff[] { static_cast<juce::uint8> (0x80 | channel), static_cast<juce::uint8> (settings.noteNumber), 0 };
        const juce::uint8 noteOn[] { static_cast<juce::uint8> (0x90 | channel),
                                     static_cast<juce::uint8> (settings.noteNumber),
                                     static_cast<juce::uint8> (settings.velocity) };

        CaptureRequest base;
        base.sampleRate = settings.sampleRate;
        base.blockSize = settings.blockSize;
        // The capture timeline in samples, for example 44100 Hz × 10 s gives 441000.
        base.sampleCount = samplesOf (settings.sampleRate, settings.maximumCaptureSeconds);
        base.processingMode = settings.processingMode;
        base.transportIsPlaying = false;

        SilenceStopPolicy stop;
        stop.thresholdDb = settings.tailFloorDb;
        stop.releaseSeconds = releaseSeconds;
        stop.holdSeconds = holdSeconds;
        base.silenceStop = stop;

        // At 44100 Hz a pedal request gets a 4410-sample minimum and a hit request 44100.
        const auto pedalMinimum = samplesOf (settings.sampleRate, pedalMinimumSeconds);
        const auto hitMinimum = samplesOf (settings.sampleRate, hitMinimumSeconds);

        std::vector<CaptureRequest> requests;
        // Two requests per controller value plus the closing one, so 128 values yield 257
        // requests.
        requests.reserve (ccValues.size() * 2 + 1);

        for (const auto value : ccValues)
        {
            const juce::uint8 controller[] { static_cast<juce::uint8> (0xb0 | channel),
                                             static_cast<juce::uint8> (settings.controllerNumber),
                                             static_cast<juce::uint8> (value) };

            auto pedal = base;
            pedal.silenceStop->minimumSamples = pedalMinimum;
            // Note-off precedes the controller at sample 0, so the previous hit is released before
            // the pedal position changes.
            pedal.midiEvents.addEvent (noteOff, 3, 0);
            pedal.midiEvents.addEvent (controller, 3, 0);
            requests.push_back (std::move (pedal));

            // The hit carries only the note-on, so it sounds at the controller value sent by the
            // pedal request just before it; the batch must run in order.
            auto hit = base;
            hit.silenceStop->minimumSamples = hitMinimum;
            hit.midiEvents.addEvent (noteOn, 3, 0);
            requests.push_back (std::move (hit));
        }

        // Lets the last hit die away too.
        auto closing = base;
        closing.silenceStop->minimumSamples = pedalMinimum;
        closing.midiEvents.addEvent (noteOff, 3, 0);
        requests.push_back (std::move (closing));
        return requests;
    }
} // namespace kalvor::pluginhost
