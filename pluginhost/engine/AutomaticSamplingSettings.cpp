/*
 * Checks a sweep's settings one rule at a time, and the first rule that fails throws
 * std::invalid_argument with that rule's sentence after a fixed prefix. The small helpers supply
 * inclusive range checks and a check for finite positive numbers, where NaN and infinity fail. The
 * similarity settings are checked last, by their own validator, and the lengths it returns at the
 * sweep's sample rate are returned to the caller.
 */
#include "pluginhost/engine/AutomaticSamplingSettings.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace kalvor::pluginhost
{
    namespace
    {
        void require (bool condition, const char* reason)
        {
            if (! condition)
                throw std::invalid_argument (std::string ("Invalid automatic sampling settings: ") + reason);
        }

        // Both bounds are inclusive: within(16, 1, 16) is true and within(17, 1, 16) is false.
        bool within (std::int32_t value, std::int32_t lowest, std::int32_t highest)
        {
            return value >= lowest && value <= highest;
        }

        bool finitePositive (double value)
        {
            // NaN fails both tests, and so do zero and negative values.
            return std::isfinite (value) && value > 0.0;
        }
    } // namespace

    SampleSimilarityLengths validateSettings (const AutomaticSamplingSettings& s)
    {
        require (within (s.midiChannel, 1, 16), "MIDI channel must be between 1 and 16");
        require (within (s.noteNumber, 0, 127), "MIDI note must be between 0 and 127");
        require (within (s.controllerNumber, 0, 119), "MIDI controller must be between 0 and 119");
        // When no controller value is set, this rule passes.
        require (! s.controllerValue.has_value() || within (*s.controllerValue, 0, 127), "MIDI controller value must be between 0 and 127");
        // Example: lowest 64 and highest 32 fails even though each value lies within 1 to 127.
        require (s.lowestVelocity >= 1 && s.highestVelocity <= 127 && s.lowestVelocity <= s.highestVelocity, "velocity range must be within 1 to 127");
        require (within (s.passes, 1, 32), "passes must be between 1 and 32");
        require (within (s.maxRoundRobins, 1, 128), "maximum round robins must be between 1 and 128");
        require (finitePositive (s.sampleRate), "sample rate must be finite and positive");
        require (s.blockSize > 0, "block size must be positive");
        require (finitePositive (s.noteLengthSeconds), "note length must be finite and positive");
        // The capture must be strictly longer than the note: a note of 0.5 s with a maximum of 0.5
        // s fails. The note length was already checked positive, so the maximum is positive too.
        require (std::isfinite (s.maximumCaptureSeconds) && s.maximumCaptureSeconds > s.noteLengthSeconds, "maximum capture length must exceed the note length");
        // Zero is allowed here, unlike the tail detector times below.
        require (std::isfinite (s.minimumTailCaptureSeconds) && s.minimumTailCaptureSeconds >= 0.0, "minimum tail capture length must be finite and non-negative");
        require (finitePositive (s.tailReleaseSeconds) && finitePositive (s.tailHoldSeconds), "tail detector times must be finite and positive");
        require (std::isfinite (s.activityThresholdDb) && std::isfinite (s.tailSilenceThresholdDb), "silence thresholds must be finite");
        require (std::isfinite (s.monoDifferenceThreshold) && s.monoDifferenceThreshold >= 0.0, "mono difference threshold must be finite and non-negative");
        require (std::isfinite (s.monoDetectionSignalFloorDb), "mono detection signal floor must be finite");

        // Reached only when every sweep rule above holds, so a similarity error is reported only
        // for otherwise valid settings.
        return validateSampleSimilaritySettings (s.sampleRate, s.similaritySettings);
    }
} // namespace kalvor::pluginhost
