// The worker's decisions, one operation at a time, with the worker thread not running:
// what it loads next, what it evicts, when it retires a stream and what it counts.

#include "engine/tests/StreamedSampleFixtures.h"
#include "engine/tests/StreamerTestAccess.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

using diskstream::neverMicros;
using diskstream::samplesToMicros;
using kalvor::testsupport::TestFolder;
using streamertelemetry::Counter;
using TA = SamplesDiskStreamerTestAccess;
using namespace streamertest;

namespace
{
    /** Streamed samples of 2000 samples at 48 kHz: a 48-sample head, then chunks 0 to 3
        starting at 48, 560, 1072 and 1584. Chunks are loaded 1200 samples (25 ms) ahead
        of a stream. */
    struct WorkerFixture
    {
        // The slot count goes straight to smallConfiguration. Tests that need the cache to fill
        // after a few loads pass 2 or 5.
        explicit WorkerFixture (int slots = 8)
            : streamer (configuration (slots))
        {
        }

        static SamplesDiskStreamer::Configuration configuration (int slots)
        {
            // Only the load-ahead distance differs from the small configuration.
            auto c = smallConfiguration (slots);
            c.loadAheadMs = 25.0f;
            return c;
        }

        std::uint64_t add()
        {
            // Every sample streams one layer over the same file, from sample 0 for 2000 samples.
            // The geometry in the comment above therefore holds for every handle add returns.
            samples.push_back (makeStreamedSample ({ { file, 0, 2000 } }));
            // The fixture's vector holds the sample references. Resetting an entry is how
            // RetiresStreamsThatHaveNothingLeftToPlay makes a sample disappear while its handle
            // stays registered.
            return streamer.registerSample (samples.back());
        }

        // Members initialise in declaration order, so the folder exists and the file is written
        // before the streamer is built. Because the streamer is declared last, it is destroyed
        // first, while the samples and the folder still exist.
        TestFolder folder { "worker" };
        std::filesystem::path file = folder / "mono.wav";
        // The written audio is kept so that read-back data can be checked against expectedLayer.
        juce::AudioBuffer<float> audio = writeNumberedFile (file, 1, 4000);
        std::vector<std::shared_ptr<FatSample>> samples;
        SamplesDiskStreamer streamer;
    };

    std::uint64_t microsFor (std::int64_t samples)
    {
        // Times are at the fixture's 48 kHz, rounded up like samplesToMicros. For example, 38
        // samples is 791.7 µs, giving 792.
        return samplesToMicros (samples, 48000.0);
    }
} // namespace

TEST (DiskStreamerWorker, SamplesToMicros)
{
    const struct
    {
        std::int64_t samples;
        double rate;
        std::uint64_t micros;
    } cases[] = {
        { 0, 48000.0, 0 },
        { -3, 48000.0, 0 },
        { 1, 48000.0, 21 }, // 20.83 rounded up
        { 48000, 48000.0, 1000000 },
        { 1, 0.0, neverMicros },
        { 1, -44100.0, neverMicros },
        { 1, std::numeric_limits<double>::quiet_NaN(), neverMicros },
        { 1, std::numeric_limits<double>::infinity(), neverMicros },
        { std::numeric_limits<std::int64_t>::max(), 0.001, neverMicros }, // beyond 64 bits
    };

    for (const auto& c : cases)
        EXPECT_EQ (samplesToMicros (c.samples, c.rate), c.micros) << c.samples << " at " << c.rate;
}

TEST (DiskStreamerWorker, WindowsOfAStream)
{
    // Head 48, length 2000, chunks of 512, four chunks.
    const diskstream::LayerGeometry layer { 48, 2000, 512, 4 };

    const struct
    {
        // The window runs from position to position plus ahead, inclusive. For 559 with ahead 1,
        // 560 is the first sample of chunk 1, so last is 1. For 600 with ahead 1200, the window
        // ends at 1800, which falls in chunk 3, starting at 1584.
        std::int64_t position, ahead, first, last;
    } cases[] = {
        { 10, 100, 0, 0 }, // before the head: chunk 0 first
        { 0, 0, 0, 0 },
        { 559, 1, 0, 1 },
        { 600, 1200, 1, 3 },
        { 1999, 1200, 3, 3 }, // the end of the layer limits the window
        { 5000, 0, 3, 3 },
    };

    for (const auto& c : cases)
    {
        const auto window = diskstream::windowAt (layer, c.position, c.ahead);
        EXPECT_EQ (window.first, c.first) << c.position;
        EXPECT_EQ (window.last, c.last) << c.position;
    }
}

TEST (DiskStreamerWorker, ChoosesTheChunkNeededSoonest)
{
    WorkerFixture f;
    const auto a = f.add();
    const auto b = f.add();

    // A stream before the head needs chunk 0 when it reaches the head.
    const auto early = f.streamer.openStream (a, 10);
    // The stream at 10 is 38 samples before chunk 0 begins at 48, so that gap becomes the
    // deadline.
    auto candidate = TA::pickNextChunk (f.streamer);
    ASSERT_TRUE (candidate.has_value());
    EXPECT_EQ (candidate->handle, a);
    EXPECT_EQ (candidate->chunk, 0);
    EXPECT_EQ (candidate->deadline, microsFor (38));
    EXPECT_EQ (candidate->streamSlot, early.index);

    // Chunk 0 resident: chunk 1 is next, unless another stream needs something sooner.
    ASSERT_GE (TA::loadNow (f.streamer, a, 0, 0), 0);
    EXPECT_EQ (TA::pickNextChunk (f.streamer)->chunk, 1);
    const auto later = f.streamer.openStream (b, 1100);
    // b at 1100 sits inside chunk 2 (1072 to 1583), giving deadline 0. That beats a's chunk 1,
    // which begins 550 samples past a's position.
    candidate = TA::pickNextChunk (f.streamer);
    EXPECT_EQ (candidate->handle, b);
    EXPECT_EQ (candidate->chunk, 2);
    EXPECT_EQ (candidate->deadline, 0u) << "b is inside chunk 2 already";

    // Served: the chunk is loaded and the scan moves past b's stream.
    EXPECT_TRUE (TA::serviceNextChunk (f.streamer));
    EXPECT_GE (TA::chunkState (f.streamer, b, 0, 2).load(), 0);
    // After serving b, the scan restarts one slot past b's stream instead of at the beginning.
    EXPECT_EQ (TA::scanCursor (f.streamer), later.index + 1);
    // The two reads are the loadNow above and the serviced chunk.
    EXPECT_EQ (TA::count (f.streamer, Counter::reads), 2u);
}

TEST (DiskStreamerWorker, AnUndrainedRequestHoldsBackItsLayer)
{
    WorkerFixture f;
    const auto a = f.add();
    // The stream at 48 has a window of 48 to 1248, which covers chunks 0 to 2. Chunk 0 is then
    // loaded by hand.
    f.streamer.openStream (a, 48);
    ASSERT_GE (TA::loadNow (f.streamer, a, 0, 0), 0);

    ASSERT_TRUE (f.streamer.requestChunk (a, 0, 1));
    EXPECT_FALSE (TA::pickNextChunk (f.streamer).has_value()) << "chunk 1 waits for its request; chunk 2 may not jump it";

    // Once drained, the request turns into chunk state requested, and the layer can be picked
    // again, beginning with chunk 1.
    TA::drainChunkRequests (f.streamer);
    const auto candidate = TA::pickNextChunk (f.streamer);
    ASSERT_TRUE (candidate.has_value());
    EXPECT_EQ (candidate->chunk, 1);
    EXPECT_EQ (candidate->state, chunkstates::requested);
}

TEST (DiskStreamerWorker, EqualDeadlinesLoadTheRequestedChunkFirst)
{
    for (const bool bRequested : { false, true })
    {
        SCOPED_TRACE (bRequested ? "b requested" : "neither requested");
        WorkerFixture f;
        const auto a = f.add();
        const auto b = f.add();
        // Both streams sit at 300, inside chunk 0 of their own sample, so both chunk 0s have
        // deadline 0.
        const auto first = f.streamer.openStream (a, 300);
        const auto second = f.streamer.openStream (b, 300);
        ASSERT_LT (first.index, second.index) << "a's stream is visited first";

        if (bRequested)
        {
            ASSERT_TRUE (f.streamer.requestChunk (b, 0, 0));
            TA::drainChunkRequests (f.streamer);
        }

        const auto candidate = TA::pickNextChunk (f.streamer);
        ASSERT_TRUE (candidate.has_value());
        EXPECT_EQ (candidate->handle, bRequested ? b : a);
        EXPECT_EQ (candidate->deadline, 0u);
    }
}

TEST (DiskStreamerWorker, ARequestedChunkNoStreamNeedsGoesIdleUnread)
{
    WorkerFixture f;
    const auto a = f.add();
    const auto stream = f.streamer.openStream (a, 48);
    ASSERT_TRUE (f.streamer.requestChunk (a, 0, 0));
    TA::drainChunkRequests (f.streamer);
    const auto candidate = TA::pickNextChunk (f.streamer);
    ASSERT_TRUE (candidate.has_value());

    // The stream moves on past the chunk before the worker gets to it.
    ASSERT_TRUE (f.streamer.setStreamPosition (stream, a, 1100));
    EXPECT_TRUE (TA::serviceCandidate (f.streamer, *candidate));

    EXPECT_EQ (TA::chunkState (f.streamer, a, 0, 0).load(), chunkstates::idle);
    // The request time is cleared with the state, so a fresh request starts its own clock.
    EXPECT_EQ (TA::requestTime (f.streamer, a, 0, 0).load(), 0);
    EXPECT_EQ (TA::count (f.streamer, Counter::reads), 0u);
}

TEST (DiskStreamerWorker, RetiresStreamsThatHaveNothingLeftToPlay)
{
    WorkerFixture f;
    const auto a = f.add();
    const auto b = f.add();
    const auto c = f.add();
    // 2000 is the layer's end, so this stream has nothing left to play.
    const auto atEnd = f.streamer.openStream (a, 2000);
    const auto playing = f.streamer.openStream (b, 100);
    const auto orphan = f.streamer.openStream (c, 100);
    f.samples[2].reset(); // the sample is gone

    // The return value is ignored. The call is made only because a pick round retires finished and
    // orphaned streams first.
    TA::pickNextChunk (f.streamer);

    EXPECT_FALSE (f.streamer.isStreamActive (atEnd)) << "at its sample's end";
    EXPECT_FALSE (f.streamer.isStreamActive (orphan)) << "its sample is gone";
    EXPECT_TRUE (f.streamer.isStreamActive (playing));
    EXPECT_EQ (TA::stream (f.streamer, atEnd.index).state.load(), ActiveStreamSlot::free);
    // A freed stream slot also has its token reset to 0.
    EXPECT_EQ (TA::stream (f.streamer, atEnd.index).token.load(), 0u);

    // A stream the playback side retired itself is freed at the start of a round.
    ASSERT_TRUE (f.streamer.retireStream (playing));
    // retireStream only marks the slot retired. finishRetiredStreams, on the worker side, moves it
    // to free.
    EXPECT_EQ (TA::stream (f.streamer, playing.index).state.load(), ActiveStreamSlot::retired);
    TA::finishRetiredStreams (f.streamer);
    EXPECT_EQ (TA::stream (f.streamer, playing.index).state.load(), ActiveStreamSlot::free);
    EXPECT_EQ (TA::count (f.streamer, Counter::finishConflicts), 0u);
    EXPECT_EQ (TA::count (f.streamer, Counter::retirementConflicts), 0u);
}

TEST (DiskStreamerWorker, DeferralAndExhaustionAreCountedApart)
{
    WorkerFixture f (2);
    const auto a = f.add();
    // At 48 the window reaches 1248, so chunk 2 is due in 1024 samples, later than chunk 0 (0) and
    // chunk 1 (512).
    f.streamer.openStream (a, 48);
    const auto slot0 = TA::loadNow (f.streamer, a, 0, 0);
    const auto slot1 = TA::loadNow (f.streamer, a, 0, 1);
    ASSERT_GE (slot0, 0);
    ASSERT_GE (slot1, 0);

    // Both slots hold chunks needed sooner than chunk 2.
    EXPECT_EQ (TA::loadNow (f.streamer, a, 0, 2), chunkstates::idle);
    EXPECT_EQ (TA::count (f.streamer, Counter::deadlineDeferrals), 1u);
    EXPECT_EQ (TA::count (f.streamer, Counter::cacheExhaustions), 0u);

    // Both slots read: nothing could be evicted at all.
    CacheSpan first, second;
    // Each held span keeps its slot from being evicted while the span is alive.
    ASSERT_TRUE (f.streamer.acquireSpan (a, 0, 48, first));
    ASSERT_TRUE (f.streamer.acquireSpan (a, 0, 600, second));
    EXPECT_EQ (TA::loadNow (f.streamer, a, 0, 3), chunkstates::idle);
    EXPECT_EQ (TA::count (f.streamer, Counter::deadlineDeferrals), 1u);
    EXPECT_EQ (TA::count (f.streamer, Counter::cacheExhaustions), 1u);
    // With both slots held, the load of chunk 3 counts as exhaustion, and the deferral count stays
    // at 1. The event records the handle, layer 0 and chunk 3.
    EXPECT_EQ (TA::lastEvents (f.streamer).cacheExhaustion.load(), (std::array<std::uint64_t, 4> { a, 0, 3, 0 }));
}

TEST (DiskStreamerWorker, EvictionTakesTheSlotNeededLatest)
{
    WorkerFixture f (5);
    const auto played = f.add();
    const auto unplayed = f.add();
    f.streamer.openStream (played, 48);

    // Filled in this order: two chunks no stream will reach, then chunks the stream needs
    // now, in 512 samples and in 1024 samples.
    const auto never1 = TA::loadNow (f.streamer, unplayed, 0, 0);
    const auto never2 = TA::loadNow (f.streamer, unplayed, 0, 1);
    const auto now = TA::loadNow (f.streamer, played, 0, 0);
    const auto soon = TA::loadNow (f.streamer, played, 0, 1);
    const auto later = TA::loadNow (f.streamer, played, 0, 2);
    // Chunk 2 begins at 1072 and the stream is at 48, so it is needed in 1024 samples.
    ASSERT_EQ (TA::microsUntilNeeded (f.streamer, played, 0, 2, false), microsFor (1024));

    // A chunk needed in 15 ms may take the slot of any chunk needed later than that:
    // never-needed ones first, the one filled longest ago first, then the latest.
    const auto deadline = microsFor (720);
    const struct
    {
        int slot;
        bool evictable;
    } expected[] = {
        { never1, true },
        { never2, true },
        { later, true },
        { -1, true }, // chunks 0 and 1 are needed sooner: deferred
    };

    for (const auto& e : expected)
    {
        bool evictable = false;
        EXPECT_EQ (TA::acquireCacheSlot (f.streamer, deadline, evictable), e.slot);
        EXPECT_EQ (evictable, e.evictable);
    }

    // Evicting a slot detaches its chunk, returning the chunk to idle.
    EXPECT_EQ (TA::chunkState (f.streamer, unplayed, 0, 0).load(), chunkstates::idle) << "detached";
    EXPECT_EQ (TA::chunkState (f.streamer, played, 0, 0).load(), now);
    EXPECT_EQ (TA::chunkState (f.streamer, played, 0, 1).load(), soon);
    EXPECT_EQ (TA::count (f.streamer, Counter::evictions), 3u);
}

TEST (DiskStreamerWorker, EvictsBehindStreamsOnlyAWholeChunkPast)
{
    // Chunk 0 ends at 560: every stream of its sample must be at 1072 or beyond.
    const struct
    {
        std::vector<int> positions;
        bool evicted;
    } cases[] = {
        { { 1071 }, false },
        { { 1072 }, true },
        { { 1500, 1072 }, true },
        { { 1500, 300 }, false }, // one stream still needs it
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.positions.back());
        WorkerFixture f;
        const auto a = f.add();
        const auto other = f.add();
        // Both chunks are loaded before any stream opens. other's stream at 1900 is opened after
        // its chunk 0 is already resident.
        const auto slot = TA::loadNow (f.streamer, a, 0, 0);
        const auto otherSlot = TA::loadNow (f.streamer, other, 0, 0);
        f.streamer.openStream (other, 1900);

        // Every position opens its own stream on a. Chunk 0 goes only when all of them are at 1072
        // or beyond.
        for (const auto position : c.positions)
            f.streamer.openStream (a, position);

        TA::evictSlotsBehindStreams (f.streamer);

        EXPECT_EQ (TA::slot (f.streamer, slot).state.load(), c.evicted ? CacheSlot::free : CacheSlot::ready);
        EXPECT_EQ (TA::chunkState (f.streamer, a, 0, 0).load(), c.evicted ? chunkstates::idle : slot);
        EXPECT_EQ (TA::slot (f.streamer, otherSlot).state.load(), CacheSlot::free) << "other's stream is far past its chunk 0";
    }
}

TEST (DiskStreamerWorker, AReadAsLongAsTheThresholdIsSlow)
{
    const struct
    {
        // A read counts as slow when it takes at least the threshold. At 20 ms, 20000 µs is slow
        // and 19999 µs is not.
        std::uint32_t thresholdMs;
        std::uint64_t readMicros;
        bool slow;
    } cases[] = {
        { 20, 20000, true },
        { 20, 19999, false },
        { 20, 25000, true },
        { 1, 1000, true },
    };

    for (const auto& c : cases)
    {
        auto configuration = smallConfiguration();
        configuration.telemetrySlowReadWarningMs = c.thresholdMs;
        SamplesDiskStreamer streamer (configuration);
        TA::noteCompletedRead (streamer, { 0x10001, 1, 2, 0, 0 }, 512, c.readMicros);

        EXPECT_EQ (TA::count (streamer, Counter::slowReads), c.slow ? 1u : 0u) << c.readMicros;
        // maxReadMicros keeps the longest read whether or not it was slow. Each case uses a new
        // streamer, so it equals the one read.
        EXPECT_EQ (TA::count (streamer, Counter::maxReadMicros), c.readMicros);
        // Entry 3 of the slow-read event holds the duration, and stays 0 when the read was not
        // slow.
        EXPECT_EQ (TA::lastEvents (streamer).slowRead.load()[3], c.slow ? c.readMicros : 0u);
    }
}

TEST (DiskStreamerWorker, DrainingKeepsTheFirstRequestTimeAndDropsWhatIsNoLongerAskedFor)
{
    WorkerFixture f;
    const auto a = f.add();
    ASSERT_TRUE (f.streamer.requestChunk (a, 0, 1));
    // Setting the state back to idle lets the next requestChunk for chunk 1 be accepted rather
    // than rejected as a duplicate.
    TA::chunkState (f.streamer, a, 0, 1).store (chunkstates::idle);
    ASSERT_TRUE (f.streamer.requestChunk (a, 0, 1)) << "asked for twice";
    ASSERT_TRUE (f.streamer.requestChunk (a, 0, 2));
    // Chunk 2's request is still queued, but its chunk is idle, so draining drops it without a
    // request time.
    TA::chunkState (f.streamer, a, 0, 2).store (chunkstates::idle); // given up meanwhile

    TA::drainChunkRequests (f.streamer);
    const auto firstTime = TA::requestTime (f.streamer, a, 0, 1).load();
    EXPECT_GT (firstTime, 0);
    EXPECT_EQ (TA::requestTime (f.streamer, a, 0, 2).load(), 0);
    EXPECT_EQ (TA::pendingRequests (f.streamer), 0u);

    // Chunk 1 is now in state requested, so a further request is refused and counted as a
    // duplicate.
    ASSERT_EQ (f.streamer.requestChunk (a, 0, 1), false) << "a duplicate";
    EXPECT_EQ (TA::count (f.streamer, Counter::duplicates), 1u);
}

TEST (DiskStreamerWorker, ChunkOperationsChangeNothingWhenTheirChunkHasMovedOn)
{
    WorkerFixture f;
    const auto a = f.add();
    const auto slot = TA::loadNow (f.streamer, a, 0, 0);
    ASSERT_TRUE (f.streamer.requestChunk (a, 0, 1));
    TA::drainChunkRequests (f.streamer);
    const auto time = TA::requestTime (f.streamer, a, 0, 1).load();

    // releaseChunk with a state the chunk does not have.
    for (const auto expected : { chunkstates::idle, chunkstates::loading, chunkstates::releasing, slot + 1 })
    {
        TA::releaseChunk (f.streamer, a, 0, 1, expected);
        TA::releaseChunk (f.streamer, a, 0, 0, expected);
    }

    EXPECT_EQ (TA::chunkState (f.streamer, a, 0, 1).load(), chunkstates::requested);
    EXPECT_EQ (TA::requestTime (f.streamer, a, 0, 1).load(), time);
    EXPECT_EQ (TA::chunkState (f.streamer, a, 0, 0).load(), slot);

    // detachCacheSlot of a slot its chunk no longer names.
    TA::chunkState (f.streamer, a, 0, 0).store (chunkstates::loading);
    // The chunk no longer names this slot, so detaching the slot leaves the chunk's state alone.
    TA::detachCacheSlot (f.streamer, slot);
    EXPECT_EQ (TA::chunkState (f.streamer, a, 0, 0).load(), chunkstates::loading);

    TA::chunkState (f.streamer, a, 0, 0).store (slot);
    TA::detachCacheSlot (f.streamer, slot);
    EXPECT_EQ (TA::chunkState (f.streamer, a, 0, 0).load(), chunkstates::idle) << "and of the slot it names";

    // With the matching state, release returns the chunk to idle and clears its request time.
    TA::releaseChunk (f.streamer, a, 0, 1, chunkstates::requested);
    EXPECT_EQ (TA::chunkState (f.streamer, a, 0, 1).load(), chunkstates::idle);
    EXPECT_EQ (TA::requestTime (f.streamer, a, 0, 1).load(), 0);
}

TEST (DiskStreamerWorker, AReadNeverFillsMoreThanItsSlot)
{
    WorkerFixture f (2);
    const auto a = f.add();
    const auto& record = f.samples[0]->streamLayers[0];
    // The reference is taken before the record is changed below, so it reflects the 512-sample
    // geometry.
    const auto expected = expectedLayer (f.audio, record, 0);
    ASSERT_EQ (TA::loadNow (f.streamer, a, 0, 0), 0);
    ASSERT_EQ (TA::loadNow (f.streamer, a, 0, 1), 1);

    // Slot 0 free again, and the layer's record grown past what a slot holds.
    ASSERT_TRUE (TA::claimSlotForEviction (f.streamer, 0));
    TA::detachCacheSlot (f.streamer, 0);
    TA::slot (f.streamer, 0).state.store (CacheSlot::free);
    f.samples[0]->streamLayers[0].chunkLength = 600;

    // A 600-sample chunk does not fit a slot, so the load fails and is counted. Slot 0 is left
    // free.
    EXPECT_EQ (TA::loadNow (f.streamer, a, 0, 2), chunkstates::idle);
    EXPECT_EQ (TA::count (f.streamer, Counter::failedReads), 1u);
    EXPECT_EQ (TA::slot (f.streamer, 0).state.load(), CacheSlot::free);

    // Slot 1's chunk is whole.
    CacheSpan span;
    // Position 560 is chunk 1's start. Its full 512 samples must still match the file, showing the
    // failed load wrote nothing into slot 1.
    ASSERT_TRUE (f.streamer.acquireSpan (a, 0, 560, span));
    ASSERT_EQ (span.getLength(), 512);

    for (int i = 0; i < span.getLength(); ++i)
        ASSERT_EQ (span.getChannel (0)[i], expected.getSample (0, 560 + i)) << i;
}
