// The worker: each round frees retired streams, evicts what every stream has left behind,
// takes the filed requests, loads the chunk needed soonest and publishes telemetry. It
// takes no lock: every change it makes to a shared state is a compare-and-swap.

#include "engine/SamplesDiskStreamer.h"

#include "engine/SampleHandles.h"

#include <algorithm>
#include <chrono>

using diskstream::neverMicros;
using diskstream::samplesToMicros;

namespace
{
    constexpr int numStreamSlots = diskstreamsizes::activeStreamSlots;

    // Maps a layer record onto the geometry used for chunk maths: head from residentHead, then
    // length, chunk length and chunk count.
    diskstream::LayerGeometry geometryOf (const FatSample::StreamLayer& record) noexcept
    {
        return { record.residentHead, record.layerLength, record.chunkLength, record.chunkCount };
    }
} // namespace

// A round that loaded nothing is followed by a 5 ms wait. The final telemetry is published once
// the thread is asked to exit.
void SamplesDiskStreamer::run()
{
    while (! threadShouldExit())
        if (! runRound())
            wait (5);

    publishTelemetry (true);
}

// Freeing retired streams and evicting come before choosing a chunk, so the load finds slots as
// free as they can be this round. The result is false only when no chunk was chosen, or when
// loadChunk found no slot or its read failed.
bool SamplesDiskStreamer::runRound()
{
    roundNow = juce::Time::getHighResolutionTicks();
    // Samples the request queue every round, so telemetry sees the highest count between
    // publications.
    peakPendingRequests = std::max<std::int64_t> (peakPendingRequests, pendingRequests());

    finishRetiredStreams();
    evictSlotsBehindStreams();
    drainChunkRequests();
    const auto loaded = serviceNextChunk();
    publishTelemetry (false);
    return loaded;
}

//==============================================================================
std::uint64_t SamplesDiskStreamer::microsUntilNeeded (std::uint64_t handle, int layer, int chunk, bool withinWindow) const
{
    const auto locked = lockSample (handle);
    const auto* record = streamedLayer (locked, layer);

    if (record == nullptr)
        return neverMicros;

    const auto& table = locked.entry->tables[(size_t) layer];

    if (chunk < 0 || chunk >= record->chunkCount || chunk >= table.count)
        return neverMicros;

    const auto geometry = geometryOf (*record);
    const auto chunkStart = geometry.chunkStart (chunk);
    const auto chunkEnd = geometry.chunkEnd (chunk);
    const auto rate = locked.sample->sampleRate;
    const auto ahead = loadAheadSamples (geometry.length, rate);
    auto soonest = neverMicros;

    for (const auto& stream : streamSlots)
    {
        if (stream.state.load (std::memory_order_acquire) != ActiveStreamSlot::active
            || stream.handle.load (std::memory_order_relaxed) != handle)
            continue;

        const std::int64_t position = stream.position.load (std::memory_order_relaxed);

        // Streams past the chunk's end have played it and will not need it again.
        if (position >= geometry.length || position >= chunkEnd)
            continue;

        if (withinWindow && chunk > diskstream::windowAt (geometry, position, ahead).last)
            continue;

        soonest = std::min (soonest, samplesToMicros (std::max<std::int64_t> (0, chunkStart - position), rate));
    }

    return soonest;
}

// Scans active streams in turn from streamScanCursor. For each streamed layer that covers the
// stream's position, it finds the first chunk in the load-ahead window that is not cached. The
// candidate with the earliest deadline wins. Streams whose sample is gone, which are past the
// longest layer, or which have no layer covering their position are retired here by the worker.
bool SamplesDiskStreamer::pickNextChunk (ChunkCandidate& best)
{
    bool found = false;

    for (int i = 0; i < numStreamSlots; ++i)
    {
        const auto index = (streamScanCursor + i) % numStreamSlots;
        const auto& stream = streamSlots[(size_t) index];

        if (stream.state.load (std::memory_order_acquire) != ActiveStreamSlot::active)
            continue;

        const auto token = stream.token.load (std::memory_order_relaxed);
        const auto handle = stream.handle.load (std::memory_order_relaxed);
        const std::int64_t position = stream.position.load (std::memory_order_relaxed);
        const auto locked = lockSample (handle);

        if (! locked || position >= locked.sample->maxLayerLength)
        {
            retireStreamFromWorker (index, token);
            continue;
        }

        const auto rate = locked.sample->sampleRate;
        bool playable = false;
        const auto numLayers = std::min (locked.entry->tables.size(), locked.sample->streamLayers.size());

        for (size_t layer = 0; layer < numLayers; ++layer)
        {
            const auto* record = streamedLayer (locked, static_cast<int> (layer));
            const auto& table = locked.entry->tables[layer];

            if (record == nullptr || ! table.isComplete() || record->layerLength <= position)
                continue;

            playable = true;
            const auto geometry = geometryOf (*record);
            const auto window = diskstream::windowAt (geometry, position, loadAheadSamples (geometry.length, rate));
            // The window is clamped to both the table's count and the record's chunk count.
            const auto last = std::min<std::int64_t> (window.last, std::min (table.count, record->chunkCount) - 1);

            for (auto chunk = window.first; chunk <= last; ++chunk)
            {
                const auto state = table.states[(size_t) chunk].load (std::memory_order_acquire);

                // A non-negative state is a cache slot index: the chunk is loaded.
                if (state >= 0)
                    continue;

                // The first chunk missing decides for the layer: one asked for but not yet
                // drained holds back the chunks after it.
                const bool candidate = state == chunkstates::idle
                                       || (state == chunkstates::requested && table.requestTimes[(size_t) chunk].load() != 0);

                if (candidate)
                {
                    const auto deadline = samplesToMicros (std::max<std::int64_t> (0, geometry.chunkStart (chunk) - position), rate);

                    // On equal deadlines a requested chunk beats an idle one. Otherwise the first
                    // one found keeps its place.
                    if (! found || deadline < best.deadline
                        || (deadline == best.deadline && state == chunkstates::requested && best.state == chunkstates::idle))
                    {
                        best = { handle, static_cast<int> (layer), static_cast<int> (chunk), state, deadline, index };
                        found = true;
                    }
                }

                break;
            }
        }

        if (! playable)
            retireStreamFromWorker (index, token);
    }

    return found;
}

bool SamplesDiskStreamer::serviceNextChunk()
{
    ChunkCandidate candidate;
    return pickNextChunk (candidate) && serviceCandidate (candidate);
}

bool SamplesDiskStreamer::serviceCandidate (const ChunkCandidate& candidate)
{
    // Streams may have moved since the candidate was chosen.
    const auto deadline = microsUntilNeeded (candidate.handle, candidate.layer, candidate.chunk, true);

    // No stream needs the chunk within its window any more. A requested chunk is handed back
    // through releaseChunk. Returning true keeps the worker from sleeping.
    if (deadline == neverMicros)
    {
        if (candidate.state == chunkstates::requested)
            releaseChunk (candidate.handle, candidate.layer, candidate.chunk, chunkstates::requested);

        return true;
    }

    const auto* entry = findEntry (candidate.handle);

    if (entry == nullptr)
        return true;

    const auto& table = entry->tables[(size_t) candidate.layer];
    auto expected = candidate.state;

    // Fails if the chunk's state changed since the scan, for example when the playback side filed
    // it or another path loaded it. The round then just moves on.
    if (! table.states[(size_t) candidate.chunk].compare_exchange_strong (expected, chunkstates::loading))
        return true;

    // Consumes the stored request time. Chunks never requested fall back to the round's start
    // time, so their delivery latency is measured from this round.
    auto requestTime = table.requestTimes[(size_t) candidate.chunk].exchange (0);

    if (requestTime <= 0)
        requestTime = roundNow;

    // The next scan starts after the stream just served. Ties go to the first stream found, so
    // this rotates them among streams.
    streamScanCursor = (candidate.streamSlot + 1) % numStreamSlots;
    return loadChunk ({ candidate.handle, candidate.layer, candidate.chunk, requestTime, deadline });
}

void SamplesDiskStreamer::putLoadingChunkBack (const ChunkLoadJob& job) noexcept
{
    releaseChunk (job.handle, job.layer, job.chunk, chunkstates::loading);
}

// Expects the chunk to be loading, as serviceCandidate leaves it. It takes a cache slot, reads the
// chunk from disk into it, and then makes the chunk state name the slot. On an invalid layer or
// chunk, the chunk is put back from loading.
bool SamplesDiskStreamer::loadChunk (const ChunkLoadJob& job)
{
    const auto locked = lockSample (job.handle);
    const auto* record = streamedLayer (locked, job.layer);

    if (record == nullptr)
    {
        putLoadingChunkBack (job);
        return true;
    }

    const auto& table = locked.entry->tables[(size_t) job.layer];

    if (! table.isComplete() || job.chunk < 0 || job.chunk >= record->chunkCount || job.chunk >= table.count)
    {
        putLoadingChunkBack (job);
        return true;
    }

    auto& chunkState = table.states[(size_t) job.chunk];

    // Someone else changed the state since it was set to loading; that change stands.
    if (chunkState.load() != chunkstates::loading)
        return true;

    bool evictableSlotsExisted = false;
    const auto slotIndex = acquireCacheSlot (job.deadline, evictableSlotsExisted);

    if (slotIndex < 0)
    {
        // Deferral means ready slots existed but each is needed no later than this chunk.
        // Exhaustion means no ready slot without readers existed at all. Either way the worker
        // waits before the next round.
        if (evictableSlotsExisted)
        {
            counters.add (Counter::deadlineDeferrals);
        }
        else
        {
            counters.add (Counter::cacheExhaustions);
            lastEvents.cacheExhaustion.store (job.handle, (std::uint64_t) job.layer, (std::uint64_t) job.chunk, 0);
        }

        putLoadingChunkBack (job);
        return false;
    }

    auto& slot = cacheSlots[(size_t) slotIndex];
    // Slots hold one or two channels, and the second channel starts stride floats after the first
    // in the pool.
    const auto channels = std::clamp (record->channels, 1, 2);
    const auto stride = slotStrideFor (record->channels);
    const auto geometry = geometryOf (*record);
    const auto start = geometry.chunkStart (job.chunk);
    // The last chunk may be short: with start 8192 and length 10000, it holds min(4096, 1808) =
    // 1808 samples.
    const auto numSamples = static_cast<int> (std::min<std::int64_t> (geometry.chunkLength, geometry.length - start));

    if (numSamples <= 0 || stride <= 0)
    {
        // The slot was claimed for this load and nothing was written to it, so it goes straight
        // back to free.
        slot.state.store (CacheSlot::free);
        putLoadingChunkBack (job);
        return true;
    }

    const auto failRead = [&]
    {
        counters.add (Counter::failedReads);
        lastEvents.failedRead.store (job.handle, (std::uint64_t) job.layer, (std::uint64_t) job.chunk, 0);
        slot.state.store (CacheSlot::free);
        putLoadingChunkBack (job);
        return false;
    };

    // A read never fills more than its slot holds, whatever the layer's record says.
    if (numSamples > stride)
        return failRead();

    // The second pointer is only used when channels is 2, because the view is built with that
    // channel count.
    float* channelData[2] = { samplePool.get() + slot.poolOffset, samplePool.get() + slot.poolOffset + stride };
    juce::AudioBuffer<float> view (channelData, channels, stride);

    // The read writes the first numSamples of each channel; only the rest needs clearing.
    if (numSamples < stride)
        view.clear (numSamples, stride - numSamples);

    const auto readStarted = std::chrono::steady_clock::now();
    // JUCE's AudioFormatReader::read fills the view from sample firstSample + start of the source.
    // The right channel is read only for stereo. The measured time also covers applyFadeOut.
    const auto read = record->reader->reader->read (&view, 0, numSamples, record->firstSample + start, true, channels == 2);
    record->applyFadeOut (view, start, numSamples);
    const auto readMicros = static_cast<std::uint64_t> (
        std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now() - readStarted).count());

    if (! read)
        return failRead();

    // All slot fields are stored before the state becomes ready, and the chunk state names the
    // slot only after that. A span therefore finds a slot only when its contents are complete.
    slot.handle.store (job.handle, std::memory_order_relaxed);
    slot.layer.store (job.layer, std::memory_order_relaxed);
    slot.chunk.store (job.chunk, std::memory_order_relaxed);
    slot.start.store (static_cast<std::int32_t> (start), std::memory_order_relaxed);
    slot.length.store (numSamples, std::memory_order_relaxed);
    slot.channels.store (channels, std::memory_order_relaxed);
    slot.stride.store (stride, std::memory_order_relaxed);
    // The fill sequence orders slots by age: eviction prefers the older of two equal candidates,
    // and telemetry counts slots filled since its mark.
    slot.sequence.store (fillCounter.fetch_add (1), std::memory_order_relaxed);
    slot.state.store (CacheSlot::ready);

    auto expected = chunkstates::loading;

    if (! chunkState.compare_exchange_strong (expected, slotIndex))
    {
        // The chunk was reset while it was read. No chunk names the slot, so no span can
        // be reading it; claim it back all the same before forgetting its contents.
        auto ready = CacheSlot::ready;
        slot.state.compare_exchange_strong (ready, CacheSlot::claimed);
        slot.clearContents();
        slot.state.store (CacheSlot::free);
        return true;
    }

    noteCompletedRead (job, numSamples, readMicros);
    return true;
}

// Records read counts and timing. Delivery latency runs from the request time to now and feeds the
// p95 published with telemetry. The slow-read threshold is converted from ms to µs, so 20 ms means
// 20000.
void SamplesDiskStreamer::noteCompletedRead (const ChunkLoadJob& job, int numSamples, std::uint64_t readMicros)
{
    counters.add (Counter::reads);
    counters.add (Counter::readSamples, static_cast<std::uint64_t> (numSamples));
    counters.add (Counter::readMicros, readMicros);
    counters.raiseTo (Counter::maxReadMicros, readMicros);

    if (settings.telemetryEnabled)
    {
        std::uint64_t latency = 0;

        if (job.requestTime > 0)
        {
            const auto seconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - job.requestTime);
            latency = seconds > 0.0 ? static_cast<std::uint64_t> (seconds * 1000000.0) : 0;
        }

        deliveryLatencies.push_back (latency);
    }

    if (readMicros >= static_cast<std::uint64_t> (settings.telemetrySlowReadWarningMs) * 1000)
    {
        counters.add (Counter::slowReads);
        lastEvents.slowRead.store (job.handle, (std::uint64_t) job.layer, (std::uint64_t) job.chunk, readMicros);
    }
}

//==============================================================================
bool SamplesDiskStreamer::claimSlotForEviction (int slotIndex) noexcept
{
    // Claiming from ready to claimed first makes any new acquireSpanIn back out. The wait then
    // covers spans that counted themselves as readers before the claim.
    auto& slot = cacheSlots[(size_t) slotIndex];
    auto expected = CacheSlot::ready;

    if (! slot.state.compare_exchange_strong (expected, CacheSlot::claimed))
        return false;

    // A span that started before the claim is still reading: let it finish.
    while (slot.readers.load (std::memory_order_acquire) > 0 && ! threadShouldExit())
        juce::Thread::sleep (0);

    // Still-reading spans remain only if the thread is exiting. The slot is then handed back as
    // ready and not evicted.
    if (slot.readers.load (std::memory_order_acquire) > 0)
    {
        slot.state.store (CacheSlot::ready);
        return false;
    }

    return true;
}

// Prefers a free slot, scanning from slotAllocationCursor. Otherwise it evicts the ready slot with
// no readers whose chunk is needed latest, provided that need comes after deadline; ties go to the
// older fill sequence. Example: with deadline 5000 µs and slots needed in 3000, 20000 and 80000
// µs, the 80000 one is evicted. evictableSlotsExisted tells the caller whether eviction was even
// possible.
int SamplesDiskStreamer::acquireCacheSlot (std::uint64_t deadline, bool& evictableSlotsExisted)
{
    evictableSlotsExisted = false;

    if (numCacheSlots <= 0)
        return -1;

    for (int i = 0; i < numCacheSlots; ++i)
    {
        const auto index = (slotAllocationCursor + i) % numCacheSlots;
        auto expected = CacheSlot::free;

        if (cacheSlots[(size_t) index].state.compare_exchange_strong (expected, CacheSlot::claimed))
        {
            slotAllocationCursor = (index + 1) % numCacheSlots;
            return index;
        }
    }

    int best = -1;
    std::uint64_t bestTime = 0;
    std::uint64_t bestSequence = 0;

    for (int i = 0; i < numCacheSlots; ++i)
    {
        const auto index = (slotAllocationCursor + i) % numCacheSlots;
        const auto& slot = cacheSlots[(size_t) index];

        if (slot.state.load() != CacheSlot::ready || slot.readers.load() != 0)
            continue;

        evictableSlotsExisted = true;
        const auto needed = microsUntilNeeded (slot.handle.load (std::memory_order_relaxed),
                                               slot.layer.load (std::memory_order_relaxed),
                                               slot.chunk.load (std::memory_order_relaxed),
                                               false);
        const auto sequence = slot.sequence.load (std::memory_order_relaxed);

        // A slot needed no later than the chunk being loaded stays, because evicting it would
        // force a reload before this chunk is even due.
        if (needed <= deadline)
            continue;

        if (best < 0 || needed > bestTime || (needed == bestTime && sequence < bestSequence))
        {
            best = index;
            bestTime = needed;
            bestSequence = sequence;
        }
    }

    if (best < 0 || ! claimSlotForEviction (best))
        return -1;

    detachCacheSlot (best);
    counters.add (Counter::evictions);
    slotAllocationCursor = (best + 1) % numCacheSlots;
    return best;
}

// Copies the active streams' handles and positions into the scratch arrays, then takes the lowest
// position for each distinct handle. A ready, unread slot of that handle is freed once its chunk
// ends at least one chunk length before that lowest position. Example: with residentHead 1000 and
// chunkLength 4096, chunk 0 ends at 5096 and is freed only once every stream is at 9192 or beyond.
void SamplesDiskStreamer::evictSlotsBehindStreams()
{
    int numActive = 0;

    for (const auto& stream : streamSlots)
    {
        if (stream.state.load (std::memory_order_acquire) != ActiveStreamSlot::active)
            continue;

        scratchHandles[(size_t) numActive] = stream.handle.load (std::memory_order_relaxed);
        scratchPositions[(size_t) numActive] = stream.position.load (std::memory_order_relaxed);
        ++numActive;
    }

    for (int i = 0; i < numActive; ++i)
    {
        const auto handle = scratchHandles[(size_t) i];

        // A handle seen earlier in the list was handled with all its streams then, so it is
        // skipped.
        if (std::find (scratchHandles.begin(), scratchHandles.begin() + i, handle) != scratchHandles.begin() + i)
            continue;

        std::int64_t minimumPosition = scratchPositions[(size_t) i];

        for (int j = i + 1; j < numActive; ++j)
            if (scratchHandles[(size_t) j] == handle)
                minimumPosition = std::min<std::int64_t> (minimumPosition, scratchPositions[(size_t) j]);

        const auto locked = lockSample (handle);

        if (! locked)
            continue;

        for (int s = 0; s < numCacheSlots; ++s)
        {
            auto& slot = cacheSlots[(size_t) s];

            if (slot.state.load() != CacheSlot::ready || slot.readers.load() != 0
                || slot.handle.load (std::memory_order_relaxed) != handle)
                continue;

            const auto* record = streamedLayer (locked, slot.layer.load (std::memory_order_relaxed));

            if (record == nullptr)
                continue;

            const std::int64_t chunkLength = record->chunkLength;
            const std::int64_t chunkEnd = record->residentHead + (slot.chunk.load (std::memory_order_relaxed) + 1) * chunkLength;

            // Only once every stream of the sample is a whole chunk past the chunk's end.
            if (chunkEnd > minimumPosition - chunkLength || ! claimSlotForEviction (s))
                continue;

            detachCacheSlot (s);
            slot.clearContents();
            slot.state.store (CacheSlot::free);
            counters.add (Counter::evictions);
        }
    }
}

void SamplesDiskStreamer::drainChunkRequests()
{
    // Only what is pending now: requests filed while draining wait for the next round, so a
    // busy playback side cannot keep the worker here.
    const auto pending = pendingRequests();

    for (std::uint32_t i = 0; i < pending; ++i)
    {
        const auto index = requestReadPosition.load (std::memory_order_relaxed);
        const auto& request = requestQueue[index];
        const auto handle = request.handle.load (std::memory_order_relaxed);
        const auto layer = request.layer.load (std::memory_order_relaxed);
        const auto chunk = request.chunk.load (std::memory_order_relaxed);
        const auto time = request.requestTime.load (std::memory_order_relaxed);
        // The read position moves on before the request is checked, so stale or invalid requests
        // are simply dropped. The release half of acq_rel makes this entry's reads come before
        // fileRequest can reuse the entry.
        requestReadPosition.exchange ((index + 1) % diskstreamsizes::requestQueueCapacity, std::memory_order_acq_rel);

        const auto* entry = findEntry (handle);

        if (entry == nullptr || layer < 0 || static_cast<size_t> (layer) >= entry->tables.size())
            continue;

        const auto& table = entry->tables[(size_t) layer];

        // A chunk no longer requested, for example one already loading, keeps no request time.
        if (! table.isComplete() || chunk < 0 || chunk >= table.count
            || table.states[(size_t) chunk].load() != chunkstates::requested)
            continue;

        // The first request's time stays.
        std::int64_t none = 0;
        table.requestTimes[(size_t) chunk].compare_exchange_strong (none, time);
    }
}

//==============================================================================
bool SamplesDiskStreamer::beginStreamRetirement (int index, std::uint64_t token)
{
    if (index < 0 || index >= numStreamSlots || token == 0)
        return false;

    auto& stream = streamSlots[(size_t) index];

    if (stream.token.load (std::memory_order_acquire) != token)
        return false;

    auto expected = ActiveStreamSlot::active;

    if (! stream.state.compare_exchange_strong (expected, ActiveStreamSlot::retiring))
        return expected == ActiveStreamSlot::retired && stream.token.load (std::memory_order_acquire) == token;

    const auto observed = stream.token.load (std::memory_order_acquire);

    if (observed != token)
    {
        lastEvents.streamConflict.store (token, observed, (std::uint64_t) index, (std::uint64_t) ActiveStreamSlot::retiring);
        counters.add (Counter::retirementConflicts);
        auto retiring = ActiveStreamSlot::retiring;
        stream.state.compare_exchange_strong (retiring, ActiveStreamSlot::active);
        return false;
    }

    auto retiring = ActiveStreamSlot::retiring;

    if (! stream.state.compare_exchange_strong (retiring, ActiveStreamSlot::retired))
    {
        lastEvents.streamConflict.store (token, stream.token.load (std::memory_order_acquire), (std::uint64_t) index, (std::uint64_t) retiring);
        counters.add (Counter::retirementConflicts);
        return false;
    }

    return true;
}

// Frees a retired slot only for the token that retired it. Token, handle and position are cleared
// first, and free is stored last with release. This is what lets openStream take the slot.
bool SamplesDiskStreamer::finishStreamRetirement (int index, std::uint64_t token)
{
    if (index < 0 || index >= numStreamSlots || token == 0)
    {
        lastEvents.streamConflict.store (token, 0, (std::uint64_t) std::max (0, index), 0);
        counters.add (Counter::finishConflicts);
        return false;
    }

    auto& stream = streamSlots[(size_t) index];
    const auto state = stream.state.load (std::memory_order_acquire);
    const auto observed = stream.token.load (std::memory_order_acquire);

    if (state != ActiveStreamSlot::retired || observed != token)
    {
        lastEvents.streamConflict.store (token, observed, (std::uint64_t) index, (std::uint64_t) state);
        counters.add (Counter::finishConflicts);
        return false;
    }

    stream.token.store (0, std::memory_order_relaxed);
    stream.handle.store (0, std::memory_order_relaxed);
    stream.position.store (0, std::memory_order_relaxed);

    // Resets the scan cursor if it is ever out of range.
    if (streamScanCursor < 0 || streamScanCursor >= numStreamSlots)
        streamScanCursor = 0;

    stream.state.store (ActiveStreamSlot::free, std::memory_order_release);
    return true;
}

void SamplesDiskStreamer::retireStreamFromWorker (int index, std::uint64_t token)
{
    if (beginStreamRetirement (index, token))
        finishStreamRetirement (index, token);
}

// Frees streams that the playback side marked retired through retireStream. A retired slot with
// token 0 is left alone.
void SamplesDiskStreamer::finishRetiredStreams()
{
    for (int i = 0; i < numStreamSlots; ++i)
    {
        const auto& stream = streamSlots[(size_t) i];

        if (stream.state.load (std::memory_order_acquire) != ActiveStreamSlot::retired)
            continue;

        if (const auto token = stream.token.load (std::memory_order_relaxed); token != 0)
            finishStreamRetirement (i, token);
    }
}
