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

TEST (PeakPyramid, ASweepOfRangesGivesEachRangesPeak)
{
    // Values on a coarse grid, so that equal magnitudes of opposite sign meet inside
    // blocks, across whole blocks and between the edges and the blocks.
    auto buffer = makeNoiseBuffer (2, 64 * 3000 + 29, 11);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer->getNumSamples(); ++i)
            buffer->setSample (c, i, std::round (buffer->getSample (c, i) * 8.0f) / 8.0f);

    const auto other = makeNoiseBuffer (2, buffer->getNumSamples(), 12);
    PeakPyramid pyramid;
    pyramid.build (*buffer);

    // Samples per range from below one sample to well past the whole-block run read one
    // by one, starting on and off block boundaries, some running past the buffer's end.
    for (const auto& [samplesPerRange, start] : { std::pair { 1.0, 0.0 }, std::pair { 1.7, 5.3 }, std::pair { 37.3, 64.0 }, std::pair { 63.9, 100.0 }, std::pair { 64.0, 128.0 }, std::pair { 100.5, 0.0 }, std::pair { 1800.0, 13.6 }, std::pair { 7000.0, 2.0 }, std::pair { 18000.0, 70.0 } })
    {
        const auto total = buffer->getNumSamples();
        std::vector<int> edges;
        for (int i = 0; i <= 800; ++i)
            edges.push_back (static_cast<int> (std::min (std::floor (start + i * samplesPerRange), static_cast<double> (total))));

        const auto numRanges = static_cast<int> (edges.size()) - 1;
        std::vector<float> peaks (edges.size());

        for (const auto* source : { buffer.get(), other.get() })
            for (int c = 0; c < 2; ++c)
            {
                pyramid.getPeaks (*source, c, edges.data(), numRanges, peaks.data());

                for (int i = 0; i < numRanges; ++i)
                    ASSERT_EQ (peaks[static_cast<size_t> (i)], scanDirectly (*source, c, edges[static_cast<size_t> (i)], edges[static_cast<size_t> (i) + 1] - edges[static_cast<size_t> (i)]))
                        << samplesPerRange << " samples per range, range " << i << ", channel " << c << (source == other.get() ? " of another buffer" : "");
            }
    }
}
