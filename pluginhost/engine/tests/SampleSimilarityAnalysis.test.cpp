/*
 * Drives analyseSampleSimilarity over synthetic captures and checks several things: input checks
 * made before any work, the duration rule that picks which pairs are compared, single-channel and
 * all-channel comparison, and how matches become groups around a representative. It also covers
 * progress reports, cancellation, and FFTW being loaded only while a run lasts. The analyse helper
 * records every (done, total) progress report and turns a predicate over those reports into the
 * cancellation check, so a test can stop after a chosen number of pairs. sparseNoise and withNoise
 * build signals whose correlation is set exactly, because noise on disjoint sample sets is
 * orthogonal to the signal.
 */
#include "pluginhost/engine/SampleSimilarityAnalysis.h"
#include "pluginhost/engine/tests/SimilarityFixtures.h"
#include "testsupport/Exceptions.h"

#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <set>

using namespace kalvor::pluginhost;
using namespace similarityfixtures;
using kalvor::testsupport::messageOf;

namespace
{
    constexpr double similarityRate = 44100.0;
    // Every synthetic buffer built in this file's namespace has this many samples, which is more
    // than the 11025-sample window withNoise measures.
    constexpr int similarityLength = 11246;

    using SimilarityProgress = std::vector<std::pair<size_t, size_t>>;

    struct Run
    {
        SampleSimilarityResult result;
        SimilarityProgress progress;
    };

    // By default the settings are default-constructed, nothing cancels, and the rate is 44100 Hz.
    Run analyse (const std::vector<SampleSimilarityCapture>& captures,
                 SampleSimilaritySettings settings = {},
                 std::function<bool (const SimilarityProgress&)> cancelWhen = {},
                 double sampleRate = similarityRate)
    {
        Run run;
        // The check reads run.progress as it stands when the analysis asks, so the predicate sees
        // every report made so far. It captures run by reference and lives only for this call.
        const std::function<bool()> isCancelled = [&]
        { return cancelWhen && cancelWhen (run.progress); };

        // A cancellation function is passed only when a predicate is given; otherwise the call
        // gets an empty std::function.
        run.result = analyseSampleSimilarity (captures, sampleRate, settings, cancelWhen ? isCancelled : std::function<bool()> {}, [&] (size_t done, size_t total)
                                              { run.progress.emplace_back (done, total); });
        return run;
    }

    // Reduces matches to their capture index pairs, in the order the analysis returned them.
    std::vector<std::pair<int, int>> pairsOf (const std::vector<SampleSimilarityMatch>& matches)
    {
        std::vector<std::pair<int, int>> pairs;
        for (const auto& m : matches)
            pairs.emplace_back (m.firstCaptureIndex, m.secondCaptureIndex);
        return pairs;
    }

    std::vector<std::vector<int>> groupsOf (const SampleSimilarityResult& result)
    {
        std::vector<std::vector<int>> groups;
        for (const auto& g : result.groups)
        {
            // Every group's representative must be its first member, and this is checked wherever
            // groups are read through this helper.
            EXPECT_EQ (g.representativeCaptureIndex, g.memberCaptureIndices.front());
            groups.push_back (g.memberCaptureIndices);
        }
        return groups;
    }

    /** Noise on the samples of `indices` (every other of `step` samples from `first`),
        silence elsewhere: signals on different sample sets are exactly orthogonal. */
    juce::AudioBuffer<float> sparseNoise (int first, int step, std::uint32_t seed, float amplitude)
    {
        juce::AudioBuffer<float> audio (1, similarityLength);
        audio.clear();
        juce::Random random (seed);

        // With first 0 and step 2, only even samples are filled. With step 4 from 1 or from 3, the
        // noise takes two disjoint halves of the odd samples, so s, n0 and n1 share no nonzero
        // sample.
        for (int i = first; i < similarityLength; i += step)
            audio.setSample (0, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

        return audio;
    }

    double energyOf (const juce::AudioBuffer<float>& audio, int count)
    {
        double sum = 0.0;
        // The sum of squares is taken in double so that thousands of float products keep their
        // precision.
        for (int i = 0; i < count; ++i)
            sum += static_cast<double> (audio.getSample (0, i)) * audio.getSample (0, i);
        return sum;
    }

    /** s + k * n, with n scaled so that its energy over the compared window is `ratio`
        times that of s. */
    juce::AudioBuffer<float> withNoise (const juce::AudioBuffer<float>& s, const juce::AudioBuffer<float>& n, double ratio, float k)
    {
        constexpr int window = 11025;
        // The gain a = sqrt(ratio × E(s) / E(n)) gives a·n exactly ratio times the energy of s.
        // With s on twice as many samples as n at the same amplitude, E(s) ≈ 2E(n), so for ratio
        // 0.0015, a ≈ sqrt(0.003) ≈ 0.055.
        const auto a = static_cast<float> (std::sqrt (ratio * energyOf (s, window) / energyOf (n, window)));
        juce::AudioBuffer<float> result (s);
        // The extra factor k scales the noise energy by k². With k = 2 the noise holds 4 × 0.0015
        // = 0.006 of the signal's energy.
        result.addFrom (0, 0, n, 0, 0, similarityLength, a * k);
        return result;
    }

    bool fftwIsMapped()
    {
        // Scans this process's memory map for a mapped libfftw3f, which shows whether the library
        // is loaded at that moment.
        std::ifstream maps ("/proc/self/maps");
        std::string line;
        while (std::getline (maps, line))
            if (line.find ("libfftw3f") != std::string::npos)
                return true;
        return false;
    }
} // namespace

TEST (SampleSimilarityAnalysis, NoPairMeansOnlyAnEmptyProgressReport)
{
    // Both zero captures and one capture leave no pair to compare.
    for (size_t count = 0; count <= 1; ++count)
    {
        std::vector<SampleSimilarityCapture> captures;
        if (count == 1)
            captures.push_back (capture (0, { bus (0, burst (1, similarityLength, 1)) }));

        const auto run = analyse (captures);
        // Even with nothing to do, exactly one report of (0, 0) is made.
        EXPECT_EQ (run.progress, (SimilarityProgress { { 0, 0 } })) << count;
        EXPECT_FALSE (run.result.cancelled);
        EXPECT_EQ (run.result.comparedPairCount, 0u);
        EXPECT_EQ (run.result.durationSkippedPairCount, 0u);
        EXPECT_TRUE (run.result.matches.empty());
        EXPECT_TRUE (run.result.groups.empty());
    }
}

TEST (SampleSimilarityAnalysis, RefusesBadInputBeforeAnyWork)
{
    const auto audio = burst (1, 1000, 1);
    auto withSample = [&] (float value)
    {
        // Copies the 1000-sample burst with only its last sample replaced, so the bad value sits
        // at the end of the audio.
        auto changed = audio;
        changed.setSample (0, 999, value);
        return changed;
    };

    struct Case
    {
        const char* name;
        std::vector<SampleSimilarityCapture> captures;
        const char* expected;
    };

    constexpr auto captureMetadata = "Invalid or duplicate sample similarity capture metadata";
    constexpr auto busMetadata = "Invalid or duplicate sample similarity bus metadata";
    constexpr auto nonFinite = "Sample similarity audio contains non-finite values";

    // The third capture argument ranges from 0 to 44100 in these cases. A value of 0 fails as "no
    // samples", and 999 against 1000-sample audio fails while 1000 passes. A capture with velocity
    // 0 and no buses is accepted.
    const Case cases[] = {
        { "repeated capture index", { capture (3, { bus (0, audio) }), capture (3, { bus (0, audio) }) }, captureMetadata },
        { "negative capture index", { capture (-1, { bus (0, audio) }, 44100, 1) }, captureMetadata },
        { "velocity 128", { capture (0, { bus (0, audio) }, 44100, 128) }, captureMetadata },
        { "velocity 0 and no buses", { capture (0, { bus (0, audio) }), capture (1, {}, 44100, 0) }, kalvor::testsupport::noException },
        { "no samples", { capture (0, { bus (0, audio) }, 0) }, captureMetadata },
        { "negative bus index", { capture (0, { bus (-1, audio) }) }, busMetadata },
        { "repeated bus index", { capture (0, { bus (2, audio), bus (2, audio) }) }, busMetadata },
        { "window longer than the capture", { capture (0, { bus (0, audio) }, 999) }, busMetadata },
        { "window as long as the capture", { capture (0, { bus (0, audio) }, 1000) }, kalvor::testsupport::noException },
        { "NaN", { capture (0, { bus (0, withSample (std::numeric_limits<float>::quiet_NaN())) }) }, nonFinite },
        { "infinity", { capture (0, { bus (0, withSample (std::numeric_limits<float>::infinity())) }) }, nonFinite },
    };

    for (const auto& c : cases)
        EXPECT_EQ (messageOf ([&]
                              { analyse (c.captures); }),
                   c.expected)
            << c.name;

    auto negativeVelocity = capture (0, { bus (0, audio) });
    // A negative velocity is refused like 128, while 0 passes in the table above, so only 0 to 127
    // are accepted.
    negativeVelocity.velocity = -1;
    EXPECT_EQ (messageOf ([&]
                          { analyse ({ negativeVelocity }); }),
               captureMetadata);
}

TEST (SampleSimilarityAnalysis, OnlyPairsOfCloseDurationsAreCompared)
{
    const auto x = burst (1, 5000, 1);
    // Capture 0 against 1 differs by 400 samples and capture 1 against 2 by 600, both within the
    // 882-sample tolerance, so only the outer pair is skipped.
    const auto run = analyse ({ capture (0, { bus (0, x) }, 10000),
                                capture (1, { bus (0, x) }, 10400),
                                capture (2, { bus (0, x) }, 11000) });

    // 10000 and 11000 differ by more than max (5 % of 11000, 0.02 s) = 882 samples.
    EXPECT_EQ (run.result.comparedPairCount, 2u);
    EXPECT_EQ (run.result.durationSkippedPairCount, 1u);
    EXPECT_EQ (pairsOf (run.result.matches), (std::vector<std::pair<int, int>> { { 0, 1 }, { 1, 2 } }));
    // The total counts all three pairs, the skipped one included, and one report follows each pair
    // after the opening (0, 3).
    EXPECT_EQ (run.progress, (SimilarityProgress { { 0, 3 }, { 1, 3 }, { 2, 3 }, { 3, 3 } }));
}

TEST (SampleSimilarityAnalysis, SingleChannelModeComparesTheLoudestAudibleChannel)
{
    const auto quiet = scaled (burst (1, similarityLength, 1), 0.1f);
    // Channel 0 of loudRight is turned down to 0.2, which leaves channel 1 the loudest of all
    // channels here.
    auto loudRight = burst (2, similarityLength, 2);
    loudRight.applyGain (0, 0, similarityLength, 0.2f);
    // At 1e-5 gain no channel is audible, so no comparison channel is chosen and nothing matches.
    const auto belowFloor = scaled (burst (1, similarityLength, 3), 1.0e-5f);

    struct Case
    {
        const char* name;
        SimilarityComparisonMode mode;
        std::vector<SampleSimilarityCapture> captures;
        std::optional<std::pair<int, int>> channel;
        size_t matches;
    };

    const Case cases[] = {
        { "loudest channel", SimilarityComparisonMode::singleChannel, { capture (0, { bus (0, quiet), bus (1, loudRight) }), capture (1, { bus (1, loudRight), bus (0, quiet) }) }, std::pair { 1, 1 }, 1 },
        { "a tie goes to the lowest bus and channel", SimilarityComparisonMode::singleChannel, { capture (0, { bus (4, twoChannels (quiet)), bus (2, quiet) }), capture (1, { bus (2, quiet), bus (4, twoChannels (quiet)) }) }, std::pair { 2, 0 }, 1 },
        { "a capture without the channel matches nothing", SimilarityComparisonMode::singleChannel, { capture (0, { bus (0, quiet), bus (1, loudRight) }), capture (1, { bus (0, quiet) }) }, std::pair { 1, 1 }, 0 },
        { "every channel below the floor", SimilarityComparisonMode::singleChannel, { capture (0, { bus (0, belowFloor) }), capture (1, { bus (0, belowFloor) }) }, std::nullopt, 0 },
        { "all channels", SimilarityComparisonMode::allChannels, { capture (0, { bus (0, quiet), bus (1, loudRight) }), capture (1, { bus (1, loudRight), bus (0, quiet) }) }, std::nullopt, 1 },
    };

    for (const auto& c : cases)
    {
        SampleSimilaritySettings settings;
        settings.comparisonMode = c.mode;
        const auto result = analyse (c.captures, settings).result;

        ASSERT_EQ (result.comparisonChannel.has_value(), c.channel.has_value()) << c.name;
        if (c.channel.has_value())
        {
            EXPECT_EQ (result.comparisonChannel->busIndex, c.channel->first) << c.name;
            EXPECT_EQ (result.comparisonChannel->channelIndex, c.channel->second) << c.name;
        }

        EXPECT_EQ (result.comparedPairCount, 1u) << c.name;
        ASSERT_EQ (result.matches.size(), c.matches) << c.name;
        if (c.matches == 1)
        {
            // A match lists both buses when all channels are compared, and only the chosen
            // channel's bus otherwise.
            EXPECT_EQ (result.matches[0].buses.size(), c.mode == SimilarityComparisonMode::allChannels ? 2u : 1u) << c.name;
        }
    }
}

TEST (SampleSimilarityAnalysis, GroupsHoldOnlyDirectMatchesOfTheirRepresentative)
{
    const auto s = sparseNoise (0, 2, 1, 0.5f);
    const auto n0 = sparseNoise (1, 4, 2, 0.5f);
    const auto n1 = sparseNoise (3, 4, 3, 0.5f);
    constexpr double ratio = 0.0015; // a copy with this much noise still correlates 0.99925

    struct Case
    {
        const char* name;
        std::vector<juce::AudioBuffer<float>> audio;
        std::vector<std::pair<int, int>> matches;
        std::vector<std::vector<int>> groups;
    };

    // In the chain, capture 2's noise is four times capture 1's, so 0 and 2 differ too much to
    // match. Capture 2 matches only 1, which is not the representative, so it is left ungrouped.
    // In the shared neighbour, the orthogonal noises keep 0 and 1 apart, and 1 is left out once 2
    // joins 0's group. A half-gain copy still matches, so gain alone does not prevent a match.
    const Case cases[] = {
        { "a chain", { s, withNoise (s, n0, ratio, 1.0f), withNoise (s, n0, ratio, 2.0f) }, { { 0, 1 }, { 1, 2 } }, { { 0, 1 } } },
        { "a shared neighbour", { withNoise (s, n0, ratio, 1.0f), withNoise (s, n1, ratio, 1.0f), s }, { { 0, 2 }, { 1, 2 } }, { { 0, 2 } } },
        { "all alike", { s, s, s, scaled (s, 0.5f) }, { { 0, 1 }, { 0, 2 }, { 0, 3 }, { 1, 2 }, { 1, 3 }, { 2, 3 } }, { { 0, 1, 2, 3 } } },
    };

    for (const auto& c : cases)
    {
        std::vector<SampleSimilarityCapture> captures;
        // The captures are handed in descending order, yet pairs and groups come back ordered by
        // capture index.
        for (int i = static_cast<int> (c.audio.size()); --i >= 0;) // handed in out of order
            captures.push_back (capture (i, { bus (0, c.audio[static_cast<size_t> (i)]) }));

        const auto result = analyse (captures).result;
        EXPECT_EQ (pairsOf (result.matches), c.matches) << c.name;
        EXPECT_EQ (groupsOf (result), c.groups) << c.name;
    }
}

TEST (SampleSimilarityAnalysis, ASweepFallsIntoOneGroupPerLayer)
{
    // At 8000 Hz the default settings compare 2040 samples; four layers of 127 captures.
    constexpr double lowRate = 8000.0;
    const auto captures = sweep (1, 4, 2040, 8000);
    const auto run = analyse (captures, {}, {}, lowRate);

    std::set<std::pair<int, int>> matched;
    for (const auto& m : run.result.matches)
    {
        matched.insert ({ m.firstCaptureIndex, m.secondCaptureIndex });
        EXPECT_GE (m.score, 0.999);
        EXPECT_LT (m.firstCaptureIndex, m.secondCaptureIndex);
    }

    ASSERT_EQ (run.result.groups.size(), 4u);
    std::set<int> seen;
    size_t members = 0;

    for (const auto& group : run.result.groups)
    {
        EXPECT_EQ (group.representativeCaptureIndex, group.memberCaptureIndices.front());
        for (const auto member : group.memberCaptureIndices)
        {
            // Each capture may appear in only one group.
            EXPECT_TRUE (seen.insert (member).second);
            if (member != group.representativeCaptureIndex)
            {
                // Every non-representative member must be a direct match of its representative,
                // listed with the representative as the first index.
                EXPECT_EQ (matched.count ({ group.representativeCaptureIndex, member }), 1u);
            }
        }
        members += group.memberCaptureIndices.size();
    }

    EXPECT_EQ (members, 127u);
    // 127 × 126 / 2 = 8001 pairs are all compared, with none skipped for duration, and the last
    // report is (8001, 8001).
    EXPECT_EQ (run.result.comparedPairCount, 127u * 126u / 2u);
    EXPECT_EQ (run.progress.back(), (std::pair<size_t, size_t> { 8001, 8001 }));
}

TEST (SampleSimilarityAnalysis, CancellationStopsTheRunAndKeepsTheGroupsFoundSoFar)
{
    const auto x = burst (1, similarityLength, 1);
    const std::vector<SampleSimilarityCapture> captures { capture (0, { bus (0, x) }), capture (1, { bus (0, x) }), capture (2, { bus (0, x) }) };

    // Cancelling from the very first check leaves only the opening (0, 3) report and no compared
    // pair.
    const auto atOnce = analyse (captures, {}, [] (const SimilarityProgress&)
                                 { return true; });
    EXPECT_TRUE (atOnce.result.cancelled);
    EXPECT_EQ (atOnce.result.comparedPairCount, 0u);
    EXPECT_EQ (atOnce.result.durationSkippedPairCount, 0u);
    EXPECT_TRUE (atOnce.result.matches.empty());
    EXPECT_TRUE (atOnce.result.groups.empty());
    EXPECT_EQ (atOnce.progress, (SimilarityProgress { { 0, 3 } }));

    // The predicate first holds after the (1, 3) report, so the run stops after pair (0, 1).
    // Groups are still built from that one match.
    const auto afterOnePair = analyse (captures, {}, [] (const SimilarityProgress& progress)
                                       { return progress.back().first >= 1; });
    EXPECT_TRUE (afterOnePair.result.cancelled);
    EXPECT_EQ (afterOnePair.result.comparedPairCount, 1u);
    EXPECT_EQ (pairsOf (afterOnePair.result.matches), (std::vector<std::pair<int, int>> { { 0, 1 } }));
    EXPECT_EQ (groupsOf (afterOnePair.result), (std::vector<std::vector<int>> { { 0, 1 } }));
    EXPECT_EQ (afterOnePair.progress, (SimilarityProgress { { 0, 3 }, { 1, 3 } }));
}

TEST (SampleSimilarityAnalysis, TransformsRunOnFftwWhileTheAnalysisRuns)
{
    const auto x = burst (1, similarityLength, 1);
    std::vector<bool> mappedDuringPairs;

    analyseSampleSimilarity ({ capture (0, { bus (0, x) }), capture (1, { bus (0, x) }), capture (2, { bus (0, x) }) },
                             similarityRate,
                             {},
                             {},
                             [&] (size_t done, size_t)
                             {
                                 // The done > 0 reports come after each of the three pairs, and
                                 // each must see FFTW mapped.
                                 if (done > 0)
                                     mappedDuringPairs.push_back (fftwIsMapped());
                             });

    EXPECT_EQ (mappedDuringPairs, (std::vector<bool> { true, true, true }));
    EXPECT_FALSE (fftwIsMapped()); // unloaded with the last FFT
}
