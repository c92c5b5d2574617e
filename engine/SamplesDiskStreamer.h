#pragma once

#include "engine/CacheSpan.h"
#include "engine/DiskStreamerRecords.h"
#include "engine/DiskStreamerTelemetry.h"
#include "engine/PlaybackGracePeriod.h"
#include "sound/FatSample.h"
#include "sound/StreamedSampleRegistry.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <juce_core/juce_core.h>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

/** Keeps the bulk of long multi-layer samples on disk and streams them into a fixed memory
    cache just ahead of playback.

    Only a head of each layer stays in memory; the rest is divided into chunks. The
    playback side (the audio thread: one thread at a time) opens streams, moves their
    positions and reads resident chunks through spans, asking for chunks it finds missing;
    it never locks, waits or allocates. The worker thread reads the chunks that playing
    streams need next, by deadline, into the cache with each layer's fade applied, evicts
    what no stream needs, retires finished streams and publishes telemetry.

    Samples are registered under 64-bit handles (see samplehandles) and unregistered in
    batches. The registry keeps only a weak reference to each sample: a sample that no
    longer exists counts as unknown.
*/
class SamplesDiskStreamer : public juce::Thread,
                            public StreamedSampleRegistry
{
public:
    /** Where the streamer's settings come from. Sizes in bytes win over the same sizes in
        MiB or KiB when they are set. */
    struct Configuration
    {
        /** Off: nothing is streamed, samples stay wholly in memory. */
        bool enabled = true;
        std::uint64_t cacheMb = 64;
        std::uint64_t cacheBytes = 0;
        /** The size of one cache slot, which holds one chunk. */
        std::uint64_t readChunkKb = 128;
        std::uint64_t readChunkBytes = 0;
        /** Each layer's head kept in memory; streaming is on when this is above 0. */
        float residentHeadMs = 250.0f;
        /** How far ahead of a stream chunks are loaded. */
        float loadAheadMs = 1000.0f;
        /** The head as a fraction of the layer (0..1), used when residentHeadInPercent is set. */
        float residentHeadPercent = 0.0f;
        bool residentHeadInPercent = false;
        /** Load as far ahead as the resident head is long. */
        bool legacyResidentPolicy = false;
        bool telemetryEnabled = true;
        std::uint32_t telemetryIntervalMs = 1000;
        /** A disk read taking this long or longer counts as slow. */
        std::uint32_t telemetrySlowReadWarningMs = 20;
        /** Shown in the configuration line only. */
        std::uint32_t telemetryCachePressureWarningPercent = 90;
    };

    /** A stream opened by the playback side: its slot and the token that names it there. */
    struct StreamId
    {
        int index = -1;
        std::uint64_t token = 0;

        bool isValid() const noexcept { return index >= 0 && token != 0; }
    };

    /** A streamer configured with the settings; the worker is not started. */
    explicit SamplesDiskStreamer (const Configuration& configuration);

    /** A streamer with the default settings. */
    SamplesDiskStreamer();

    /** Stops the worker (waiting for it however long it takes) and frees everything. */
    ~SamplesDiskStreamer() override;

    //==============================================================================
    /** Applies new settings, making the cache anew: every resident chunk is dropped and
        every pending request reset. Registered samples keep their heads and chunks. Throws
        std::runtime_error while spans are active, or when a registered sample's chunks
        would not fit the new cache slots. A running worker is restarted. */
    void configure (const Configuration& configuration);

    /** Registers a sample for streaming: chooses each layer's resident head, chunk length
        and chunk count, sets the sample's streaming handle and returns it. A layer is
        streamed from the reader its record names; a layer without one stays in memory.
        Throws std::runtime_error when every registry index is in use, when the sample is
        registered already, or when a layer's chunk length (set beforehand) would not fit a
        cache slot. */
    std::uint64_t registerSample (const std::shared_ptr<FatSample>& sample);

    /** Registers the samples as one: when one fails, those registered before it are
        unregistered again and the failure is passed on. */
    std::vector<std::uint64_t> registerSamples (const std::vector<std::shared_ptr<FatSample>>& samples);

    /** Removes the samples: their cache slots are freed, every pending chunk request is
        reset and their streaming handles cleared. Unknown handles are skipped; an empty list
        does nothing. Throws std::runtime_error, changing nothing, while any span is active.
        Returns only when no playback operation can still use what was removed; the
        playback side never waits for it. */
    void unregisterSamples (const std::vector<std::uint64_t>& handles) override;

    /** Drops every resident chunk and resets every pending request. Throws
        std::runtime_error, changing nothing, while any span is active. */
    void clearCache();

    /** Starts the worker when streaming is on and it is not running. */
    void startWorkerIfEnabled();

    /** Stops the worker and returns once it has ended. After 1000 ms it logs that it is
        still waiting, and waits on: the thread is never killed. */
    void stopWorker();

    /** Streaming is on when the head is given in percent or residentHeadMs is above 0. */
    bool isStreamingOn() const noexcept { return streamingOn; }

    /** The number of cache slots. */
    int getNumCacheSlots() const noexcept { return numCacheSlots; }

    /** Samples one cache slot holds per channel for a layer of `channels` channels: the
        longest chunk such a layer may have. 0 while streaming is off. */
    int slotStrideFor (int channels) const noexcept;

    /** The resident head of a layer of `length` samples at `sampleRate`. */
    int residentHeadSamples (std::int64_t length, double sampleRate) const noexcept;

    /** How far ahead of a stream chunks of such a layer are loaded, in samples. */
    std::int64_t loadAheadSamples (std::int64_t length, double sampleRate) const noexcept;

    //==============================================================================
    // The playback side. Never locks, waits or allocates.

    /** Opens a stream of a registered sample at a position. Returns an invalid id for an
        unknown handle, or when every stream slot is taken (counted). */
    StreamId openStream (std::uint64_t handle, int position) noexcept;

    /** Moves a stream's position. Refused and counted for an invalid slot index, a slot
        that another stream holds now, or a stream that is no longer active. */
    bool setStreamPosition (StreamId stream, std::uint64_t handle, int position) noexcept;

    /** True while the stream is open and not retired. */
    bool isStreamActive (StreamId stream) const noexcept;

    /** Ends a stream: it is retired and its slot freed by the worker. */
    bool retireStream (StreamId stream) noexcept;

    /** Asks for a chunk: an idle chunk becomes requested and a request is filed. Refused
        (and counted) when the request queue is full; a chunk already asked for counts as a
        duplicate. */
    bool requestChunk (std::uint64_t handle, int layer, int chunk) noexcept;

    /** Takes a span on the resident chunk holding a layer position of the streamed part
        (from the head to the layer's end). On a miss the span stays empty, the miss is
        counted and an idle chunk is requested. */
    bool acquireSpan (std::uint64_t handle, int layer, int position, CacheSpan& span) noexcept;

    /** Copies `numSamples` samples of a layer from `position` into the destination through
        spans; channels beyond the layer's repeat its last. Samples that are not resident are
        cleared and the block counted as an audio hole. Returns the samples delivered. */
    int readStreamed (std::uint64_t handle,
                      int layer,
                      int position,
                      juce::AudioBuffer<float>& destination,
                      int destinationStart,
                      int numSamples) noexcept;

    /** Counts a block played with missing samples and records it as the last audio hole. */
    void reportAudioHole (std::uint64_t handle, int layer, int position, int missingSamples) noexcept;

    //==============================================================================
    /** The worker's body: one round after another until asked to exit. */
    void run() override;

private:
    friend class CacheSpan;
    friend struct SamplesDiskStreamerTestAccess;

    using Counter = streamertelemetry::Counter;

    /** The best chunk found to load next. */
    struct ChunkCandidate
    {
        std::uint64_t handle = 0;
        int layer = 0;
        int chunk = 0;
        std::int32_t state = chunkstates::idle;
        std::uint64_t deadline = diskstream::neverMicros;
        int streamSlot = 0;
    };

    /** A sample held for the length of one worker operation, with its entry. */
    struct LockedSample
    {
        const SampleRegistryEntry* entry = nullptr;
        std::shared_ptr<FatSample> sample;

        explicit operator bool() const noexcept { return sample != nullptr; }
    };

    /** The configuration with its sizes in bytes and KiB filled in and streaming off
        when not enabled. */
    static Configuration resolved (const Configuration& configuration);
    void applySettings (const Configuration& newSettings);
    void logConfiguration() const;
    void rebuildCache();

    // Registry
    const SampleRegistryEntry* findEntry (std::uint64_t handle) const noexcept;
    LockedSample lockSample (std::uint64_t handle) const;
    const FatSample::StreamLayer* streamedLayer (const LockedSample& locked, int layer) const noexcept;

    // Chunk states and cache slots
    void releaseChunk (std::uint64_t handle, int layer, int chunk, std::int32_t expectedState) noexcept;
    void detachCacheSlot (int slot) noexcept;
    bool claimSlotsForRemoval (const std::function<bool (std::uint64_t)>& holdsRemovedChunk, const char* refusalLine);
    bool releaseCacheMetadata (const std::vector<std::uint64_t>& handles);
    void resetPendingChunks();
    void emptyRequestQueue() noexcept;
    void releaseSpanSlot (int slot) noexcept;
    bool claimSlotForEviction (int slot) noexcept;

    // Playback side
    bool fileRequest (const SampleRegistryEntry& entry, int layer, int chunk) noexcept;
    bool acquireSpanIn (const SampleRegistryEntry& entry, int layer, std::int64_t position, CacheSpan& span) noexcept;
    std::uint32_t pendingRequests() const noexcept;

    // Worker
    /** One round of the worker: true when it loaded a chunk (the next round follows at
        once), false when it found nothing to load or could not load. */
    bool runRound();
    std::uint64_t microsUntilNeeded (std::uint64_t handle, int layer, int chunk, bool withinWindow) const;
    bool pickNextChunk (ChunkCandidate& best);
    bool serviceNextChunk();
    bool serviceCandidate (const ChunkCandidate& candidate);
    bool loadChunk (const ChunkLoadJob& job);
    int acquireCacheSlot (std::uint64_t deadline, bool& evictableSlotsExisted);
    void evictSlotsBehindStreams();
    void drainChunkRequests();
    bool beginStreamRetirement (int index, std::uint64_t token);
    bool finishStreamRetirement (int index, std::uint64_t token);
    void retireStreamFromWorker (int index, std::uint64_t token);
    void finishRetiredStreams();
    void noteCompletedRead (const ChunkLoadJob& job, int numSamples, std::uint64_t readMicros);
    void putLoadingChunkBack (const ChunkLoadJob& job) noexcept;

    // Telemetry
    void publishTelemetry (bool isFinal);
    void publishTelemetryAt (double nowMs, bool isFinal);
    streamertelemetry::CacheSnapshot takeCacheSnapshot (std::uint64_t fillMark) const noexcept;
    void publishStatus (const std::string& payload);

    //==============================================================================
    /** The settings in force, resolved. */
    Configuration settings;
    bool streamingOn = false;
    int floatsPerSlot = 0;

    // Registry: the lock-free table is read by the worker and the playback side; the rest
    // only under the lifecycle and chunk-state mutexes.
    std::unique_ptr<std::atomic<SampleRegistryEntry*>[]> lookupTable;
    std::vector<std::unique_ptr<SampleRegistryEntry>> ownedEntries;
    std::vector<std::uint64_t> generations;
    std::vector<std::uint32_t> freeIndices;
    std::uint32_t nextNewIndex = 0;

    // Cache: made when configured, while no playback operation can reach it.
    std::unique_ptr<CacheSlot[]> cacheSlots;
    int numCacheSlots = 0;
    std::unique_ptr<float[]> samplePool;
    std::uint64_t samplePoolFloats = 0;
    int slotAllocationCursor = 0;

    // Streams and requests. The write position, the open cursor and the request count
    // belong to the playback side; the read position and the scan cursor to the worker.
    std::array<ActiveStreamSlot, diskstreamsizes::activeStreamSlots> streamSlots;
    int streamScanCursor = 0;
    std::atomic<std::uint64_t> nextStreamToken { 1 };
    int streamOpenCursor = 0;

    std::array<ChunkRequest, diskstreamsizes::requestQueueCapacity> requestQueue;
    std::atomic<std::uint32_t> requestReadPosition { 0 };
    std::atomic<std::uint32_t> requestWritePosition { 0 };
    std::uint64_t requestsFiled = 0;

    std::atomic<std::uint64_t> fillCounter { 0 };
    std::int64_t roundNow = 0;

    std::mutex lifecycleMutex;
    std::mutex chunkStateMutex;
    PlaybackGracePeriod playbackGrace;

    // Telemetry: the counters are shared; the rest belongs to the worker.
    streamertelemetry::Counters counters;
    streamertelemetry::LastEvents lastEvents;
    double lastPublicationMs = 0.0;
    std::uint64_t fillMarkAtPublication = 0;
    std::int64_t peakPendingRequests = 0;
    double peakPressurePercent = 0.0;
    std::uint64_t diskReadPeakMicros = 0;
    double diskReadPeakDeadlineMs = 0.0;
    std::uint64_t deliveryPeakMicros = 0;
    double deliveryPeakDeadlineMs = 0.0;
    std::vector<std::uint64_t> deliveryLatencies;
    std::deque<std::pair<double, std::uint64_t>> underrunHistory;
    /** Where status events go; the event channel unless a test looks at them. */
    std::function<void (const std::string& name, const std::string& payload)> eventSink;

    // Scratch of the worker's eviction behind streams, sized once.
    std::array<std::uint64_t, diskstreamsizes::activeStreamSlots> scratchHandles {};
    std::array<std::int32_t, diskstreamsizes::activeStreamSlots> scratchPositions {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplesDiskStreamer)
};
