#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <optional>

/** Finds where a hit has died away: the first point after the sound where a peak
    envelope follower has stayed at or below a silence threshold for a hold time.

    Ends every chop of a track, bounds the RMS window of round-robin import planning and
    stops the capture engine's renders. A plain value: build one per use, from the
    current sample rate and threshold, on any thread.
*/
class TailTrimmer
{
public:
    static constexpr double standardReleaseSeconds = 0.015;
    static constexpr double standardHoldSeconds = 0.035;

    /** A trimmer with the standard release (15 ms) and hold (35 ms) times. */
    TailTrimmer (double sampleRate, float thresholdDb);

    /** A trimmer with its own release and hold times, in seconds. */
    TailTrimmer (double sampleRate, float thresholdDb, double releaseSeconds, double holdSeconds);

    /** The sample index one past the end of the tail in [start, end) (limited to the
        buffer), or nothing when the range never rose above the threshold or never stayed
        quiet long enough afterwards. Reads the buffer only; allocates nothing. */
    std::optional<int> findTailEnd (const juce::AudioBuffer<float>& buffer, int start, int end) const;

    /** Linear amplitude; an envelope above it counts as sound. */
    float threshold = 0.0f;

    /** Per-sample decay of the envelope: it falls by 60 dB over the release time. */
    float releaseCoefficient = 0.0f;

    /** Consecutive quiet samples that end the tail, at least 1. */
    int holdSamples = 1;
};
