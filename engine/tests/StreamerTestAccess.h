/*
 * Gives the tests static functions that take the streamer as their first argument and reach its
 * private operations and state, plus seams that replace its status-event sink and publish
 * telemetry at a chosen time. Most functions forward unchanged. chunkState and requestTime find a
 * registry entry by handle and index its per-layer tables. loadNow claims one idle chunk and loads
 * it as the worker would. enterPlayback holds a playback grace-period section open for as long as
 * the test keeps the returned pointer.
 */
#pragma once

#include "engine/SamplesDiskStreamer.h"

#include <optional>

/** The tests' way into the streamer: its internal operations and state, and seams for
    the status events and the telemetry clock. */
struct SamplesDiskStreamerTestAccess
{
    using Candidate = SamplesDiskStreamer::ChunkCandidate;

    static void setEventSink (SamplesDiskStreamer& s, std::function<void (const std::string&, const std::string&)> sink)
    {
        /* Replaces the streamer's sink, so from here on its status events reach the test's
           function as two strings. */
        s.eventSink = std::move (sink);
    }

    static void publishTelemetryAt (SamplesDiskStreamer& s, double nowMs, bool isFinal = false) { s.publishTelemetryAt (nowMs, isFinal); }

    static const SampleRegistryEntry* findEntry (const SamplesDiskStreamer& s, std::uint64_t handle) { return s.findEntry (handle); }

    static const SampleRegistryEntry* tableEntryAt (const SamplesDiskStreamer& s, std::uint32_t index) { return s.lookupTable[index].load(); }

    static std::atomic<std::int32_t>& chunkState (const SamplesDiskStreamer& s, std::uint64_t handle, int layer, int chunk)
    {
        /* findEntry's result is dereferenced without a check, so the handle must be registered;
           tables.at throws for a bad layer, but the chunk index is not range-checked. */
        return s.findEntry (handle)->tables.at ((size_t) layer).states[(size_t) chunk];
    }

    static std::atomic<std::int64_t>& requestTime (const SamplesDiskStreamer& s, std::uint64_t handle, int layer, int chunk)
    {
        /* Same lookup and the same preconditions as chunkState, over the per-chunk request times. */
        return s.findEntry (handle)->tables.at ((size_t) layer).requestTimes[(size_t) chunk];
    }

    static CacheSlot& slot (SamplesDiskStreamer& s, int index) { return s.cacheSlots[(size_t) index]; }
    /* The slot's samples begin at its poolOffset within the single shared sample pool. */
    static float* slotSamples (SamplesDiskStreamer& s, int index) { return s.samplePool.get() + s.cacheSlots[(size_t) index].poolOffset; }
    static ActiveStreamSlot& stream (SamplesDiskStreamer& s, int index) { return s.streamSlots[(size_t) index]; }

    static void releaseChunk (SamplesDiskStreamer& s, std::uint64_t handle, int layer, int chunk, std::int32_t expected)
    {
        s.releaseChunk (handle, layer, chunk, expected);
    }

    static void detachCacheSlot (SamplesDiskStreamer& s, int slot) { s.detachCacheSlot (slot); }

    static std::optional<Candidate> pickNextChunk (SamplesDiskStreamer& s)
    {
        Candidate candidate;
        /* Turns the out-parameter call into an optional: empty when pickNextChunk finds no chunk
           to load. */
        return s.pickNextChunk (candidate) ? std::optional<Candidate> (candidate) : std::nullopt;
    }

    static bool serviceNextChunk (SamplesDiskStreamer& s) { return s.serviceNextChunk(); }
    static bool runRound (SamplesDiskStreamer& s) { return s.runRound(); }
    static bool serviceCandidate (SamplesDiskStreamer& s, const Candidate& candidate) { return s.serviceCandidate (candidate); }
    static int scanCursor (const SamplesDiskStreamer& s) { return s.streamScanCursor; }
    static const streamertelemetry::LastEvents& lastEvents (const SamplesDiskStreamer& s) { return s.lastEvents; }
    static bool loadChunk (SamplesDiskStreamer& s, const ChunkLoadJob& job) { return s.loadChunk (job); }

    static int acquireCacheSlot (SamplesDiskStreamer& s, std::uint64_t deadline, bool& evictable)
    {
        /* evictable is an out-parameter filled by the streamer alongside the returned slot index. */
        return s.acquireCacheSlot (deadline, evictable);
    }

    static bool claimSlotForEviction (SamplesDiskStreamer& s, int slot) { return s.claimSlotForEviction (slot); }
    static void evictSlotsBehindStreams (SamplesDiskStreamer& s) { s.evictSlotsBehindStreams(); }
    static void drainChunkRequests (SamplesDiskStreamer& s) { s.drainChunkRequests(); }
    static void finishRetiredStreams (SamplesDiskStreamer& s) { s.finishRetiredStreams(); }

    static std::uint64_t microsUntilNeeded (const SamplesDiskStreamer& s, std::uint64_t handle, int layer, int chunk, bool withinWindow)
    {
        return s.microsUntilNeeded (handle, layer, chunk, withinWindow);
    }

    static void noteCompletedRead (SamplesDiskStreamer& s, const ChunkLoadJob& job, int numSamples, std::uint64_t readMicros)
    {
        s.noteCompletedRead (job, numSamples, readMicros);
    }

    static std::uint64_t count (const SamplesDiskStreamer& s, streamertelemetry::Counter counter) { return s.counters.peek (counter); }
    static streamertelemetry::Counters& counters (SamplesDiskStreamer& s) { return s.counters; }
    static std::vector<std::uint64_t>& deliveryLatencies (SamplesDiskStreamer& s) { return s.deliveryLatencies; }

    static std::uint32_t requestWritePosition (const SamplesDiskStreamer& s) { return s.requestWritePosition.load(); }
    static std::uint32_t requestReadPosition (const SamplesDiskStreamer& s) { return s.requestReadPosition.load(); }
    static std::uint32_t pendingRequests (const SamplesDiskStreamer& s) { return s.pendingRequests(); }

    static std::uint32_t nextNewIndex (const SamplesDiskStreamer& s) { return s.nextNewIndex; }
    /* Lets a test place the next new table index directly, together with setGeneration, to reach
       index-reuse cases without registering many samples. */
    static void setNextNewIndex (SamplesDiskStreamer& s, std::uint32_t index) { s.nextNewIndex = index; }
    static void setGeneration (SamplesDiskStreamer& s, std::uint32_t index, std::uint64_t generation) { s.generations[index] = generation; }

    /** Loads an idle chunk at once, as the worker would (by when the streams need it),
        and returns its state after. */
    static std::int32_t loadNow (SamplesDiskStreamer& s, std::uint64_t handle, int layer, int chunk)
    {
        /* Same unchecked lookup as chunkState: the handle must be registered and the layer
           present. */
        auto& state = chunkState (s, handle, layer, chunk);
        auto idle = chunkstates::idle;

        /* The compare-exchange claims only an idle chunk, moving it to loading first just as the
           worker's claim would; a chunk in any other state is not loaded again, and its current
           state is returned. */
        if (state.compare_exchange_strong (idle, chunkstates::loading))
            s.loadChunk ({ handle, layer, chunk, 0, s.microsUntilNeeded (handle, layer, chunk, true) });

        return state.load();
    }

    /** A playback operation held open, as the audio thread would be inside one. */
    static std::unique_ptr<PlaybackGracePeriod::Section> enterPlayback (SamplesDiskStreamer& s)
    {
        /* Destroying the returned section ends the playback operation; until then the streamer
           sees the audio thread as inside one. */
        return std::make_unique<PlaybackGracePeriod::Section> (s.playbackGrace);
    }
};
