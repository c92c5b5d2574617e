/*
 * Tests the pairwise similarity comparison and its spectrum cache. The compare helper works as the
 * analysis would. It validates default settings at 44100 Hz to get the analysis lengths, builds an
 * FFT, a spectrum cache and a scratch buffer from them, prepares both captures to the analysis
 * length and passes everything to compareCapturePair. A table of bus layouts checks the lag's
 * sign, a score of one, the capture indices and velocities, and which buses matched. Further tests
 * cover exact identity, the tie-break between equal lags, cancellation, and least-recently-used
 * eviction under a byte budget.
 */
#include "pluginhost/engine/CapturePairComparison.h"
#include "pluginhost/engine/SampleSimilarityAnalysis.h"
#include "pluginhost/engine/tests/SimilarityFixtures.h"

#include <gtest/gtest.h>

using namespace kalvor::pluginhost;
using namespace similarityfixtures;

namespace
{
    constexpr double rate = 44100.0;
    constexpr int length = 11246; // the analysis length of the default settings at 44100 Hz

    /** Compares two captures with the default settings, as the analysis would. */
    std::optional<SampleSimilarityMatch> compare (const SampleSimilarityCapture& first,
                                                  const SampleSimilarityCapture& second,
                                                  std::function<bool()> isCancelled = {})
    {
        // Default settings; validation turns them into the sample lengths for this rate, and
        // analysisSamples from those lengths sizes everything below.
        const SampleSimilaritySettings settings;
        const auto lengths = validateSampleSimilaritySettings (rate, settings);
        // The transform's order is derived from the analysis length, so the FFT and the cache
        // built on it match the prepared windows.
        const juce::dsp::FFT fft (sampleSimilarityFftOrder (lengths.analysisSamples));
        SampleSimilaritySpectrumCache cache (fft);
        // Twice the FFT size in floats, the buffer size JUCE's real-only transforms work in.
        std::vector<float> scratch (2 * static_cast<size_t> (fft.getSize()));

        // Both captures are prepared to the same analysis length before they are compared.
        const auto a = prepareSimilarityCapture (first, lengths.analysisSamples);
        const auto b = prepareSimilarityCapture (second, lengths.analysisSamples);
        return compareCapturePair (a, b, lengths, settings, fft, cache, scratch, isCancelled);
    }

    /** ±1 in runs of five samples: the same after ten samples, opposite after five. */
    juce::AudioBuffer<float> squareWave (int offset)
    {
        juce::AudioBuffer<float> audio (1, length);

        // Sample i takes the sign of run (i + offset) / 5: with offset 0, samples 0 to 4 are +0.5
        // and 5 to 9 are -0.5, while offset 5 puts sample 0 in run 1, so squareWave (5) is
        // squareWave (0) negated.
        for (int i = 0; i < length; ++i)
            audio.setSample (0, i, ((i + offset) / 5) % 2 == 0 ? 0.5f : -0.5f);

        return audio;
    }

    juce::AudioBuffer<float> silence (int numChannels)
    {
        juce::AudioBuffer<float> audio (numChannels, length);
        // JUCE's AudioBuffer constructor leaves its samples uninitialised, so silence must be
        // cleared explicitly.
        audio.clear();
        return audio;
    }
} // namespace

TEST (CapturePairComparison, FindsTheLagAtWhichEveryAudibleBusMatches)
{
    const auto x = burst (1, length, 1);
    const auto y = burst (1, length, 2);
    const auto stereo = burst (2, length, 3);

    // lag is empty where no match is expected, and buses lists the matched bus indices in the
    // order the match reports them.
    struct Case
    {
        const char* name;
        std::vector<SampleSimilarityBusWindow> first;
        std::vector<SampleSimilarityBusWindow> second;
        std::optional<int> lag;
        std::vector<int> buses;
    };

    // A delay in the second capture gives a positive lag and one in the first a negative lag; a
    // quieter copy still scores one, a polarity flip does not match, a bus silent in both is left
    // out of the match, and every audible bus must exist with the same channel count in both
    // captures.
    const Case cases[] = {
        { "identical", { bus (0, x) }, { bus (0, x) }, 0, { 0 } },
        { "second delayed", { bus (0, x) }, { bus (0, delayed (x, 10)) }, 10, { 0 } },
        { "first delayed", { bus (0, delayed (x, 10)) }, { bus (0, x) }, -10, { 0 } },
        { "quieter copy", { bus (0, x) }, { bus (0, scaled (x, 0.25f)) }, 0, { 0 } },
        { "stereo, every channel", { bus (3, stereo) }, { bus (3, delayed (stereo, 3)) }, 3, { 3 } },
        { "two buses", { bus (0, x), bus (1, y) }, { bus (0, delayed (x, 4)), bus (1, delayed (y, 4)) }, 4, { 0, 1 } },
        { "a bus silent in both", { bus (0, x), bus (1, silence (2)) }, { bus (1, silence (2)), bus (0, x) }, 0, { 0 } },
        { "polarity flipped", { bus (0, x) }, { bus (0, scaled (x, -1.0f)) }, std::nullopt, {} },
        { "different sounds", { bus (0, x) }, { bus (0, y) }, std::nullopt, {} },
        { "delayed past the largest lag", { bus (0, x) }, { bus (0, delayed (x, 222)) }, std::nullopt, {} },
        { "an audible bus the second lacks", { bus (0, x), bus (1, y) }, { bus (0, x) }, std::nullopt, {} },
        { "an audible bus the first lacks", { bus (0, x) }, { bus (0, x), bus (1, y) }, std::nullopt, {} },
        { "a bus with other channel counts", { bus (0, x), bus (1, y) }, { bus (0, x), bus (1, twoChannels (y)) }, std::nullopt, {} },
        { "shorter than the minimum window", { bus (0, burst (1, 881, 1)) }, { bus (0, burst (1, 881, 1)) }, std::nullopt, {} },
        { "below the silence floor", { bus (0, scaled (x, 1.0e-5f)) }, { bus (0, scaled (x, 1.0e-5f)) }, std::nullopt, {} },
    };

    for (const auto& c : cases)
    {
        // Indices 2 and 5 differ, so the match's capture indices can be checked against the order
        // of the arguments.
        const auto match = compare (capture (2, c.first), capture (5, c.second));
        ASSERT_EQ (match.has_value(), c.lag.has_value()) << c.name;

        if (! match.has_value())
            continue;

        EXPECT_EQ (match->lagSamples, *c.lag) << c.name;
        EXPECT_NEAR (match->score, 1.0, 1.0e-6) << c.name;
        EXPECT_EQ (match->firstCaptureIndex, 2);
        EXPECT_EQ (match->secondCaptureIndex, 5);
        EXPECT_EQ (match->firstVelocity, 125);
        EXPECT_EQ (match->secondVelocity, 122);

        std::vector<int> buses;
        for (const auto& b : match->buses)
        {
            buses.push_back (b.busIndex);
            // Each matched bus must correlate at least as well as the overall score.
            EXPECT_GE (b.correlation, match->score);
        }

        EXPECT_EQ (buses, c.buses) << c.name;
    }
}

TEST (CapturePairComparison, AnIdenticalCopyMatchesExactlyAtLagZero)
{
    const auto x = burst (1, length, 7);
    const auto match = compare (capture (0, { bus (0, x) }), capture (1, { bus (0, x) }));

    ASSERT_TRUE (match.has_value());
    EXPECT_EQ (match->lagSamples, 0);
    EXPECT_EQ (match->score, 1.0);
    ASSERT_EQ (match->buses.size(), 1u);
    EXPECT_EQ (match->buses[0].correlation, 1.0);
}

TEST (CapturePairComparison, OfEqualScoresTheSmallestLagWinsAndMinusDBeforePlusD)
{
    // Shifted by half a period, the wave matches itself perfectly at -5, +5, -15, +15, ...
    const auto match = compare (capture (0, { bus (0, squareWave (0)) }), capture (1, { bus (0, squareWave (5)) }));

    ASSERT_TRUE (match.has_value());
    EXPECT_EQ (match->score, 1.0);
    // Of the equal-scoring lags, -5 is expected: the smallest magnitude wins and, at equal
    // magnitude, the negative lag.
    EXPECT_EQ (match->lagSamples, -5);
}

TEST (CapturePairComparison, ACancelledComparisonFindsNothing)
{
    const auto x = burst (1, length, 1);
    // A callback that always reports cancellation yields no match even for identical captures.
    EXPECT_FALSE (compare (capture (0, { bus (0, x) }), capture (1, { bus (0, x) }), []
                           { return true; })
                      .has_value());
}

TEST (SampleSimilaritySpectrumCache, EvictsTheLeastRecentlyUsedAndKeepsSharedSpectraValid)
{
    const juce::dsp::FFT fft (10);
    // Order 10 gives a 1024-point FFT; one channel's spectra take 1026 floats, the size checked
    // below, so the budget fits exactly two windows.
    const std::uint64_t entryBytes = (1024 + 2) * sizeof (float);
    SampleSimilaritySpectrumCache cache (fft, 2 * entryBytes);

    std::vector<SampleSimilarityCapture> captures;
    for (int i = 0; i < 3; ++i)
        captures.push_back (capture (i, { bus (0, burst (1, 500, static_cast<std::uint32_t> (i))) }));

    std::vector<PreparedSimilarityCapture> prepared;
    for (const auto& c : captures)
        prepared.push_back (prepareSimilarityCapture (c, 500));

    const auto& w0 = prepared[0].buses[0];
    const auto& w1 = prepared[1].buses[0];
    const auto& w2 = prepared[2].buses[0];

    const auto first = cache.spectraFor (w0);
    cache.spectraFor (w1);
    // Asking again for w0 returns the same shared spectra, and the cache still holds exactly two
    // entries.
    EXPECT_EQ (cache.spectraFor (w0), first); // a hit, and now the most recent
    EXPECT_EQ (cache.heldBytes(), 2 * entryBytes);

    const auto second = cache.spectraFor (w1);
    cache.spectraFor (w0);
    // After w1 and then w0 are touched, w1 is the least recently used, so adding w2 evicts it and
    // the held bytes stay at the budget.
    cache.spectraFor (w2); // w1 is the least recently used
    EXPECT_TRUE (cache.holds (w0));
    EXPECT_FALSE (cache.holds (w1));
    EXPECT_TRUE (cache.holds (w2));
    EXPECT_EQ (cache.heldBytes(), 2 * entryBytes);

    // The evicted spectra are still whole for whoever holds them, and equal a new transform.
    const auto again = cache.spectraFor (w1);
    // Asking for the evicted w1 computes fresh spectra in a new object, while the old pointer
    // still holds its values.
    EXPECT_NE (again, second);
    EXPECT_EQ (second->values, again->values);
    EXPECT_EQ (second->numChannels, 1);
    EXPECT_EQ (second->values.size(), 1026u);

    // A window larger than the budget is kept alone.
    SampleSimilaritySpectrumCache small (fft, entryBytes / 2);
    small.spectraFor (w0);
    small.spectraFor (w1);
    EXPECT_FALSE (small.holds (w0));
    EXPECT_TRUE (small.holds (w1));
    // Each new entry evicts the older one, so the held bytes exceed the half-entry budget by
    // holding one whole entry.
    EXPECT_EQ (small.heldBytes(), entryBytes);
    EXPECT_EQ (SampleSimilaritySpectrumCache::defaultBudgetBytes, 134217728u);
}
