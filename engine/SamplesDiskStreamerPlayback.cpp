// The playback side: streams, chunk requests and spans. Runs on the audio thread, one
// thread at a time, and never locks, waits or allocates. Every operation that reads the
// registry's lookup table runs inside a grace-period section, so that an unregistration
// destroys no entry such an operation may still use.

#include "engine/SamplesDiskStreamer.h"

#include <algorithm>

namespace
{
    // True only for indices that address streamSlots, so the callers below can index the array
    // after this check; a negative index fails the first test.
    bool isStreamSlotIndex (int index) noexcept
    {
        return index >= 0 && index < diskstreamsizes::activeStreamSlots;
    }
} // namespace

// Takes a free stream slot by scanning all activeStreamSlots in turn from streamOpenCursor, so
// successive opens spread over the slots instead of always reusing the lowest one. Returns a
// default StreamId if the handle is not registered, its sample has expired or no slot is free; the
// last case is counted as activeQueueFull. A fresh token from nextStreamToken tells this opening
// apart from any later reuse of the same slot, and every later call on the stream compares it.
SamplesDiskStreamer::StreamId SamplesDiskStreamer::openStream (std::uint64_t handle, int position) noexcept
{
    const PlaybackGracePeriod::Section section (playbackGrace);
    const auto* entry = findEntry (handle);

    if (entry == nullptr || entry->sample.expired())
        return {};

    for (int i = 0; i < diskstreamsizes::activeStreamSlots; ++i)
    {
        // Wraps around the array: if activeStreamSlots were 8 and the cursor 6, the indices tried
        // are 6, 7, 0, 1 … 5.
        const auto index = (streamOpenCursor + i) % diskstreamsizes::activeStreamSlots;
        auto& slot = streamSlots[(size_t) index];

        // Only the playback side takes free slots, so the slot stays free until it is set
        // active below.
        if (slot.state.load (std::memory_order_acquire) != ActiveStreamSlot::free)
            continue;

        // Token, handle and position are written with relaxed stores before the state. The release
        // store of active then publishes all three to any reader that loads the state with
        // acquire, as the worker's scans do.
        const auto token = nextStreamToken.fetch_add (1, std::memory_order_relaxed);
        slot.token.store (token, std::memory_order_relaxed);
        slot.handle.store (handle, std::memory_order_relaxed);
        slot.position.store (position, std::memory_order_relaxed);
        slot.state.store (ActiveStreamSlot::active, std::memory_order_release);
        // The next open starts just past the slot taken here.
        streamOpenCursor = (index + 1) % diskstreamsizes::activeStreamSlots;
        counters.add (Counter::activeStreamsStarted);
        return { index, token };
    }

    counters.add (Counter::activeQueueFull);
    return {};
}

// Moves the play position of an open stream; the worker reads it to choose, load and evict chunks.
// Rejected calls are counted and leave the caller's token, the observed token, the index and the
// state in lastEvents.streamConflict.
bool SamplesDiskStreamer::setStreamPosition (StreamId stream, std::uint64_t handle, int position) noexcept
{
    if (! isStreamSlotIndex (stream.index))
    {
        counters.add (Counter::positionInvalidIndex);
        return false;
    }

    auto& slot = streamSlots[(size_t) stream.index];
    const auto observedToken = slot.token.load (std::memory_order_acquire);
    const auto state = slot.state.load (std::memory_order_acquire);
    const auto reject = [&] (Counter counter)
    {
        counters.add (counter);
        lastEvents.streamConflict.store (stream.token, observedToken, static_cast<std::uint64_t> (stream.index), static_cast<std::uint64_t> (state));
        return false;
    };

    // A token or handle mismatch means the slot was freed and reopened for another stream. This is
    // tested before the state, so a reused slot that is active again is still rejected.
    if (observedToken != stream.token || slot.handle.load (std::memory_order_relaxed) != handle)
        return reject (Counter::positionHandleMismatch);

    // A retiring or retired stream keeps its position, and the worker no longer uses it.
    if (state != ActiveStreamSlot::active)
        return reject (Counter::positionInactiveState);

    // A relaxed store is enough: only the position itself is published, and the worker reads it
    // with relaxed loads.
    slot.position.store (position, std::memory_order_relaxed);
    return true;
}

bool SamplesDiskStreamer::isStreamActive (StreamId stream) const noexcept
{
    // finishStreamRetirement stores token 0 into a freed slot, so token 0 never names a live
    // stream.
    if (! isStreamSlotIndex (stream.index) || stream.token == 0)
        return false;

    const auto& slot = streamSlots[(size_t) stream.index];
    return slot.state.load (std::memory_order_acquire) == ActiveStreamSlot::active
           && slot.token.load (std::memory_order_relaxed) == stream.token;
}

// Only marks the stream retired. The worker's finishRetiredStreams clears and frees the slot
// later. Returns false if the token no longer matches, or if the slot is not active, for example
// because the worker is already retiring it.
bool SamplesDiskStreamer::retireStream (StreamId stream) noexcept
{
    if (! isStreamSlotIndex (stream.index) || stream.token == 0)
        return false;

    auto& slot = streamSlots[(size_t) stream.index];

    if (slot.token.load (std::memory_order_acquire) != stream.token)
        return false;

    auto expected = ActiveStreamSlot::active;
    // The compare-and-swap loses if the worker moved the state away from active in the meantime,
    // and the worker's transition then stands.
    return slot.state.compare_exchange_strong (expected, ActiveStreamSlot::retired);
}

//==============================================================================
std::uint32_t SamplesDiskStreamer::pendingRequests() const noexcept
{
    // Counts filled ring entries with wraparound. If requestQueueCapacity were 8, with write at 2
    // and read at 6, the result is (2 + 8 - 6) % 8 = 4. An empty ring has write equal to read.
    const auto write = requestWritePosition.load (std::memory_order_acquire);
    const auto read = requestReadPosition.load (std::memory_order_acquire);
    return (write + diskstreamsizes::requestQueueCapacity - read) % diskstreamsizes::requestQueueCapacity;
}

// Validates handle, layer and chunk index inside the grace-period section before fileRequest
// touches the chunk's state. Any invalid input returns false without counting.
bool SamplesDiskStreamer::requestChunk (std::uint64_t handle, int layer, int chunk) noexcept
{
    const PlaybackGracePeriod::Section section (playbackGrace);
    const auto* entry = findEntry (handle);

    if (entry == nullptr || entry->sample.expired() || layer < 0 || static_cast<size_t> (layer) >= entry->tables.size())
        return false;

    const auto& table = entry->tables[(size_t) layer];

    if (! table.isComplete() || chunk < 0 || chunk >= table.count)
        return false;

    return fileRequest (*entry, layer, chunk);
}

// Moves a chunk from idle to requested and appends a request to the ring for drainChunkRequests. A
// chunk already requested or loading counts as a duplicate. Any other state, such as a cache slot
// index for a chunk already loaded, returns false without counting.
bool SamplesDiskStreamer::fileRequest (const SampleRegistryEntry& entry, int layer, int chunk) noexcept
{
    auto& state = entry.tables[(size_t) layer].states[(size_t) chunk];
    auto current = state.load();

    if (current == chunkstates::requested || current == chunkstates::loading)
    {
        counters.add (Counter::duplicates);
        return false;
    }

    if (current != chunkstates::idle)
        return false;

    // Room first: a chunk marked requested must have its request in the queue, or the
    // worker would wait for that request forever.
    const auto write = requestWritePosition.load (std::memory_order_relaxed);

    // One entry always stays empty, so a full ring never looks like an empty one. If
    // requestQueueCapacity were 8, at most 7 requests wait.
    if (pendingRequests() >= diskstreamsizes::requestQueueCapacity - 1)
    {
        counters.add (Counter::queueFull);
        return false;
    }

    // The worker may take an idle chunk straight to loading between the load above and this swap.
    // On failure, current holds the new state, so that case is counted as a duplicate too.
    if (! state.compare_exchange_strong (current, chunkstates::requested))
    {
        if (current == chunkstates::requested || current == chunkstates::loading)
            counters.add (Counter::duplicates);

        return false;
    }

    // The request fields are stored before the write position, whose release store makes them
    // visible to the worker. write was read before the room check; only this one thread advances
    // it, so it is still current.
    auto& request = requestQueue[write];
    request.handle.store (entry.handle, std::memory_order_relaxed);
    request.layer.store (layer, std::memory_order_relaxed);
    request.chunk.store (chunk, std::memory_order_relaxed);
    // Clamped to at least 1 because 0 in a chunk's requestTimes means the request has not been
    // drained yet. drainChunkRequests swaps in a time only over 0, and pickNextChunk waits for a
    // non-zero time.
    request.requestTime.store (std::max<std::int64_t> (1, juce::Time::getHighResolutionTicks()), std::memory_order_relaxed);
    request.sequence.store (++requestsFiled, std::memory_order_relaxed);
    requestWritePosition.store ((write + 1) % diskstreamsizes::requestQueueCapacity, std::memory_order_release);
    counters.add (Counter::requests);
    return true;
}

//==============================================================================
bool SamplesDiskStreamer::acquireSpan (std::uint64_t handle, int layer, int position, CacheSpan& span) noexcept
{
    // Drops whatever slot the span held before, so reusing a CacheSpan never keeps an old reader
    // count while a new one is taken.
    span.release();
    const PlaybackGracePeriod::Section section (playbackGrace);
    const auto* entry = findEntry (handle);

    if (entry == nullptr || entry->sample.expired())
    {
        counters.add (Counter::registryMisses);
        return false;
    }

    return acquireSpanIn (*entry, layer, position, span);
}

// Turns a position into a chunk of the layer and, if that chunk is in the cache, fills span with
// the slot's samples and keeps a reader count on the slot. Example: with head 1000 and chunkLength
// 4096, position 9500 gives chunk (9500 - 1000) / 4096 = 2. Positions below head or at or past
// length are range misses.
bool SamplesDiskStreamer::acquireSpanIn (const SampleRegistryEntry& entry, int layer, std::int64_t position, CacheSpan& span) noexcept
{
    if (layer < 0 || static_cast<size_t> (layer) >= entry.tables.size() || ! entry.tables[(size_t) layer].isComplete())
    {
        counters.add (Counter::layerRegistryMisses);
        return false;
    }

    const auto& table = entry.tables[(size_t) layer];
    const auto& geometry = table.geometry;

    if (position < geometry.head || position >= geometry.length)
    {
        counters.add (Counter::rangeMisses);
        return false;
    }

    const auto chunk = static_cast<int> ((position - geometry.head) / geometry.chunkLength);

    if (chunk < 0 || chunk >= table.count)
    {
        counters.add (Counter::invalidChunkMisses);
        return false;
    }

    // Negative values are the idle, requested and loading marks; any other value names the cache
    // slot that holds the chunk.
    const auto state = table.states[(size_t) chunk].load();

    switch (state)
    {
        // A miss on an idle chunk also files its request, so a later call can find the chunk
        // loaded. fileRequest's result does not change the answer here.
        case chunkstates::idle:
            counters.add (Counter::cacheMisses);
            fileRequest (entry, layer, chunk);
            return false;
        case chunkstates::requested:
            counters.add (Counter::requestedMisses);
            return false;
        case chunkstates::loading:
            counters.add (Counter::loadingMisses);
            return false;
        default:
            break;
    }

    if (state < 0 || state >= numCacheSlots)
    {
        counters.add (Counter::cacheMisses);
        return false;
    }

    auto& slot = cacheSlots[(size_t) state];

    // Count as a reader first, then check that the slot still holds the chunk: an eviction
    // claims the slot before it looks at the readers, so either it sees this reader and
    // waits, or this check sees the claim and backs out.
    slot.readers.fetch_add (1);

    // Handle, layer and chunk are compared as well as the state. Between the chunk-state load and
    // the reader increment, the slot may have been evicted and refilled with another chunk that is
    // also ready.
    if (slot.state.load() != CacheSlot::ready || slot.handle.load (std::memory_order_relaxed) != entry.handle
        || slot.layer.load (std::memory_order_relaxed) != layer || slot.chunk.load (std::memory_order_relaxed) != chunk)
    {
        // The reader count is dropped with release here and at the other exits, matching the
        // acquire loads in claimSlotForEviction.
        slot.readers.fetch_sub (1, std::memory_order_release);
        counters.add (Counter::staleMisses);
        return false;
    }

    const auto start = slot.start.load (std::memory_order_relaxed);
    const auto length = slot.length.load (std::memory_order_relaxed);

    if (position < start || position >= static_cast<std::int64_t> (start) + length)
    {
        slot.readers.fetch_sub (1, std::memory_order_release);
        counters.add (Counter::rangeMisses);
        return false;
    }

    // The span keeps the reader count taken above, so claimSlotForEviction waits for it and the
    // slot is not reused until the span is released.
    span.streamer = this;
    span.slotIndex = state;
    span.samples = samplePool.get() + slot.poolOffset;
    span.stride = slot.stride.load (std::memory_order_relaxed);
    span.start = start;
    span.length = length;
    span.channels = slot.channels.load (std::memory_order_relaxed);
    counters.add (Counter::spans);
    return true;
}

// The release ordering makes every read of the slot's samples come before the decrement that
// claimSlotForEviction waits to see with acquire.
void SamplesDiskStreamer::releaseSpanSlot (int slot) noexcept
{
    cacheSlots[(size_t) slot].readers.fetch_sub (1, std::memory_order_release);
}

int SamplesDiskStreamer::readStreamed (std::uint64_t handle,
                                       int layer,
                                       int position,
                                       juce::AudioBuffer<float>& destination,
                                       int destinationStart,
                                       int numSamples) noexcept
{
    // Clamps the request to the room left in destination: a 512-sample buffer with
    // destinationStart 500 allows 12 samples even when 64 are asked for.
    numSamples = std::min (numSamples, destination.getNumSamples() - destinationStart);

    if (numSamples <= 0 || destinationStart < 0)
        return 0;

    const PlaybackGracePeriod::Section section (playbackGrace);
    const auto* entry = findEntry (handle);
    int delivered = 0;

    if (entry == nullptr || entry->sample.expired())
    {
        counters.add (Counter::registryMisses);
    }
    else
    {
        CacheSpan span;

        // Takes one span per cached chunk and stops at the first miss, so a block that crosses a
        // chunk boundary is copied in pieces. Example: position 1000 in a span starting at 0 with
        // length 4096 gives offset 1000, and at most 3096 samples come from that span.
        while (delivered < numSamples && acquireSpanIn (*entry, layer, static_cast<std::int64_t> (position) + delivered, span))
        {
            const auto offset = position + delivered - span.getStart();
            const auto count = std::min (numSamples - delivered, span.getLength() - offset);

            // Copies every channel of destination from the span.
            for (int channel = 0; channel < destination.getNumChannels(); ++channel)
                juce::FloatVectorOperations::copy (destination.getWritePointer (channel, destinationStart + delivered),
                                                   span.getChannel (channel) + offset,
                                                   count);

            delivered += count;
            // Each span is released before the next one is acquired, so at most one reader count
            // is held at a time.
            span.release();
        }
    }

    // Whatever was not delivered is zeroed and reported as one hole. If the handle was not found,
    // this is the whole block.
    if (delivered < numSamples)
    {
        destination.clear (destinationStart + delivered, numSamples - delivered);
        reportAudioHole (handle, layer, position + delivered, numSamples - delivered);
    }

    return delivered;
}

void SamplesDiskStreamer::reportAudioHole (std::uint64_t handle, int layer, int position, int missingSamples) noexcept
{
    counters.add (Counter::audioHoles);
    // Negative inputs are clamped to 0 before the unsigned casts, so they cannot wrap to huge
    // counts.
    counters.add (Counter::holeSamples, static_cast<std::uint64_t> (std::max (0, missingSamples)));
    lastEvents.audioHole.store (handle,
                                static_cast<std::uint64_t> (std::max (0, layer)),
                                static_cast<std::uint64_t> (std::max (0, position)),
                                static_cast<std::uint64_t> (std::max (0, missingSamples)));
}
