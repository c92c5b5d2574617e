/*
 * Detects hit onsets in a shared audio buffer on demand, against one dB threshold that every
 * detector in the process shares and a counter that moves on each time that threshold changes.
 * setSource drops the old results and marks the detector dirty. Every query (getHits,
 * findHitAtOrBefore, step) calls update first. update recomputes when the detector is dirty or the
 * counter differs from the value it last saw. Recomputing builds an envelope of block peaks over
 * all channels, then scans it for a loud block that follows a long quiet run. The current-hit
 * index used for stepping is reset on every recompute.
 */
#include "soundeditor/HitDetector.h"

#include "app/FloatCompare.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>

namespace
{
    // One threshold for every track of the process; changed from the sound's properties.
    float hitThresholdDb = -50.0f;
    // Counts real threshold changes. Each detector compares it with its seenGeneration to tell
    // whether its hits are stale.
    int hitThresholdGeneration = 0;

    constexpr float minimumThresholdDb = -100.0f;
    constexpr float maximumThresholdDb = 0.0f;

    // Block peaks below -55 dBFS count as silence.
    const float envelopeFloor = std::pow (10.0f, -2.75f);

    // A hit needs more quiet blocks than this right before it.
    constexpr int quietBlocksBeforeHit = 220;

    // Converts a linear peak to dBFS, with -100 as the floor. A zero or negative peak gives -100
    // rather than minus infinity. For example, 0.01 gives -40 and 1e-6 gives -100.
    float levelDb (float peak)
    {
        return peak > 0.0f ? std::max (20.0f * std::log10 (peak), minimumThresholdDb) : minimumThresholdDb;
    }

    // Gives about one millisecond of samples, clamped to 16..512. At 44100 Hz this is 44. At 8000
    // Hz, 8 is raised to 16. At 1 MHz, 1000 is cut to 512.
    int blockSizeFor (double sampleRate)
    {
        const auto samplesPerMillisecond = static_cast<int> (std::nearbyint (sampleRate * 0.001));
        return std::clamp (samplesPerMillisecond, 16, 512);
    }
} // namespace

void setHitDetectionThresholdDb (float thresholdDb)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto clamped = std::isnan (thresholdDb) ? hitThresholdDb : std::clamp (thresholdDb, minimumThresholdDb, maximumThresholdDb);

    // Only a real change moves the generation on, so setting the same value again does not make
    // every detector recompute. A NaN argument leaves the stored value unchanged.
    if (! kalvor::studio::approximatelyEqual (clamped, hitThresholdDb))
    {
        ++hitThresholdGeneration;
        hitThresholdDb = clamped;
    }
}

float getHitDetectionThresholdDb()
{
    return hitThresholdDb;
}

int getHitDetectionThresholdGeneration()
{
    return hitThresholdGeneration;
}

void HitDetector::setSource (std::shared_ptr<juce::AudioBuffer<float>> buffer, double newSampleRate)
{
    source = std::move (buffer);
    sampleRate = newSampleRate;
    hits.clear();
    envelope.clear();
    blockSize = 0;
    currentHit = -1;
    dirty = true;
}

void HitDetector::update()
{
    // Hits are cleared and the generation recorded before the source check, so a missing,
    // rate-less or empty source ends with no hits and no repeated work.
    if (! dirty && seenGeneration == hitThresholdGeneration)
        return;

    dirty = false;
    seenGeneration = hitThresholdGeneration;
    hits.clear();
    currentHit = -1;

    if (source == nullptr || sampleRate <= 0.0 || source->getNumSamples() <= 0)
        return;

    computeEnvelope (*source);
    findHits();
}

void HitDetector::computeEnvelope (const juce::AudioBuffer<float>& buffer)
{
    blockSize = blockSizeFor (sampleRate);

    const auto numSamples = buffer.getNumSamples();
    // Holds one entry more than the number of whole blocks: entry 0 stays 0 and entry k holds
    // block k-1. For example, 100 samples in blocks of 44 give (100+44)/44 = 3 entries, for blocks
    // 0 and 1; the last 12 samples are never read.
    const auto entries = static_cast<size_t> ((static_cast<int64_t> (numSamples) + blockSize) / blockSize);
    envelope.resize (entries);
    std::fill (envelope.begin(), envelope.end(), 0.0f);

    // A buffer flagged as cleared holds only silence, so the all-zero envelope already stands.
    if (buffer.hasBeenCleared())
        return;

    // Channel by channel, so each channel is read as one sequential stream. Only whole
    // blocks are read: the ragged end of the track never enters the envelope.
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel);

        for (size_t k = 1; k < entries; ++k)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (samples + (k - 1) * static_cast<size_t> (blockSize), blockSize);
            // The block's peak magnitude is the larger of its maximum and its negated minimum. The
            // largest value across all channels is kept.
            envelope[k] = std::max ({ envelope[k], range.getEnd(), -range.getStart() });
        }
    }

    // A peak zeroed here takes the exact path in findHits, where it scores -100 dB.
    for (auto& peak : envelope)
        if (peak < envelopeFloor)
            peak = 0.0f;
}

void HitDetector::findHits()
{
    // The envelope always has at least one entry, because the source is non-empty. If every entry
    // is zero, no block can be a hit.
    if (*std::max_element (envelope.begin(), envelope.end()) <= 0.0f)
        return;

    const auto threshold = hitThresholdDb;

    // Most blocks are far from the threshold: compare their linear peaks and take the
    // logarithm only near it, where the exact dB comparison decides.
    const auto linearThreshold = std::pow (10.0, static_cast<double> (threshold) / 20.0);
    // The 0.1% margins are about 0.009 dB. Only peaks inside that band, or zero peaks, or any
    // block when the threshold sits at -100, take the logarithm. At -100, no clamped level can
    // fall strictly below the threshold.
    const auto surelyQuietBelow = static_cast<float> (linearThreshold * 0.999);
    const auto surelyLoudAbove = static_cast<float> (linearThreshold * 1.001);

    int quietBlocks = 0;

    for (size_t k = 0; k < envelope.size(); ++k)
    {
        const auto peak = envelope[k];
        bool above = false;
        bool below = false;

        if (peak > surelyLoudAbove)
        {
            above = true;
        }
        else if (peak > 0.0f && peak < surelyQuietBelow && threshold > minimumThresholdDb)
        {
            below = true;
        }
        else
        {
            const auto level = levelDb (peak);
            above = level > threshold;
            below = level < threshold;
        }

        // A hit needs at least 221 consecutive below-threshold blocks before it. A block exactly
        // at the threshold is neither above nor below, and it resets the run. k * blockSize is the
        // first sample after the loud block, because entry k covers samples (k-1)*blockSize up to
        // k*blockSize.
        if (quietBlocks > quietBlocksBeforeHit && above)
            hits.push_back (static_cast<int> (static_cast<int64_t> (k) * blockSize));

        quietBlocks = below ? quietBlocks + 1 : 0;
    }
}

const std::vector<int>& HitDetector::getHits()
{
    update();
    return hits;
}

// upper_bound finds the first hit after the position, so the index before it is the last hit at or
// before the position. The index is -1 when every hit is later or there are no hits.
void HitDetector::findHitAtOrBefore (int position)
{
    update();
    const auto after = std::upper_bound (hits.begin(), hits.end(), position);
    currentHit = static_cast<int> (after - hits.begin()) - 1;
}

std::optional<int> HitDetector::step (int offset)
{
    update();

    // The sum is widened to 64 bits so that a large offset cannot overflow. From -1, an offset of
    // +1 gives index 0, the first hit. An index outside the list returns nothing and keeps the
    // current hit.
    const auto next = static_cast<int64_t> (currentHit) + offset;

    if (hits.empty() || next < 0 || next >= static_cast<int64_t> (hits.size()))
        return std::nullopt;

    currentHit = static_cast<int> (next);
    return hits[static_cast<size_t> (currentHit)];
}
