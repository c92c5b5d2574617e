/*
 * Tallies the disk streamer's events in relaxed atomic counters and drains them once per interval.
 * The drained counts become a status, a decision to log, a cause, a JSON status payload and a log
 * line. Counters take adds and maxima from any thread, and takeAll swaps each counter to zero so
 * the next interval starts over. EventRecord keeps four values of the latest event of a kind,
 * printed only when its counter shows that kind this interval. The classifiers and formatters read
 * only the Counts and the Publication they are given.
 */
#include "engine/DiskStreamerTelemetry.h"

#include "engine/DiskStreamerRecords.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace streamertelemetry
{
    // Relaxed ordering: the counter only tallies and orders no other memory.
    void Counters::add (Counter counter, std::uint64_t amount) noexcept
    {
        values[static_cast<std::size_t> (counter)].fetch_add (amount, std::memory_order_relaxed);
    }

    // Keeps a running maximum. compare_exchange_weak reloads current when it fails, so the loop
    // ends once the stored value reaches value or the swap lands. With 5 stored and 9 offered it
    // stores 9; with 12 stored it leaves 12.
    void Counters::raiseTo (Counter counter, std::uint64_t value) noexcept
    {
        auto& target = values[static_cast<std::size_t> (counter)];
        auto current = target.load (std::memory_order_relaxed);

        while (current < value && ! target.compare_exchange_weak (current, value, std::memory_order_relaxed))
        {
        }
    }

    // Reads the counter without resetting it, unlike takeAll.
    std::uint64_t Counters::peek (Counter counter) const noexcept
    {
        return values[static_cast<std::size_t> (counter)].load (std::memory_order_relaxed);
    }

    // Each counter is swapped to zero on its own, so an add lands in exactly one drained interval,
    // though the counters are not read at one instant.
    Counts Counters::takeAll() noexcept
    {
        Counts counts;

        for (std::size_t i = 0; i < numCounters; ++i)
            counts.values[i] = values[i].exchange (0, std::memory_order_relaxed);

        return counts;
    }

    // The caller decides what the four fields mean. formatLogLine prints them for each kind and
    // divides a slow read's fourth field by 1000 to show milliseconds.
    void EventRecord::store (std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) noexcept
    {
        fields[0].store (a, std::memory_order_relaxed);
        fields[1].store (b, std::memory_order_relaxed);
        fields[2].store (c, std::memory_order_relaxed);
        fields[3].store (d, std::memory_order_relaxed);
    }

    std::array<std::uint64_t, 4> EventRecord::load() const noexcept
    {
        return { fields[0].load (std::memory_order_relaxed),
                 fields[1].load (std::memory_order_relaxed),
                 fields[2].load (std::memory_order_relaxed),
                 fields[3].load (std::memory_order_relaxed) };
    }

    // Allows 64 rejects per second of interval, rounded up, with a minimum of 8. 1000 ms gives
    // (64000 + 999) / 1000 = 64; 100 ms gives 7, which is raised to 8.
    std::uint64_t positionRejectThreshold (std::uint32_t intervalMs) noexcept
    {
        return std::max<std::uint64_t> (8, (std::uint64_t { intervalMs } * 64 + 999) / 1000);
    }

    // An invalid index counts from the first one; handle mismatches and inactive states count only
    // above the threshold.
    bool positionRejectsExceeded (const Counts& counts, std::uint64_t threshold) noexcept
    {
        return counts[Counter::positionInvalidIndex] > 0 || counts[Counter::positionHandleMismatch] > threshold
               || counts[Counter::positionInactiveState] > threshold;
    }

    // Returns the nearest-rank 95th percentile and the maximum, or a default Delivery when empty.
    // It reorders the caller's vector, so the maximum is taken before nth_element moves values. 20
    // latencies give index ceil(19) - 1 = 18, the 19th smallest; one latency gives index 0.
    Delivery deliveryOf (std::vector<std::uint64_t>& latencies)
    {
        if (latencies.empty())
            return {};

        const auto index = static_cast<std::size_t> (std::ceil (static_cast<double> (latencies.size()) * 0.95)) - 1;
        const auto maximum = *std::max_element (latencies.begin(), latencies.end());
        std::nth_element (latencies.begin(), latencies.begin() + static_cast<std::ptrdiff_t> (index), latencies.end());
        return { latencies[index], maximum };
    }

    namespace
    {
        // Lists the trouble that makes the status a warning. Misses, slow reads and audio holes
        // are not among it, so on their own they leave the status unchanged.
        bool hasTrouble (const Counts& counts) noexcept
        {
            return counts[Counter::cacheExhaustions] > 0 || counts[Counter::queueFull] > 0 || counts[Counter::activeQueueFull] > 0
                   || counts[Counter::failedReads] > 0 || counts[Counter::retirementConflicts] > 0
                   || counts[Counter::finishConflicts] > 0;
        }

        struct NamedCounter
        {
            Counter counter;
            const char* cause;
        };

        // The misses in the order in which they explain an audio hole.
        constexpr NamedCounter missCauses[] = {
            { Counter::registryMisses, "registry-miss" },
            { Counter::layerRegistryMisses, "layer-registry-miss" },
            { Counter::rangeMisses, "span-range-miss" },
            { Counter::invalidChunkMisses, "invalid-chunk" },
            { Counter::cacheMisses, "cache-miss" },
            { Counter::requestedMisses, "requested-miss" },
            { Counter::loadingMisses, "loading-miss" },
            { Counter::staleMisses, "stale-miss" },
        };

        // Returns the first nonzero miss in missCauses order, or nullptr when the interval had
        // none.
        const char* firstMissCause (const Counts& counts) noexcept
        {
            for (const auto& miss : missCauses)
                if (counts[miss.counter] > 0)
                    return miss.cause;

            return nullptr;
        }

        bool hasMisses (const Counts& counts) noexcept
        {
            return firstMissCause (counts) != nullptr;
        }

        // Returns zeros unless the kind happened this interval, so a record left from an earlier
        // interval is not printed as new.
        std::array<std::uint64_t, 4> shownWhen (bool happened, const EventRecord& record) noexcept
        {
            return happened ? record.load() : std::array<std::uint64_t, 4> {};
        }
    } // namespace

    // Underruns in the last minute outrank everything; otherwise a negative margin, any trouble
    // counter or position rejects give a warning. A margin of -0.5 ms with nothing else gives
    // "warning".
    const char* statusOf (std::uint64_t underrunsLastMinute, double marginMs, const Counts& counts, bool positionRejects) noexcept
    {
        if (underrunsLastMinute > 0)
            return "critical";

        if (marginMs < 0.0 || hasTrouble (counts) || positionRejects)
            return "warning";

        return "healthy";
    }

    // Returns true for any hole, miss, slow read, trouble counter or position reject. Deadline
    // deferrals, evictions and plain traffic on their own never ask for a line.
    bool needsLogLine (const Counts& counts, bool positionRejects) noexcept
    {
        return counts[Counter::audioHoles] > 0 || hasMisses (counts) || counts[Counter::queueFull] > 0
               || counts[Counter::activeQueueFull] > 0 || counts[Counter::failedReads] > 0
               || counts[Counter::cacheExhaustions] > 0 || counts[Counter::slowReads] > 0
               || counts[Counter::retirementConflicts] > 0 || counts[Counter::finishConflicts] > 0 || positionRejects;
    }

    // Only audio holes make the line critical; underruns are not seen here.
    const char* levelOf (const Counts& counts) noexcept
    {
        return counts[Counter::audioHoles] > 0 ? "CRITICAL" : "WARNING";
    }

    // Picks one cause by precedence. With holes: the first miss, else late-read when reads were
    // slow, else audio-hole. Without holes: stream conflicts, then position rejects, then read,
    // cache and queue trouble, then misses, else unknown. Example: no holes, 70 handle mismatches
    // against a threshold of 64 and 3 slow reads give stream-position-handle-mismatch.
    const char* causeOf (const Counts& counts, std::uint64_t positionThreshold) noexcept
    {
        if (counts[Counter::audioHoles] > 0)
        {
            if (const auto* miss = firstMissCause (counts))
                return miss;

            return counts[Counter::slowReads] > 0 ? "late-read" : "audio-hole";
        }

        const NamedCounter warnings[] = {
            { Counter::retirementConflicts, "active-stream-retirement-conflict" },
            { Counter::finishConflicts, "active-stream-finish-conflict" },
        };

        for (const auto& warning : warnings)
            if (counts[warning.counter] > 0)
                return warning.cause;

        if (counts[Counter::positionInvalidIndex] > 0)
            return "stream-position-invalid-index";

        // Mismatches counted at or under the threshold fall through to the later causes.
        if (counts[Counter::positionHandleMismatch] > positionThreshold)
            return "stream-position-handle-mismatch";

        if (counts[Counter::positionInactiveState] > positionThreshold)
            return "stream-position-inactive-state";

        const NamedCounter laterWarnings[] = {
            { Counter::slowReads, "slow-read" },
            { Counter::failedReads, "failed-read" },
            { Counter::cacheExhaustions, "cache-exhaustion" },
            { Counter::queueFull, "request-queue-full" },
            { Counter::activeQueueFull, "active-stream-queue-full" },
        };

        for (const auto& warning : laterWarnings)
            if (counts[warning.counter] > 0)
                return warning.cause;

        // Misses without a hole come last, after every other warning.
        if (const auto* miss = firstMissCause (counts))
            return miss;

        return "unknown";
    }

    // Builds the JSON status object. Doubled braces are literal braces for fmt, and each argument
    // fills the placeholder at its position, so a field added to the text needs its value at the
    // same place in the list. Per-interval numbers come from counts and the rest from the
    // Publication; pending requests are clamped at 0, and the same peakHoldMs is given for disk
    // read and delivery.
    std::string formatStatusPayload (const Publication& p, const Counts& counts)
    {
        const auto& cache = p.cache;
        return fmt::format (
            "{{\"status\":\"{}\",\"intervalMs\":{},\"cache\":{{\"usedMb\":{:.2f},\"capacityMb\":{:.2f},\"pressurePercent\":{:.1f},"
            "\"peakPressurePercent\":{:.1f},\"totalSlots\":{},\"freeSlots\":{},\"evictableSlots\":{},\"reusableSlots\":{},"
            "\"workingSetSlots\":{},\"headroomSlots\":{},\"headroomPercent\":{:.1f},\"exhaustionsThisInterval\":{}}},"
            "\"streaming\":{{\"marginMs\":{:.2f},\"residentHeadMs\":{:.2f},\"residentHeadPercent\":{:.2f},\"loadAheadMs\":{:.2f},"
            "\"loadAheadPercent\":{:.2f},\"deadlineDeferralsThisInterval\":{}}},\"diskRead\":{{\"intervalMaxMs\":{:.2f},"
            "\"peakMs\":{:.2f},\"peakHoldMs\":{}}},\"diskDelivery\":{{\"p95Ms\":{:.2f},\"maxMs\":{:.2f},\"peakMs\":{:.2f},"
            "\"peakHoldMs\":{}}},\"underruns\":{{\"last60Seconds\":{}}},\"activeStreamHandles\":{{\"active\":{},\"retiring\":{},"
            "\"retirementConflicts\":{},\"finishConflicts\":{},\"positionInvalidIndex\":{},\"positionHandleMismatch\":{},"
            "\"positionInactiveState\":{},\"positionRejectWarningThreshold\":{}}},\"chunkRequestQueue\":{{\"pending\":{},"
            "\"peakPendingThisInterval\":{},\"capacity\":{}}}}}",
            p.status,
            p.intervalMs,
            p.usedMb,
            p.capacityMb,
            p.pressurePercent,
            p.peakPressurePercent,
            cache.totalSlots,
            cache.freeSlots,
            cache.evictableSlots,
            cache.reusableSlots,
            cache.workingSetSlots,
            p.headroomSlots,
            p.headroomPercent,
            counts[Counter::cacheExhaustions],
            p.marginMs,
            p.residentHeadMs,
            p.residentHeadPercent,
            p.loadAheadMs,
            p.loadAheadPercent,
            counts[Counter::deadlineDeferrals],
            p.intervalMaxReadMs,
            p.diskReadPeakMs,
            peakHoldMs,
            p.deliveryP95Ms,
            p.deliveryMaxMs,
            p.deliveryPeakMs,
            peakHoldMs,
            p.underrunsLast60Seconds,
            cache.activeStreams,
            cache.retiringStreams,
            counts[Counter::retirementConflicts],
            counts[Counter::finishConflicts],
            counts[Counter::positionInvalidIndex],
            counts[Counter::positionHandleMismatch],
            counts[Counter::positionInactiveState],
            p.positionRejectThreshold,
            std::max<std::int64_t> (0, cache.pendingRequests),
            p.peakPendingThisInterval,
            diskstreamsizes::requestQueueCapacity);
    }

    // Builds the text log line, with level and cause first and the same positional rule as the
    // status payload; "slots used" is loading plus ready.
    std::string formatLogLine (const Publication& p, const Counts& counts, const LastEvents& lastEvents)
    {
        const auto& cache = p.cache;
        // Each last-event record is printed only when its kind was counted this interval,
        // otherwise as zeros.
        const auto hole = shownWhen (counts[Counter::audioHoles] > 0, lastEvents.audioHole);
        const auto exhaustion = shownWhen (counts[Counter::cacheExhaustions] > 0, lastEvents.cacheExhaustion);
        const auto failed = shownWhen (counts[Counter::failedReads] > 0, lastEvents.failedRead);
        const auto slow = shownWhen (counts[Counter::slowReads] > 0, lastEvents.slowRead);
        // The conflict record shows for retirement or finish conflicts, and for any handle
        // mismatch or inactive state, even below the reject threshold. It is printed as fields 2,
        // 0, 1 and 3 under index, expectedHandle, observedHandle and state.
        const auto conflict = shownWhen (counts[Counter::retirementConflicts] > 0 || counts[Counter::finishConflicts] > 0
                                             || counts[Counter::positionHandleMismatch] > 0
                                             || counts[Counter::positionInactiveState] > 0,
                                         lastEvents.streamConflict);

        return fmt::format (
            "SamplesDiskStreamer telemetry [{} cause={}]: audioHoles={} holeSamples={} slowReads={} failedReads={} "
            "cacheExhaustions={} deadlineDeferrals={} queueFull={} activeQueueFull={} retirementConflicts={} finishConflicts={} "
            "positionRejects invalidIndex={} handleMismatch={} inactiveState={} requests={} activeStreamsStarted={} duplicates={} "
            "reads={} readSamples={} avgRead={:.2f}ms maxRead={:.2f}ms spans={} cacheMisses={} requestedMisses={} "
            "loadingMisses={} staleMisses={} registryMisses={} layerRegistryMisses={} rangeMisses={} invalidChunkMisses={} "
            "evictions={} slots used={}/{} ready={} loading={} free={} evictable={} reusable={} workingSet={} headroomSlots={} "
            "activeReaders={} activeStreams={} retiringStreams={} pressure={:.1f}% headroom={:.1f}% fifoReady={} "
            "lastAudioHole sample={} layer={} pos={} samples={} lastCacheExhaustion sample={} layer={} chunk={} "
            "lastFailedRead sample={} layer={} chunk={} lastSlowRead sample={} layer={} chunk={} read={:.2f}ms "
            "lastStreamConflict index={} expectedHandle={} observedHandle={} state={}",
            levelOf (counts),
            causeOf (counts, p.positionRejectThreshold),
            counts[Counter::audioHoles],
            counts[Counter::holeSamples],
            counts[Counter::slowReads],
            counts[Counter::failedReads],
            counts[Counter::cacheExhaustions],
            counts[Counter::deadlineDeferrals],
            counts[Counter::queueFull],
            counts[Counter::activeQueueFull],
            counts[Counter::retirementConflicts],
            counts[Counter::finishConflicts],
            counts[Counter::positionInvalidIndex],
            counts[Counter::positionHandleMismatch],
            counts[Counter::positionInactiveState],
            counts[Counter::requests],
            counts[Counter::activeStreamsStarted],
            counts[Counter::duplicates],
            counts[Counter::reads],
            counts[Counter::readSamples],
            p.averageReadMs,
            p.intervalMaxReadMs,
            counts[Counter::spans],
            counts[Counter::cacheMisses],
            counts[Counter::requestedMisses],
            counts[Counter::loadingMisses],
            counts[Counter::staleMisses],
            counts[Counter::registryMisses],
            counts[Counter::layerRegistryMisses],
            counts[Counter::rangeMisses],
            counts[Counter::invalidChunkMisses],
            counts[Counter::evictions],
            cache.loadingSlots + cache.readySlots,
            cache.totalSlots,
            cache.readySlots,
            cache.loadingSlots,
            cache.freeSlots,
            cache.evictableSlots,
            cache.reusableSlots,
            cache.workingSetSlots,
            p.headroomSlots,
            cache.slotsWithReaders,
            cache.activeStreams,
            cache.retiringStreams,
            p.pressurePercent,
            p.headroomPercent,
            std::max<std::int64_t> (0, cache.pendingRequests),
            hole[0],
            hole[1],
            hole[2],
            hole[3],
            exhaustion[0],
            exhaustion[1],
            exhaustion[2],
            failed[0],
            failed[1],
            failed[2],
            slow[0],
            slow[1],
            slow[2],
            static_cast<double> (slow[3]) / 1000.0,
            conflict[2],
            conflict[0],
            conflict[1],
            conflict[3]);
    }
} // namespace streamertelemetry
