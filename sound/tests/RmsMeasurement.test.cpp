/*
 * Checks two level helpers: one turns a sample rate and a window in milliseconds into a whole
 * number of samples, the other measures the RMS level in dB of a span pooled across every channel
 * of a buffer. Bad windows and rates must fail with fixed invalid_argument messages, and spans
 * outside the buffer with out_of_range. Empty spans, buffers without channels and silence must all
 * read -100 dB.
 */
#include "sound/RmsMeasurement.h"

#include "testsupport/AudioFixtures.h"

#include <gtest/gtest.h>

using namespace kalvor::pluginhost;

TEST (MeasureRmsWindowSamples, RoundsToTheNearestSample)
{
    EXPECT_EQ (measureRmsWindowSamples (48000.0, 50), 2400);
    // 44100 Hz over 1 ms is 44.1 samples, which rounds to 44; 48000 Hz over 50 ms is exactly 2400.
    EXPECT_EQ (measureRmsWindowSamples (44100.0, 1), 44);
    EXPECT_EQ (measureRmsWindowSamples (8000.0, 1), 8);
    EXPECT_EQ (measureRmsWindowSamples (500.0, 1), 1) << "half a sample rounds to even, then at least one";
    EXPECT_EQ (measureRmsWindowSamples (1500.0, 1), 2) << "1.5 rounds to even";
}

TEST (MeasureRmsWindowSamples, RefusesBadWindowsAndRates)
{
    // Each failing call is caught, its message checked and the exception rethrown, so EXPECT_THROW
    // checks both the type and the text.
    for (const int windowMs : { 0, -5, 1001 })
        EXPECT_THROW (
            {
                try
                {
                    measureRmsWindowSamples (48000.0, windowMs);
                }
                catch (const std::invalid_argument& e)
                {
                    EXPECT_STREQ (e.what(), "RMS window must be between 1 and 1000 ms");
                    throw;
                }
            },
            std::invalid_argument);

    for (const double rate : { -1.0, 0.0, std::numeric_limits<double>::infinity(), 1e12 })
        EXPECT_THROW (
            {
                try
                {
                    measureRmsWindowSamples (rate, 1000);
                }
                catch (const std::invalid_argument& e)
                {
                    EXPECT_STREQ (e.what(), "Invalid sample rate for RMS measurement");
                    throw;
                }
            },
            std::invalid_argument);
}

TEST (MeasureRmsDb, MeasuresAllChannelsTogether)
{
    juce::AudioBuffer<float> audio (2, 100);
    audio.clear();

    for (int i = 0; i < 100; ++i)
    {
        audio.setSample (0, i, i % 2 == 0 ? 0.5f : -0.5f); // -6.02 dB
        audio.setSample (1, i, 0.0f);
    }

    // Channel 0 squares to 0.25 at every sample and channel 1 to 0, so the pooled mean square is
    // 0.125, about -9.03 dB, not the -6.02 dB of channel 0 alone.
    EXPECT_NEAR (measureRmsDb (audio, 0, 100), 10.0 * std::log10 (0.125), 1e-5) << "half the power of one channel";
    EXPECT_EQ (measureRmsDb (audio, 100, 0), -100.0f) << "no samples";
    EXPECT_EQ (measureRmsDb (juce::AudioBuffer<float> (0, 10), 0, 10), -100.0f) << "no channels";

    audio.clear();
    EXPECT_EQ (measureRmsDb (audio, 0, 100), -100.0f) << "silence";
}

TEST (MeasureRmsDb, RefusesSpansOutsideTheBuffer)
{
    juce::AudioBuffer<float> audio (1, 100);
    audio.clear();

    // Start 100 with count 0 is accepted above, but start 101 lies past the end, and 50 + 51
    // overruns the 100 samples by one.
    for (const auto& [start, count] : std::vector<std::pair<int, int>> { { -1, 10 }, { 0, -1 }, { 101, 0 }, { 50, 51 } })
        EXPECT_THROW (measureRmsDb (audio, start, count), std::out_of_range) << start << " " << count;
}
