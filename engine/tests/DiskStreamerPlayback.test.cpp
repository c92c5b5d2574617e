// The playback side: streams, requests and spans, and a sample played from start to end
// through the running worker.

#include "engine/tests/StreamedSampleFixtures.h"
#include "engine/tests/StreamerTestAccess.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

using kalvor::testsupport::pumpMessagesUntil;
using kalvor::testsupport::TestFolder;
using streamertelemetry::Counter;
using TA = SamplesDiskStreamerTestAccess;
using namespace streamertest;

namespace
{
    // Each fixture writes a mono and a stereo file of 9000 numbered frames into a folder of its
    // own and keeps the written buffers as the reference. The files exist before the streamer is
    // built, because members are constructed in the order they are declared.
    struct PlaybackFixture
    {
        // The slot count goes to smallConfiguration. Tests that must force eviction pass a smaller
        // number than the default of eight.
        explicit PlaybackFixture (int slots = 8)
            : streamer (smallConfiguration (slots))
        {
        }

        TestFolder folder { "playback" };
        std::filesystem::path monoFile = folder / "mono.wav";
        std::filesystem::path stereoFile = folder / "stereo.wav";
        juce::AudioBuffer<float> mono = writeNumberedFile (monoFile, 1, 9000);
        juce::AudioBuffer<float> stereo = writeNumberedFile (stereoFile, 2, 9000);
        SamplesDiskStreamer streamer;
    };
} // namespace

TEST (DiskStreamerPlayback, ASampleIsPlayedFromDiskAsItsFilesHoldIt)
{
    // Four cache slots for two layers of eight and sixteen chunks: the worker must evict
    // behind the stream all the way. (A block that crosses a chunk end in both layers
    // needs four chunks, so four slots is the least that never stalls.)
    PlaybackFixture f (4);
    auto sample = makeStreamedSample ({ { f.monoFile, 300, 4000, 3000, 1000 }, { f.stereoFile, 1000, 3900, 0, 3900 } });
    const auto handle = f.streamer.registerSample (sample);
    const auto expectedMono = expectedLayer (f.mono, sample->streamLayers[0], 300);
    const auto expectedStereo = expectedLayer (f.stereo, sample->streamLayers[1], 1000);
    // Sixteen chunks for the second layer means the loop below needs many more chunks than the
    // four slots hold, so the worker has to evict.
    ASSERT_EQ (sample->streamLayers[1].chunkCount, 16);

    const auto head = sample->streamLayers[0].residentHead;
    // The stream is opened at the resident head before the worker starts, so the worker's first
    // round already sees a stream to load ahead of.
    auto stream = f.streamer.openStream (handle, head);
    ASSERT_TRUE (stream.isValid());
    f.streamer.startWorkerIfEnabled();

    constexpr int blockSize = 100;
    juce::AudioBuffer<float> block (2, blockSize);

    // Each step moves the stream's position first and then reads both layers at it. The worker
    // loads chunks ahead of that position and evicts those behind it.
    for (int position = head; position < 4000; position += blockSize)
    {
        ASSERT_TRUE (f.streamer.setStreamPosition (stream, handle, position));

        for (int layer = 0; layer < 2; ++layer)
        {
            const auto& expected = layer == 0 ? expectedMono : expectedStereo;
            // A read is clipped at the layer's end, and a layer that has already ended is skipped.
            // For a layer of 3900 samples, the block at 3800 reads 100 samples and any block from
            // 3900 on is skipped.
            const auto wanted = std::min (blockSize, expected.getNumSamples() - position);

            if (wanted <= 0)
                continue;

            // pumpMessagesUntil keeps retrying until the worker has made the chunk resident. A
            // failure here means the stream stalled.
            ASSERT_TRUE (pumpMessagesUntil ([&]
                                            { return f.streamer.readStreamed (handle, layer, position, block, 0, wanted) == wanted; }))
                << "layer " << layer << " at " << position;

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < wanted; ++i)
                    ASSERT_EQ (block.getSample (channel, i), expected.getSample (std::min (channel, expected.getNumChannels() - 1), position + i))
                        << "layer " << layer << " channel " << channel << " at " << position + i;
        }
    }

    EXPECT_GT (TA::count (f.streamer, Counter::evictions), 0u);
    EXPECT_GT (TA::count (f.streamer, Counter::spans), 0u);

    // At the end the worker retires the stream.
    ASSERT_TRUE (f.streamer.setStreamPosition (stream, handle, 4000));
    // Once the position reaches the end, the worker retires the stream without any further call
    // from this test.
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return ! f.streamer.isStreamActive (stream); }));
    // The worker is stopped before the slot is inspected, and the retired slot is expected to be
    // back in the free state by then.
    f.streamer.stopWorker();
    EXPECT_EQ (TA::stream (f.streamer, stream.index).state.load(), ActiveStreamSlot::free);
}

TEST (DiskStreamerPlayback, MissingSamplesAreClearedAndCountedAsAHole)
{
    PlaybackFixture f;
    auto sample = makeStreamedSample ({ { f.monoFile, 0, 2000 } });
    const auto handle = f.streamer.registerSample (sample);
    ASSERT_GE (TA::loadNow (f.streamer, handle, 0, 0), 0); // 48 .. 559

    juce::AudioBuffer<float> block (2, 100);
    block.clear();
    // This marker sits in the part of the block that cannot be read. It shows that the missing
    // tail is written with zeros rather than left untouched.
    block.setSample (0, 99, 5.0f);

    // Chunk 0 covers 48 to 559, so a read of 100 samples from 500 gets 60 of them (500 to 559).
    // The remaining 40, from 560, are a hole, and the read files a request for chunk 1.
    EXPECT_EQ (f.streamer.readStreamed (handle, 0, 500, block, 0, 100), 60);
    EXPECT_EQ (block.getSample (0, 59), f.mono.getSample (0, 559));
    EXPECT_EQ (block.getSample (1, 59), f.mono.getSample (0, 559)) << "a mono layer fills every channel";
    EXPECT_EQ (block.getSample (0, 99), 0.0f) << "cleared";
    EXPECT_EQ (TA::count (f.streamer, Counter::audioHoles), 1u);
    EXPECT_EQ (TA::count (f.streamer, Counter::holeSamples), 40u);
    EXPECT_EQ (TA::lastEvents (f.streamer).audioHole.load(), (std::array<std::uint64_t, 4> { handle, 0, 560, 40 }));
    EXPECT_EQ (TA::count (f.streamer, Counter::cacheMisses), 1u);
    EXPECT_EQ (TA::chunkState (f.streamer, handle, 0, 1).load(), chunkstates::requested) << "the missing chunk is asked for";

    // Every failed acquireSpan must leave the span empty and add exactly one to its own counter.
    // Position 47 lies inside the resident head, 2000 is the layer's length, and 600 lies in chunk
    // 1, which the read above already requested.
    const struct
    {
        const char* name;
        std::uint64_t handle;
        int layer, position;
        Counter miss;
    } misses[] = {
        { "unknown sample", handle + 0x10000, 0, 100, Counter::registryMisses },
        { "no such layer", handle, 1, 100, Counter::layerRegistryMisses },
        { "in the head", handle, 0, 47, Counter::rangeMisses },
        { "past the end", handle, 0, 2000, Counter::rangeMisses },
        { "asked for already", handle, 0, 600, Counter::requestedMisses },
    };

    for (const auto& m : misses)
    {
        const auto before = TA::count (f.streamer, m.miss);
        CacheSpan span;
        EXPECT_FALSE (f.streamer.acquireSpan (m.handle, m.layer, m.position, span)) << m.name;
        EXPECT_TRUE (span.isEmpty());
        EXPECT_EQ (TA::count (f.streamer, m.miss), before + 1) << m.name;
    }
}

TEST (DiskStreamerPlayback, FullTablesRefuseAndCount)
{
    PlaybackFixture f;
    // Chunks of one sample: more chunks than the request queue holds.
    auto sample = makeStreamedSample ({ { f.monoFile, 0, 5000, 0, 0, 1 } });
    const auto handle = f.streamer.registerSample (sample);
    // A head of 48 and a chunk length of 1 give 5000 - 48 = 4952 chunks, which is more than the
    // request queue holds.
    ASSERT_EQ (sample->streamLayers[0].chunkCount, 4952);

    // The queue accepts 4095 requests. The 4096th is refused and counted, and its chunk stays
    // idle.
    for (int chunk = 0; chunk < 4095; ++chunk)
        ASSERT_TRUE (f.streamer.requestChunk (handle, 0, chunk)) << chunk;

    EXPECT_FALSE (f.streamer.requestChunk (handle, 0, 4095));
    EXPECT_EQ (TA::count (f.streamer, Counter::queueFull), 1u);
    EXPECT_EQ (TA::count (f.streamer, Counter::requests), 4095u);
    EXPECT_EQ (TA::chunkState (f.streamer, handle, 0, 4095).load(), chunkstates::idle) << "not left waiting for a request that was never filed";

    // Draining the queue consumes the filed requests, which makes room for new ones.
    TA::drainChunkRequests (f.streamer);
    EXPECT_TRUE (f.streamer.requestChunk (handle, 0, 4095)) << "room again";

    std::vector<SamplesDiskStreamer::StreamId> streams;

    // Every stream slot is filled. One more open is refused and counted, and the started count
    // stays at 1024.
    for (int i = 0; i < diskstreamsizes::activeStreamSlots; ++i)
        streams.push_back (f.streamer.openStream (handle, i));

    EXPECT_TRUE (std::all_of (streams.begin(), streams.end(), [] (auto s)
                              { return s.isValid(); }));
    EXPECT_FALSE (f.streamer.openStream (handle, 0).isValid());
    EXPECT_EQ (TA::count (f.streamer, Counter::activeQueueFull), 1u);
    EXPECT_EQ (TA::count (f.streamer, Counter::activeStreamsStarted), 1024u);

    // Retiring a stream alone does not free its slot. The slot only becomes available again after
    // finishRetiredStreams has run.
    ASSERT_TRUE (f.streamer.retireStream (streams[10]));
    TA::finishRetiredStreams (f.streamer);
    EXPECT_TRUE (f.streamer.openStream (handle, 0).isValid());
}

TEST (DiskStreamerPlayback, PositionUpdatesOfStreamsThatAreNotThereAreRefused)
{
    PlaybackFixture f;
    auto first = makeStreamedSample ({ { f.monoFile, 0, 2000 } });
    auto second = makeStreamedSample ({ { f.monoFile, 0, 2000 } });
    const auto a = f.streamer.registerSample (first);
    const auto b = f.streamer.registerSample (second);
    const auto stream = f.streamer.openStream (a, 0);
    const auto retired = f.streamer.openStream (b, 0);
    ASSERT_TRUE (f.streamer.retireStream (retired));

    // Each bad update is refused, adds one to its own counter, and leaves the valid stream's
    // position at 0.
    const struct
    {
        const char* name;
        SamplesDiskStreamer::StreamId stream;
        std::uint64_t handle;
        Counter reject;
    } cases[] = {
        { "negative index", { -1, stream.token }, a, Counter::positionInvalidIndex },
        { "index past the table", { 1024, stream.token }, a, Counter::positionInvalidIndex },
        { "another sample's handle", stream, b, Counter::positionHandleMismatch },
        { "another stream's token", { stream.index, stream.token + 100 }, a, Counter::positionHandleMismatch },
        { "a retired stream", retired, b, Counter::positionInactiveState },
    };

    for (const auto& c : cases)
    {
        const auto before = TA::count (f.streamer, c.reject);
        EXPECT_FALSE (f.streamer.setStreamPosition (c.stream, c.handle, 500)) << c.name;
        EXPECT_EQ (TA::count (f.streamer, c.reject), before + 1) << c.name;
    }

    EXPECT_EQ (TA::stream (f.streamer, stream.index).position.load(), 0);
    EXPECT_TRUE (f.streamer.setStreamPosition (stream, a, 500));
    EXPECT_EQ (TA::stream (f.streamer, stream.index).position.load(), 500);
    // The conflict event is written by the last case, the retired stream. It records that stream's
    // token twice, then its index, then the retired state.
    EXPECT_EQ (TA::lastEvents (f.streamer).streamConflict.load(),
               (std::array<std::uint64_t, 4> { retired.token, retired.token, (std::uint64_t) retired.index, (std::uint64_t) ActiveStreamSlot::retired }));
}

TEST (DiskStreamerPlayback, ASpanAndARemovalOfItsSlotNeverOverlap)
{
    PlaybackFixture f;
    auto sample = makeStreamedSample ({ { f.monoFile, 0, 2000 } });
    const auto handle = f.streamer.registerSample (sample);
    const auto slotIndex = TA::loadNow (f.streamer, handle, 0, 0);
    ASSERT_GE (slotIndex, 0);
    auto& slot = TA::slot (f.streamer, slotIndex);

    // A slot claimed for removal while its chunk still names it: a span backs out and
    // leaves no reader behind.
    auto ready = CacheSlot::ready;
    // Moving the slot from ready to claimed by hand stands for an eviction that has won the slot
    // while the chunk still points to it.
    ASSERT_TRUE (slot.state.compare_exchange_strong (ready, CacheSlot::claimed));
    {
        CacheSpan span;
        // The span sees the claim, removes the reader it added, and counts a stale miss.
        EXPECT_FALSE (f.streamer.acquireSpan (handle, 0, 100, span));
        EXPECT_EQ (slot.readers.load(), 0);
        EXPECT_EQ (TA::count (f.streamer, Counter::staleMisses), 1u);
    }
    slot.state.store (CacheSlot::ready);

    // A span that counted itself first keeps the slot: the removal gives its claim back.
    {
        CacheSpan span;
        ASSERT_TRUE (f.streamer.acquireSpan (handle, 0, 100, span));
        EXPECT_EQ (span.getSlotIndex(), slotIndex);
        f.streamer.signalThreadShouldExit(); // so that the claim gives up at once
        // The claim fails while the span holds a reader. The slot stays ready and the chunk still
        // maps to it.
        EXPECT_FALSE (TA::claimSlotForEviction (f.streamer, slotIndex));
        EXPECT_EQ (slot.state.load(), CacheSlot::ready);
        EXPECT_EQ (TA::chunkState (f.streamer, handle, 0, 0).load(), slotIndex);
        // The chunk starts at sample 48, so index 52 in the span holds sample 100.
        EXPECT_EQ (span.getChannel (0)[52], f.mono.getSample (0, 100));
    }

    EXPECT_EQ (slot.readers.load(), 0) << "released with the span";
    // With the span released, the count of readers is zero again, and the same claim now succeeds.
    EXPECT_TRUE (TA::claimSlotForEviction (f.streamer, slotIndex));
}
