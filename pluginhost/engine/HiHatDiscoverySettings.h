#pragma once

#include "pluginhost/engine/CaptureRequest.h"

#include <vector>

namespace kalvor::pluginhost
{
    /** How a hi-hat's opening ranges are discovered: what is played, how each hit is
        captured and the thresholds of the ring-time analysis. */
    struct HiHatDiscoverySettings
    {
        int midiChannel = 1; // 1..16
        int noteNumber = 42; // 0..127
        int controllerNumber = 4; // 0..119; 120 and up are channel mode messages
        int velocity = 100; // 1..127
        double sampleRate = 44100.0; // 8000..192000 Hz
        int blockSize = 512; // 16..8192 samples

        /** The timeline of every capture: 1..60 s. */
        double maximumCaptureSeconds = 10.0;

        /** Checked by the capture request's validation, not here. */
        CaptureProcessingMode processingMode = CaptureProcessingMode::offline;

        /** Absolute silence floor and silence-stop threshold, below 0 dBFS. */
        float tailFloorDb = -90.0f;

        /** Floor relative to a bus's peak, below 0 dB. */
        float relativeTailFloorDb = -45.0f;

        /** How long a bus must be above its floor to count as sounding. */
        double audioConfirmationSeconds = 0.003;

        /** How long it must stay below its floor before the capture ends for its tail to
            count as complete. */
        double tailConfirmationSeconds = 0.05;

        /** The smallest ring-time change that counts, absolute and relative. */
        double durationJumpSeconds = 0.04;
        double durationJumpFraction = 0.12;

        /** Controller values compared on each side of a change: 3..16. */
        int durationNeighborhoodRadius = 3;

        /** How far a change must stand out of its neighbourhood's spread: at least 1. */
        double edgeDominanceRatio = 2.5;

        /** Observations needed on each side of a change: 3..16. */
        int confirmationObservations = 3;

        /** How far a confirmed change must stand out of the round-robin spread. */
        double variabilityMultiplier = 4.0;

        /** When every ring time lies within these of the others, the response is flat. */
        double flatDurationToleranceSeconds = 0.01;
        double flatDurationToleranceFraction = 0.03;
    };

    /** The first problem of the settings as a sentence, empty when they are valid. */
    juce::String validateHiHatDiscoverySettings (const HiHatDiscoverySettings& settings);

    /** The capture batch over these controller values: per value a pedal request (note-off,
        then the controller, rendered until the previous hit has died away) and a hit request,
        then one closing note-off request. Throws std::invalid_argument for invalid settings,
        no values or a value outside 0..127. */
    std::vector<CaptureRequest> buildHiHatDiscoveryRequests (const HiHatDiscoverySettings& settings, const std::vector<int>& ccValues);
} // namespace kalvor::pluginhost
