// Two pairs of channels measured in one pass against each measured on its own: the same
// numbers, bit for bit, whatever the samples (at the floor, under it, not numbers,
// infinite) and wherever the vector steps end.

#include "pluginhost/engine/StereoDetection.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>

using namespace kalvor::pluginhost;

namespace
{
    const float floorGain = static_cast<float> (std::pow (10.0, -4.5));

    /** Decaying noise with samples exactly at the floor (either sign), under it and
        silent stretches; one in a few hundred not a number or infinite where asked. */
    void fillStereoSamples (float* samples, int count, std::mt19937& random, bool withFaults)
    {
        std::normal_distribution<float> noise (0.0f, 0.3f);
        for (int i = 0; i < count; ++i)
        {
            const auto pick = random() % 16;
            samples[i] = pick == 0   ? floorGain
                         : pick == 1 ? -floorGain
                         : pick == 2 ? noise (random) * 1.0e-6f
                         : pick == 3 ? 0.0f
                                     : noise (random) * std::exp (-0.02f * static_cast<float> (i % 150));

            if (withFaults && random() % 300 == 0)
                samples[i] = random() % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : -std::numeric_limits<float>::infinity();
        }
    }

    void expectSame (const StereoDifference& actual, const StereoDifference& expected, const std::string& context)
    {
        EXPECT_EQ (std::memcmp (&actual.value, &expected.value, sizeof (double)), 0) << context << ": " << actual.value << " against " << expected.value;
        EXPECT_EQ (actual.sampleCount, expected.sampleCount) << context;
    }
} // namespace

TEST (StereoDetection, TwoPairsInOnePassMeasureAsEachAlone)
{
    std::mt19937 random (9);

    for (const int count : { 0, 1, 3, 4, 5, 8, 255, 256, 257, 1031 })
        for (const bool withFaults : { false, true })
            for (int round = 0; round < 20; ++round)
            {
                std::vector<float> channels (4 * static_cast<size_t> (count) + 1);
                fillStereoSamples (channels.data(), static_cast<int> (channels.size()), random, withFaults);

                // Round 1 has a silent second pair, round 2 identical pairs.
                if (round == 1)
                    std::fill (channels.begin() + 2 * count, channels.end(), 0.0f);
                if (round == 2)
                    std::copy_n (channels.begin(), 2 * count, channels.begin() + 2 * count);

                // Unaligned from the start of the allocation on odd rounds.
                const auto* base = channels.data() + round % 2;
                const auto* leftA = base;
                const auto* rightA = base + count;
                const auto* leftB = base + 2 * count;
                const auto* rightB = base + 3 * count;

                const auto both = measureStereoDifferences (leftA, rightA, leftB, rightB, count, floorGain);
                const auto context = std::to_string (count) + " samples, round " + std::to_string (round) + (withFaults ? ", with faults" : "");
                expectSame (both[0], measureStereoDifference (leftA, rightA, count, floorGain), context + ", pair A");
                expectSame (both[1], measureStereoDifference (leftB, rightB, count, floorGain), context + ", pair B");
            }
}

TEST (StereoDetection, TwoPairsWithNothingToMeasureGiveEachItsOwnResult)
{
    std::mt19937 random (3);
    std::vector<float> channels (4 * 64);
    fillStereoSamples (channels.data(), static_cast<int> (channels.size()), random, false);
    const auto* a = channels.data();

    // A missing channel of one pair leaves the other measured.
    const auto missing = measureStereoDifferences (a, a + 64, a + 128, nullptr, 64, floorGain);
    expectSame (missing[0], measureStereoDifference (a, a + 64, 64, floorGain), "beside a missing channel");
    EXPECT_EQ (missing[1].sampleCount, 0);

    for (const auto floor : { -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        for (const auto& result : measureStereoDifferences (a, a + 64, a + 128, a + 192, 64, floor))
            EXPECT_EQ (result.sampleCount, 0) << "floor " << floor;
}
