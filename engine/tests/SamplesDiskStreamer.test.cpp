#include "engine/SamplesDiskStreamer.h"

#include <gtest/gtest.h>

TEST (SamplesDiskStreamer, UnregistersListedHandlesAndIgnoresTheRest)
{
    SamplesDiskStreamer streamer;
    auto sample = std::make_shared<int> (1);
    const auto first = streamer.registerSample (sample);
    const auto second = streamer.registerSample (sample);
    EXPECT_GT (first, SamplesDiskStreamer::slotMask);
    streamer.queueRequest();
    streamer.queueRequest();

    streamer.unregisterSamples ({ first, 0, first & SamplesDiskStreamer::slotMask, second + (1ull << 40) });

    EXPECT_FALSE (streamer.isRegistered (first));
    EXPECT_TRUE (streamer.isRegistered (second)) << "a handle of another generation is stale";
    EXPECT_EQ (streamer.requestWritePosition(), 0u);
    EXPECT_EQ (streamer.requestReadPosition(), 0u);

    // The freed slot is reused under a new generation; the old handle no longer names it.
    const auto reused = streamer.registerSample (sample);
    EXPECT_EQ (reused & SamplesDiskStreamer::slotMask, first & SamplesDiskStreamer::slotMask);
    EXPECT_NE (reused, first);
    streamer.unregisterSamples ({ first });
    EXPECT_TRUE (streamer.isRegistered (reused));
}

TEST (SamplesDiskStreamer, RefusesWhileAnAudioSpanIsActive)
{
    SamplesDiskStreamer streamer;
    const auto handle = streamer.registerSample (std::make_shared<int> (1));
    streamer.queueRequest();

    {
        const SamplesDiskStreamer::ScopedSpan span (streamer);

        try
        {
            streamer.unregisterSamples ({ handle });
            FAIL() << "expected a refusal";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ (e.what(), "cannot unregister streamed samples while an audio span is still active");
        }

        EXPECT_TRUE (streamer.isRegistered (handle));
        EXPECT_EQ (streamer.requestWritePosition(), 1u);
        EXPECT_NO_THROW (streamer.unregisterSamples ({})) << "an empty list does nothing";
    }

    streamer.unregisterSamples ({ handle });
    EXPECT_FALSE (streamer.isRegistered (handle));
}
