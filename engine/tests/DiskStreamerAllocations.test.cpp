// Its own program: it replaces the allocator to count what the playback side allocates.

#include "engine/tests/StreamedSampleFixtures.h"
#include "engine/tests/StreamerTestAccess.h"
#include "testsupport/HeapOperations.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

using kalvor::testsupport::heapOperationsOf;
using TA = SamplesDiskStreamerTestAccess;
using namespace streamertest;

TEST (DiskStreamerAllocations, ThePlaybackSideAllocatesNothing)
{
    if (! kalvor::testsupport::heapOperationsAreCounted())
        GTEST_SKIP() << "the sanitiser owns the allocator";

    kalvor::testsupport::TestFolder folder ("allocations");
    const auto file = folder / "stereo.wav";
    writeNumberedFile (file, 2, 6000);
    SamplesDiskStreamer streamer (smallConfiguration());
    auto sample = makeStreamedSample ({ { file, 0, 5000 }, { file, 100, 4000 } });
    const auto handle = streamer.registerSample (sample);
    ASSERT_GE (TA::loadNow (streamer, handle, 0, 0), 0);
    ASSERT_GE (TA::loadNow (streamer, handle, 1, 0), 0);
    juce::AudioBuffer<float> block (2, 512);

    const auto playback = [&]
    {
        const auto stream = streamer.openStream (handle, 48);
        streamer.setStreamPosition (stream, handle, 100);
        streamer.setStreamPosition ({ 7, 1 }, handle, 100); // refused
        streamer.isStreamActive (stream);

        // Hits, a block across a missing chunk (which files a request), misses.
        streamer.readStreamed (handle, 0, 48, block, 0, 200);
        streamer.readStreamed (handle, 1, 200, block, 0, 512);
        streamer.readStreamed (handle + 0x10000, 0, 48, block, 0, 64);

        CacheSpan span;
        streamer.acquireSpan (handle, 0, 60, span);
        span.release();
        streamer.acquireSpan (handle, 0, 4000, span);
        streamer.requestChunk (handle, 0, 5);
        streamer.requestChunk (handle, 0, 5); // a duplicate
        streamer.reportAudioHole (handle, 0, 10, 10);
        streamer.retireStream (stream);
    };

    playback(); // the first round touches what it touches for the first time
    EXPECT_EQ (heapOperationsOf (playback), 0);
    EXPECT_EQ (heapOperationsOf (playback), 0);
}
