#include "soundeditor/PeakPyramid.h"
#include "testsupport/SyntheticAudio.h"

#include <gtest/gtest.h>
#include <random>

using kalvor::testsupport::makeNoiseBuffer;
using kalvor::testsupport::makeSilentBuffer;

namespace
{
    float scanDirectly (const juce::AudioBuffer<float>& buffer, int channel, int first, int count)
    {
        const auto end = std::min (buffer.getNumSamples(), first + count);
        auto peak = 0.0f;
        for (int i = std::max (first, 0); i < end; ++i)
            peak = PeakPyramid::strongerOf (peak, buffer.getSample (channel, i));
        return peak;
    }
} // namespace

TEST (PeakPyramid, RandomQueriesEqualADirectScan)
{
    // 3 channels: only the first two get levels; the third is always scanned.
    const auto buffer = makeNoiseBuffer (3, 64 * 1000 + 37, 7);
    PeakPyramid pyramid;
    pyramid.build (*buffer);
    EXPECT_EQ (pyramid.getNumLevels (0), 11); // 1001 blocks: 1001, 501, ..., 1
    EXPECT_EQ (pyramid.getNumLevels (2), 0);

    std::mt19937 random (42);
    std::uniform_int_distribution<int> position (-100, buffer->getNumSamples() + 100);
    std::uniform_int_distribution<int> channel (0, 2);

    for (int i = 0; i < 5000; ++i)
    {
        const auto first = position (random);
        const auto count = i % 3 == 0 ? position (random) / (1 + i % 50) : position (random);
        const auto c = channel (random);
        ASSERT_EQ (pyramid.getPeak (*buffer, c, first, count), scanDirectly (*buffer, c, first, count))
            << "channel " << c << " first " << first << " count " << count;
    }
}

TEST (PeakPyramid, EqualMagnitudesKeepThePositiveValue)
{
    EXPECT_EQ (PeakPyramid::strongerOf (-0.5f, 0.5f), 0.5f);
    EXPECT_EQ (PeakPyramid::strongerOf (0.5f, -0.5f), 0.5f);
    EXPECT_EQ (PeakPyramid::strongerOf (-0.6f, 0.5f), -0.6f);

    // The same rule inside a block, across whole blocks and in the levels above.
    auto buffer = makeSilentBuffer (1, 64 * 8);
    buffer->setSample (0, 10, -0.75f);
    buffer->setSample (0, 64 * 5 + 3, 0.75f);
    PeakPyramid pyramid;
    pyramid.build (*buffer);
    EXPECT_EQ (pyramid.getPeak (*buffer, 0, 0, 64 * 8), 0.75f);
    EXPECT_EQ (pyramid.getPeak (*buffer, 0, 0, 64), -0.75f);
}

TEST (PeakPyramid, AnotherBufferOrASilentOneIsScannedDirectly)
{
    const auto built = makeNoiseBuffer (2, 64 * 100, 1);
    const auto other = makeNoiseBuffer (2, 64 * 100, 2); // same size, different data
    PeakPyramid pyramid;
    pyramid.build (*built);

    EXPECT_EQ (pyramid.getPeak (*other, 1, 100, 5000), scanDirectly (*other, 1, 100, 5000));

    auto silent = makeSilentBuffer (2, 64 * 10);
    pyramid.build (*silent);
    EXPECT_EQ (pyramid.getPeak (*silent, 0, 0, 640), 0.0f);
    EXPECT_EQ (pyramid.getPeak (*silent, 5, 0, 640), 0.0f); // no such channel
    EXPECT_EQ (pyramid.getPeak (*silent, 0, 700, 10), 0.0f); // past the end
}
