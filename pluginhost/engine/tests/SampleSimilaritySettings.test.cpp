/*
 * Checks the rules that validateSampleSimilaritySettings applies to a sample rate and a settings
 * value, the sample lengths it derives from them, the FFT order chosen for an analysis length, and
 * the text form of the comparison mode. Every case starts from a default-constructed
 * SampleSimilaritySettings at 44100 Hz and changes one setting, or the rate, away from it. A
 * refusal is checked by the exception message that messageOf returns, and an acceptance by
 * comparing that result with noException.
 */
#include "pluginhost/engine/SampleSimilaritySettings.h"
#include "pluginhost/engine/SampleSimilarityAnalysis.h"
#include "testsupport/Exceptions.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace kalvor::pluginhost;
using kalvor::testsupport::messageOf;
using kalvor::testsupport::noException;

namespace
{
    // NaN and infinity are fed in to show that non-finite values are refused as well as
    // out-of-range ones.
    constexpr double notANumberSetting = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // Shared by every range rule in the table; only the size limit has a message of its own.
    constexpr const char* invalid = "Invalid sample similarity settings";
} // namespace

TEST (SampleSimilaritySettings, DefaultsAt44100GiveTheAnalysisLengthsAndFftSize)
{
    const auto lengths = validateSampleSimilaritySettings (44100.0, {});

    // 11025 is a quarter of 44100, so the default window lasts a quarter second; the minimum
    // window of 882 samples is a fiftieth of a second.
    EXPECT_EQ (lengths.windowSamples, 11025);
    EXPECT_EQ (lengths.maxLagSamples, 221);
    EXPECT_EQ (lengths.minimumWindowSamples, 882);
    // The analysis length is the window plus the largest lag: 11025 + 221 = 11246. The shortcut
    // taking the rate and settings must give the same number.
    EXPECT_EQ (lengths.analysisSamples, 11246);
    EXPECT_EQ (sampleSimilarityAnalysisSamples (44100.0, {}), 11246);
    // 32768 is the first power of two at least twice 11246 (22492); a one-sample analysis likewise
    // gets order 1, a size of 2.
    EXPECT_EQ (1 << sampleSimilarityFftOrder (lengths.analysisSamples), 32768);
    EXPECT_EQ (1 << sampleSimilarityFftOrder (1), 2);
}

TEST (SampleSimilaritySettings, EachRuleRefusesItsBadValuesAndAcceptsItsLimits)
{
    // One table row: a label for failure output, the change applied to the defaults and the rate,
    // and the expected message, or noException for acceptance.
    struct Case
    {
        const char* name;
        std::function<void (SampleSimilaritySettings&, double&)> change;
        const char* expected;
    };

    // Lag and minimum window may equal the window but not exceed it, and correlation and tolerance
    // fraction may reach 1. At 1024 Hz a 1024 s window is 1024 × 1024 = 1048576 samples and is
    // accepted with no lag. One more sample of lag (1/1024 s) is refused, so window plus lag may
    // reach 1048576 samples but not pass it. A 6 s window at 192000 Hz is 1152000 samples and is
    // refused as well.
    const Case cases[] = {
        { "mode 2", [] (auto& s, auto&)
          { s.comparisonMode = static_cast<SimilarityComparisonMode> (2); },
          invalid },
        { "mode -1", [] (auto& s, auto&)
          { s.comparisonMode = static_cast<SimilarityComparisonMode> (-1); },
          invalid },
        { "all channels", [] (auto& s, auto&)
          { s.comparisonMode = SimilarityComparisonMode::allChannels; },
          noException },
        { "rate 0", [] (auto&, auto& rate)
          { rate = 0.0; },
          invalid },
        { "rate NaN", [] (auto&, auto& rate)
          { rate = notANumberSetting; },
          invalid },
        { "window 0", [] (auto& s, auto&)
          { s.windowSeconds = 0.0; },
          invalid },
        { "window infinite", [] (auto& s, auto&)
          { s.windowSeconds = infinity; },
          invalid },
        { "lag negative", [] (auto& s, auto&)
          { s.maxLagSeconds = -0.001; },
          invalid },
        { "lag 0", [] (auto& s, auto&)
          { s.maxLagSeconds = 0.0; },
          noException },
        { "lag equal to window", [] (auto& s, auto&)
          { s.maxLagSeconds = s.windowSeconds; },
          noException },
        { "lag above window", [] (auto& s, auto&)
          { s.maxLagSeconds = s.windowSeconds + 0.001; },
          invalid },
        { "correlation 0", [] (auto& s, auto&)
          { s.minimumCorrelation = 0.0; },
          invalid },
        { "correlation 1", [] (auto& s, auto&)
          { s.minimumCorrelation = 1.0; },
          noException },
        { "correlation above 1", [] (auto& s, auto&)
          { s.minimumCorrelation = 1.0001; },
          invalid },
        { "floor -300", [] (auto& s, auto&)
          { s.silenceFloorDb = -300.0; },
          noException },
        { "floor 0", [] (auto& s, auto&)
          { s.silenceFloorDb = 0.0; },
          noException },
        { "floor below -300", [] (auto& s, auto&)
          { s.silenceFloorDb = -300.5; },
          invalid },
        { "floor above 0", [] (auto& s, auto&)
          { s.silenceFloorDb = 0.5; },
          invalid },
        { "floor NaN", [] (auto& s, auto&)
          { s.silenceFloorDb = notANumberSetting; },
          invalid },
        { "minimum window 0", [] (auto& s, auto&)
          { s.minimumWindowSeconds = 0.0; },
          invalid },
        { "minimum window equal to window", [] (auto& s, auto&)
          { s.minimumWindowSeconds = s.windowSeconds; },
          noException },
        { "minimum window above window", [] (auto& s, auto&)
          { s.minimumWindowSeconds = 0.3; },
          invalid },
        { "tolerance seconds negative", [] (auto& s, auto&)
          { s.durationToleranceSeconds = -0.01; },
          invalid },
        { "tolerance seconds infinite", [] (auto& s, auto&)
          { s.durationToleranceSeconds = infinity; },
          invalid },
        { "tolerance fraction 1", [] (auto& s, auto&)
          { s.durationToleranceFraction = 1.0; },
          noException },
        { "tolerance fraction above 1", [] (auto& s, auto&)
          { s.durationToleranceFraction = 1.01; },
          invalid },
        { "6 s window at 192000 Hz", [] (auto& s, auto& rate)
          { s.windowSeconds = 6.0; rate = 192000.0; },
          "Sample similarity analysis window is too large" },
        { "window plus lag at the limit", [] (auto& s, auto& rate)
          { rate = 1024.0; s.windowSeconds = 1024.0; s.maxLagSeconds = 0.0; },
          noException },
        { "window plus lag one past the limit", [] (auto& s, auto& rate)
          { rate = 1024.0; s.windowSeconds = 1024.0; s.maxLagSeconds = 1.0 / 1024.0; },
          "Sample similarity analysis window is too large" },
        { "a window no int holds", [] (auto& s, auto& rate)
          { rate = 1.0e300; s.windowSeconds = 1.0e300; },
          "Sample similarity analysis window is too large" },
    };

    for (const auto& c : cases)
    {
        // Fresh defaults and rate for each row, so no change carries over into the next case.
        SampleSimilaritySettings settings;
        double rate = 44100.0;
        c.change (settings, rate);
        // The row name is streamed into a failure so the broken rule can be identified.
        EXPECT_EQ (messageOf ([&]
                              { validateSampleSimilaritySettings (rate, settings); }),
                   c.expected)
            << c.name;
    }
}

TEST (SampleSimilaritySettings, ComparisonModeTextsReadOnlyTheirExactSpelling)
{
    EXPECT_EQ (similarityComparisonModeText (SimilarityComparisonMode::singleChannel), "single-channel");
    EXPECT_EQ (similarityComparisonModeText (SimilarityComparisonMode::allChannels), "all-channels");
    // Any value other than singleChannel, even an out-of-range 7, is written as all-channels.
    EXPECT_EQ (similarityComparisonModeText (static_cast<SimilarityComparisonMode> (7)), "all-channels");

    EXPECT_EQ (similarityComparisonModeFromText ("single-channel"), SimilarityComparisonMode::singleChannel);
    EXPECT_EQ (similarityComparisonModeFromText ("all-channels"), SimilarityComparisonMode::allChannels);
    // Parsing matches the exact spelling: a change of case or a leading space gives an empty
    // optional.
    EXPECT_FALSE (similarityComparisonModeFromText ("Single-Channel").has_value());
    EXPECT_FALSE (similarityComparisonModeFromText (" all-channels").has_value());
}
