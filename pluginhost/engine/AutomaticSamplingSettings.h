#pragma once

#include "pluginhost/engine/CaptureRequest.h"
#include "pluginhost/engine/SampleSimilaritySettings.h"

#include <cstdint>
#include <optional>

namespace kalvor::pluginhost
{
    /** Everything that decides one velocity sweep of a hosted instrument; also the
        "settings" object of a bulk-capture preset. The defaults describe a 127-capture
        sweep of middle C, velocities 127 down to 1, rendered offline at 44.1 kHz. */
    struct AutomaticSamplingSettings
    {
        std::int32_t midiChannel = 1;
        std::int32_t noteNumber = 60;
        std::int32_t controllerNumber = 4;
        std::optional<std::int32_t> controllerValue;
        std::int32_t highestVelocity = 127;
        std::int32_t lowestVelocity = 1;
        std::int32_t passes = 1;

        /** Handed to the import of the captured sound; the sweep only checks and reports it. */
        std::int32_t maxRoundRobins = 5;

        double sampleRate = 44100.0;
        std::int32_t blockSize = 512;

        /** Seconds from note-on to note-off. */
        double noteLengthSeconds = 0.5;

        /** Length of one render, in seconds. */
        double maximumCaptureSeconds = 10.0;

        /** Seconds rendered after note-off before the silence stop may end a render. */
        double minimumTailCaptureSeconds = 0.5;

        /** Release time of the tail envelope, in seconds. */
        double tailReleaseSeconds = 0.015;

        /** Seconds of continuous quiet that end a tail. */
        double tailHoldSeconds = 0.1;

        /** dBFS peak above which a bus counts as sounding. */
        float activityThresholdDb = -90.0f;

        /** dBFS below which a tail counts as silent. */
        float tailSilenceThresholdDb = -90.0f;

        /** Normalised left/right difference below which stereo content counts as mono. */
        double monoDifferenceThreshold = 0.001;

        /** dBFS below which a block is ignored by the mono detection. */
        float monoDetectionSignalFloorDb = -90.0f;

        CaptureProcessingMode processingMode = CaptureProcessingMode::offline;

        /** The play-head state reported to the plug-in. */
        bool transportIsPlaying = false;

        SampleSimilaritySettings similaritySettings;

        /** Remove captures found to be duplicates. */
        bool removeDuplicates = true;
    };

    /** Checks sweep settings in order and throws std::invalid_argument at the first problem:
        "Invalid automatic sampling settings: " and the rule's sentence, or the similarity
        settings' own message for them. Returns the similarity lengths at the sweep's sample
        rate. The request builder and the sampler both check through this one function. */
    SampleSimilarityLengths validateSettings (const AutomaticSamplingSettings& settings);
} // namespace kalvor::pluginhost
