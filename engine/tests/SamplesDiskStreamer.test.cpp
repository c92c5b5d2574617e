// The streamer's registry: handles, registration, configuration, unregistration and the
// worker's stop.

#include "engine/SampleHandles.h"
#include "engine/tests/StreamedSampleFixtures.h"
#include "engine/tests/StreamerTestAccess.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>
#include <thread>

using kalvor::testsupport::pumpMessagesUntil;
using kalvor::testsupport::TestFolder;
using streamertelemetry::Counter;
using TA = SamplesDiskStreamerTestAccess;
using namespace streamertest;

namespace
{
    /** A folder with a mono and a stereo file of numbered audio, and samples streamed
        from them: 2000 samples from sample 100 of the mono file by default (a 48-sample
        head and four chunks of 512, 512, 512 and 416 samples). */
    struct Files
    {
        // Members are built in declaration order, so `folder` must come before the paths that use
        // it, and the paths before the files written to them.
        TestFolder folder { "streamer" };
        std::filesystem::path monoFile = folder / "mono.wav";
        std::filesystem::path stereoFile = folder / "stereo.wav";
        juce::AudioBuffer<float> mono = writeNumberedFile (monoFile, 1, 6000);
        juce::AudioBuffer<float> stereo = writeNumberedFile (stereoFile, 2, 6000);

        std::shared_ptr<FatSample> monoSample (int length = 2000) const
        {
            return makeStreamedSample ({ { monoFile, 100, length } });
        }
    };

    bool isKnown (const SamplesDiskStreamer& streamer, std::uint64_t handle)
    {
        const auto* entry = TA::findEntry (streamer, handle);
        // An entry counts only while its sample is alive, because the registry's `sample` member
        // is weak and can expire without unregistration.
        return entry != nullptr && ! entry->sample.expired();
    }

    std::string refusalOf (const std::function<void()>& call)
    {
        try
        {
            call();
        }
        catch (const std::exception& e)
        {
            return e.what();
        }

        return {};
    }
} // namespace

TEST (SamplesDiskStreamerRegistry, UnknownHandlesAreRefusedEverywhere)
{
    Files files;
    SamplesDiskStreamer streamer (smallConfiguration());
    auto kept = files.monoSample();
    const auto known = streamer.registerSample (kept);

    // Registers, unregisters and registers again on the same index, so `stale` is a real handle
    // from an older generation.
    auto replaced = files.monoSample();
    const auto stale = streamer.registerSample (replaced);
    streamer.unregisterSamples ({ stale });
    auto newer = files.monoSample();
    const auto reused = streamer.registerSample (newer);
    ASSERT_EQ (samplehandles::indexOf (reused), samplehandles::indexOf (stale)) << "the index is reused";

    auto destroyed = files.monoSample();
    const auto gone = streamer.registerSample (destroyed);
    // Releasing the only strong reference leaves `gone` registered, but its weak entry expires.
    destroyed.reset();

    // The cases imply the index sits in the low 16 bits and the generation above them: 0xFFFF
    // names an index with generation zero, and adding 1 << 16 to `known` changes only its
    // generation.
    const struct
    {
        const char* name;
        std::uint64_t handle;
    } unknown[] = {
        { "no handle", 0 },
        { "no generation", 0xFFFF },
        { "an older generation of a reused index", stale },
        { "a generation the index never had", known + (std::uint64_t { 1 } << 16) },
        { "a destroyed sample", gone },
    };

    EXPECT_TRUE (isKnown (streamer, known));
    EXPECT_TRUE (streamer.openStream (known, 0).isValid());

    // Every entry point must refuse each handle: opening a stream, requesting a chunk, timing a
    // chunk and acquiring a span. The span path must also count exactly one registry miss per
    // refusal.
    for (const auto& c : unknown)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FALSE (isKnown (streamer, c.handle));
        EXPECT_FALSE (streamer.openStream (c.handle, 0).isValid());
        EXPECT_FALSE (streamer.requestChunk (c.handle, 0, 0));
        EXPECT_EQ (TA::microsUntilNeeded (streamer, c.handle, 0, 0, false), diskstream::neverMicros);

        CacheSpan span;
        const auto misses = TA::count (streamer, Counter::registryMisses);
        EXPECT_FALSE (streamer.acquireSpan (c.handle, 0, 100, span));
        EXPECT_EQ (TA::count (streamer, Counter::registryMisses), misses + 1);
    }
}

TEST (SamplesDiskStreamerRegistry, AnIndexAtTheLastGenerationIsNeverReused)
{
    Files files;
    SamplesDiskStreamer streamer (smallConfiguration());
    auto first = files.monoSample();
    auto second = files.monoSample();
    auto third = files.monoSample();

    // An ordinary index comes back under the next generation.
    const auto ordinary = streamer.registerSample (first);
    streamer.unregisterSamples ({ ordinary });
    const auto again = streamer.registerSample (second);
    EXPECT_EQ (samplehandles::indexOf (again), samplehandles::indexOf (ordinary));
    EXPECT_EQ (samplehandles::generationOf (again), samplehandles::generationOf (ordinary) + 1);

    // Forces the next fresh index to one step below the last generation, so the next registration
    // reaches `lastGeneration` without 65535 round trips. `first` can be registered again because
    // it was unregistered above.
    const auto last = TA::nextNewIndex (streamer);
    TA::setGeneration (streamer, last, samplehandles::lastGeneration - 1);
    const auto final = streamer.registerSample (first);
    EXPECT_EQ (samplehandles::indexOf (final), last);
    EXPECT_EQ (samplehandles::generationOf (final), samplehandles::lastGeneration);

    streamer.unregisterSamples ({ final });
    // Once an index has used its last generation it is retired, so the next sample gets a fresh
    // index starting at generation 1 instead of wrapping back to an old generation.
    const auto after = streamer.registerSample (third);
    EXPECT_NE (samplehandles::indexOf (after), last);
    EXPECT_EQ (samplehandles::generationOf (after), 1u) << "a new index";
}

TEST (SamplesDiskStreamerRegistry, RegistrationLaysOutHeadsAndChunksWithinTheSlots)
{
    Files files;
    SamplesDiskStreamer streamer (smallConfiguration());
    auto sample = makeStreamedSample ({ { files.monoFile, 100, 2000 }, { files.stereoFile, 0, 1000 }, { files.monoFile, 0, 40 } });
    // The fourth layer has no reader, so its length comes from the in-memory `layers` entry added
    // after resizing to three.
    sample->streamLayers.emplace_back(); // a layer held in memory only
    sample->layers.resize (3);
    sample->layers.emplace_back (1, 700);

    const auto handle = streamer.registerSample (sample);
    EXPECT_EQ (sample->streamingHandle.load(), handle);

    const struct
    {
        int length, head, chunkLength, chunkCount, channels;
    } expected[] = {
        { 2000, 48, 512, 4, 1 }, // 1952 streamed samples in slots of 512 mono samples
        { 1000, 48, 256, 4, 2 }, // a stereo slot holds 256 samples per channel
        { 40, 40, 0, 0, 1 }, // shorter than the head: all in memory
        { 700, 700, 0, 0, 1 }, // no file: all in memory
    };

    for (size_t i = 0; i < std::size (expected); ++i)
    {
        SCOPED_TRACE (i);
        const auto& record = sample->streamLayers[i];
        EXPECT_EQ (record.layerLength, expected[i].length);
        EXPECT_EQ (record.residentHead, expected[i].head);
        EXPECT_EQ (record.chunkLength, expected[i].chunkLength);
        EXPECT_EQ (record.chunkCount, expected[i].chunkCount);
        EXPECT_EQ (record.channels, expected[i].channels);
        // The registry's per-layer chunk table must be the same size as the layer's own chunk
        // count.
        EXPECT_EQ (TA::findEntry (streamer, handle)->tables[i].count, expected[i].chunkCount);
    }

    // With streaming off every layer stays in memory.
    auto configuration = smallConfiguration();
    configuration.enabled = false;
    SamplesDiskStreamer off (configuration);
    auto whole = files.monoSample();
    off.registerSample (whole);
    EXPECT_EQ (whole->streamLayers[0].residentHead, 2000);
    EXPECT_EQ (whole->streamLayers[0].chunkCount, 0);
    // A disabled streamer keeps the whole 2000-sample layer as its head and creates no cache
    // slots.
    EXPECT_EQ (off.getNumCacheSlots(), 0);
}

TEST (SamplesDiskStreamerRegistry, RefusedRegistrationsLeaveNoTrace)
{
    Files files;
    SamplesDiskStreamer streamer (smallConfiguration());
    auto registered = files.monoSample();
    const auto handle = streamer.registerSample (registered);

    const struct
    {
        const char* name;
        std::function<std::shared_ptr<FatSample>()> sample;
        std::function<void()> before;
        std::string refusal;
    } cases[] = {
        { "a sample registered already", [&]
          { return registered; },
          [] {},
          "cannot register FatSample for streaming: it is registered already" },
        { "a chunk longer than a slot holds",
          [&]
          { return makeStreamedSample ({ { files.monoFile, 0, 1000 }, { files.stereoFile, 0, 1000, 0, 0, 257 } }); },
          [] {},
          "cannot register FatSample for streaming: layer 1 has chunks of 257 samples, more than a cache slot holds (256)" },
        { "every registry index in use", [&]
          { return files.monoSample(); },
          [&]
          { TA::setNextNewIndex (streamer, samplehandles::registrySize); },
          "cannot register FatSample for streaming: all 65536 registry slots are in use" },
    };

    // Each refused registration must leave the sample's handle as it was. The third case's
    // `before` alters the registry for good, so it runs last.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto sample = c.sample();
        const auto handleBefore = sample->streamingHandle.load();
        c.before();
        EXPECT_EQ (refusalOf ([&]
                              { streamer.registerSample (sample); }),
                   c.refusal);
        EXPECT_EQ (sample->streamingHandle.load(), handleBefore);
    }

    EXPECT_TRUE (isKnown (streamer, handle));
}

TEST (SamplesDiskStreamerRegistry, ABatchThatFailsIsRolledBack)
{
    Files files;
    SamplesDiskStreamer streamer (smallConfiguration());
    const auto good = files.monoSample();
    // A chunk of 513 mono samples is one more than a slot holds, so the batch fails on its second
    // sample after `good` has been registered.
    const auto bad = makeStreamedSample ({ { files.monoFile, 0, 1000, 0, 0, 513 } });

    EXPECT_THROW (streamer.registerSamples ({ good, bad }), std::runtime_error);
    EXPECT_EQ (good->streamingHandle.load(), 0u) << "unregistered again";

    const auto another = files.monoSample();
    // `good` registers again without complaint, which shows the rollback cleared its handle and
    // its registry entry.
    const auto handles = streamer.registerSamples ({ good, another });
    ASSERT_EQ (handles.size(), 2u);
    EXPECT_EQ (good->streamingHandle.load(), handles[0]);
    EXPECT_TRUE (isKnown (streamer, handles[1]));
}

TEST (SamplesDiskStreamerRegistry, ConfigurationLines)
{
    // Starts each case from a 1 MB cache and 64 KB read chunk, and lets the case change any field.
    const auto configuration = [] (auto change)
    {
        SamplesDiskStreamer::Configuration c;
        c.cacheMb = 1;
        c.readChunkKb = 64;
        change (c);
        return c;
    };

    const struct
    {
        SamplesDiskStreamer::Configuration configuration;
        std::string line;
    } cases[] = {
        { configuration ([] (auto&) {}),
          "[info]: SamplesDiskStreamer configured: cache=1MB readChunk=64KB residentHead=250ms loadAhead=1000ms slots=16 telemetry=true interval=1000ms slowRead=20ms pressureWarn=90%" },
        { configuration ([] (auto& c)
                         {
                             c.cacheBytes = 3 * 1024 * 1024;
                             c.readChunkBytes = 32768;
                             c.residentHeadInPercent = true;
                             c.residentHeadPercent = 0.125f;
                             // 3 MB / 32 KB gives 96 slots, 1 MB / 64 KB gives 16, and a head
                             // fraction of 0.125 prints as 12.50%.
                             c.telemetryEnabled = false; }),
          "[info]: SamplesDiskStreamer configured: cache=3MB readChunk=32KB residentHead=12.50% loadAhead=1000ms slots=96 telemetry=false interval=1000ms slowRead=20ms pressureWarn=90%" },
        { configuration ([] (auto& c)
                         {
                             c.residentHeadInPercent = true;
                             c.residentHeadPercent = 0.25f;
                             c.legacyResidentPolicy = true;
                             c.telemetryIntervalMs = 500;
                             c.telemetrySlowReadWarningMs = 5;
                             // Under the legacy policy, the load-ahead is shown as the same
                             // percentage as the resident head.
                             c.telemetryCachePressureWarningPercent = 75; }),
          "[info]: SamplesDiskStreamer configured: cache=1MB readChunk=64KB residentHead=25.00% loadAhead=25.00% (legacy resident policy) slots=16 telemetry=true interval=500ms slowRead=5ms pressureWarn=75%" },
        { configuration ([] (auto& c)
                         { c.residentHeadMs = 0.0f; }),
          "[info]: SamplesDiskStreamer disabled: residentHeadMs=0, samples will be fully loaded into RAM" },
        { configuration ([] (auto& c)
                         { c.enabled = false; }),
          "[info]: SamplesDiskStreamer disabled: residentHeadMs=0, samples will be fully loaded into RAM" },
    };

    // Building a streamer logs exactly one line: a zero head time and `enabled = false` both give
    // the same disabled line.
    for (const auto& c : cases)
        EXPECT_EQ (linesLoggedDuring ([&]
                                      { SamplesDiskStreamer streamer (c.configuration); }),
                   std::vector<std::string> { c.line });
}

//==============================================================================
TEST (SamplesDiskStreamerUnregistration, AnEmptyListLeavesTheWorkerRunning)
{
    SamplesDiskStreamer streamer (smallConfiguration());
    streamer.startWorkerIfEnabled();
    ASSERT_TRUE (streamer.isThreadRunning());

    // An empty list must not stop the worker.
    streamer.unregisterSamples ({});
    EXPECT_TRUE (streamer.isThreadRunning());

    auto configuration = smallConfiguration();
    configuration.enabled = false;
    SamplesDiskStreamer off (configuration);
    off.startWorkerIfEnabled();
    // A disabled streamer starts no thread.
    EXPECT_FALSE (off.isThreadRunning()) << "nothing to stream";
}

TEST (SamplesDiskStreamerUnregistration, ASpanActiveAnywhereRefusesTheWholeBatch)
{
    Files files;
    SamplesDiskStreamer streamer (smallConfiguration());
    auto playing = files.monoSample();
    auto leaving = files.monoSample();
    const auto played = streamer.registerSample (playing);
    const auto removed = streamer.registerSample (leaving);
    // Loads chunk 0 of the played sample and chunk 1 of the removed one into slots now, so
    // unregistration would have slots to free.
    const auto playedSlot = TA::loadNow (streamer, played, 0, 0);
    const auto removedSlot = TA::loadNow (streamer, removed, 0, 1);
    ASSERT_GE (playedSlot, 0);
    ASSERT_GE (removedSlot, 0);

    const std::string criticalLine = "[error]: SamplesDiskStreamer [CRITICAL cause=sample-unregister-active-reader]: refusing to unregister cache metadata while a stream span is active";
    streamer.startWorkerIfEnabled();

    {
        CacheSpan span;
        ASSERT_TRUE (streamer.acquireSpan (played, 0, 48, span)) << "a span on another sample's chunk";

        std::string refusal;
        const auto lines = linesLoggedDuring ([&]
                                              { refusal = refusalOf ([&]
                                                                     { streamer.unregisterSamples ({ removed, played }); }); });
        EXPECT_EQ (refusal, "cannot unregister streamed samples while an audio span is still active");
        EXPECT_EQ (lines, std::vector<std::string> { criticalLine });

        // Everything stays as it was, and the worker runs again.
        EXPECT_TRUE (isKnown (streamer, removed));
        EXPECT_EQ (leaving->streamingHandle.load(), removed);
        // A loaded chunk's state holds its slot index, so this shows the chunk still points at its
        // ready slot.
        EXPECT_EQ (TA::chunkState (streamer, removed, 0, 1).load(), removedSlot);
        EXPECT_EQ (TA::slot (streamer, removedSlot).state.load(), CacheSlot::ready);
        // The open span still holds one reader on the played slot. This count drops when `span`
        // leaves scope, and only then can the following unregistration succeed.
        EXPECT_EQ (TA::slot (streamer, playedSlot).readers.load(), 1);
        EXPECT_TRUE (streamer.isThreadRunning());
    }

    streamer.unregisterSamples ({ removed });
    EXPECT_FALSE (isKnown (streamer, removed));
    EXPECT_TRUE (isKnown (streamer, played));
}

TEST (SamplesDiskStreamerUnregistration, FreesSlotsResetsPendingChunksAndClearsHandles)
{
    Files files;
    SamplesDiskStreamer streamer (smallConfiguration());
    auto leaving = files.monoSample();
    auto staying = files.monoSample();
    const auto removed = streamer.registerSample (leaving);
    const auto kept = streamer.registerSample (staying);

    const auto removedSlot = TA::loadNow (streamer, removed, 0, 0);
    const auto keptSlot = TA::loadNow (streamer, kept, 0, 0);
    ASSERT_TRUE (streamer.requestChunk (removed, 0, 1));
    ASSERT_TRUE (streamer.requestChunk (kept, 0, 1));
    // Chunk 1 of each sample has been drained to the worker, chunk 2 of `kept` waits in the queue,
    // and chunk 3 of `kept` is marked loading by hand, so all three pending states are present.
    TA::drainChunkRequests (streamer);
    ASSERT_TRUE (streamer.requestChunk (kept, 0, 2)) << "filed, not drained";
    TA::chunkState (streamer, kept, 0, 3).store (chunkstates::loading);
    const auto writePosition = TA::requestWritePosition (streamer);
    const auto evictions = TA::count (streamer, Counter::evictions);

    // Handle 0 and a generation `removed` never had are ignored rather than refused.
    streamer.unregisterSamples ({ removed, 0, removed + (std::uint64_t { 1 } << 16) });

    EXPECT_FALSE (isKnown (streamer, removed));
    EXPECT_EQ (leaving->streamingHandle.load(), 0u);
    EXPECT_EQ (TA::slot (streamer, removedSlot).state.load(), CacheSlot::free);
    EXPECT_EQ (TA::slot (streamer, removedSlot).handle.load(), 0u);
    // Freeing the removed sample's slot counts as one eviction.
    EXPECT_EQ (TA::count (streamer, Counter::evictions), evictions + 1);

    EXPECT_EQ (staying->streamingHandle.load(), kept);
    EXPECT_EQ (TA::chunkState (streamer, kept, 0, 0).load(), keptSlot) << "other samples' chunks stay";
    EXPECT_EQ (TA::slot (streamer, keptSlot).state.load(), CacheSlot::ready);

    // Pending work is reset for every sample, not only the removed one: each of the three chunks
    // of `kept` is idle again with no request time.
    for (const int chunk : { 1, 2, 3 })
    {
        EXPECT_EQ (TA::chunkState (streamer, kept, 0, chunk).load(), chunkstates::idle) << chunk;
        EXPECT_EQ (TA::requestTime (streamer, kept, 0, chunk).load(), 0) << chunk;
    }

    // The queue is emptied from the worker's end: the playback side's write position,
    // which another thread must not write, stays where it was.
    EXPECT_EQ (TA::pendingRequests (streamer), 0u);
    EXPECT_EQ (TA::requestWritePosition (streamer), writePosition);
    EXPECT_EQ (TA::requestReadPosition (streamer), writePosition);

    // A fresh request on `kept` after draining gets a request time, so the reset queue still
    // works.
    ASSERT_TRUE (streamer.requestChunk (kept, 0, 2));
    TA::drainChunkRequests (streamer);
    EXPECT_NE (TA::requestTime (streamer, kept, 0, 2).load(), 0) << "requests flow on";
}

TEST (SamplesDiskStreamerUnregistration, WaitsForPlaybackOperationsThatMayStillHoldAnEntry)
{
    Files files;
    SamplesDiskStreamer streamer (smallConfiguration());
    auto sample = files.monoSample();
    const auto handle = streamer.registerSample (sample);
    const auto index = samplehandles::indexOf (handle);

    // The audio thread, inside an operation that has read the entry from the table.
    auto playback = TA::enterPlayback (streamer);
    const auto* entry = TA::findEntry (streamer, handle);
    ASSERT_NE (entry, nullptr);

    std::atomic<bool> unregistered { false };
    std::thread other ([&]
                       {
                           streamer.unregisterSamples ({ handle });
                           unregistered = true; });

    // Unregistration first takes the entry out of the table and then waits, so `unregistered`
    // stays false while the playback guard lives.
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return TA::tableEntryAt (streamer, index) == nullptr; }));

    // Unpublished, yet still whole for the operation that read it.
    EXPECT_FALSE (unregistered.load());
    EXPECT_EQ (entry->handle, handle);
    ASSERT_EQ (entry->tables.size(), 1u);
    EXPECT_EQ (entry->tables[0].count, 4);
    EXPECT_EQ (entry->tables[0].states[3].load(), chunkstates::idle);

    // Ending the playback operation lets the waiting unregistration free the entry and clear the
    // sample's handle.
    playback.reset();
    other.join();
    EXPECT_TRUE (unregistered.load());
    EXPECT_EQ (sample->streamingHandle.load(), 0u);
}

TEST (SamplesDiskStreamerUnregistration, AWorkerThatDoesNotStopIsWaitedForWithoutLimit)
{
    Files files;
    SamplesDiskStreamer streamer (smallConfiguration());
    auto sample = files.monoSample();
    auto gated = std::make_shared<FatSample::LayerReader>();
    // Wraps the mono file's reader in a gate that blocks every read until `open`, so the worker
    // can be held inside a read.
    auto* gate = new GatedReader (std::move (openLayerReader (files.monoFile)->reader));
    gated->reader.reset (gate);
    sample->streamLayers[0].reader = gated;
    const auto handle = streamer.registerSample (sample);

    const std::string timeoutLine = "[error]: SamplesDiskStreamer [CRITICAL cause=shutdown-timeout]: worker did not stop within 1000ms; waiting cooperatively without destroying streamer resources";
    const auto mark = markLogHistory();
    // Counts only lines logged after `mark`, so time-out lines from earlier tests are not counted.
    const auto timeoutsLogged = [&]
    {
        const auto lines = linesLoggedSince (mark);
        return std::count (lines.begin(), lines.end(), timeoutLine);
    };

    // Opening a stream with the worker started gives it a read to begin, and that read blocks on
    // the gate.
    ASSERT_TRUE (streamer.openStream (handle, 0).isValid());
    streamer.startWorkerIfEnabled();
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return gate->hasReadStarted(); }));

    // The worker is stuck in a read: the caller waits past the time-out, says so once, and
    // waits on.
    std::atomic<bool> unregistered { false };
    std::thread other ([&]
                       {
                           streamer.unregisterSamples ({ handle });
                           unregistered = true; });

    // Waits up to 30 s for the 1000 ms time-out line to be logged. The caller must still be
    // blocked after logging it, and the worker must still be running.
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return timeoutsLogged() > 0; },
                                    std::chrono::seconds (30)));
    EXPECT_FALSE (unregistered.load()) << "the read is still held";
    EXPECT_TRUE (streamer.isThreadRunning()) << "never killed";

    gate->open();
    other.join();
    EXPECT_TRUE (unregistered.load());
    // The time-out is logged once, not once per further wait.
    EXPECT_EQ (timeoutsLogged(), 1);
    EXPECT_FALSE (isKnown (streamer, handle));
}

//==============================================================================
TEST (SamplesDiskStreamerCache, ClearingAndReconfiguringAreRefusedWhileASpanIsActive)
{
    Files files;
    SamplesDiskStreamer streamer (smallConfiguration());
    auto sample = files.monoSample();
    const auto handle = streamer.registerSample (sample);
    // Loads chunk 0 so `clearCache` has a filled slot to keep or free.
    const auto slot = TA::loadNow (streamer, handle, 0, 0);
    ASSERT_GE (slot, 0);
    const std::string clearLine = "[error]: SamplesDiskStreamer [CRITICAL cause=cache-clear-active-reader]: refusing to clear cache while a stream span is active";

    {
        CacheSpan span;
        ASSERT_TRUE (streamer.acquireSpan (handle, 0, 100, span));

        std::string refusal;
        const auto lines = linesLoggedDuring ([&]
                                              { refusal = refusalOf ([&]
                                                                     { streamer.clearCache(); }); });
        EXPECT_EQ (refusal, "cannot clear streamed samples while cache spans are still active");
        EXPECT_EQ (lines, std::vector<std::string> { clearLine });
        EXPECT_EQ (refusalOf ([&]
                              { streamer.configure (smallConfiguration (4)); }),
                   "cannot reconfigure SamplesDiskStreamer while cache spans are still active");
        EXPECT_EQ (TA::chunkState (streamer, handle, 0, 0).load(), slot);
        // With the span held, both calls are refused with nothing changed: the chunk keeps its
        // slot and the default eight slots stay.
        EXPECT_EQ (streamer.getNumCacheSlots(), 8);
    }

    streamer.clearCache();
    EXPECT_EQ (TA::chunkState (streamer, handle, 0, 0).load(), chunkstates::idle);
    EXPECT_EQ (TA::slot (streamer, slot).state.load(), CacheSlot::free);

    // A smaller cache of the same slot size keeps the registration; smaller slots would
    // not hold its chunks.
    TA::loadNow (streamer, handle, 0, 1);
    // Four 2048-byte slots keep the slot size, so the registration survives. Chunk states go back
    // to idle, and the chunk can be loaded again.
    streamer.configure (smallConfiguration (4));
    EXPECT_EQ (streamer.getNumCacheSlots(), 4);
    EXPECT_EQ (TA::chunkState (streamer, handle, 0, 1).load(), chunkstates::idle);
    EXPECT_GE (TA::loadNow (streamer, handle, 0, 1), 0);

    auto smallerSlots = smallConfiguration (4);
    // A 1024-byte slot holds 256 mono samples, fewer than the 512-sample chunks already
    // registered, so reconfiguring is refused and the registration is kept.
    smallerSlots.readChunkBytes = 1024;
    EXPECT_EQ (refusalOf ([&]
                          { streamer.configure (smallerSlots); }),
               "cannot reconfigure SamplesDiskStreamer: the chunks of registered samples would not fit its new cache slots");
    EXPECT_TRUE (isKnown (streamer, handle));
}
