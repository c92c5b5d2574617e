#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <memory>
#include <optional>
#include <vector>

/** Sets the hit-detection threshold shared by every HitDetector of the process, in dB full
    scale, limited to -100..0. A value that differs from the stored one moves the threshold
    generation on, so every detector recomputes on its next query. Message thread only. */
void setHitDetectionThresholdDb (float thresholdDb);

/** The process-wide hit-detection threshold in dB (initially -50). */
float getHitDetectionThresholdDb();

/** How many times the threshold has changed; detectors compare it with the generation they
    computed their hits with. */
int getHitDetectionThresholdGeneration();

/** Finds where drum hits start in a track's audio, for the waveform's hit lines and the
    keyboard's hit-to-hit navigation.

    The audio is reduced to an envelope of block peaks (blocks of about 1 ms); a hit is
    reported where a block rises above the process-wide threshold after more than 220
    blocks below it. Results are computed on demand and kept until the source or the
    threshold changes. Message thread only. */
class HitDetector
{
public:
    HitDetector() = default;

    /** Analyses this buffer (all its channels) from now on; nothing is computed until the
        next query. The buffer may be null or empty. */
    void setSource (std::shared_ptr<juce::AudioBuffer<float>> buffer, double sampleRate);

    /** Recomputes the envelope and the hits when the source or the threshold changed since
        the last computation; otherwise returns at once. Forgets the current hit when it
        recomputes. */
    void update();

    /** The detected hit positions in samples, ascending. */
    const std::vector<int>& getHits();

    /** Makes the last hit at or before the position current (none when there is no such hit). */
    void findHitAtOrBefore (int position);

    /** Moves the current hit by the offset and returns its position; returns nothing and
        keeps the current hit when that index does not exist. */
    std::optional<int> step (int offset);

    /** The hit before the current one (nothing from no current hit). */
    std::optional<int> previousHit() { return step (-1); }

    /** The hit after the current one; from no current hit, the first hit. */
    std::optional<int> nextHit() { return step (1); }

    /** Index of the current hit in getHits(), -1 for none. */
    int getCurrentHitIndex() const noexcept { return currentHit; }

    /** Samples per envelope block of the last computation, 0 before one. */
    int getBlockSize() const noexcept { return blockSize; }

    /** Block peaks of the last computation; entry k is the peak of block k - 1, entry 0 is 0. */
    const std::vector<float>& getEnvelope() const noexcept { return envelope; }

private:
    void computeEnvelope (const juce::AudioBuffer<float>& buffer);
    void findHits();

    std::shared_ptr<juce::AudioBuffer<float>> source;
    double sampleRate = 0.0;
    std::vector<int> hits;
    std::vector<float> envelope;
    int blockSize = 0;
    int currentHit = -1;
    int seenGeneration = 0;
    bool dirty = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HitDetector)
};
