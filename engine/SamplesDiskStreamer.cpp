// The streamer's configuration, its registry with registration and unregistration, the
// clearing of its cache and the start and stop of its worker.

#include "engine/SamplesDiskStreamer.h"

#include "app/Logging.h"
#include "engine/SampleHandles.h"
#include "sound/StreamedSampleRegistration.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace
{
    // Binary megabytes: resolved converts with it both ways, so a cacheMb of 512 becomes 536870912
    // bytes and back to 512.
    constexpr std::uint64_t bytesPerMb = 1024 * 1024;

    // Logged by claimSlotsForRemoval when a reader holds a slot: the first by unregistration, the
    // second by clearCache; configure passes no line and logs nothing.
    const char* const unregisterRefusalLine =
        "SamplesDiskStreamer [CRITICAL cause=sample-unregister-active-reader]: refusing to unregister cache metadata while a stream span is active";
    const char* const clearRefusalLine =
        "SamplesDiskStreamer [CRITICAL cause=cache-clear-active-reader]: refusing to clear cache while a stream span is active";

    // Samples per channel one slot holds: the slot's floats are shared by at most two channels,
    // with 0 channels counted as one and more than two as two. For example 16384 floats give 8192
    // for stereo and 16384 for mono; 0 floats, streaming off, give 0.
    int strideOf (int floatsPerSlot, int channels) noexcept
    {
        if (floatsPerSlot <= 0)
            return 0;

        return std::max (1, floatsPerSlot / std::clamp (channels, 1, 2));
    }

    // One read chunk's worth of floats per slot: 65536 bytes give 16384 floats, capped at INT_MAX;
    // 0 when streaming is off, which leaves the cache empty.
    int floatsPerSlotOf (bool streaming, std::uint64_t readChunkBytes) noexcept
    {
        if (! streaming)
            return 0;

        return static_cast<int> (std::min<std::uint64_t> (readChunkBytes / sizeof (float), INT_MAX));
    }

    // Streaming is on when the resident head is given as a percentage, even 0%, or as a positive
    // number of milliseconds.
    bool streamingOnWith (float residentHeadMs, bool residentHeadInPercent) noexcept
    {
        return residentHeadInPercent || residentHeadMs > 0.0f;
    }

    /** What registration decides for one layer before anything is changed. */
    struct LayerPlan
    {
        int length = 0;
        int head = 0;
        int chunkLength = 0;
        int chunkCount = 0;
        int channels = 0;
    };
} // namespace

// The registry is sized for every 16-bit index up front, with generations at 0 so an index's first
// handle has generation 1. Settings are applied before the cache is built, as the slot count comes
// from floatsPerSlot; the worker is not started here.
SamplesDiskStreamer::SamplesDiskStreamer (const Configuration& configuration)
    : juce::Thread ("SamplesDiskStreamer"),
      lookupTable (std::make_unique<std::atomic<SampleRegistryEntry*>[]> (samplehandles::registrySize)),
      ownedEntries (samplehandles::registrySize),
      generations (samplehandles::registrySize, 0)
{
    applySettings (resolved (configuration));
    rebuildCache();
    logConfiguration();
}

SamplesDiskStreamer::SamplesDiskStreamer()
    : SamplesDiskStreamer (Configuration {})
{
}

// The worker is stopped under the lifecycle lock before anything goes, so no loading touches
// memory freed below; swapping with empty vectors releases their capacity, not just their
// contents.
SamplesDiskStreamer::~SamplesDiskStreamer()
{
    {
        const std::lock_guard lifecycle (lifecycleMutex);
        stopWorker();
    }

    underrunHistory.clear();
    std::vector<std::uint64_t>().swap (deliveryLatencies);
    std::vector<std::uint32_t>().swap (freeIndices);
    std::vector<std::uint64_t>().swap (generations);
    std::vector<std::unique_ptr<SampleRegistryEntry>>().swap (ownedEntries);
    cacheSlots.reset();
    samplePool.reset();
}

//==============================================================================
SamplesDiskStreamer::Configuration SamplesDiskStreamer::resolved (const Configuration& configuration)
{
    // Bytes win over megabytes when both are set: cacheBytes 0 and cacheMb 256 give 268435456
    // bytes, while cacheBytes 3000000 gives cacheMb 2, rounded down. The read chunk resolves the
    // same way in kilobytes.
    auto result = configuration;
    result.cacheBytes = configuration.cacheBytes > 0 ? configuration.cacheBytes : configuration.cacheMb * bytesPerMb;
    result.cacheMb = result.cacheBytes / bytesPerMb;
    result.readChunkBytes = configuration.readChunkBytes > 0 ? configuration.readChunkBytes : configuration.readChunkKb * 1024;
    result.readChunkKb = result.readChunkBytes / 1024;
    result.residentHeadPercent = std::clamp (configuration.residentHeadPercent, 0.0f, 1.0f);

    // A disabled streamer clears both ways of giving the head, so streamingOnWith reports it off
    // whatever else is set.
    if (! configuration.enabled)
    {
        result.residentHeadMs = 0.0f;
        result.residentHeadInPercent = false;
    }

    return result;
}

void SamplesDiskStreamer::applySettings (const Configuration& newSettings)
{
    // Only sets derived values; the cache keeps its old size until rebuildCache runs, so the two
    // are called together.
    settings = newSettings;
    streamingOn = streamingOnWith (settings.residentHeadMs, settings.residentHeadInPercent);
    floatsPerSlot = floatsPerSlotOf (streamingOn, settings.readChunkBytes);
}

void SamplesDiskStreamer::rebuildCache()
{
    // The slot count is the cache bytes over one slot's bytes, capped at INT_MAX / 2: 256 MB with
    // 16384-float slots gives 4096 slots. With streaming off it stays 0 and both arrays are null.
    std::uint64_t slots = 0;

    if (floatsPerSlot > 0)
        slots = std::min<std::uint64_t> (settings.cacheBytes / (static_cast<std::uint64_t> (floatsPerSlot) * sizeof (float)),
                                         INT_MAX / 2);

    // The pool is never read before a load has written the part it reads, so it is left
    // unset: its pages are committed as slots are first filled.
    samplePool.reset();
    cacheSlots.reset();
    samplePoolFloats = slots * static_cast<std::uint64_t> (floatsPerSlot);
    samplePool = samplePoolFloats > 0 ? std::make_unique_for_overwrite<float[]> (samplePoolFloats) : nullptr;
    cacheSlots = slots > 0 ? std::make_unique<CacheSlot[]> (slots) : nullptr;
    numCacheSlots = static_cast<int> (slots);

    // Slots tile the pool without gaps: with 16384 floats per slot, slot 3 starts at float 49152.
    for (int i = 0; i < numCacheSlots; ++i)
        cacheSlots[(size_t) i].poolOffset = static_cast<std::uint64_t> (i) * static_cast<std::uint64_t> (floatsPerSlot);

    slotAllocationCursor = 0;
}

void SamplesDiskStreamer::logConfiguration() const
{
    const auto& s = settings;

    if (! streamingOn)
    {
        studiolog::info ("SamplesDiskStreamer disabled: residentHeadMs=0, samples will be fully loaded into RAM");
        return;
    }

    // Under the legacy policy the load-ahead is the resident head (see loadAheadSamples), so in
    // percent mode the line shows the head's percentage instead of loadAheadMs.
    const auto head = s.residentHeadInPercent ? fmt::format ("{:.2f}%", s.residentHeadPercent * 100.0f)
                                              : fmt::format ("{}ms", s.residentHeadMs);
    const auto ahead = s.residentHeadInPercent && s.legacyResidentPolicy
                           ? fmt::format ("{:.2f}% (legacy resident policy)", s.residentHeadPercent * 100.0f)
                           : fmt::format ("{}ms", s.loadAheadMs);

    studiolog::info ("SamplesDiskStreamer configured: cache={}MB readChunk={}KB residentHead={} loadAhead={} slots={} telemetry={} interval={}ms slowRead={}ms pressureWarn={}%",
                     s.cacheMb,
                     s.readChunkKb,
                     head,
                     ahead,
                     numCacheSlots,
                     s.telemetryEnabled,
                     s.telemetryIntervalMs,
                     s.telemetrySlowReadWarningMs,
                     s.telemetryCachePressureWarningPercent);
}

// Reconfigures only once nothing can reach the old cache: worker stopped, registered chunks
// fitting the new slots, no slot with a reader, queued and pending loads dropped, playback side
// waited out. Any refusal restarts the worker if it ran and throws before a setting changes.
void SamplesDiskStreamer::configure (const Configuration& configuration)
{
    const std::lock_guard lifecycle (lifecycleMutex);
    const bool wasRunning = isThreadRunning();
    stopWorker();

    const auto restart = [&]
    {
        if (wasRunning)
            startWorkerIfEnabled();
    };

    const auto next = resolved (configuration);
    const auto nextFloatsPerSlot = floatsPerSlotOf (streamingOnWith (next.residentHeadMs, next.residentHeadInPercent), next.readChunkBytes);

    {
        const std::lock_guard chunkStates (chunkStateMutex);

        // A streamed layer with 8192-sample stereo chunks fits 65536-byte read chunks (stride
        // 8192) but not 32768-byte ones (stride 4096), so the latter is refused; wholly resident
        // layers, with a count of 0, never are.
        for (const auto& entry : ownedEntries)
            if (entry != nullptr)
                for (const auto& table : entry->tables)
                    if (table.count > 0 && table.geometry.chunkLength > strideOf (nextFloatsPerSlot, table.channels))
                    {
                        restart();
                        throw std::runtime_error ("cannot reconfigure SamplesDiskStreamer: the chunks of registered samples would not fit its new cache slots");
                    }
    }

    // A predicate true for every handle claims every ready slot; the null line means a refusal
    // here is not logged.
    if (! claimSlotsForRemoval ([] (std::uint64_t)
                                { return true; },
                                nullptr))
    {
        restart();
        throw std::runtime_error ("cannot reconfigure SamplesDiskStreamer while cache spans are still active");
    }

    // With every slot freed, requests still queued or half loaded would name chunks of the old
    // cache, so they are dropped before it goes.
    emptyRequestQueue();
    resetPendingChunks();

    // No chunk names a slot any more; once the playback operations that might have read
    // one have ended, nothing reaches the old cache.
    playbackGrace.waitForEarlierReaders();

    applySettings (next);
    rebuildCache();
    logConfiguration();
    restart();
}

//==============================================================================
int SamplesDiskStreamer::slotStrideFor (int channels) const noexcept
{
    return strideOf (floatsPerSlot, channels);
}

// Samples kept in memory from a layer's start: in percent mode 0.25 of 100000 gives 25000; 500 ms
// at 48000 Hz gives 24000; with neither, the whole length. The result is at least 1 and at most
// the length, so 0% still keeps one sample and a 500 ms head on a 10000-sample layer keeps all of
// it.
int SamplesDiskStreamer::residentHeadSamples (std::int64_t length, double sampleRate) const noexcept
{
    if (length <= 0)
        return 0;

    double head = static_cast<double> (length);

    if (settings.residentHeadInPercent)
        head = std::ceil (static_cast<float> (length) * settings.residentHeadPercent);
    else if (settings.residentHeadMs > 0.0f)
        head = std::ceil (settings.residentHeadMs * sampleRate / 1000.0);

    // An infinite or NaN head, from an unusable rate, falls back to keeping the whole layer.
    if (! std::isfinite (head))
        head = static_cast<double> (length);

    return static_cast<int> (std::clamp (head, 1.0, static_cast<double> (std::min<std::int64_t> (length, INT_MAX))));
}

// The load-ahead in samples: under the legacy policy the resident head, otherwise loadAheadMs at
// the rate rounded up, 200 ms at 44100 Hz giving 8820, capped at the length; a zero, negative or
// NaN result gives 0.
std::int64_t SamplesDiskStreamer::loadAheadSamples (std::int64_t length, double sampleRate) const noexcept
{
    if (length <= 0)
        return 0;

    if (settings.legacyResidentPolicy)
        return residentHeadSamples (length, sampleRate);

    const auto ahead = std::ceil (settings.loadAheadMs * sampleRate / 1000.0);

    if (! (ahead > 0.0))
        return 0;

    return ahead >= static_cast<double> (length) ? length : static_cast<std::int64_t> (ahead);
}

//==============================================================================
const SampleRegistryEntry* SamplesDiskStreamer::findEntry (std::uint64_t handle) const noexcept
{
    if (! samplehandles::mayBeValid (handle))
        return nullptr;

    // Sequentially consistent: on the playback side this load must not be ordered before
    // the grace period's entry, or an unregistration could miss it (see PlaybackGracePeriod).
    const auto* entry = lookupTable[samplehandles::indexOf (handle)].load();
    // The whole handle must match: a stale handle carrying generation 2 finds nothing once its
    // index holds generation 3.
    return entry != nullptr && entry->handle == handle ? entry : nullptr;
}

// The entry holds the sample weakly; once no one else owns it, the lock yields null and the sample
// stays unset.
SamplesDiskStreamer::LockedSample SamplesDiskStreamer::lockSample (std::uint64_t handle) const
{
    LockedSample locked;
    locked.entry = findEntry (handle);

    if (locked.entry != nullptr)
        locked.sample = locked.entry->sample.lock();

    return locked;
}

const FatSample::StreamLayer* SamplesDiskStreamer::streamedLayer (const LockedSample& locked, int layer) const noexcept
{
    // Null when the layer lies outside the entry's tables or the sample's layers, has no reader,
    // or has no chunks, as a wholly resident layer has.
    if (! locked || layer < 0 || static_cast<size_t> (layer) >= locked.entry->tables.size()
        || static_cast<size_t> (layer) >= locked.sample->streamLayers.size())
        return nullptr;

    const auto& record = locked.sample->streamLayers[(size_t) layer];

    if (record.reader == nullptr || record.reader->reader == nullptr || record.chunkLength <= 0 || record.chunkCount <= 0)
        return nullptr;

    return &record;
}

// Under the lifecycle lock: every layer is planned, then an index is taken and the sample claimed
// with its new handle; only then are layer records written and the entry built, the entry reaching
// the lookup table last.
std::uint64_t SamplesDiskStreamer::registerSample (const std::shared_ptr<FatSample>& sample)
{
    if (sample == nullptr)
        throw std::invalid_argument ("cannot register FatSample for streaming: there is no sample");

    const std::lock_guard lifecycle (lifecycleMutex);

    if (sample->streamingHandle.load() != 0)
        throw std::runtime_error ("cannot register FatSample for streaming: it is registered already");

    // Every layer is planned before anything changes, so a refused layer leaves no trace.
    std::vector<LayerPlan> plans;

    for (size_t i = 0; i < sample->streamLayers.size(); ++i)
    {
        const auto& record = sample->streamLayers[i];
        const auto* reader = record.reader != nullptr ? record.reader->reader.get() : nullptr;
        LayerPlan plan;
        plan.length = record.layerLength;

        // Length falls back from the record's own, to the reader's length past firstSample clamped
        // to 0..INT_MAX, to the in-memory layer's sample count.
        if (plan.length <= 0 && reader != nullptr)
            plan.length = static_cast<int> (std::clamp<juce::int64> (reader->lengthInSamples - record.firstSample, 0, INT_MAX));
        else if (plan.length <= 0 && i < sample->layers.size())
            plan.length = sample->layers[i].getNumSamples();

        plan.channels = record.channels > 0         ? record.channels
                        : reader != nullptr         ? static_cast<int> (reader->numChannels)
                        : i < sample->layers.size() ? sample->layers[i].getNumChannels()
                                                    : 0;
        // By default the head is the whole layer: without streaming, a reader or a length, the
        // layer stays wholly resident.
        plan.head = plan.length;

        if (streamingOn && reader != nullptr && plan.length > 0)
        {
            const auto stride = slotStrideFor (plan.channels);
            plan.head = residentHeadSamples (plan.length, sample->sampleRate);
            plan.chunkLength = record.chunkLength > 0 ? record.chunkLength : stride;

            // Each load fills one slot; a longer chunk would run into the next slot's samples.
            if (plan.chunkLength > stride)
                throw std::runtime_error (fmt::format ("cannot register FatSample for streaming: layer {} has chunks of {} samples, more than a cache slot holds ({})",
                                                       i,
                                                       plan.chunkLength,
                                                       stride));

            // Length 100000 with a 24000-sample head and 4096-sample chunks streams 76000 samples
            // in 19 chunks, the last one 2272 long.
            const auto streamed = static_cast<std::int64_t> (plan.length) - plan.head;
            plan.chunkCount = streamed > 0 ? static_cast<int> ((streamed + plan.chunkLength - 1) / plan.chunkLength) : 0;

            // A head covering the layer leaves no chunks, and the chunk length is zeroed to match,
            // so streamedLayer treats the layer as resident.
            if (plan.chunkCount == 0)
                plan.chunkLength = 0;
        }

        plans.push_back (plan);
    }

    const std::lock_guard chunkStates (chunkStateMutex);
    std::uint32_t index = 0;

    // Freed indices are reused last-freed first; fresh ones follow up to 65536, after which
    // registration is refused.
    if (! freeIndices.empty())
    {
        index = freeIndices.back();
        freeIndices.pop_back();
    }
    else if (nextNewIndex < samplehandles::registrySize)
    {
        index = nextNewIndex++;
    }
    else
    {
        throw std::runtime_error (fmt::format ("cannot register FatSample for streaming: all {} registry slots are in use",
                                               samplehandles::registrySize));
    }

    // An index's first handle has generation 1: index 7 gives 0x10007, above 0xFFFF as mayBeValid
    // needs.
    const auto generation = generations[index] + 1;
    const auto handle = samplehandles::make (generation, index);
    std::uint64_t unregistered = 0;

    // The handle is set only if the sample still has none; on a lost race the index goes on the
    // free list and the sample's records are untouched.
    if (! sample->streamingHandle.compare_exchange_strong (unregistered, handle))
    {
        freeIndices.push_back (index);
        throw std::runtime_error ("cannot register FatSample for streaming: it is registered already");
    }

    for (size_t i = 0; i < plans.size(); ++i)
    {
        auto& record = sample->streamLayers[i];
        record.layerLength = plans[i].length;
        record.residentHead = plans[i].head;
        record.chunkLength = plans[i].chunkLength;
        record.chunkCount = plans[i].chunkCount;
        record.channels = plans[i].channels;
    }

    auto entry = std::make_unique<SampleRegistryEntry>();
    entry->handle = handle;
    entry->sample = sample;
    entry->tables.resize (plans.size());

    for (size_t i = 0; i < plans.size(); ++i)
    {
        auto& table = entry->tables[i];
        const auto& plan = plans[i];
        table.geometry = { plan.head, plan.length, plan.chunkLength, plan.chunkCount };
        table.channels = plan.channels;

        if (plan.chunkCount > 0)
        {
            table.count = plan.chunkCount;
            table.states = std::make_unique<std::atomic<std::int32_t>[]> ((size_t) plan.chunkCount);
            table.requestTimes = std::make_unique<std::atomic<std::int64_t>[]> ((size_t) plan.chunkCount);

            for (int c = 0; c < plan.chunkCount; ++c)
                table.states[(size_t) c].store (chunkstates::idle, std::memory_order_relaxed);
        }
    }

    // The pointer is stored last, so a playback-side findEntry that sees it also sees the filled
    // entry and its tables.
    generations[index] = generation;
    auto* published = entry.get();
    ownedEntries[index] = std::move (entry);
    lookupTable[index].store (published);
    return handle;
}

// committed turns true only after every sample is registered; if any registerSample throws, the
// guard from rollbackStreamedSampleRegistration leaves scope with committed false and the handles
// registered so far.
std::vector<std::uint64_t> SamplesDiskStreamer::registerSamples (const std::vector<std::shared_ptr<FatSample>>& samples)
{
    bool committed = false;
    StreamedSampleRegistry* attached = this;
    std::vector<std::uint64_t> handles;
    const auto rollback = rollbackStreamedSampleRegistration (committed, attached, handles);

    for (const auto& sample : samples)
        handles.push_back (registerSample (sample));

    committed = true;
    return handles;
}

void SamplesDiskStreamer::unregisterSamples (const std::vector<std::uint64_t>& handles)
{
    if (handles.empty())
        return;

    const std::lock_guard lifecycle (lifecycleMutex);
    const bool wasRunning = isThreadRunning();
    stopWorker();

    // Refused when any slot has a reader, not only slots of these samples, as claimSlotsForRemoval
    // checks every slot.
    if (! releaseCacheMetadata (handles))
    {
        if (wasRunning)
            startWorkerIfEnabled();

        throw std::runtime_error ("cannot unregister streamed samples while an audio span is still active");
    }

    // Queued and pending loads are dropped for every sample, not just those removed.
    emptyRequestQueue();
    resetPendingChunks();

    std::vector<std::unique_ptr<SampleRegistryEntry>> removed;

    {
        const std::lock_guard chunkStates (chunkStateMutex);

        for (const auto handle : handles)
        {
            if (! samplehandles::mayBeValid (handle))
                continue;

            const auto index = samplehandles::indexOf (handle);
            auto& owned = ownedEntries[index];

            // Invalid, unknown and stale handles are skipped, and so is a repeat of one already
            // removed in this call, its entry being gone.
            if (owned == nullptr || owned->handle != handle)
                continue;

            lookupTable[index].store (nullptr);

            if (auto sample = owned->sample.lock())
            {
                auto expected = handle;
                // Clears the sample's handle only if it is still this one, so the sample can be
                // registered again.
                sample->streamingHandle.compare_exchange_strong (expected, 0);
            }

            removed.push_back (std::move (owned));

            // An index at the last generation is retired; any other returns for reuse under the
            // next generation.
            if (generations[index] < samplehandles::lastGeneration)
                freeIndices.push_back (index);
        }
    }

    // The playback side reads entries from the table without locks: an entry goes only
    // once no playback operation that might have read its pointer still runs.
    if (! removed.empty())
        playbackGrace.waitForEarlierReaders();

    removed.clear();

    if (wasRunning && streamingOn && ! isThreadRunning())
        startWorkerIfEnabled();
}

// Frees every cache slot and returns their chunks to idle, refusing with a logged line while any
// slot has a reader; the registry is untouched.
void SamplesDiskStreamer::clearCache()
{
    const std::lock_guard lifecycle (lifecycleMutex);
    const bool wasRunning = isThreadRunning();
    stopWorker();

    if (! claimSlotsForRemoval ([] (std::uint64_t)
                                { return true; },
                                clearRefusalLine))
    {
        if (wasRunning)
            startWorkerIfEnabled();

        throw std::runtime_error ("cannot clear streamed samples while cache spans are still active");
    }

    emptyRequestQueue();
    resetPendingChunks();

    if (wasRunning)
        startWorkerIfEnabled();
}

//==============================================================================
void SamplesDiskStreamer::releaseChunk (std::uint64_t handle, int layer, int chunk, std::int32_t expectedState) noexcept
{
    // The chunk goes through releasing to idle only if it still holds expectedState; a chunk that
    // has since moved on is left alone. The intermediate state keeps other compare-exchanges from
    // matching while the request time is cleared.
    const auto* entry = findEntry (handle);

    if (entry == nullptr || layer < 0 || static_cast<size_t> (layer) >= entry->tables.size())
        return;

    const auto& table = entry->tables[(size_t) layer];

    if (! table.isComplete() || chunk < 0 || chunk >= table.count)
        return;

    auto expected = expectedState;

    if (table.states[(size_t) chunk].compare_exchange_strong (expected, chunkstates::releasing))
    {
        table.requestTimes[(size_t) chunk].store (0);
        table.states[(size_t) chunk].store (chunkstates::idle);
    }
}

// A chunk cached in a slot holds that slot's index as its state; it is turned idle only if it
// still names this slot, so a chunk now held elsewhere keeps its state.
void SamplesDiskStreamer::detachCacheSlot (int slotIndex) noexcept
{
    if (slotIndex < 0 || slotIndex >= numCacheSlots)
        return;

    const auto& slot = cacheSlots[(size_t) slotIndex];
    const auto* entry = findEntry (slot.handle.load (std::memory_order_relaxed));
    const auto layer = slot.layer.load (std::memory_order_relaxed);
    const auto chunk = slot.chunk.load (std::memory_order_relaxed);

    if (entry == nullptr || layer < 0 || static_cast<size_t> (layer) >= entry->tables.size())
        return;

    const auto& table = entry->tables[(size_t) layer];

    if (! table.isComplete() || chunk < 0 || chunk >= table.count)
        return;

    auto expected = static_cast<std::int32_t> (slotIndex);
    table.states[(size_t) chunk].compare_exchange_strong (expected, chunkstates::idle);
}

// Three passes: claim every ready slot the predicate selects; refuse, unclaiming them, if any slot
// at all has a reader; otherwise free every selected slot whatever its state, detaching the chunks
// of those that were ready and counting each as an eviction.
bool SamplesDiskStreamer::claimSlotsForRemoval (const std::function<bool (std::uint64_t)>& holdsRemovedChunk, const char* refusalLine)
{
    // Claim first, then look at readers: a span counts itself as a reader before it checks
    // that its slot is still ready, so either the span backs out or its reader is seen here.
    std::vector<int> claimed;

    for (int i = 0; i < numCacheSlots; ++i)
    {
        auto& slot = cacheSlots[(size_t) i];
        auto expected = CacheSlot::ready;

        if (holdsRemovedChunk (slot.handle.load (std::memory_order_relaxed))
            && slot.state.compare_exchange_strong (expected, CacheSlot::claimed))
            claimed.push_back (i);
    }

    for (int i = 0; i < numCacheSlots; ++i)
    {
        if (cacheSlots[(size_t) i].readers.load() > 0)
        {
            for (const auto index : claimed)
                cacheSlots[(size_t) index].state.store (CacheSlot::ready);

            if (refusalLine != nullptr)
                studiolog::error ("{}", refusalLine);

            return false;
        }
    }

    for (int i = 0; i < numCacheSlots; ++i)
    {
        auto& slot = cacheSlots[(size_t) i];

        if (! holdsRemovedChunk (slot.handle.load (std::memory_order_relaxed)))
            continue;

        if (std::find (claimed.begin(), claimed.end(), i) != claimed.end())
        {
            detachCacheSlot (i);
            counters.add (Counter::evictions);
        }

        slot.clearContents();
        slot.state.store (CacheSlot::free);
    }

    return true;
}

bool SamplesDiskStreamer::releaseCacheMetadata (const std::vector<std::uint64_t>& handles)
{
    auto listed = handles;
    // A sorted copy lets each slot be checked by binary search; a slot with handle 0 never
    // matches, even when 0 is listed.
    std::sort (listed.begin(), listed.end());
    return claimSlotsForRemoval ([&listed] (std::uint64_t handle)
                                 { return handle != 0 && std::binary_search (listed.begin(), listed.end(), handle); },
                                 unregisterRefusalLine);
}

// Chunks requested or loading go back to idle; idle chunks and those holding a slot index keep
// their state, while every request time is zeroed.
void SamplesDiskStreamer::resetPendingChunks()
{
    const std::lock_guard chunkStates (chunkStateMutex);

    for (const auto& entry : ownedEntries)
    {
        if (entry == nullptr)
            continue;

        for (const auto& table : entry->tables)
        {
            if (! table.isComplete())
                continue;

            for (int c = 0; c < table.count; ++c)
            {
                auto& state = table.states[(size_t) c];

                for (auto pending : { chunkstates::requested, chunkstates::loading })
                    if (state.compare_exchange_strong (pending, chunkstates::idle))
                        break;

                table.requestTimes[(size_t) c].store (0);
            }
        }
    }
}

// The read position jumps to the write position it loads; a request filed after that load stays
// queued.
void SamplesDiskStreamer::emptyRequestQueue() noexcept
{
    // The write position belongs to the playback side, which may be filing a request right
    // now; the queue is emptied from the reader's end, while the worker is stopped.
    requestReadPosition.exchange (requestWritePosition.load (std::memory_order_acquire));
}

//==============================================================================
void SamplesDiskStreamer::startWorkerIfEnabled()
{
    if (streamingOn && ! isThreadRunning())
        startThread (juce::Thread::Priority::high);
}

void SamplesDiskStreamer::stopWorker()
{
    if (! isThreadRunning())
        return;

    signalThreadShouldExit();
    notify();

    if (waitForThreadToExit (1000))
        return;

    studiolog::error ("SamplesDiskStreamer [CRITICAL cause=shutdown-timeout]: worker did not stop within 1000ms; waiting cooperatively without destroying streamer resources");

    // After the timeout it keeps polling every 2 ms rather than return with the worker alive,
    // since callers free or replace what the worker uses next.
    while (isThreadRunning())
        juce::Thread::sleep (2);
}
