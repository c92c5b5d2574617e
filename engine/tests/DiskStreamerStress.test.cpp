// Three threads at once: a playback thread playing many streams of several samples, the
// worker loading and evicting for them, and a third thread unregistering samples while
// they may be playing and registering them again. Whatever a span delivers must be what
// the files hold, fade applied. Run under ThreadSanitizer by `make tsan`.

#include "engine/tests/StreamedSampleFixtures.h"
#include "engine/tests/StreamerTestAccess.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>
#include <random>
#include <thread>

using kalvor::testsupport::pumpMessagesUntil;
using kalvor::testsupport::TestFolder;
using streamertelemetry::Counter;
using TA = SamplesDiskStreamerTestAccess;
using namespace streamertest;

namespace
{
    constexpr int numSamples = 4;
    constexpr int numStreams = 12;
    constexpr int blockSize = 64;
    constexpr int reRegistrations = 60;

    struct PlayedSample
    {
        std::shared_ptr<FatSample> sample;
        std::array<juce::AudioBuffer<float>, 2> expected;
        /** The first layer's head and the longest layer, noted before playback starts:
            registering the sample again rewrites its records. */
        int head = 0;
        int length = 0;
        std::atomic<std::uint64_t> handle { 0 };
    };

    struct Stream
    {
        SamplesDiskStreamer::StreamId id;
        std::uint64_t handle = 0;
        int sample = 0;
        int position = 0;
        int attempts = 0;
    };

    struct Tally
    {
        std::atomic<std::int64_t> samplesChecked { 0 };
        std::atomic<std::int64_t> mismatches { 0 };
        std::atomic<std::int64_t> streamsOpened { 0 };
        std::atomic<std::int64_t> refusals { 0 };
    };

    /** One round of the playback thread over its streams. */
    void playRound (SamplesDiskStreamer& streamer,
                    std::array<PlayedSample, numSamples>& samples,
                    std::array<Stream, numStreams>& streams,
                    juce::AudioBuffer<float>& block,
                    std::mt19937& random,
                    Tally& tally)
    {
        for (auto& stream : streams)
        {
            // A stream is reopened when its id is invalid or setStreamPosition refuses its
            // position. An id is invalid on the first round, because the streams start
            // zero-initialized, and also after an openStream that failed.
            if (! stream.id.isValid() || ! streamer.setStreamPosition (stream.id, stream.handle, stream.position))
            {
                // Gone (its sample was unregistered, or it reached the end): play another.
                streamer.retireStream (stream.id);
                // The stream is cleared before reopening, so an open that fails leaves an invalid
                // id. The next round then tries again.
                stream = {};
                const auto index = static_cast<int> (random() % numSamples);
                const auto& played = samples[(size_t) index];
                const auto handle = played.handle.load();
                // The start lies at or after the first layer's head and below the longest layer's
                // length. These two values were noted before the threads started, so a
                // re-registration running at the same time cannot change them.
                const auto start = played.head + static_cast<int> (random() % static_cast<unsigned> (played.length - played.head));
                // The stream keeps the handle it was opened with. Later reads use that handle even
                // after the churn thread stores a new one in played.handle.
                stream = { streamer.openStream (handle, start), handle, index, start, 0 };
                // Only opens that return a valid id are counted. The final check demands more
                // opens than there are streams, so streams must have been replaced during the run.
                tally.streamsOpened += stream.id.isValid() ? 1 : 0;
                continue;
            }

            bool whole = true;
            auto& played = samples[(size_t) stream.sample];

            for (int layer = 0; layer < 2; ++layer)
            {
                const auto& expected = played.expected[(size_t) layer];
                // Each layer is clamped to what remains of its own expected audio. For example, at
                // position 6976 on a 7000-sample layer, wanted is min(64, 24) = 24.
                const auto wanted = std::min (blockSize, expected.getNumSamples() - stream.position);

                // The layer has already ended at this position. The longer layer still plays,
                // because the stream runs to the longest layer's length.
                if (wanted <= 0)
                    continue;

                // Fewer samples than wanted may come back, which is a hole. Only the delivered
                // ones are compared, and any shortfall marks the block as not whole.
                const auto delivered = streamer.readStreamed (stream.handle, layer, stream.position, block, 0, wanted);
                whole = whole && delivered == wanted;

                for (int channel = 0; channel < block.getNumChannels(); ++channel)
                    for (int i = 0; i < delivered; ++i)
                        if (block.getSample (channel, i) != expected.getSample (std::min (channel, expected.getNumChannels() - 1), stream.position + i))
                            ++tally.mismatches;

                // Every compared value is counted, one per channel per delivered sample.
                tally.samplesChecked += delivered * block.getNumChannels();
            }

            // Holes are allowed; a stream waits a little for its chunks, then plays on.
            if (whole || ++stream.attempts > 1000)
            {
                // The stream advances by a whole block only when both layers came back complete,
                // or after more than 1000 tries. Without the try limit, a stream stuck on a
                // missing chunk would never move.
                stream.position += blockSize;
                stream.attempts = 0;
            }

            // A stream past the longest layer is retired. The Stream record keeps its id, and the
            // next round is expected to take the reopen branch for it, as the comment on the
            // reopen branch says.
            if (stream.position >= played.length)
                streamer.retireStream (stream.id);
        }
    }
} // namespace

TEST (DiskStreamerStress, PlaybackWhileTheWorkerLoadsAndEvictsAndSamplesComeAndGo)
{
    TestFolder folder ("stress");
    const auto monoFile = folder / "mono.wav";
    const auto stereoFile = folder / "stereo.wav";
    // The files hold 12000 numbered frames each. The returned audio is used to build every
    // expected layer.
    const auto mono = writeNumberedFile (monoFile, 1, 12000);
    const auto stereo = writeNumberedFile (stereoFile, 2, 12000);

    // 48 slots of 256 mono or 128 stereo samples for twelve streams of two layers: the
    // worker evicts all the time.
    auto configuration = smallConfiguration (48);
    // Chunks of 1024 bytes and a cache of 48 × 1024 bytes give the 48 slots described above.
    configuration.readChunkBytes = 1024;
    configuration.cacheBytes = 48 * 1024;
    configuration.loadAheadMs = 5.0f;
    SamplesDiskStreamer streamer (configuration);
    std::array<PlayedSample, numSamples> samples;

    for (int k = 0; k < numSamples; ++k)
    {
        auto& played = samples[(size_t) k];
        // Each sample gets a different mono length (8000 for k = 0, down to 7100 for k = 3). Its
        // file offsets are 500·k and 700·k, so the four samples read different stretches of the
        // same files.
        const auto monoLength = 8000 - 300 * k;
        played.sample = makeStreamedSample ({ { monoFile, 500 * k, monoLength, monoLength - 2000, 2000 },
                                              { stereoFile, 700 * k, 7000, 0, 7000 } });
        played.handle = streamer.registerSample (played.sample);
        // The expected layers are built from each layer's record and the same offset that was used
        // to make the sample.
        played.expected[0] = expectedLayer (mono, played.sample->streamLayers[0], 500 * k);
        played.expected[1] = expectedLayer (stereo, played.sample->streamLayers[1], 700 * k);
        played.head = played.sample->streamLayers[0].residentHead;
        played.length = static_cast<int> (played.sample->maxLayerLength);
    }

    // The worker starts only after every sample is registered and its expected audio and limits
    // are noted. From then on, only the churn thread writes to the samples, and only to the
    // handle.
    streamer.startWorkerIfEnabled();
    Tally tally;
    std::atomic<bool> stop { false };

    std::thread playback ([&]
                          {
                              // The seed is fixed, so the random picks repeat from run to run,
                              // although the thread timing does not.
                              std::mt19937 random (1);
                              std::array<Stream, numStreams> streams {};
                              // The block has two channels, so it fits both the mono and the
                              // stereo layer.
                              juce::AudioBuffer<float> block (2, blockSize);

                              while (! stop)
                              {
                                  playRound (streamer, samples, streams, block, random, tally);
                                  // Yielding lets the worker and the churn thread run between
                                  // rounds.
                                  std::this_thread::yield();
                              } });

    std::thread churn ([&]
                       {
                           for (int cycle = 0; cycle < reRegistrations; ++cycle)
                           {
                               // Sixty cycles over four samples unregister and re-register each
                               // sample 15 times.
                               auto& played = samples[(size_t) (cycle % numSamples)];

                               // Refused while any span is active; the playback thread holds
                               // spans only inside a read, so a retry soon gets through.
                               for (;;)
                               {
                                   try
                                   {
                                       // The current handle is unregistered while playback may
                                       // still be opening or reading streams on it.
                                       streamer.unregisterSamples ({ played.handle.load() });
                                       break;
                                   }
                                   catch (const std::runtime_error&)
                                   {
                                       ++tally.refusals;
                                       std::this_thread::yield();
                                   }
                               }

                               // The new handle is published after registration. Until then,
                               // playback may still open streams with the old, unregistered
                               // handle.
                               played.handle = streamer.registerSample (played.sample);

                               // Unregistration stops the worker; let it load a few chunks
                               // before the next one stops it again.
                               const auto reads = TA::count (streamer, Counter::reads);
                               const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);

                               while (TA::count (streamer, Counter::reads) < reads + 4 && std::chrono::steady_clock::now() < deadline)
                                   std::this_thread::yield();
                           } });

    // Once churn has finished, playback must check another 100000 samples within 120 s. This shows
    // that streams keep working on the final registrations.
    churn.join();
    const auto checkedBefore = tally.samplesChecked.load();
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return tally.samplesChecked.load() > checkedBefore + 100000; },
                                    std::chrono::seconds (120)))
        << "playback goes on after the last re-registration";
    // Playback is stopped and joined before the worker stops, so no stream reads run after it.
    stop = true;
    playback.join();
    streamer.stopWorker();

    // Zero mismatches means every delivered sample equalled the file audio in every layer and
    // channel.
    EXPECT_EQ (tally.mismatches.load(), 0) << "of " << tally.samplesChecked.load() << " samples checked";
    EXPECT_GT (tally.streamsOpened.load(), numStreams);
    EXPECT_GT (TA::count (streamer, Counter::reads), 0u);
    // Evictions must have happened, which shows that the small cache forced the worker to reuse
    // slots.
    EXPECT_GT (TA::count (streamer, Counter::evictions), 0u);
    EXPECT_GT (TA::count (streamer, Counter::spans), 0u);

    for (const auto& played : samples)
        EXPECT_EQ (played.sample->streamingHandle.load(), played.handle.load());

    std::cout << "checked " << tally.samplesChecked.load() << " samples, " << tally.streamsOpened.load() << " streams, "
              << TA::count (streamer, Counter::reads) << " reads, " << TA::count (streamer, Counter::evictions) << " evictions, "
              << tally.refusals.load() << " refused unregistrations\n";
}

TEST (DiskStreamerStress, ASpanNeverReadsASlotBeingRefilled)
{
    TestFolder folder ("refill");
    const auto file = folder / "mono.wav";
    const auto audio = writeNumberedFile (file, 1, 3000);
    SamplesDiskStreamer streamer (smallConfiguration());
    const auto sample = makeStreamedSample ({ { file, 0, 2000 } });
    const auto handle = streamer.registerSample (sample);
    // The first chunk of layer 0 is loaded at once, and its slot index is returned. A negative
    // index fails the test.
    const auto slotIndex = TA::loadNow (streamer, handle, 0, 0);
    ASSERT_GE (slotIndex, 0);
    auto* samples = TA::slotSamples (streamer, slotIndex);
    auto& slot = TA::slot (streamer, slotIndex);
    const auto length = slot.length.load();
    // This is a copy of the correctly loaded audio, against which every span read is compared.
    const std::vector<float> chunk (samples, samples + length);

    // One thread evicts the slot and fills it again, over and over, with garbage first;
    // another takes spans on it and reads them.
    constexpr int refills = 100000;
    std::atomic<bool> done { false };
    std::atomic<std::int64_t> spansTaken { 0 };
    std::atomic<std::int64_t> garbageSeen { 0 };

    std::thread reader ([&]
                        {
                            while (! done)
                            {
                                CacheSpan span;

                                // When no span is granted, the reader simply tries again until the
                                // test ends.
                                if (! streamer.acquireSpan (handle, 0, 48, span))
                                    continue;

                                ++spansTaken;

                                // The reader checks every seventh sample from position 48. This
                                // keeps each span short, so spans and refills overlap often.
                                for (int i = 0; i < span.getLength(); i += 7)
                                    if (span.getChannel (0)[i] != chunk[(size_t) i])
                                        ++garbageSeen;
                            } });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    // The loop does at least 100000 refill attempts and runs until the reader has taken 1000
    // spans. It stops early if 60 s pass.
    for (int i = 0; (i < refills || spansTaken < 1000) && std::chrono::steady_clock::now() < deadline; ++i)
    {
        // When the claim is refused, the slot stays untouched for this iteration.
        if (! TA::claimSlotForEviction (streamer, slotIndex))
            continue;

        // The slot is filled with 99.0 before the real audio goes back. A span read during the
        // refill would therefore see values the chunk never holds.
        std::fill (samples, samples + length, 99.0f);
        std::copy (chunk.begin(), chunk.end(), samples);
        // The slot is marked ready only after the real chunk has been restored.
        slot.state.store (CacheSlot::ready);

        if (i % 64 == 0)
            std::this_thread::yield();
    }

    done = true;
    reader.join();
    EXPECT_EQ (garbageSeen.load(), 0) << "in " << spansTaken.load() << " spans";
    // No reader count may remain on the slot once every span has gone out of scope.
    EXPECT_EQ (slot.readers.load(), 0);
}

TEST (DiskStreamerStress, ASpanNeverReadsASlotThatUnregistrationFrees)
{
    TestFolder folder ("unregister");
    const auto file = folder / "mono.wav";
    const auto audio = writeNumberedFile (file, 1, 3000);
    // With only one slot, the two samples' chunks must take turns in slot 0.
    SamplesDiskStreamer streamer (smallConfiguration (1));
    const auto leaving = makeStreamedSample ({ { file, 0, 2000 } });
    // The staying sample starts 1000 frames into the file. Its audio therefore differs from the
    // leaving sample's audio at the same positions.
    const auto staying = makeStreamedSample ({ { file, 1000, 2000 } });
    const auto stayingHandle = streamer.registerSample (staying);
    // Spans are only ever taken on the leaving sample, so only its audio is expected.
    const auto expected = expectedLayer (audio, leaving->streamLayers[0], 0);

    // Over and over: a sample's chunk fills the only slot and the sample is unregistered
    // while another thread takes spans on it; then another sample's chunk fills the slot.
    constexpr int rounds = 200;
    std::atomic<std::uint64_t> handle { 0 };
    std::atomic<bool> done { false };
    std::atomic<std::int64_t> spansTaken { 0 };
    std::atomic<std::int64_t> garbageSeen { 0 };
    // This count is touched only by the main thread, so a plain int is enough.
    int refusals = 0;

    std::thread reader ([&]
                        {
                            while (! done)
                            {
                                CacheSpan span;

                                if (! streamer.acquireSpan (handle.load(), 0, 48, span))
                                    continue;

                                ++spansTaken;

                                // Held a while, as a block's read would.
                                for (int pass = 0; pass < 8; ++pass)
                                    for (int i = 0; i < span.getLength(); ++i)
                                        if (span.getChannel (0)[i] != expected.getSample (0, 48 + i))
                                            ++garbageSeen;
                            } });

    // Until the reader has taken its share of spans too, however the threads are scheduled.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    // At least 200 rounds run, continuing until the reader has taken 200 spans, up to 60 s.
    for (int round = 0; (round < rounds || spansTaken < rounds) && std::chrono::steady_clock::now() < deadline; ++round)
    {
        const auto registered = streamer.registerSample (leaving);
        // The leaving sample's chunk must land in slot 0, the only slot.
        ASSERT_EQ (TA::loadNow (streamer, registered, 0, 0), 0);
        // The handle is published only after its chunk is loaded, so the reader's spans can find
        // that chunk.
        handle = registered;

        for (;;)
        {
            try
            {
                // Unregistration is refused while the reader holds a span. The loop retries until
                // the reader lets go.
                streamer.unregisterSamples ({ registered });
                break;
            }
            catch (const std::runtime_error&)
            {
                ++refusals;
                std::this_thread::yield();
            }
        }

        // The staying sample's chunk must now fit in slot 0, so unregistration must have freed
        // that slot.
        ASSERT_EQ (TA::loadNow (streamer, stayingHandle, 0, 0), 0);
        // Slot 0 is emptied by hand (claimed, detached and marked free), so the next round's load
        // finds it free.
        ASSERT_TRUE (TA::claimSlotForEviction (streamer, 0));
        TA::detachCacheSlot (streamer, 0);
        TA::slot (streamer, 0).state.store (CacheSlot::free);
    }

    done = true;
    reader.join();
    // No span read ever showed the staying sample's audio, or anything else that was not the
    // leaving sample's chunk.
    EXPECT_EQ (garbageSeen.load(), 0) << "in " << spansTaken.load() << " spans";
    std::cout << spansTaken.load() << " spans, " << refusals << " refused unregistrations\n";
}
