/*
 * Tests the hit detector on synthetic tracks built from 1 ms blocks. A hit is a block whose level
 * rises above the process-wide threshold after at least 221 quiet envelope entries, and it is
 * reported at the end of its block. Further cases cover block size per sample rate, threshold
 * clamping and its generation counter, recomputation on the first query after a threshold change,
 * empty or silent sources, and stepping between hits. One more test checks approximatelyEqual on
 * negatives, signed zero and NaN.
 */
#include "soundeditor/HitDetector.h"
#include "app/FloatCompare.h"
#include "testsupport/SyntheticAudio.h"

#include <cmath>
#include <gtest/gtest.h>

using kalvor::testsupport::fillSamples;
using kalvor::testsupport::makeSilentBuffer;

namespace
{
    constexpr double hitDetectorRate = 48000.0;
    // One block is one envelope entry. Hit positions below are whole multiples of it.
    constexpr int block = 48; // 1 ms at 48 kHz

    /** A stereo track of silence with full-scale-ish blocks at the given block indices. */
    std::shared_ptr<juce::AudioBuffer<float>> trackWithLoudBlocks (std::initializer_list<int> loudBlocks, int numBlocks, float level = 0.5f)
    {
        auto buffer = makeSilentBuffer (2, numBlocks * block + 17); // a ragged end that is never read
        for (auto index : loudBlocks)
            fillSamples (*buffer, 1, index * block, block, level); // right channel only
        return buffer;
    }

    std::vector<int> hitsOf (std::shared_ptr<juce::AudioBuffer<float>> buffer, double sampleRate = hitDetectorRate)
    {
        HitDetector detector;
        detector.setSource (std::move (buffer), sampleRate);
        // getHits is called without update, so detection runs on demand inside the query.
        return detector.getHits();
    }
} // namespace

TEST (HitDetector, BlockSizeIsAboutOneMillisecondWithinLimits)
{
    struct Case
    {
        double sampleRate;
        int blockSize;
    };

    // The block size is samples per millisecond, not rounded up (44.5 kHz gives 44), raised to at
    // least 16 (8 kHz would give 8) and capped at 512 (1 MHz would give 1000).
    for (const auto& [sampleRate, expected] : { Case { 44100.0, 44 }, Case { 48000.0, 48 }, Case { 8000.0, 16 }, Case { 44500.0, 44 }, Case { 1000000.0, 512 }, Case { 96000.0, 96 } })
    {
        HitDetector detector;
        detector.setSource (makeSilentBuffer (1, 1000), sampleRate);
        detector.update();
        EXPECT_EQ (detector.getBlockSize(), expected) << sampleRate;
    }
}

TEST (HitDetector, LoudBlockAfterLongQuietStretchIsAHitAtTheEndOfItsBlock)
{
    setHitDetectionThresholdDb (-50.0f);

    // 400: plenty of quiet before. 622: 221 quiet entries since 400's. 843: only 220.
    const auto hits = hitsOf (trackWithLoudBlocks ({ 400, 622, 843 }, 2000));
    // Each hit is reported at (index + 1) * block, the first sample after its loud block.
    EXPECT_EQ (hits, (std::vector<int> { 401 * block, 623 * block }));
}

TEST (HitDetector, NoHitWithinTheFirst220Blocks)
{
    setHitDetectionThresholdDb (-50.0f);
    // Block 219 is preceded by only 220 quiet entries (entry 0 and blocks 0 to 218), one short of
    // the 221 needed.
    EXPECT_TRUE (hitsOf (trackWithLoudBlocks ({ 219 }, 600)).empty());
    // The always-silent entry 0 is one more quiet entry before block 220.
    EXPECT_EQ (hitsOf (trackWithLoudBlocks ({ 220 }, 600)), (std::vector<int> { 221 * block }));
}

TEST (HitDetector, LevelEqualToTheThresholdIsNeitherHitNorQuiet)
{
    // The threshold is exactly the level of a 0.5 block, so that block is neither above it nor
    // below it.
    setHitDetectionThresholdDb (20.0f * std::log10 (0.5f));

    EXPECT_TRUE (hitsOf (trackWithLoudBlocks ({ 400 }, 1000, 0.5f)).empty());

    // An equal block restarts the quiet count: 0.6 at 500 follows only 99 quiet entries.
    auto buffer = trackWithLoudBlocks ({ 400 }, 1000, 0.5f);
    fillSamples (*buffer, 0, 500 * block, block, 0.6f);
    EXPECT_TRUE (hitsOf (buffer).empty());

    // The same 0.6 block after a block below the floor is a hit.
    auto quietBefore = trackWithLoudBlocks ({ 400 }, 1000, 0.001f);
    fillSamples (*quietBefore, 0, 500 * block, block, 0.6f);
    // Block 400 at 0.001 is below the threshold, so the quiet count runs unbroken from entry 0 up
    // to block 500.
    EXPECT_EQ (hitsOf (quietBefore), (std::vector<int> { 501 * block }));
}

TEST (HitDetector, ThresholdIsClampedAndCountsOnlyRealChanges)
{
    setHitDetectionThresholdDb (-50.0f); // the threshold is the process's: start from a known one
    const auto generation = getHitDetectionThresholdGeneration();

    setHitDetectionThresholdDb (5.0f);
    // Values are clamped to the range -100 to 0 dB.
    EXPECT_EQ (getHitDetectionThresholdDb(), 0.0f);
    setHitDetectionThresholdDb (-120.0f);
    EXPECT_EQ (getHitDetectionThresholdDb(), -100.0f);
    // Both clamped values were real changes, so the generation rose twice.
    EXPECT_EQ (getHitDetectionThresholdGeneration(), generation + 2);

    setHitDetectionThresholdDb (-42.5f);
    setHitDetectionThresholdDb (-42.5f);
    setHitDetectionThresholdDb (std::nextafter (-42.5f, 0.0f)); // one float step: the same threshold
    // Only the first -42.5 counts. A repeat, or a value one float step away, is treated as equal
    // and leaves the generation alone.
    EXPECT_EQ (getHitDetectionThresholdGeneration(), generation + 3);

    setHitDetectionThresholdDb (-42.4f);
    EXPECT_EQ (getHitDetectionThresholdGeneration(), generation + 4);

    // NaN is ignored: both the threshold and the generation stay as they were.
    setHitDetectionThresholdDb (std::nanf (""));
    EXPECT_EQ (getHitDetectionThresholdDb(), -42.4f);
    EXPECT_EQ (getHitDetectionThresholdGeneration(), generation + 4);
}

TEST (HitDetector, ThresholdAtItsClamps)
{
    setHitDetectionThresholdDb (-100.0f); // nothing is ever below -100 dB, so nothing is quiet
    EXPECT_TRUE (hitsOf (trackWithLoudBlocks ({ 400 }, 1000, 1.0f)).empty());

    setHitDetectionThresholdDb (0.0f); // only samples beyond full scale rise above 0 dB
    EXPECT_TRUE (hitsOf (trackWithLoudBlocks ({ 400 }, 1000, 1.0f)).empty());
    EXPECT_EQ (hitsOf (trackWithLoudBlocks ({ 400 }, 1000, 1.5f)), (std::vector<int> { 401 * block }));
}

TEST (HitDetector, RecomputesOnTheFirstQueryAfterAThresholdChangeOnly)
{
    setHitDetectionThresholdDb (-50.0f);
    HitDetector detector;
    detector.setSource (trackWithLoudBlocks ({ 400 }, 1000, 0.01f), hitDetectorRate); // about -40 dB
    EXPECT_TRUE (detector.getEnvelope().empty()); // nothing computed before a query

    ASSERT_EQ (detector.nextHit(), 401 * block);
    EXPECT_EQ (detector.getCurrentHitIndex(), 0);

    setHitDetectionThresholdDb (-30.0f);
    EXPECT_EQ (detector.getCurrentHitIndex(), 0); // untouched until asked

    // At -30 dB the block at about -40 dB no longer counts, so the list is empty and the current
    // hit resets to -1.
    EXPECT_TRUE (detector.getHits().empty());
    EXPECT_EQ (detector.getCurrentHitIndex(), -1);

    setHitDetectionThresholdDb (-50.0f);
    // Going back to -50 dB recomputes once more and finds the single hit again.
    EXPECT_EQ (detector.getHits().size(), 1u);
}

TEST (HitDetector, SilentShortClearedOrMissingAudioGivesNoHits)
{
    setHitDetectionThresholdDb (-50.0f);

    HitDetector shortTrack;
    shortTrack.setSource (makeSilentBuffer (1, block - 1), hitDetectorRate);
    EXPECT_TRUE (shortTrack.getHits().empty());
    // A track shorter than one block still has one envelope entry, the silent entry 0.
    EXPECT_EQ (shortTrack.getEnvelope(), std::vector<float> { 0.0f });

    EXPECT_TRUE (hitsOf (makeSilentBuffer (2, 100000)).empty());
    EXPECT_TRUE (hitsOf (nullptr).empty());
    // A sample rate of 0 gives no hits even when there is a loud block.
    EXPECT_TRUE (hitsOf (trackWithLoudBlocks ({ 400 }, 1000), 0.0).empty());

    auto cleared = trackWithLoudBlocks ({ 400 }, 1000);
    cleared->clear(); // flagged silent
    EXPECT_TRUE (hitsOf (cleared).empty());
}

TEST (HitDetector, NavigatesBetweenHits)
{
    setHitDetectionThresholdDb (-50.0f);
    const std::vector<int> expected { 401 * block, 701 * block, 1001 * block };

    HitDetector detector;
    detector.setSource (trackWithLoudBlocks ({ 400, 700, 1000 }, 1500), hitDetectorRate);

    EXPECT_EQ (detector.nextHit(), expected[0]); // from no current hit: the first
    // There is nothing before the first hit: previousHit returns nullopt and the current index
    // stays at 0.
    EXPECT_EQ (detector.previousHit(), std::nullopt);
    EXPECT_EQ (detector.getCurrentHitIndex(), 0);
    EXPECT_EQ (detector.nextHit(), expected[1]);
    EXPECT_EQ (detector.nextHit(), expected[2]);
    // Past the last hit, nextHit returns nullopt and keeps the last index.
    EXPECT_EQ (detector.nextHit(), std::nullopt);
    EXPECT_EQ (detector.getCurrentHitIndex(), 2);

    struct Case
    {
        int position;
        int current;
    };

    // findHitAtOrBefore selects the last hit at or before a position, or -1 when none comes first.
    // Positions past the end select the last hit.
    for (const auto& [position, current] : { Case { 0, -1 }, Case { expected[0] - 1, -1 }, Case { expected[0], 0 }, Case { expected[1] + 5, 1 }, Case { expected[2], 2 }, Case { 1 << 30, 2 } })
    {
        detector.findHitAtOrBefore (position);
        EXPECT_EQ (detector.getCurrentHitIndex(), current) << position;
    }

    detector.findHitAtOrBefore (expected[0] - 1);
    EXPECT_EQ (detector.nextHit(), expected[0]);
    // step moves by a count from the current hit: 0 + 2 lands on index 2.
    EXPECT_EQ (detector.step (2), expected[2]);
    // 2 - 3 would be index -1, which is out of range, so step returns nullopt and the current hit
    // stays at 2.
    EXPECT_EQ (detector.step (-3), std::nullopt);
    EXPECT_EQ (detector.getCurrentHitIndex(), 2);
}

TEST (FloatCompare, ToleranceWorksForNegativeValues)
{
    using kalvor::studio::approximatelyEqual;
    EXPECT_TRUE (approximatelyEqual (-50.0f, -50.0f));
    EXPECT_TRUE (approximatelyEqual (-50.0f, std::nextafter (-50.0f, 0.0f)));
    EXPECT_FALSE (approximatelyEqual (-50.0f, -50.01f));
    EXPECT_TRUE (approximatelyEqual (0.0f, -0.0f));
    // Signed zeros are equal, but 1e-30 is not equal to 0: there is no absolute slack near zero.
    EXPECT_FALSE (approximatelyEqual (0.0f, 1.0e-30f));
    // NaN never equals anything, not even another NaN.
    EXPECT_FALSE (approximatelyEqual (std::nanf (""), std::nanf ("")));
}
