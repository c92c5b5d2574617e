// The worker's telemetry: at every interval a status event with the cache, streaming,
// disk and queue figures, and a log line when the interval had trouble.

#include "engine/SamplesDiskStreamer.h"

#include "app/Logging.h"

#include <algorithm>

namespace
{
    // Binary megabytes: 1,048,576 bytes.
    constexpr double telemetryBytesPerMb = 1024.0 * 1024.0;

    /** A peak shown for a while: it follows a higher value at once, and a lower one only
        when its hold time is over. */
    void holdPeak (std::uint64_t& peak, double& deadlineMs, std::uint64_t value, double nowMs)
    {
        // The first call always sets the peak, since a deadline of 0 has passed. If peakHoldMs
        // were 2000, a peak of 50 set at t = 0 ignores a 30 at t = 1000, but an 80 at t = 1000
        // replaces it and restarts the hold.
        if (nowMs >= deadlineMs || peak < value)
        {
            peak = value;
            deadlineMs = nowMs + streamertelemetry::peakHoldMs;
        }
    }
} // namespace

void SamplesDiskStreamer::publishTelemetry (bool isFinal)
{
    publishTelemetryAt (juce::Time::getMillisecondCounterHiRes(), isFinal);
}

// Publishes at most once per telemetryIntervalMs of nowMs, unless isFinal is set. The first call
// only starts the clock. Taking nowMs as a parameter lets a caller drive the interval with chosen
// times.
void SamplesDiskStreamer::publishTelemetryAt (double nowMs, bool isFinal)
{
    using namespace streamertelemetry;

    if (! settings.telemetryEnabled)
        return;

    if (lastPublicationMs == 0.0)
        lastPublicationMs = nowMs;

    if (! isFinal && nowMs - lastPublicationMs < static_cast<double> (settings.telemetryIntervalMs))
        return;

    lastPublicationMs = nowMs;
    const auto fillCount = fillCounter.load();
    auto counts = counters.takeAll();

    Publication p;
    p.intervalMs = settings.telemetryIntervalMs;
    p.positionRejectThreshold = positionRejectThreshold (settings.telemetryIntervalMs);
    const auto positionRejects = positionRejectsExceeded (counts, p.positionRejectThreshold);

    // The snapshot counts slots filled since the previous publication's mark. The mark is then
    // moved to the current fill count, so the next interval measures from here.
    p.cache = takeCacheSnapshot (fillMarkAtPublication);
    fillMarkAtPublication = fillCount;

    const auto& cache = p.cache;
    const auto total = static_cast<double> (cache.totalSlots);
    const auto inUse = cache.loadingSlots + cache.readySlots;
    // Headroom is clamped at zero: with 64 slots and a working set of 70, it is 0.
    p.headroomSlots = cache.totalSlots - std::min (cache.workingSetSlots, cache.totalSlots);

    if (cache.totalSlots > 0)
    {
        p.pressurePercent = static_cast<double> (inUse) * 100.0 / total;
        p.headroomPercent = static_cast<double> (p.headroomSlots) * 100.0 / total;
    }

    // Used memory is estimated from the configured chunk size, not from each slot's actual length.
    // For example, 10 slots at 256 KB give 2.5 MB.
    p.usedMb = static_cast<double> (inUse * settings.readChunkKb * 1024) / telemetryBytesPerMb;
    p.capacityMb = static_cast<double> (samplePoolFloats * sizeof (float)) / telemetryBytesPerMb;
    peakPressurePercent = std::max (peakPressurePercent, p.pressurePercent);
    p.peakPressurePercent = peakPressurePercent;

    const auto reads = counts[Counter::reads];
    const auto maxReadMicros = counts[Counter::maxReadMicros];
    p.averageReadMs = reads > 0 ? static_cast<double> (counts[Counter::readMicros]) / static_cast<double> (reads) / 1000.0 : 0.0;
    p.intervalMaxReadMs = static_cast<double> (maxReadMicros) / 1000.0;
    holdPeak (diskReadPeakMicros, diskReadPeakDeadlineMs, maxReadMicros, nowMs);
    p.diskReadPeakMs = static_cast<double> (diskReadPeakMicros) / 1000.0;

    const auto delivery = deliveryOf (deliveryLatencies);
    // Cleared after each publication, so the p95 and maximum cover one interval only.
    deliveryLatencies.clear();
    p.deliveryP95Ms = static_cast<double> (delivery.p95Micros) / 1000.0;
    p.deliveryMaxMs = static_cast<double> (delivery.maxMicros) / 1000.0;
    holdPeak (deliveryPeakMicros, deliveryPeakDeadlineMs, delivery.maxMicros, nowMs);
    p.deliveryPeakMs = static_cast<double> (deliveryPeakMicros) / 1000.0;

    // Keeps one hole count per publication and drops entries older than underrunWindowMs, so the
    // sum covers a sliding window.
    underrunHistory.emplace_back (nowMs, counts[Counter::audioHoles]);

    while (! underrunHistory.empty() && nowMs - underrunHistory.front().first > underrunWindowMs)
        underrunHistory.pop_front();

    for (const auto& [time, holes] : underrunHistory)
        p.underrunsLast60Seconds += holes;

    if (settings.residentHeadInPercent)
        p.residentHeadPercent = settings.residentHeadPercent * 100.0;
    else
        p.residentHeadMs = settings.residentHeadMs;

    if (settings.legacyResidentPolicy)
        p.loadAheadPercent = settings.residentHeadPercent * 100.0;
    else
        p.loadAheadMs = settings.loadAheadMs;

    // The margin between the resident head and the p95 delivery time is only meaningful when the
    // head is set in milliseconds, so percent mode reports 0.
    p.marginMs = settings.residentHeadInPercent ? 0.0 : settings.residentHeadMs - p.deliveryP95Ms;

    const auto pending = std::max<std::int64_t> (0, cache.pendingRequests);
    // Combines runRound's running maximum with the current count, then resets the maximum to the
    // current count so the next interval starts from it.
    p.peakPendingThisInterval = static_cast<std::uint64_t> (std::max (pending, peakPendingRequests));
    peakPendingRequests = pending;

    p.status = statusOf (p.underrunsLast60Seconds, p.marginMs, counts, positionRejects);
    publishStatus (formatStatusPayload (p, counts));

    if (! needsLogLine (counts, positionRejects))
        return;

    const auto line = formatLogLine (p, counts, lastEvents);

    // Intervals that had audio holes log as errors, and other troubled intervals log as warnings.
    if (counts[Counter::audioHoles] > 0)
        studiolog::error ("{}", line);
    else
        studiolog::warn ("{}", line);
}

// Counts one interval's view of the cache. The working set is every slot being loaded, every ready
// slot with a reader, and every ready slot whose fill sequence is at or after fillMark. Evictable
// slots are ready ones with no reader.
streamertelemetry::CacheSnapshot SamplesDiskStreamer::takeCacheSnapshot (std::uint64_t fillMark) const noexcept
{
    streamertelemetry::CacheSnapshot snapshot;
    snapshot.totalSlots = static_cast<std::uint64_t> (numCacheSlots);

    for (int i = 0; i < numCacheSlots; ++i)
    {
        const auto& slot = cacheSlots[(size_t) i];
        const auto state = slot.state.load();
        const bool read = slot.readers.load() > 0;

        snapshot.freeSlots += state == CacheSlot::free ? 1 : 0;
        snapshot.loadingSlots += state == CacheSlot::claimed ? 1 : 0;
        snapshot.readySlots += state == CacheSlot::ready ? 1 : 0;
        snapshot.slotsWithReaders += read ? 1 : 0;
        snapshot.evictableSlots += state == CacheSlot::ready && ! read ? 1 : 0;

        const bool filledSinceMark = state == CacheSlot::ready && slot.sequence.load (std::memory_order_relaxed) >= fillMark;
        snapshot.workingSetSlots += state == CacheSlot::claimed || (state == CacheSlot::ready && read) || filledSinceMark ? 1 : 0;
    }

    snapshot.reusableSlots = snapshot.freeSlots + snapshot.evictableSlots;

    for (const auto& stream : streamSlots)
    {
        const auto state = stream.state.load (std::memory_order_acquire);
        snapshot.activeStreams += state == ActiveStreamSlot::active ? 1 : 0;
        snapshot.retiringStreams += state == ActiveStreamSlot::retiring || state == ActiveStreamSlot::retired ? 1 : 0;
    }

    snapshot.pendingRequests = pendingRequests();
    return snapshot;
}

void SamplesDiskStreamer::publishStatus (const std::string& payload)
{
    // A set eventSink takes the status; otherwise it goes to emitEvent.
    if (eventSink != nullptr)
        eventSink ("samplesDiskStreamer", payload);
    else
        emitEvent ("samplesDiskStreamer", payload);
}
