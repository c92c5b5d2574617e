#pragma once

#include "engine/DiskStreamMath.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class FatSample;

/** Fixed sizes of the streamer's tables. */
namespace diskstreamsizes
{
    /** Playing streams at once. */
    constexpr int activeStreamSlots = 1024;
    /** Entries of the chunk request ring; one stays empty, so that a full ring differs
        from an empty one. */
    constexpr std::uint32_t requestQueueCapacity = 4096;
} // namespace diskstreamsizes

/** The states of a streamed chunk. A value of 0 or more means resident: the chunk's
    samples are in the cache slot with that index. */
namespace chunkstates
{
    constexpr std::int32_t idle = -1;
    constexpr std::int32_t requested = -2;
    constexpr std::int32_t loading = -3;
    constexpr std::int32_t releasing = -4;
} // namespace chunkstates

/** The chunk states and request times of one registered layer, with the layer's geometry
    copied at registration so that the playback side finds chunks without touching the
    sample. Only the states and times change after registration. */
struct ChunkTable
{
    /** One state per chunk (see chunkstates). */
    std::unique_ptr<std::atomic<std::int32_t>[]> states;
    /** One request time per chunk, high-resolution ticks of its first drained request; 0
        while none. */
    std::unique_ptr<std::atomic<std::int64_t>[]> requestTimes;
    std::int32_t count = 0;

    diskstream::LayerGeometry geometry;
    std::int32_t channels = 0;

    /** A table with both arrays and at least one chunk. */
    bool isComplete() const noexcept { return count > 0 && states != nullptr && requestTimes != nullptr; }
};

/** One registered sample. Made whole before it is published in the lookup table and never
    changed afterwards, apart from its chunk states and request times. */
struct SampleRegistryEntry
{
    std::uint64_t handle = 0;
    std::weak_ptr<FatSample> sample;
    /** One per layer, in layer order. */
    std::vector<ChunkTable> tables;
};

/** One slot of the sample cache. The worker fills a slot it has claimed and publishes it
    by setting it ready; a span reads it while the slot is ready and holds the chunk the span
    asked for. */
struct CacheSlot
{
    static constexpr std::int32_t free = 0;
    static constexpr std::int32_t claimed = 1;
    static constexpr std::int32_t ready = 2;

    std::atomic<std::int32_t> state { free };
    /** Spans reading the slot now, or about to check that they may. */
    std::atomic<std::int32_t> readers { 0 };
    std::atomic<std::uint64_t> handle { 0 };
    std::atomic<std::int32_t> layer { -1 };
    std::atomic<std::int32_t> chunk { -1 };
    /** First layer position held. */
    std::atomic<std::int32_t> start { 0 };
    /** Samples held per channel. */
    std::atomic<std::int32_t> length { 0 };
    std::atomic<std::int32_t> channels { 0 };
    /** Samples from the start of channel 0 to the start of channel 1 in the pool. */
    std::atomic<std::int32_t> stride { 0 };
    /** Where the slot's region starts in the sample pool; fixed when the cache is made. */
    std::uint64_t poolOffset = 0;
    /** The fill counter's value when the slot was last filled. */
    std::atomic<std::uint64_t> sequence { 0 };

    /** Forgets the chunk held; the state is left to the caller. */
    void clearContents() noexcept
    {
        handle.store (0, std::memory_order_relaxed);
        layer.store (-1, std::memory_order_relaxed);
        chunk.store (-1, std::memory_order_relaxed);
        start.store (0, std::memory_order_relaxed);
        length.store (0, std::memory_order_relaxed);
        channels.store (0, std::memory_order_relaxed);
        stride.store (0, std::memory_order_relaxed);
    }
};

/** One playing stream. The playback side opens it (token, handle and position, then
    active) and moves its position; the worker retires it when it is done. */
struct ActiveStreamSlot
{
    static constexpr std::int32_t free = 0;
    static constexpr std::int32_t active = 2;
    static constexpr std::int32_t retiring = 3;
    static constexpr std::int32_t retired = 4;

    /** Names the stream while it holds the slot; 0 when free. */
    std::atomic<std::uint64_t> token { 0 };
    std::atomic<std::uint64_t> handle { 0 };
    /** Play position within the layers, in samples. */
    std::atomic<std::int32_t> position { 0 };
    std::atomic<std::int32_t> state { free };
};

/** One entry of the chunk request queue. Written by the playback side before it publishes
    the entry by advancing the write position. */
struct ChunkRequest
{
    std::atomic<std::uint64_t> handle { 0 };
    std::atomic<std::int32_t> layer { 0 };
    std::atomic<std::int32_t> chunk { 0 };
    /** High-resolution ticks when the request was filed. */
    std::atomic<std::int64_t> requestTime { 0 };
    /** The playback side's running number of the request; the worker does not read it. */
    std::atomic<std::uint64_t> sequence { 0 };
};

/** What the worker decided to load. */
struct ChunkLoadJob
{
    std::uint64_t handle = 0;
    int layer = 0;
    int chunk = 0;
    /** High-resolution ticks of the request, or of the round that chose the chunk. */
    std::int64_t requestTime = 0;
    /** Microseconds until a stream needs the chunk. */
    std::uint64_t deadline = diskstream::neverMicros;
};
