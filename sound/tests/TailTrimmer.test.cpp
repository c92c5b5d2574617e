#include "sound/TailTrimmer.h"

#include "testsupport/AudioFixtures.h"

#include <gtest/gtest.h>

using kalvor::testsupport::renderRecording;
using kalvor::testsupport::TestRecording;

TEST (TailTrimmer, StandardTimesAtCommonRates)
{
    const TailTrimmer at48k (48000.0, -85.0f);
    EXPECT_EQ (at48k.holdSamples, 1680);
    EXPECT_EQ (at48k.releaseCoefficient, 0.99045175f);
    EXPECT_EQ (at48k.threshold, 5.6234134e-05f);

    const TailTrimmer at44k (44100.0, -85.0f);
    EXPECT_EQ (at44k.holdSamples, 1544); // 1543.5 rounds to even
    EXPECT_EQ (at44k.releaseCoefficient, std::pow (0.001f, 1.0f / 662.0f)); // 661.5 rounds to even

    EXPECT_EQ (TailTrimmer (48000.0, -100.0f).threshold, 0.0f);
    EXPECT_EQ (TailTrimmer (48000.0, -120.0f).threshold, 0.0f);
    EXPECT_EQ (TailTrimmer (10.0, -60.0f, 0.01, 0.01).holdSamples, 1); // never below one sample
}

TEST (TailTrimmer, TailEndsHoldSamplesAfterTheEnvelopeFallsBelowTheThreshold)
{
    // A -6.04 dB burst over samples 0..479, then digital silence. The envelope falls by
    // 60 dB per 720 samples, so it needs 12 * (85 - 6.04) = 947.5 samples to reach
    // -85 dB: it is first quiet at 480 + 947 = 1427, and the 1680th quiet sample is 3106.
    TestRecording recording;
    recording.length = 10000;
    recording.hits = { { 0, 480, -6.04f } };
    const auto audio = renderRecording (recording);
    const TailTrimmer trimmer (48000.0, -85.0f);

    EXPECT_EQ (trimmer.findTailEnd (audio, 0, 10000), 3107);
    EXPECT_EQ (trimmer.findTailEnd (audio, 0, 3107), 3107);
    EXPECT_EQ (trimmer.findTailEnd (audio, 0, 3106), std::nullopt) << "the range ends before the hold is complete";
}

TEST (TailTrimmer, NothingIsFoundWithoutSoundOrWithoutARange)
{
    TestRecording recording;
    recording.length = 10000;
    recording.hits = { { 5000, 480, -6.04f } };
    const auto audio = renderRecording (recording);
    const TailTrimmer trimmer (48000.0, -85.0f);

    EXPECT_EQ (trimmer.findTailEnd (audio, 0, 4999), std::nullopt) << "silence was never heard";
    EXPECT_EQ (trimmer.findTailEnd (audio, 6000, 2000), std::nullopt) << "start after end";
    EXPECT_EQ (trimmer.findTailEnd (audio, 20000, 30000), std::nullopt) << "outside the buffer";
    EXPECT_EQ (trimmer.findTailEnd (audio, -100, 20000), 5000 + 3107) << "limited to the buffer";
    EXPECT_EQ (trimmer.findTailEnd (audio, 5000, 7000), std::nullopt) << "never quiet long enough";
    EXPECT_EQ (trimmer.findTailEnd (juce::AudioBuffer<float>(), 0, 100), std::nullopt);
}

TEST (TailTrimmer, EveryChannelCounts)
{
    // The left channel is silent; the right one carries the burst.
    TestRecording recording;
    recording.numChannels = 2;
    recording.length = 10000;
    recording.hits = { { 0, 480, -6.04f } };
    recording.channelOffsetsDb = { -200.0f, 0.0f };

    EXPECT_EQ (TailTrimmer (48000.0, -85.0f).findTailEnd (renderRecording (recording), 0, 10000), 3107);
}
