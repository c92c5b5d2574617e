#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

/** What the disk streamer counts and how it reports it: the interval counters, the last
    event of each kind, and the status payload and log line built from them at every
    telemetry interval. */
namespace streamertelemetry
{
    /** The interval counters. The worker counts reads, failures, deferrals, evictions and
        retirement conflicts; the playback side counts the rest. */
    enum class Counter
    {
        requests,
        activeStreamsStarted,
        duplicates,
        queueFull,
        activeQueueFull,
        spans,
        cacheMisses,
        requestedMisses,
        loadingMisses,
        staleMisses,
        registryMisses,
        layerRegistryMisses,
        rangeMisses,
        invalidChunkMisses,
        audioHoles,
        holeSamples,
        reads,
        readSamples,
        readMicros,
        maxReadMicros,
        slowReads,
        failedReads,
        cacheExhaustions,
        deadlineDeferrals,
        evictions,
        retirementConflicts,
        finishConflicts,
        positionInvalidIndex,
        positionHandleMismatch,
        positionInactiveState,
        numCounters
    };

    constexpr auto numCounters = static_cast<std::size_t> (Counter::numCounters);

    /** One interval's counts, as taken from Counters. */
    struct Counts
    {
        std::array<std::uint64_t, numCounters> values {};

        std::uint64_t operator[] (Counter counter) const noexcept { return values[static_cast<std::size_t> (counter)]; }
        std::uint64_t& operator[] (Counter counter) noexcept { return values[static_cast<std::size_t> (counter)]; }
    };

    /** The live counters; any thread may count, without waiting. */
    class Counters
    {
    public:
        void add (Counter counter, std::uint64_t amount = 1) noexcept;

        /** Raises a counter to at least the value (for the longest read). */
        void raiseTo (Counter counter, std::uint64_t value) noexcept;

        std::uint64_t peek (Counter counter) const noexcept;

        /** Takes every counter by exchange with 0: a count made meanwhile lands in this
            interval or the next, never in neither. */
        Counts takeAll() noexcept;

    private:
        std::array<std::atomic<std::uint64_t>, numCounters> values {};
    };

    /** The last event of one kind, four numbers, overwritten by each event. Read while
        events may go on, so a reading may mix two events; each number is whole. */
    class EventRecord
    {
    public:
        void store (std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) noexcept;
        std::array<std::uint64_t, 4> load() const noexcept;

    private:
        std::array<std::atomic<std::uint64_t>, 4> fields {};
    };

    /** The last events: audio hole (sample, layer, position, missing samples), cache
        exhaustion and failed read (sample, layer, chunk), slow read (sample, layer, chunk,
        read microseconds), stream conflict (expected token, observed token, slot index,
        state). */
    struct LastEvents
    {
        EventRecord audioHole;
        EventRecord cacheExhaustion;
        EventRecord failedRead;
        EventRecord slowRead;
        EventRecord streamConflict;
    };

    /** The state of the cache and the streams at a publication. */
    struct CacheSnapshot
    {
        std::uint64_t totalSlots = 0;
        std::uint64_t freeSlots = 0;
        std::uint64_t loadingSlots = 0;
        std::uint64_t readySlots = 0;
        std::uint64_t slotsWithReaders = 0;
        std::uint64_t evictableSlots = 0;
        std::uint64_t reusableSlots = 0;
        std::uint64_t workingSetSlots = 0;
        std::uint64_t activeStreams = 0;
        std::uint64_t retiringStreams = 0;
        std::int64_t pendingRequests = 0;
    };

    /** Everything a publication shows besides the counts. */
    struct Publication
    {
        const char* status = "healthy";
        std::uint32_t intervalMs = 0;
        CacheSnapshot cache;
        double usedMb = 0.0;
        double capacityMb = 0.0;
        double pressurePercent = 0.0;
        double peakPressurePercent = 0.0;
        std::uint64_t headroomSlots = 0;
        double headroomPercent = 0.0;
        double marginMs = 0.0;
        double residentHeadMs = 0.0;
        double residentHeadPercent = 0.0;
        double loadAheadMs = 0.0;
        double loadAheadPercent = 0.0;
        double averageReadMs = 0.0;
        double intervalMaxReadMs = 0.0;
        double diskReadPeakMs = 0.0;
        double deliveryP95Ms = 0.0;
        double deliveryMaxMs = 0.0;
        double deliveryPeakMs = 0.0;
        std::uint64_t underrunsLast60Seconds = 0;
        std::uint64_t positionRejectThreshold = 0;
        std::uint64_t peakPendingThisInterval = 0;
    };

    /** How long a peak is shown after it was reached, in milliseconds. */
    constexpr std::uint32_t peakHoldMs = 10000;
    /** How far back audio holes keep the status critical, in milliseconds. */
    constexpr double underrunWindowMs = 60000.0;

    /** Position rejects above this many in an interval warn: 64 for every second of the
        interval, at least 8. */
    std::uint64_t positionRejectThreshold (std::uint32_t intervalMs) noexcept;

    /** True when the interval's position rejects are worth a warning. */
    bool positionRejectsExceeded (const Counts& counts, std::uint64_t threshold) noexcept;

    /** The 95th percentile and the maximum of the delivery latencies (microseconds); both
        0 for none. Reorders the list. */
    struct Delivery
    {
        std::uint64_t p95Micros = 0;
        std::uint64_t maxMicros = 0;
    };

    Delivery deliveryOf (std::vector<std::uint64_t>& latencies);

    /** "critical" with audio holes in the last minute; "warning" for a negative margin or
        the interval's trouble (cache exhaustion, full queues, failed reads, retirement
        conflicts, position rejects); else "healthy". */
    const char* statusOf (std::uint64_t underrunsLastMinute, double marginMs, const Counts& counts, bool positionRejects) noexcept;

    /** Whether the interval deserves a log line. */
    bool needsLogLine (const Counts& counts, bool positionRejects) noexcept;

    /** The log line's level word: "CRITICAL" with audio holes, else "WARNING". */
    const char* levelOf (const Counts& counts) noexcept;

    /** The cause the log line names for its level. */
    const char* causeOf (const Counts& counts, std::uint64_t positionThreshold) noexcept;

    /** The status event's payload: one line of JSON. */
    std::string formatStatusPayload (const Publication& publication, const Counts& counts);

    /** The telemetry log line. Last-event records whose events did not happen in the
        interval show as zeros. */
    std::string formatLogLine (const Publication& publication, const Counts& counts, const LastEvents& lastEvents);
} // namespace streamertelemetry
